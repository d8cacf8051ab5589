// The standard JSON encoder and decoder on JSONValue. See json_coder.h.
#include "json/json_coder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/text.h"

namespace ovra {
namespace {

// The keys "items", "Index 2" and "name" give "items.Index 2.name". Dots inside a key are not
// escaped, so the result suits messages and cannot be split back into keys.
std::string joinedPath(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& key : path) {
    if (!out.empty()) out.push_back('.');
    out += key;
  }
  return out;
}

// An empty path, meaning the top-level value, leaves out the " at " part: "dataCorrupted: ..."
// against "keyNotFound at a.b: ...".
std::string errorMessage(std::string_view kind, const std::vector<std::string>& path, const std::string& description) {
  std::string out(kind);
  if (!path.empty()) out += " at " + joinedPath(path);
  out += ": " + description;
  return out;
}

// The wording fits after "but found" in typeMismatch(). The return after the switch covers a value
// outside the enumerators.
const char* caseName(JSONValue::Kind kind) {
  switch (kind) {
    case JSONValue::Kind::boolean:
      return "bool";
    case JSONValue::Kind::number:
      return "a number";
    case JSONValue::Kind::string:
      return "a string";
    case JSONValue::Kind::array:
      return "an array";
    case JSONValue::Kind::object:
      return "a dictionary";
    case JSONValue::Kind::null:
      return "null";
  }
  return "a value";
}

// Shared by the Encoder and CodingReader::elements(), so both report array positions alike,
// counted from 0.
std::string indexKey(std::size_t index) { return "Index " + std::to_string(index); }

// Writes one value recursively into out_. path_ follows the recursion, one key or index pushed
// before each nested write and popped after it, so an error thrown at any depth names the place of
// the value that failed.
class Encoder {
 public:
  explicit Encoder(const JSONEncodeOptions& options) : options_(options) {}

  std::string run(const JSONValue& value) {
    write(value, 0);
    // The text is moved out, so an Encoder is good for one run; encodeJSON() makes a new one for
    // each call.
    return std::move(out_);
  }

 private:
  void newline(int depth) {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  void writeText(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
      // Where char is signed, bytes from 0x80 up would be negative and fail the comparison below,
      // so the byte is made unsigned first.
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        // A run of non-ASCII bytes holds whole sequences; repair it as one.
        std::size_t end = i;
        while (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80) ++end;
        text::appendRepairedUTF8(out_, s.substr(i, end - i));
        i = end;
        // Here i already stands on the first byte after the run; going on to the ++i below would
        // drop that byte.
        continue;
      }
      switch (c) {
        case '"':
          out_.append("\\\"");
          break;
        case '\\':
          out_.append("\\\\");
          break;
        case '/':
          out_.append(options_.escapeSlashes ? "\\/" : "/");
          break;
        case '\b':
          out_.append("\\b");
          break;
        case '\f':
          out_.append("\\f");
          break;
        case '\n':
          out_.append("\\n");
          break;
        case '\r':
          out_.append("\\r");
          break;
        case '\t':
          out_.append("\\t");
          break;
        default:
          if (c < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out_.append(esc, 6);
          } else {
            out_.push_back(static_cast<char>(c));
          }
      }
      ++i;
    }
    out_.push_back('"');
  }

