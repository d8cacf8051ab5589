// SchemaCache: the process-wide cache from a type record to its parsed record
// schema.
//
// Keyed by the whole TypeInfo value, so a type whose record changes in any
// field is read again under a new key (the older entry stays until the cache
// empties). The cache never holds more than `capacity` entries: a write that
// finds it full empties it whole first, rather than evicting single entries.
// Every read and write takes the cache's own lock; parsing happens outside it,
// so two threads that miss at once both parse and the later write stands.
#ifndef OVRA_MODEL_SCHEMA_CACHE_H_
#define OVRA_MODEL_SCHEMA_CACHE_H_

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "graph/type_info.h"
#include "model/record_schema.h"

namespace ovra {

class SchemaCache {
 public:
  static constexpr std::size_t capacity = 512;

  // The one shared instance, created on first use and kept for the process.
  static SchemaCache& shared();

  SchemaCache() = default;
  SchemaCache(const SchemaCache&) = delete;
  SchemaCache& operator=(const SchemaCache&) = delete;

  // The stored schema, or absent.
  std::optional<RecordSchema> get(const TypeInfo& type) const;
  // Stores the schema (absent removes the key); empties the cache first when
  // it already holds `capacity` or more entries.
  void set(const TypeInfo& type, std::optional<RecordSchema> schema);

  std::size_t count() const;
  void removeAll();

 private:
  mutable std::mutex lock_;
  std::unordered_map<TypeInfo, RecordSchema, TypeInfoHash> schemas_;
};

}  // namespace ovra

#endif  // OVRA_MODEL_SCHEMA_CACHE_H_
