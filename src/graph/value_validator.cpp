/*
 * Checks JSON values against a JSON schema and gathers readable problems instead of stopping at
 * the first. A recursive check reads the schema's keywords once per level, tests the type, then
 * the constraints for the value's kind, then the combined schemas, descending into elements and
 * members with a path that is turned into text only when a problem is reported. A separate entry
 * point judges a patch member by member, together with the object it results in. An empty problem
 * list means that the value passed.
 */
#include "graph/value_validator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/iso8601.h"
#include "platform/number_text.h"
#include "platform/regex.h"
#include "platform/text.h"
#include "platform/uri.h"
#include "platform/uuid.h"

namespace ovra {
namespace {

constexpr std::string_view kRootPath = "(корень)";

// An empty path stands for the value itself and is replaced by the root label, so a message always
// names a place.
void addAt(std::vector<std::string>& into, const std::string& path, std::string_view message) {
  std::string problem = path.empty() ? std::string(kRootPath) : path;
  problem += ": ";
  problem += message;
  into.push_back(std::move(problem));
}

// A number bound as a decimal: the shortest text that reads back, a whole
// number keeping a point and one zero (10 as "10.0").
std::string decimalBound(double m) {
  if (std::isnan(m)) return "nan";
  if (std::isinf(m)) return m < 0 ? "-inf" : "inf";
  std::string text = numtext::shortest(m);
  // A text with an exponent is left alone, since adding ".0" after it would spoil the number.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// A count bound as its integer part, without a point (2.7 as "2").
std::string integerBound(double m) {
  double whole = std::trunc(m);
  // The limit lies just below the largest 64-bit integer, about 9.22e18, so the cast cannot
  // overflow. Larger values, infinities and NaN fail the test and are printed by snprintf; the
  // longest finite double needs 309 digits and a sign, which the buffer holds.
  if (std::fabs(whole) < 9.0e18) return std::to_string(static_cast<std::int64_t>(whole));
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return buffer;
}

// A bound that is missing or not a number comes back empty, and callers then skip that check.
std::optional<double> numberOf(const JSONValue* keyword) {
  return keyword ? keyword->number() : std::nullopt;
}

// The member under `key`: byte-equal keys are found without normalising; the
// canonical lookup runs only when that finds nothing.
const JSONValue* member(const JSONObject& object, std::string_view key) {
  for (const JSONObject::Entry& entry : object) {
    if (entry.key == key) return &entry.value;
  }
  return object.get(key);
}

// A whole number fits both "number" and "integer": 3.0 fits either, 3.5 only "number". An unknown
// type name fits nothing.
bool fitsType(const JSONValue& v, std::string_view name) {
  switch (v.kind()) {
    case JSONValue::Kind::null:
      return name == "null";
    case JSONValue::Kind::boolean:
      return name == "boolean";
    case JSONValue::Kind::string:
      return name == "string";
    case JSONValue::Kind::array:
      return name == "array";
    case JSONValue::Kind::object:
      return name == "object";
    case JSONValue::Kind::number: {
      double x = *v.number();
      // Infinity and NaN fit no type, so a schema with a "type" rejects them before the range
      // checks are reached.
      if (!std::isfinite(x)) return false;
      if (name == "number") return true;
      return name == "integer" && std::trunc(x) == x;
    }
  }
  return false;
}

// Whether the member's property schema is an object saying "readOnly": true.
bool isReadOnly(const JSONObject* properties, std::string_view key) {
  if (!properties) return false;
  const JSONValue* property = member(*properties, key);
  if (!property || !property->object()) return false;
  const JSONValue* readOnly = property->object()->get("readOnly");
  // A "readOnly" that is not a boolean yields an empty optional, which does not equal true.
  return readOnly && readOnly->boolean() == true;
}

// The text elements of "required", in order.
std::vector<std::string_view> requiredOf(const JSONValue* required) {
  std::vector<std::string_view> keys;
  if (!required || !required->array()) return keys;
  for (const JSONValue& element : *required->array()) {
    // Elements that are not strings are skipped. The views point into the schema, which must
    // outlive the list.
    if (const std::string* key = element.string()) keys.push_back(*key);
  }
  return keys;
}

// Accepts 0-9 and lowercase a-f, so "A" fails. An empty text passes, which is why the caller tests
// the length first.
bool allDigits(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// A place in the value, kept as a chain of links from the innermost step back to the root. Each
// recursion level adds a link on the stack, so a valid value costs no path text. A link holds a
// pointer to its parent and a view of its key, so both must outlive it; the recursion ensures
// this, since a parent's frame ends after its children's. The steps "tags", 2 and "name" render as
// "tags[2].name".
struct ValueValidator::Path {
  enum class Kind { root, member, index };
  const Path* parent = nullptr;
  Kind kind = Kind::root;
  std::string_view text;  // the root's own text, or the member's key
  std::size_t index = 0;

  std::string render() const {
    switch (kind) {
      case Kind::root:
        return std::string(text);
      case Kind::member:
        return join(parent->render(), text);
      case Kind::index:
        return parent->render() + "[" + std::to_string(index) + "]";
    }
    return std::string();
  }
  Path member(std::string_view key) const { return Path{this, Kind::member, key, 0}; }
  Path element(std::size_t i) const { return Path{this, Kind::index, {}, i}; }
};

// The keywords the validator knows, picked out in one pass so that each check reads a pointer
// rather than searching the schema again. Null means the keyword is absent. The pointers lead into
// the schema object, which must outlive this struct; whether a keyword has the right kind is left
// to the checks.
struct ValueValidator::Keywords {
  const JSONValue* type = nullptr;
  const JSONValue* enumeration = nullptr;
  const JSONValue* constant = nullptr;
  const JSONValue* format = nullptr;
  const JSONValue* allOf = nullptr;
  const JSONValue* anyOf = nullptr;
  const JSONValue* oneOf = nullptr;
  const JSONValue* minimum = nullptr;
  const JSONValue* maximum = nullptr;
  const JSONValue* exclusiveMinimum = nullptr;
  const JSONValue* exclusiveMaximum = nullptr;
  const JSONValue* minLength = nullptr;
  const JSONValue* maxLength = nullptr;
  const JSONValue* pattern = nullptr;
  const JSONValue* minItems = nullptr;
  const JSONValue* maxItems = nullptr;
  const JSONValue* uniqueItems = nullptr;
  const JSONValue* items = nullptr;
  const JSONValue* properties = nullptr;
  const JSONValue* required = nullptr;
  const JSONValue* additionalProperties = nullptr;

  // Keyword names are ASCII letters, and no other text is canonically
  // equivalent to one, so comparing bytes finds exactly what the member read
  // would.
  explicit Keywords(const JSONObject& schema) {
    for (const JSONObject::Entry& entry : schema) {
      const std::string& k = entry.key;
      const JSONValue* v = &entry.value;
      const JSONValue** slot = nullptr;
      // Switching on the length first leaves at most five comparisons per key. A new keyword must
      // go under the case of its exact length, or it is never matched.
      switch (k.size()) {
        case 4:
          if (k == "type") slot = &type;
          else if (k == "enum") slot = &enumeration;
          break;
        case 5:
          if (k == "const") slot = &constant;
          else if (k == "allOf") slot = &allOf;
          else if (k == "anyOf") slot = &anyOf;
          else if (k == "oneOf") slot = &oneOf;
          else if (k == "items") slot = &items;
          break;
        case 6:
          if (k == "format") slot = &format;
          break;
        case 7:
          if (k == "minimum") slot = &minimum;
          else if (k == "maximum") slot = &maximum;
          else if (k == "pattern") slot = &pattern;
          break;
        case 8:
          if (k == "minItems") slot = &minItems;
          else if (k == "maxItems") slot = &maxItems;
          else if (k == "required") slot = &required;
          break;
        case 9:
          if (k == "minLength") slot = &minLength;
          else if (k == "maxLength") slot = &maxLength;
          break;
        case 10:
          if (k == "properties") slot = &properties;
          break;
        case 11:
          if (k == "uniqueItems") slot = &uniqueItems;
          break;
        case 16:
          if (k == "exclusiveMinimum") slot = &exclusiveMinimum;
          else if (k == "exclusiveMaximum") slot = &exclusiveMaximum;
          break;
        case 20:
          if (k == "additionalProperties") slot = &additionalProperties;
          break;
        default:
          break;
      }
      // The first entry wins should a key come twice. Unknown keys have no slot and are ignored.
      if (slot != nullptr && *slot == nullptr) *slot = v;
    }
  }

  // Null also when "properties" is present but not an object; its members then count as
  // undeclared.
  const JSONObject* propertiesObject() const { return properties ? properties->object() : nullptr; }
};

// No dot is put after an empty path, so a top-level member reads "name" and a nested one
// "owner.name".
std::string ValueValidator::join(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  std::string joined(path);
  joined += '.';
  joined += key;
  return joined;
}

std::vector<std::string> ValueValidator::problems(const JSONValue& value,
                                                  const JSONValue& schema) const {
  std::vector<std::string> found;
  checkAt(value, schema, Path{}, found);
  return found;
}

void ValueValidator::check(const JSONValue& value, const JSONValue& schema,
                           const std::string& path, std::vector<std::string>& into) const {
  // The caller's path becomes the text of the root link, so problems below it read as its
  // continuation: "owner" and member "age" give "owner.age". Problems are appended, and what
  // `into` held before stays.
  checkAt(value, schema, Path{nullptr, Path::Kind::root, path, 0}, into);
}

// The recursive core. A schema that is false rejects every value, true accepts every value, and
// one that is neither a boolean nor an object sets no constraint. Problems are added to `into`,
// and only a type mismatch ends the check of a level early.
void ValueValidator::checkAt(const JSONValue& v, const JSONValue& schemaValue, const Path& path,
                             std::vector<std::string>& into) const {
  if (std::optional<bool> flag = schemaValue.boolean()) {
    if (!*flag) addAt(into, path.render(), "значение запрещено");
    return;
  }
  const JSONObject* schemaObject = schemaValue.object();
  if (!schemaObject) return;
  const Keywords s(*schemaObject);

  // `listed` tells whether the schema names any type at all. A "type" that is a number, or a list
  // without strings, leaves it false and constrains nothing.
  if (s.type) {
    bool listed = false;
    bool fits = false;
    if (const std::string* name = s.type->string()) {
      listed = true;
      fits = fitsType(v, *name);
    } else if (const JSONValue::Array* list = s.type->array()) {
      for (const JSONValue& element : *list) {
        if (const std::string* name = element.string()) {
          listed = true;
          if (fitsType(v, *name)) {
            fits = true;
            break;
          }
        }
      }
    }
    if (listed && !fits) {
      std::string message = "ожидался тип ";
      bool first = true;
      auto append = [&](const std::string& name) {
        if (!first) message += " | ";
        message += name;
        first = false;
      };
      if (const std::string* name = s.type->string()) {
        append(*name);
      } else {
        for (const JSONValue& element : *s.type->array()) {
          if (const std::string* name = element.string()) append(*name);
        }
      }
      addAt(into, path.render(), message);
      // The other keywords assume a fitting type, so going on would bury the real cause under
      // follow-up problems.
      return;
    }
  }

  if (s.enumeration) {
    if (const JSONValue::Array* list = s.enumeration->array()) {
      bool listed = false;
      for (const JSONValue& option : *list) {
        // Options are compared as whole JSON values, so arrays and objects can be listed too.
        if (option == v) {
          listed = true;
          break;
        }
      }
      if (!listed) addAt(into, path.render(), "значения нет в списке");
    }
  }

  if (s.constant && !(*s.constant == v)) {
    addAt(into, path.render(), "ожидалось " + s.constant->serialized());
  }

  // Keywords apply only to their own kind: "minimum" has no effect on a string, nor "minLength" on
  // a number.
  switch (v.kind()) {
    case JSONValue::Kind::number:
      checkNumber(v, s, path, into);
      break;
    case JSONValue::Kind::string:
      checkString(v, s, path, into);
      break;
    case JSONValue::Kind::array:
      checkArray(v, s, path, into);
      break;
    case JSONValue::Kind::object:
      checkObject(v, s, path, into);
      break;
    case JSONValue::Kind::boolean:
    case JSONValue::Kind::null:
      break;
  }

  if (s.format) {
    const std::string* name = s.format->string();
    // Handled here and not among the string formats because a blob reference is an object. A
    // string marked "blob" also fails here, and only once, since matches() accepts names it does
    // not know.
    if (name && *name == "blob" && !isBlobReference(v)) addAt(into, path.render(), "не blob");
  }

  if (s.allOf) {
    if (const JSONValue::Array* list = s.allOf->array()) {
      // Each option reports straight into the caller's list at the same path, so the reader sees
      // what exactly failed.
      for (const JSONValue& option : *list) checkAt(v, option, path, into);
    }
  }

  if (s.anyOf) {
    if (const JSONValue::Array* list = s.anyOf->array()) {
      bool passed = false;
      for (const JSONValue& option : *list) {
        // Problems of a trial are thrown away and only their absence matters, so a root path will
        // do. An empty "anyOf" list has no passing option and is reported.
        std::vector<std::string> trial;
        checkAt(v, option, Path{}, trial);
        if (trial.empty()) {
          passed = true;
          break;
        }
      }
      if (!passed) addAt(into, path.render(), "не подходит ни один вариант");
    }
  }

  if (s.oneOf) {
    if (const JSONValue::Array* list = s.oneOf->array()) {
      int passing = 0;
      for (const JSONValue& option : *list) {
        std::vector<std::string> trial;
        checkAt(v, option, Path{}, trial);
        // Options are counted to the end instead of stopping at a match, because a second match is
        // a failure as well: with "number" and "integer" as options, 3 passes both and is
        // reported, 3.5 passes one.
        if (trial.empty()) ++passing;
      }
      if (passing != 1) addAt(into, path.render(), "должен подойти ровно один вариант");
    }
  }
}

// Bounds are independent, so one number may break several. With a value of 5, "minimum": 5 passes
// and "exclusiveMinimum": 5 does not.
void ValueValidator::checkNumber(const JSONValue& value, const Keywords& s, const Path& path,
                                 std::vector<std::string>& into) const {
  double x = *value.number();
  // Still needed after the type test, because a schema without "type" lets a non-finite number
  // through to here. Comparing it with bounds would say nothing useful.
  if (!std::isfinite(x)) {
    addAt(into, path.render(), "число должно быть конечным");
    return;
  }
  if (std::optional<double> m = numberOf(s.minimum); m && *m > x) {
    addAt(into, path.render(), "меньше " + decimalBound(*m));
  }
  if (std::optional<double> m = numberOf(s.maximum); m && *m < x) {
    addAt(into, path.render(), "больше " + decimalBound(*m));
  }
  if (std::optional<double> m = numberOf(s.exclusiveMinimum); m && *m >= x) {
    addAt(into, path.render(), "не больше " + decimalBound(*m));
  }
  if (std::optional<double> m = numberOf(s.exclusiveMaximum); m && *m <= x) {
    addAt(into, path.render(), "не меньше " + decimalBound(*m));
  }
}

// Length is measured in user-perceived characters, not bytes, and the count is made at most once,
// when a bound first needs it.
void ValueValidator::checkString(const JSONValue& value, const Keywords& s, const Path& path,
                                 std::vector<std::string>& into) const {
  const std::string& text = *value.string();
  std::optional<double> minLength = numberOf(s.minLength);
  std::optional<double> maxLength = numberOf(s.maxLength);
  // Counting user-perceived characters in a text that is not ASCII sets up
  // the break rules. A bound the bytes already settle needs no count: a
  // non-empty text holds at least one character and never more than bytes.
  std::optional<double> count;
  auto characters = [&] {
    if (!count) count = static_cast<double>(text::graphemeCount(text));
    return *count;
  };
  // "minLength": 1 on a non-empty text is met without counting. An empty text is never settled
  // here, so it is counted as 0 and reported.
  const bool settledMin = !text.empty() && minLength && *minLength <= 1;
  if (minLength && !settledMin && *minLength > characters()) {
    addAt(into, path.render(), "короче " + integerBound(*minLength));
  }
  // A 5-byte text under "maxLength": 10 needs no count, whereas a 12-byte one does, since it may
  // still hold 10 characters or fewer.
  const bool settledMax = maxLength && *maxLength >= static_cast<double>(text.size());
  if (maxLength && !settledMax && *maxLength < characters()) {
    addAt(into, path.render(), "длиннее " + integerBound(*maxLength));
  }
  if (s.pattern) {
    if (const std::string* expression = s.pattern->string()) {
      // A pattern that does not compile or runs out of time counts as not
      // matching: the value cannot be shown to fit it.
      if (regex::search(*expression, text) != regex::Outcome::match) {
        addAt(into, path.render(), "не подходит под шаблон");
      }
    }
  }
  if (s.format) {
    if (const std::string* name = s.format->string()) {
      if (!matches(text, *name)) addAt(into, path.render(), "не " + *name);
    }
  }
}

// The checks on the array itself come before those of its elements, so its own problems are listed
// first.
void ValueValidator::checkArray(const JSONValue& value, const Keywords& s, const Path& path,
                                std::vector<std::string>& into) const {
  const JSONValue::Array& elements = *value.array();
  double c = static_cast<double>(elements.size());
  if (std::optional<double> m = numberOf(s.minItems); m && *m > c) {
    addAt(into, path.render(), "меньше " + integerBound(*m) + " элементов");
  }
  if (std::optional<double> m = numberOf(s.maxItems); m && *m < c) {
    addAt(into, path.render(), "больше " + integerBound(*m) + " элементов");
  }
  if (s.uniqueItems && s.uniqueItems->boolean() == true) {
    bool repeated = false;
    // Short arrays are compared pair by pair, at most 120 comparisons for 16 elements, with no
    // hashing or allocation. Longer ones go through a hash set, which relies on equal values
    // having equal hashes.
    if (elements.size() <= 16) {
      for (std::size_t i = 0; i < elements.size() && !repeated; ++i) {
        for (std::size_t j = i + 1; j < elements.size(); ++j) {
          if (elements[i] == elements[j]) {
            repeated = true;
            break;
          }
        }
      }
    } else {
      std::unordered_set<JSONValue, JSONValueHash> seen;
      for (const JSONValue& element : elements) {
        if (!seen.insert(element).second) {
          repeated = true;
          break;
        }
      }
    }
    if (repeated) addAt(into, path.render(), "элементы повторяются");
  }
  if (s.items) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // One schema applies to every element, and the index in the path tells them apart, as in
      // "tags[2]".
      checkAt(elements[i], *s.items, path.element(i), into);
    }
  }
}

// Missing members are reported first, in the order of "required", then present members in the
// object's own order. A member with its own property schema is judged by that alone;
// "additionalProperties" governs the rest, and without it they are accepted.
void ValueValidator::checkObject(const JSONValue& value, const Keywords& s, const Path& path,
                                 std::vector<std::string>& into) const {
  const JSONObject& object = *value.object();
  const JSONObject* properties = s.propertiesObject();
  for (std::string_view key : requiredOf(s.required)) {
    // A read-only member may be missing even if required: whoever supplies the value is not
    // expected to fill it in. The problem is reported at the path of the missing member, not at
    // the object.
    if (!member(object, key) && !isReadOnly(properties, key)) {
      addAt(into, path.member(key).render(), "обязательно");
    }
  }
  const JSONValue* additional = s.additionalProperties;
  for (const JSONObject::Entry& entry : object) {
    const JSONValue* property = properties ? member(*properties, entry.key) : nullptr;
    if (property) {
      checkAt(entry.value, *property, path.member(entry.key), into);
    } else if (additional && additional->boolean() == false) {
      addAt(into, path.member(entry.key).render(), "такого поля нет");
    } else if (additional) {
      // Also reached for true, which the recursive check accepts at once.
      checkAt(entry.value, *additional, path.member(entry.key), into);
    }
  }
}

// Judges a patch, in which null deletes a member, against an object schema. Only "properties",
// "required" and "additionalProperties" are consulted at the top level; each written value is then
// checked in full against its own schema. `result` is read only with `requireAll`, to find
// required members that are absent from it. `ignoreUnknown` silences members forbidden by
// "additionalProperties": false, but not those that fail a schema given there.
std::vector<std::string> ValueValidator::patchProblems(const JSONObject& patch,
                                                       const JSONObject& result,
                                                       const JSONValue& schemaValue,
                                                       bool ignoreUnknown,
                                                       bool requireAll) const {
  std::vector<std::string> found;
  if (std::optional<bool> flag = schemaValue.boolean()) {
    if (!*flag) found.push_back(std::string(kRootPath) + ": значение запрещено");
    return found;
  }
  const JSONObject* schemaObject = schemaValue.object();
  if (!schemaObject) return found;
  const Keywords s(*schemaObject);
  const JSONObject* properties = s.propertiesObject();
  const std::vector<std::string_view> requiredList = requiredOf(s.required);
  // Compared as canonical text, so a key written in another equivalent spelling still counts as
  // required.
  auto isRequired = [&](std::string_view key) {
    for (std::string_view required : requiredList) {
      if (text::canonicallyEqual(required, key)) return true;
    }
    return false;
  };
  const JSONValue* additional = s.additionalProperties;
  const Path root;

  for (const JSONObject::Entry& entry : patch) {
    // Keys beginning with "_" are not held to the schema, so a patch may carry "_order" even where
    // unknown members are forbidden.
    if (!entry.key.empty() && entry.key[0] == '_') continue;
    if (entry.value.isNull()) {
      if (isRequired(entry.key) && !isReadOnly(properties, entry.key)) {
        addAt(found, entry.key, "обязательно");
      }
      // A deletion has no value to check, so it never reaches the property schema, even one that
      // would refuse null.
      continue;
    }
    const JSONValue* property = properties ? member(*properties, entry.key) : nullptr;
    if (property) {
      checkAt(entry.value, *property, root.member(entry.key), found);
    } else if (additional && additional->boolean() == false) {
      if (!ignoreUnknown) addAt(found, entry.key, "такого поля нет");
    } else if (additional) {
      checkAt(entry.value, *additional, root.member(entry.key), found);
    }
  }

  if (requireAll) {
    // Ascending order of text, each key once.
    std::vector<std::string_view> sorted;
    for (std::string_view key : requiredList) {
      bool seen = false;
      for (std::string_view other : sorted) {
        if (text::canonicallyEqual(other, key)) seen = true;
      }
      // Of several equivalent spellings the first one is kept, and it is the one shown in the
      // message.
      if (!seen) sorted.push_back(key);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](std::string_view a, std::string_view b) {
      return text::canonicalLess(a, b);
    });
    for (std::string_view key : sorted) {
      if (!member(result, key) && !isReadOnly(properties, key)) {
        addAt(found, std::string(key), "обязательно");
      }
    }
  }
  return found;
}

// An unknown format name accepts any text. "date" tests only the layout of digits and hyphens.
// "time" takes hours and minutes from 00:00 to 23:59 plus 24:00, without seconds. "color" is "#"
// with six hex digits or a word of lowercase Latin letters.
bool ValueValidator::matches(std::string_view text, std::string_view format) {
  if (format == "date") return regex::contains(R"(^\d{4}-\d{2}-\d{2}$)", text);
  if (format == "date-time") return iso8601::parseMoment(text).has_value();
  if (format == "time") return regex::contains(R"(^(([01]\d|2[0-3]):[0-5]\d|24:00)$)", text);
  if (format == "uri") return uri::hasScheme(text);
  if (format == "uuid") return UUID::parse(text).has_value();
  if (format == "email") return regex::contains(R"(^[^@\s]+@[^@\s]+$)", text);
  if (format == "color") return regex::contains(R"(^(#[0-9A-Fa-f]{6}|[a-z]+)$)", text);
  return true;
}

// A blob reference is an object with a "hash" of exactly 64 lowercase hex digits, a "type" that is
// not blank and a "size" that is a whole number of at least 0. Further members are allowed and not
// looked at.
bool ValueValidator::isBlobReference(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (!object) return false;
  const JSONValue* hash = object->get("hash");
  const std::string* hashText = hash ? hash->string() : nullptr;
  if (!hashText || hashText->size() != 64 || !allDigits(*hashText)) return false;
  const JSONValue* type = object->get("type");
  const std::string* typeText = type ? type->string() : nullptr;
  if (!typeText || text::trimWhitespace(*typeText).empty()) return false;
  const JSONValue* size = object->get("size");
  std::optional<double> bytes = size ? size->number() : std::nullopt;
  // The finite test is needed because infinity equals its own truncation and would otherwise pass
  // as a whole number.
  return bytes && std::isfinite(*bytes) && std::trunc(*bytes) == *bytes && *bytes >= 0;
}

}  // namespace ovra
