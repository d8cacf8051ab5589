// JSONObject and JSONValue as values: member reads and writes, the parse
// error, the payload accessors, equality and hashing. See json_value.h. The
// parser and the writer are json_parser.cpp and json_writer.cpp.
#include "json/json_value.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/hashing.h"
#include "platform/text.h"

namespace ovra {

// ---- JSONObject ----

JSONObject::JSONObject() = default;
// Copying, moving and destroying are defaulted here because Entry is still incomplete inside the
// class body, and the entry vector needs the full type for these operations. A copy is deep:
// nested arrays and objects are duplicated with it.
JSONObject::JSONObject(const JSONObject&) = default;
JSONObject::JSONObject(JSONObject&&) noexcept = default;
JSONObject& JSONObject::operator=(const JSONObject&) = default;
JSONObject& JSONObject::operator=(JSONObject&&) noexcept = default;
JSONObject::~JSONObject() = default;

JSONObject::JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
  // Each set scans the entries made so far, so the cost grows with the square of the count: 4
  // distinct pairs take 0 + 1 + 2 + 3 = 6 key comparisons.
  for (const auto& [key, value] : pairs) set(key, value);
}

JSONObject::JSONObject(const std::vector<std::pair<std::string, JSONValue>>& pairs) {
  for (const auto& [key, value] : pairs) set(key, value);
}