  // The depth is that of the value itself: its members are indented one level deeper, and its
  // closing bracket returns to this level. Nesting in the value becomes recursion here.
  void write(const JSONValue& value, int depth) {
    switch (value.kind()) {
      case JSONValue::Kind::null:
        out_.append("null");
        return;
      case JSONValue::Kind::boolean:
        out_.append(*value.boolean() ? "true" : "false");
        return;
      case JSONValue::Kind::number: {
        const double d = *value.number();
        // JSON has no notation for NaN or the infinities, so these end the whole encoding with an
        // error that carries the current path.
        if (!std::isfinite(d)) {
          throw EncodingError(EncodingError::Kind::invalidValue, path_,
                              "Unable to encode Double." + std::string(std::isnan(d) ? "nan" : "infinity") +
                                  " directly in JSON.");
        }
        out_.append(JSONValue::format(d));
        return;
      }
      case JSONValue::Kind::string:
        writeText(*value.string());
        return;
      case JSONValue::Kind::array: {
        const JSONValue::Array& array = *value.array();
        out_.push_back('[');
        for (std::size_t i = 0; i < array.size(); ++i) {
          if (i > 0) out_.push_back(',');
          if (options_.pretty) newline(depth + 1);
          // A throw from the nested write skips the pop, which does no harm because the Encoder is
          // then abandoned with its path.
          path_.push_back(indexKey(i));
          write(array[i], depth + 1);
          path_.pop_back();
        }
        // An empty array gets no line break and stays "[]" in pretty output too.
        if (options_.pretty && !array.empty()) newline(depth);
        out_.push_back(']');
        return;
      }
      case JSONValue::Kind::object: {
        const JSONObject& object = *value.object();
        // Sorting pointers leaves the object untouched and copies no keys or values; without
        // sortedKeys the members come out in the object's own order.
        std::vector<const JSONObject::Entry*> entries;
        entries.reserve(object.size());
        for (const JSONObject::Entry& entry : object) entries.push_back(&entry);
        if (options_.sortedKeys) {
          std::stable_sort(entries.begin(), entries.end(), [](const JSONObject::Entry* a, const JSONObject::Entry* b) {
            return text::canonicalLess(a->key, b->key);
          });
        }
        out_.push_back('{');
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (i > 0) out_.push_back(',');
          if (options_.pretty) newline(depth + 1);
          writeText(entries[i]->key);
          out_.append(options_.pretty ? " : " : ":");
          path_.push_back(entries[i]->key);
          write(entries[i]->value, depth + 1);
          path_.pop_back();
        }
        // As with arrays, an empty object is written as "{}" without a line break.
        if (options_.pretty && !entries.empty()) newline(depth);
        out_.push_back('}');
        return;
      }
    }
  }

  // Held by reference, so the options must outlive the Encoder.
  const JSONEncodeOptions& options_;
  std::string out_;
  std::vector<std::string> path_;
};

}  // namespace

// The base class is initialized before the members, so the message is built while codingPath and
// description are still whole; only then are they moved into the fields.
DecodingError::DecodingError(Kind kind, std::vector<std::string> codingPath, std::string description)
    : std::runtime_error(errorMessage(kind == Kind::typeMismatch    ? "typeMismatch"
                                      : kind == Kind::keyNotFound   ? "keyNotFound"
                                      : kind == Kind::valueNotFound ? "valueNotFound"
                                                                    : "dataCorrupted",
                                      codingPath, description)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

// The message says "invalidValue" whatever the kind passed in. As above, it is built before the
// arguments are moved from.
EncodingError::EncodingError(Kind kind, std::vector<std::string> codingPath, std::string description)
    : std::runtime_error(errorMessage("invalidValue", codingPath, description)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

std::string encodeJSON(const JSONValue& value, const JSONEncodeOptions& options) { return Encoder(options).run(value); }

// Returns a rebuilt copy in which the objects at every depth have their members in canonical key
// order. Arrays keep the order of their elements, though objects inside them are sorted; other
// values are copied as they are.
JSONValue sortedByKeys(const JSONValue& value) {
  if (const JSONValue::Array* array = value.array()) {
    JSONValue::Array out;
    out.reserve(array->size());
    for (const JSONValue& element : *array) out.push_back(sortedByKeys(element));
    return JSONValue(std::move(out));
  }
  if (const JSONObject* object = value.object()) {
    const auto keyLess = [](const JSONObject::Entry& a, const JSONObject::Entry& b) {
      return text::canonicalLess(a.key, b.key);
    };
    // The keys are distinct already (an object never holds two equal ones),
    // so each is appended without a search; an object in order already (as
    // the encoder writes them) is not sorted again.
    JSONObject out;
    // This way needs no pointer list, but the members are still visited, since an object in order
    // may hold nested ones that are not.
    if (std::is_sorted(object->begin(), object->end(), keyLess)) {
      for (const JSONObject::Entry& entry : *object) out.appendDistinct(entry.key, sortedByKeys(entry.value));
      return JSONValue(std::move(out));
    }
    std::vector<const JSONObject::Entry*> entries;
    entries.reserve(object->size());
    for (const JSONObject::Entry& entry : *object) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const JSONObject::Entry* a, const JSONObject::Entry* b) { return keyLess(*a, *b); });
    for (const JSONObject::Entry* entry : entries) out.appendDistinct(entry->key, sortedByKeys(entry->value));
    return JSONValue(std::move(out));
  }
  return value;
}

// Parses a whole text and returns it with object members in canonical key order, so the order in
// the input is not kept. Readers that walk the members see the sorted order.
JSONValue decodeJSON(std::string_view text) {
  // A leading UTF-8 byte order mark is dropped before parsing. On a text shorter than three bytes
  // substr gives what there is, which compares unequal.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  try {
    return sortedByKeys(JSONValue::parse(text));
  } catch (const JSONParseError& error) {
    // A syntax error belongs to no member, so the path is empty and the byte offset tells the
    // place instead. Exceptions of other types pass through unchanged.
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        "The given data was not valid JSON (at byte " + std::to_string(error.offset()) + ").");
  }
}

