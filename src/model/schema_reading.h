// Steps shared by the record and workspace schema readers (internal to
// src/model). Both readers report problems the same way: the text that is no
// JSON at all, and an object checked against the keywords it may hold.
#ifndef OVRA_MODEL_SCHEMA_READING_H_
#define OVRA_MODEL_SCHEMA_READING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "model/schema_problem.h"

namespace ovra::schema_reading {

// The JSON value of a schema document's text. A text that does not parse
// throws SchemaIssues with the one problem notJSON at the root path, carrying
// the offset where parsing stopped.
inline JSONValue parse(std::string_view text) {
  try {
    return JSONValue::parse(text);
  } catch (const JSONParseError& error) {
    throw SchemaIssues({SchemaProblem{"", SchemaProblem::Kind::notJSON(
                                              static_cast<std::int64_t>(error.offset()))}});
  }
}

// `value` as an object of keywords at `path`. When it is no object, records
// notObject at `path` and returns nullptr. Otherwise records unknownKeyword at
// `path` for every member whose key `known(key)` rejects, in document order,
// and returns the object.
template <class Known>
const JSONObject* keywordObject(const JSONValue& value, const std::string& path, Known known,
                                std::vector<SchemaProblem>& problems) {
  const JSONObject* object = value.object();
  if (object == nullptr) {
    problems.push_back(SchemaProblem{path, SchemaProblem::Kind::notObject()});
    return nullptr;
  }
  for (const JSONObject::Entry& member : *object) {
    if (!known(member.key)) {
      problems.push_back(SchemaProblem{path, SchemaProblem::Kind::unknownKeyword(member.key)});
    }
  }
  return object;
}

}  // namespace ovra::schema_reading

#endif  // OVRA_MODEL_SCHEMA_READING_H_