// The pointer returned points into entries_, so a later append or removal on this object can leave
// it dangling. Use it before the next write.
const JSONValue* JSONObject::get(std::string_view key) const {
  for (const Entry& entry : entries_) {
    // Keys match by canonical equivalence, not by bytes: "é" stored as one code point is found by
    // "e" followed by a combining acute accent.
    if (text::canonicallyEqual(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

JSONValue* JSONObject::get(std::string_view key) {
  for (Entry& entry : entries_) {
    if (text::canonicallyEqual(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

void JSONObject::set(std::string_view key, JSONValue value) {
  // On a match only the value changes. The stored key keeps its first spelling and position, even
  // when the new key is a canonically equal but different byte sequence.
  if (JSONValue* found = get(key)) {
    *found = std::move(value);
    return;
  }
  entries_.push_back(Entry{std::string(key), std::move(value)});
}

// An absent optional and a JSON null differ here: nullopt deletes the member, while an optional
// holding null stores a null member. modify relies on this to let its callback delete.
void JSONObject::set(std::string_view key, std::optional<JSONValue> value) {
  if (value) {
    set(key, std::move(*value));
  } else {
    remove(key);
  }
}

// If an equal key were already present, get would go on returning the earlier entry, and remove
// would drop only that one and bring the later one into view.
void JSONObject::appendDistinct(std::string key, JSONValue value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
}

void JSONObject::remove(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (text::canonicallyEqual(it->key, key)) {
      // erase invalidates the iterator, so the loop has to end here. One removal is enough because
      // keys are unique, and the members after it move up without changing their order. A missing
      // key changes nothing.
      entries_.erase(it);
      return;
    }
  }
}

// The keys are copies, so a caller can walk the result while it adds or removes members of this
// object.
std::vector<std::string> JSONObject::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(entry.key);
  return out;
}

bool JSONObject::isEmpty() const { return entries_.empty(); }
std::size_t JSONObject::size() const { return entries_.size(); }
const JSONObject::Entries& JSONObject::entries() const { return entries_; }
JSONObject::const_iterator JSONObject::begin() const { return entries_.begin(); }
JSONObject::const_iterator JSONObject::end() const { return entries_.end(); }

bool operator==(const JSONObject::Entry& a, const JSONObject::Entry& b) {
  return text::canonicallyEqual(a.key, b.key) && a.value == b.value;
}

// Position counts: {"a":1,"b":2} does not equal {"b":2,"a":1}. The size test comes first because
// the loop indexes both lists by the length of a.
bool operator==(const JSONObject& a, const JSONObject& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    if (!(a.entries_[i] == b.entries_[i])) return false;
  }
  return true;
}

// ---- JSONParseError ----

JSONParseError::JSONParseError(std::size_t offset)
    : std::runtime_error("JSON parse error at offset " + std::to_string(offset)), offset_(offset) {}

// ---- JSONValue ----

std::optional<bool> JSONValue::boolean() const {
  // A stored false comes back as an optional that has a value. Testing the optional itself tells
  // whether the value is a boolean, not whether it is true.
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

// Integers were converted to double when stored, so those beyond 2^53 may come back rounded:
// 9007199254740993 is held as 9007199254740992.
std::optional<double> JSONValue::number() const {
  if (const double* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

// The writer turns NaN and the infinities into null, so a value that fails this test would not
// read back as the same value. Scalars other than numbers pass, and so do empty containers.
bool JSONValue::isFinite() const {
  // kind() is the index of the variant, so the order of the Kind constants must match the order of
  // the variant's types. If they drift apart, std::get throws std::bad_variant_access.
  switch (kind()) {
    case Kind::number:
      return std::isfinite(std::get<double>(v_));
    case Kind::array:
      for (const JSONValue& element : std::get<Array>(v_)) {
        if (!element.isFinite()) return false;
      }
      return true;
    case Kind::object:
      for (const JSONObject::Entry& entry : std::get<JSONObject>(v_)) {
        if (!entry.value.isFinite()) return false;
      }
      return true;
    default:
      return true;
  }
}

// For [[1]] with levels 1, the outer array passes and hands 0 to the inner one, which fails. With
// levels 2 the inner array gets 1 and the number gets 0, which a scalar accepts.
bool JSONValue::nestsWithin(int levels) const {
  switch (kind()) {
    case Kind::array:
      // The test stands before the loop so that an empty array counts as a level too, and so that
      // the recursion stops as soon as the allowance is used up.
      if (levels < 1) return false;
      for (const JSONValue& element : std::get<Array>(v_)) {
        if (!element.nestsWithin(levels - 1)) return false;
      }
      return true;
    case Kind::object:
      // levels is passed on unreduced because the object's own nestsWithin counts the object as
      // one level. Subtracting here as well would count it twice.
      return std::get<JSONObject>(v_).nestsWithin(levels);
    default:
      return true;
  }
}

bool JSONObject::nestsWithin(int levels) const {
  if (levels < 1) return false;
  for (const Entry& entry : entries_) {
    if (!entry.value.nestsWithin(levels - 1)) return false;
  }
  return true;
}
bool operator==(const JSONValue& a, const JSONValue& b) {
  // With the kinds known to be equal, the optionals and pointers dereferenced below hold a payload
  // on both sides.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::null:
      return true;
    case JSONValue::Kind::boolean:
      return *a.boolean() == *b.boolean();
    case JSONValue::Kind::number:
      return *a.number() == *b.number();
    case JSONValue::Kind::string:
      return text::canonicallyEqual(*a.string(), *b.string());
    case JSONValue::Kind::array: {
      const JSONValue::Array& x = *a.array();
      const JSONValue::Array& y = *b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    case JSONValue::Kind::object:
      return *a.object() == *b.object();
  }
  return false;
}

std::size_t JSONValue::hash() const {
  // The kind goes into the seed so that values with nothing else to mix in still differ: an empty
  // array starts from 3 times the constant and an empty object from 4 times.
  std::size_t seed = static_cast<std::size_t>(kind()) * 0x100000001b3ull;
  switch (kind()) {
    case Kind::null:
      break;
    case Kind::boolean:
      // Kind::boolean is 0, which leaves the seed at 0, so the payload is mixed in as 1 or 2 to
      // tell true from false.
      hashing::combine(seed, std::get<bool>(v_) ? 1 : 2);
      break;
    case Kind::number: {
      const double d = std::get<double>(v_);
      // 0 and -0 are equal, so they hash alike; NaN equals nothing, any hash will do.
      hashing::combine(seed, hashing::ofDouble(d));
      break;
    }
    case Kind::string:
      // The hash has to be the canonical one because equality compares texts canonically. A hash
      // of the raw bytes could separate two equal strings in a hash table. The same holds for
      // object keys below.
      hashing::combine(seed, text::canonicalHash(std::get<std::string>(v_)));
      break;
    case Kind::array:
      for (const JSONValue& element : std::get<Array>(v_)) hashing::combine(seed, element.hash());
      break;
    case Kind::object:
      // Members are mixed in stored order, which agrees with equality: objects that differ only in
      // member order are unequal and need not share a hash.
      for (const JSONObject::Entry& entry : std::get<JSONObject>(v_)) {
        hashing::combine(seed, text::canonicalHash(entry.key));
        hashing::combine(seed, entry.value.hash());
      }
      break;
  }
  return seed;
}

}  // namespace ovra
