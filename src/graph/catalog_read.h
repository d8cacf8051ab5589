// Readers shared by TypeInfo and RelationInfo (internal): each takes one value
// of a type node or relation edge by its JSON kind and never fails.
#ifndef OVRA_GRAPH_CATALOG_READ_H_
#define OVRA_GRAPH_CATALOG_READ_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "platform/text.h"

namespace ovra::catalog_read {

// The member when it is a JSON string.
inline std::optional<std::string> text(const JSONObject& values, std::string_view key) {
  const JSONValue* v = values.get(key);
  if (v == nullptr || v->string() == nullptr) return std::nullopt;
  return *v->string();
}

// The member of any kind (null included); absent only when missing.
inline std::optional<JSONValue> any(const JSONObject& values, std::string_view key) {
  const JSONValue* v = values.get(key);
  if (v == nullptr) return std::nullopt;
  return *v;
}

// The member when it is a boolean, else false.
inline bool flag(const JSONObject& values, std::string_view key) {
  const JSONValue* v = values.get(key);
  return v != nullptr && v->boolean().value_or(false);
}

// The string elements of "roles" in order; empty when it is not an array.
inline std::vector<std::string> roles(const JSONObject& values) {
  std::vector<std::string> out;
  const JSONValue* v = values.get("roles");
  if (v == nullptr || v->array() == nullptr) return out;
  for (const JSONValue& element : *v->array()) {
    if (element.string() != nullptr) out.push_back(*element.string());
  }
  return out;
}

// "_order" when it is a number.
inline std::optional<double> order(const JSONObject& values) {
  const JSONValue* v = values.get("_order");
  if (v == nullptr) return std::nullopt;
  return v->number();
}

// The key a record reads: "key" when it is a string, else the identifier's
// text (`fallback`), read in place.
inline std::string_view key(const JSONObject& values, const std::string& fallback) {
  const JSONValue* v = values.get("key");
  if (v != nullptr && v->string() != nullptr) return *v->string();
  return fallback;
}

// Whether the string elements of "roles" hold `wanted`, read in place.
inline bool holdsRole(const JSONObject& values, std::string_view wanted) {
  const JSONValue* v = values.get("roles");
  if (v == nullptr || v->array() == nullptr) return false;
  for (const JSONValue& element : *v->array()) {
    if (element.string() != nullptr && text::canonicallyEqual(*element.string(), wanted)) return true;
  }
  return false;
}

inline bool holds(const std::vector<std::string>& texts, std::string_view wanted) {
  for (const std::string& t : texts) {
    if (text::canonicallyEqual(t, wanted)) return true;
  }
  return false;
}

inline bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || text::canonicallyEqual(*a, *b);
}

inline bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!text::canonicallyEqual(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace ovra::catalog_read

#endif  // OVRA_GRAPH_CATALOG_READ_H_
