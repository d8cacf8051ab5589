/*
 * Each access to the map runs under the one mutex, and get hands out copies, so no caller keeps a
 * reference that a later clear could leave dangling.
 */
#include "model/schema_cache.h"

#include <utility>

namespace ovra {

SchemaCache& SchemaCache::shared() {
  static SchemaCache cache;
  return cache;
}

std::optional<RecordSchema> SchemaCache::get(const TypeInfo& type) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = schemas_.find(type);
  if (found == schemas_.end()) return std::nullopt;
  return found->second;
}

void SchemaCache::set(const TypeInfo& type, std::optional<RecordSchema> schema) {
  std::lock_guard<std::mutex> guard(lock_);
  // The size test does not look at the key, so at 512 entries even replacing or removing a stored
  // key empties the map first.
  if (schemas_.size() >= capacity) schemas_.clear();
  if (schema) {
    schemas_.insert_or_assign(type, std::move(*schema));
  } else {
    schemas_.erase(type);
  }
}

std::size_t SchemaCache::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return schemas_.size();
}

void SchemaCache::removeAll() {
  std::lock_guard<std::mutex> guard(lock_);
  schemas_.clear();
}

}  // namespace ovra
