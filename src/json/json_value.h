// JSONValue: the one value type of the system. Every value stored on a graph
// element, every journal payload and every schema document is a JSONValue.
//
// Six cases, in this order: bool, number (a double; there is no integer case),
// string (UTF-8), array, object, null. JSONObject keeps its members in
// insertion order, so a value written, read back and written again keeps its
// member order byte for byte. Keys of one object are unique under canonical
// (NFC) equivalence; lookup scans from the front.
//
// Equality is structural: numbers compare as doubles (0 == -0, NaN equals
// nothing), texts under canonical equivalence, objects entry by entry in order.
// Hashing agrees with equality.
//
// The parser accepts nesting up to kMaxDepth levels; writer, equality, hashing
// and destruction recurse at most that deep on any value it returns.
#ifndef OVRA_JSON_JSON_VALUE_H_
#define OVRA_JSON_JSON_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ovra {

class JSONValue;

// An object: members in insertion order. Writing a present value to an
// existing key replaces it in place; writing absent removes the member.
class JSONObject {
 public:
  struct Entry;
  using Entries = std::vector<Entry>;
  using const_iterator = Entries::const_iterator;

  JSONObject();
  // Sets each pair in order by the member write: a repeated key keeps the
  // position of its first occurrence and takes the value of its last.
  JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> pairs);
  explicit JSONObject(const std::vector<std::pair<std::string, JSONValue>>& pairs);
  JSONObject(const JSONObject&);
  JSONObject(JSONObject&&) noexcept;
  JSONObject& operator=(const JSONObject&);
  JSONObject& operator=(JSONObject&&) noexcept;
  ~JSONObject();

  // Member read: the value of the entry with an equal key, or null when missing.
  const JSONValue* get(std::string_view key) const;
  JSONValue* get(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Member write. A present value replaces in place or appends; absent removes.
  void set(std::string_view key, JSONValue value);
  void set(std::string_view key, std::optional<JSONValue> value);
  // Member write of anything a JSONValue is made from (set("n", 3),
  // set("t", "text"), set("z", nullptr) stores null).
  template <typename T>
    requires(std::is_constructible_v<JSONValue, T &&> && !std::is_same_v<std::decay_t<T>, JSONValue> &&
             !std::is_same_v<std::decay_t<T>, std::optional<JSONValue>>)
  void set(std::string_view key, T&& value);
  void remove(std::string_view key);
  // Appends a member without looking for an equal key: only for a reader of a
  // form whose keys are already known to differ (the caller checks).
  void appendDistinct(std::string key, JSONValue value);

  // Member modify: `f` gets the member as an optional (absent when missing),
  // may change it in place or make it absent; the result is written back by
  // the member-write rules.
  template <typename F>
  void modify(std::string_view key, F&& f);

  std::vector<std::string> keys() const;
  bool isEmpty() const;
  std::size_t size() const;
  const Entries& entries() const;
  const_iterator begin() const;
  const_iterator end() const;

  // Top-level merge patch: a null member removes the key, any other member is
  // assigned by the member write. Values are not merged recursively.
  JSONObject patched(const JSONObject& patch) const;
  // The same change made to this object in place.
  void applyPatch(const JSONObject& patch);
  // The patch that takes `patched(patch)` back to this object's keys and values
  // (a removed key comes back appended at the end).
  JSONObject inverse(const JSONObject& patch) const;
  // This object without its system values (keys beginning with "_").
  JSONObject userFields() const;

  // Whether this object, counted as one level, nests at most `levels` levels
  // of arrays and objects (see JSONValue::nestsWithin).
  bool nestsWithin(int levels) const;

  friend bool operator==(const JSONObject& a, const JSONObject& b);

 private:
  friend struct JSONObjectAccess;  // the parser appends checked members directly
  Entries entries_;
};

// The parser's error: the zero-based byte offset into the UTF-8 input at which
// parsing failed.
class JSONParseError : public std::runtime_error {
 public:
  explicit JSONParseError(std::size_t offset);
  std::size_t offset() const { return offset_; }
  friend bool operator==(const JSONParseError& a, const JSONParseError& b) {
    return a.offset_ == b.offset_;
  }

