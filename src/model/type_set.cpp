/*
 * Looks up record types by a linear search in document order and writes the set as JSON;
 * operator[] and type both build on find and return copies.
 */
#include "model/type_set.h"

#include <utility>

#include "json/json_value.h"

namespace ovra {

TypeSet::TypeSet(RecordKind kind, std::vector<RecordType> typeList, std::optional<std::string> setTitle,
                 std::optional<std::string> setDescription)
    : title(std::move(setTitle)),
      description(std::move(setDescription)),
      types(std::move(typeList)),
      kind_(kind) {}

// The pointer leads into types, so adding, erasing or reordering entries can invalidate it or make
// it show another type.
const RecordType* TypeSet::find(std::string_view id) const {
  for (const auto& t : types) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

std::optional<RecordType> TypeSet::operator[](std::string_view id) const {
  if (const RecordType* found = find(id)) return *found;
  return std::nullopt;
}

std::vector<std::string> TypeSet::ids() const {
  std::vector<std::string> result;
  result.reserve(types.size());
  for (const auto& t : types) result.push_back(t.id);
  return result;
}

RecordType TypeSet::type(const std::optional<std::string>& id) const {
  if (id) {
    if (const RecordType* found = find(*id)) return *found;
  }
  // An identifier that matches nothing is treated like an absent one; a caller that must tell the
  // two apart uses find.
  if (!types.empty()) return types.front();
  RecordSchema empty;
  empty.kind = kind_;
  return RecordType{std::string(), std::move(empty)};
}

JSONValue TypeSet::json() const {
  JSONObject object;
  if (title) object.set("title", JSONValue(*title));
  if (description) object.set("description", JSONValue(*description));
  JSONObject defs;
  for (const auto& t : types) defs.set(t.id, t.schema.json(true));
  // Written without a condition, unlike the title and description, so an empty set still yields an
  // empty "$defs" object.
  object.set("$defs", JSONValue(std::move(defs)));
  return JSONValue(std::move(object));
}

}  // namespace ovra