// ---- CodingReader ----

struct CodingReader::PathLink {
  // Links point from a key up to its container, and the outermost has a null parent. Sibling
  // readers share the links of their common ancestors, and shared ownership keeps those alive
  // after the parent reader is gone.
  std::shared_ptr<const PathLink> parent;
  std::string key;
};

// The reader keeps a pointer to the value, not a copy, so the value must outlive it and the
// readers made from it.
CodingReader::CodingReader(const JSONValue& value, std::vector<std::string> codingPath) : value_(&value) {
  for (std::string& key : codingPath) {
    // Each new link takes the chain so far as its parent: for {"a", "b"} path_ ends at "b", whose
    // parent is "a".
    path_ = std::make_shared<const PathLink>(PathLink{std::move(path_), std::move(key)});
  }
}

CodingReader::CodingReader(const JSONValue& value, std::shared_ptr<const PathLink> path)
    : value_(&value), path_(std::move(path)) {}

// Adds one link on top of this reader's chain instead of copying the whole path; this reader's own
// path stays as it is.
CodingReader CodingReader::child(const JSONValue& value, std::string key) const {
  return CodingReader(value, std::make_shared<const PathLink>(PathLink{path_, std::move(key)}));
}

// The chain runs from the innermost key outwards, so the keys are collected backwards and then
// reversed. The full list is built only when asked for, as when an error is made.
std::vector<std::string> CodingReader::codingPath() const {
  std::vector<std::string> path;
  for (const PathLink* link = path_.get(); link != nullptr; link = link->parent.get()) path.push_back(link->key);
  std::reverse(path.begin(), path.end());
  return path;
}

// Returns the index in `names` of the one name present as a key. Keys outside `names` are ignored:
// with names "a" and "b", {"b": 1, "x": 2} gives 1, while {} and {"a": 1, "b": 2} both throw.
std::size_t CodingReader::singleCase(std::span<const std::string_view> names) const {
  const JSONObject& members = object();
  std::size_t found = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (members.contains(names[i])) {
      found = i;
      ++count;
    }
  }
  if (count != 1) {
    throw DecodingError(DecodingError::Kind::typeMismatch, codingPath(),
                        "Invalid number of keys found, expected one.");
  }
  return found;
}

// Returns the error rather than throwing it, so the caller writes the throw; typeMismatch() works
// the same way.
DecodingError CodingReader::dataCorrupted(std::string description) const {
  return DecodingError(DecodingError::Kind::dataCorrupted, codingPath(), std::move(description));
}

DecodingError CodingReader::typeMismatch(std::string_view expected) const {
  return DecodingError(DecodingError::Kind::typeMismatch, codingPath(),
                       "Expected to decode " + std::string(expected) + " but found " + caseName(value_->kind()) +
                           " instead.");
}

// Called once a read has already failed, it throws on every path, which is why the callers return
// nothing after it. A null is reported as valueNotFound, any other value as typeMismatch.
void CodingReader::failUnlessKind(JSONValue::Kind kind, std::string_view expected) const {
  (void)kind;
  if (value_->isNull()) {
    throw DecodingError(DecodingError::Kind::valueNotFound, codingPath(),
                        "Expected " + std::string(expected) + " value but found null instead.");
  }
  throw typeMismatch(expected);
}

bool CodingReader::boolean() const {
  // The test is for the presence of a boolean, so a stored false is returned and not taken for a
  // failure.
  if (const auto b = value_->boolean()) return *b;
  failUnlessKind(JSONValue::Kind::boolean, "Bool");
}

double CodingReader::number() const {
  if (const auto d = value_->number()) return *d;
  failUnlessKind(JSONValue::Kind::number, "Double");
}

// Accepts 3.0 but not 3.5. NaN fails because it differs from itself, and the infinities fail the
// range check. That check must precede the cast, which is undefined for doubles out of range;
// -2^63 itself fits and passes.
std::int64_t CodingReader::integer() const {
  const double d = number();
  // 2^63 is the first double beyond the 64-bit range.
  if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
    throw dataCorrupted("Parsed JSON number <" + JSONValue::format(d) + "> does not fit in Int.");
  }
  return static_cast<std::int64_t>(d);
}

std::string CodingReader::string() const {
  if (const std::string* s = value_->string()) return *s;
  failUnlessKind(JSONValue::Kind::string, "String");
}