 private:
  std::size_t offset_;
};

class JSONValue {
 public:
  enum class Kind { boolean, number, string, array, object, null };
  using Array = std::vector<JSONValue>;
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };

  // Deeper input fails to parse at the bracket that goes one level too deep.
  static constexpr int kMaxDepth = 512;

  JSONValue() : v_(Null{}) {}  // null
  JSONValue(std::nullptr_t) : v_(Null{}) {}
  JSONValue(bool b) : v_(b) {}
  JSONValue(double d) : v_(d) {}
  template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, double>)
  JSONValue(T n) : v_(static_cast<double>(n)) {}
  JSONValue(std::string s) : v_(std::move(s)) {}
  JSONValue(std::string_view s) : v_(std::string(s)) {}
  JSONValue(const char* s) : v_(std::string(s)) {}
  JSONValue(Array a) : v_(std::move(a)) {}
  JSONValue(JSONObject o) : v_(std::move(o)) {}

  static JSONValue null() { return JSONValue(); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::null; }

  // The payload when the value is of that case, else absent (nullptr).
  std::optional<bool> boolean() const;
  std::optional<double> number() const;
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  std::string* string() { return std::get_if<std::string>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  Array* array() { return std::get_if<Array>(&v_); }
  const JSONObject* object() const { return std::get_if<JSONObject>(&v_); }
  JSONObject* object() { return std::get_if<JSONObject>(&v_); }

  // False when a number anywhere inside is infinite or NaN.
  bool isFinite() const;

  // Whether the value nests at most `levels` levels of arrays and objects (a
  // scalar nests 0, "[]" and "{}" nest 1). Values built in code can nest
  // deeper than the parser reads back (kMaxDepth); stored data must not. The
  // walk never goes deeper than `levels` + 1, so it is safe on any value.
  bool nestsWithin(int levels) const;

  // Parses JSON text (its UTF-8 bytes), or raw bytes as read from a file.
  // Throws JSONParseError. A repeated key (under canonical equivalence) fails
  // just after its closing quote; the test costs O(1) per member however wide
  // the object.
  static JSONValue parse(std::string_view text);
  static JSONValue parse(std::span<const std::uint8_t> bytes);

  // The value as JSON text, compact or pretty; no trailing line feed.
  // Compact has no white space at all. Pretty indents two spaces per level,
  // writes ": " after each key, puts an array of scalars on one line
  // ("[1, 2]") and every other non-empty container over several lines; empty
  // containers stay "[]" and "{}". (Files written through the standard
  // encoder of json_coder.h use that encoder's own layout.)
  std::string serialized(bool pretty = false) const;
  // Appends the text of the value at nesting depth `indent`.
  void write(std::string& into, int indent = 0, bool pretty = false) const;

  // Number and text forms of the writer. A whole number below 1e15 in
  // magnitude is written as an integer; any other finite number as the
  // shortest text that reads back identically, an exponent without "+" or
  // leading zeros ("2e-4", "1e15"); NaN and the infinities as "null".
  static std::string format(double number);
  static std::string quote(std::string_view text);

  friend bool operator==(const JSONValue& a, const JSONValue& b);
  std::size_t hash() const;

 private:
  std::variant<bool, double, std::string, Array, JSONObject, Null> v_;
};

struct JSONObject::Entry {
  std::string key;
  JSONValue value;
  friend bool operator==(const Entry& a, const Entry& b);
};

template <typename F>
void JSONObject::modify(std::string_view key, F&& f) {
  std::optional<JSONValue> current;
  if (const JSONValue* found = get(key)) current = *found;
  f(current);
  set(key, std::move(current));
}

template <typename T>
  requires(std::is_constructible_v<JSONValue, T &&> && !std::is_same_v<std::decay_t<T>, JSONValue> &&
           !std::is_same_v<std::decay_t<T>, std::optional<JSONValue>>)
void JSONObject::set(std::string_view key, T&& value) {
  set(key, JSONValue(std::forward<T>(value)));
}

struct JSONValueHash {
  std::size_t operator()(const JSONValue& v) const { return v.hash(); }
};

}  // namespace ovra

#endif  // OVRA_JSON_JSON_VALUE_H_
