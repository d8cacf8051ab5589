// RecordType and TypeSet: the record types of one record kind.
//
// A RecordType is a type identifier with its record schema. A TypeSet holds
// the types of one kind in document order; its first type is the kind's
// default. Sets read from a workspace schema document always hold at least
// one type; the look-ups that fall back to "the first type" rely on that and
// return an empty schema of the set's kind when a set is empty.
//
// Plain values: copies are independent; identifiers compare as whole strings.
#ifndef OVRA_MODEL_TYPE_SET_H_
#define OVRA_MODEL_TYPE_SET_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_kind.h"
#include "model/record_schema.h"

namespace ovra {

class JSONValue;

struct RecordType {
  std::string id;
  RecordSchema schema;

  RecordKind kind() const { return schema.kind; }

  friend bool operator==(const RecordType&, const RecordType&) = default;
};

class TypeSet {
 public:
  TypeSet(RecordKind kind, std::vector<RecordType> types,
          std::optional<std::string> title = std::nullopt,
          std::optional<std::string> description = std::nullopt);

  RecordKind kind() const { return kind_; }

  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<RecordType> types;

  // The first type with that identifier, or absent.
  std::optional<RecordType> operator[](std::string_view id) const;
  // Pointer form of the look-up above (into `types`), or nullptr.
  const RecordType* find(std::string_view id) const;
  // The identifiers of `types`, in order.
  std::vector<std::string> ids() const;
  // The type with that identifier when given and found, else the first type.
  // On an empty set: a type without identifier and with an empty schema.
  RecordType type(const std::optional<std::string>& id) const;
  RecordSchema schema(const std::optional<std::string>& id) const { return type(id).schema; }

  // The kind object of the workspace schema document: "title" and
  // "description" when present, then "$defs" with one nested record schema
  // per type, in order.
  JSONValue json() const;

  friend bool operator==(const TypeSet&, const TypeSet&) = default;

 private:
  RecordKind kind_;
};

}  // namespace ovra

#endif  // OVRA_MODEL_TYPE_SET_H_