// The reference points into the value being read and lasts no longer than that value.
const JSONObject& CodingReader::object() const {
  if (const JSONObject* o = value_->object()) return *o;
  failUnlessKind(JSONValue::Kind::object, "Dictionary<String, Any>");
}

std::vector<CodingReader> CodingReader::elements() const {
  const JSONValue::Array* array = value_->array();
  // For anything but an array this throws, so the pointer is not null below.
  if (array == nullptr) failUnlessKind(JSONValue::Kind::array, "Array<Any>");
  std::vector<CodingReader> out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) out.push_back(child((*array)[i], indexKey(i)));
  return out;
}

bool CodingReader::contains(std::string_view key) const { return object().contains(key); }

// A member holding null counts as present: it gets a reader, and reading a number from that throws
// valueNotFound. For an absent key the error's path is that of the object, with the key named in
// the message.
CodingReader CodingReader::required(std::string_view key) const {
  const JSONValue* member = object().get(key);
  if (member == nullptr) {
    throw DecodingError(DecodingError::Kind::keyNotFound, codingPath(),
                        "No value associated with key \"" + std::string(key) + "\".");
  }
  return child(*member, std::string(key));
}

// Absent and null members both give nullopt, unlike contains(), which looks at the key alone. A
// value that is not an object still throws, from object().
std::optional<CodingReader> CodingReader::optional(std::string_view key) const {
  const JSONValue* member = object().get(key);
  if (member == nullptr || member->isNull()) return std::nullopt;
  return child(*member, std::string(key));
}

namespace {

// A member read straight from the object when it holds the wanted case
// (`read` gives it); anything else goes through a member reader, whose
// reading throws the error with its path.
template <typename Read, typename Slow>
auto requiredMember(const CodingReader& reader, std::string_view key, Read read, Slow slow) {
  // When the case fits, no path link is allocated and no key copied. An absent key or a wrong case
  // falls through to the slow way, which looks the key up again and throws.
  if (const JSONValue* member = reader.object().get(key)) {
    if (auto value = read(*member)) return *value;
  }
  return slow(reader.required(key));
}

// The return type is spelled out because nullopt and the values have different types. The decay
// turns the const std::string& behind readString's pointer into std::string, so the result owns
// its text.
template <typename Read, typename Slow>
auto optionalMember(const CodingReader& reader, std::string_view key, Read read, Slow slow)
    -> std::optional<std::decay_t<decltype(*read(std::declval<const JSONValue&>()))>> {
  const JSONValue* member = reader.object().get(key);
  // Null has to be sorted out before the read: it would fail there, and the dereference of
  // optional() below relies on the member being present and not null.
  if (member == nullptr || member->isNull()) return std::nullopt;
  if (auto value = read(*member)) return *value;
  return slow(*reader.optional(key));
}

// Each reader gives something that tests false when the case is wrong and is dereferenced
// otherwise. For strings that is a pointer, so the text is copied only on return.
const auto readBool = [](const JSONValue& v) { return v.boolean(); };
const auto readNumber = [](const JSONValue& v) { return v.number(); };
const auto readString = [](const JSONValue& v) { return v.string(); };

}  // namespace

bool CodingReader::requiredBool(std::string_view key) const {
  return requiredMember(*this, key, readBool, [](const CodingReader& r) { return r.boolean(); });
}
std::optional<bool> CodingReader::optionalBool(std::string_view key) const {
  return optionalMember(*this, key, readBool, [](const CodingReader& r) { return r.boolean(); });
}
double CodingReader::requiredNumber(std::string_view key) const {
  return requiredMember(*this, key, readNumber, [](const CodingReader& r) { return r.number(); });
}
std::optional<double> CodingReader::optionalNumber(std::string_view key) const {
  return optionalMember(*this, key, readNumber, [](const CodingReader& r) { return r.number(); });
}
// Integers take the way through a member reader, since integer() checks for fractions and range
// and needs the path for its error.
std::int64_t CodingReader::requiredInteger(std::string_view key) const { return required(key).integer(); }
// Only an absent or null member gives nullopt; a number such as 1.5 throws, as does a string.
std::optional<std::int64_t> CodingReader::optionalInteger(std::string_view key) const {
  if (const auto r = optional(key)) return r->integer();
  return std::nullopt;
}
std::string CodingReader::requiredString(std::string_view key) const {
  return requiredMember(*this, key, readString, [](const CodingReader& r) { return r.string(); });
}
std::optional<std::string> CodingReader::optionalString(std::string_view key) const {
  return optionalMember(*this, key, readString, [](const CodingReader& r) { return r.string(); });
}

}  // namespace ovra
