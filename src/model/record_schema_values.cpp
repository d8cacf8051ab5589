// The check of a value against one property, and the views of which
// properties reference other records and which identifiers a value holds.
// All pure functions of the property (or schema) and the value; none fails.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <set>

#include "blob/blob_error.h"
#include "blob/blob_ref.h"
#include "model/clock_time.h"
#include "model/record_schema.h"
#include "model/tint.h"
#include "platform/calendar.h"
#include "platform/iso8601.h"
#include "platform/text.h"
#include "platform/uri.h"

namespace ovra {

using Tag = RecordSchema::Kind::Tag;

namespace {

// The strings of an array, or absent when some element is not a string.
std::optional<std::vector<std::string>> strings(const JSONValue& value) {
  // One element of another type rejects the whole array, so the callers never judge a partial
  // list. An empty array gives an empty list, which is different from absent.
  const JSONValue::Array* array = value.array();
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const JSONValue& element : *array) {
    const std::string* s = element.string();
    if (s == nullptr) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

// Compares NFC forms as the schema reader does for options, so two encodings of the same accented
// letter count as a repeat.
bool distinct(const std::vector<std::string>& texts) {
  std::set<std::string> seen;
  for (const std::string& t : texts) {
    if (!seen.insert(text::nfc(t)).second) return false;
  }
  return true;
}

bool isOption(const RecordSchema::Options& options, std::string_view value) {
  for (const RecordSchema::Option& option : options.items) {
    if (text::canonicallyEqual(option.value, value)) return true;
  }
  return false;
}

// White space as the "\s" of the regular expressions: tab, line feed, form
// feed, carriage return and the separators (Zs, Zl, Zp).
bool isRegexSpace(UChar32 c) {
  // These four are tested by hand because Unicode classes them as control characters, which the
  // category test below would miss.
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return true;
  int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// One "@" with at least one character before and after it, and no white
// space or further "@" anywhere.
bool isEmail(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t length = static_cast<int32_t>(s.size());
  int32_t i = 0;
  int ats = 0;
  int32_t before = 0;
  int32_t after = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;  // an ill-formed sequence is one character
    if (isRegexSpace(c)) return false;
    if (c == '@') {
      // Stops at the second "@". For "a@b" the loop ends with one "@" and one character on each
      // side, which passes; "@b" leaves nothing before it and "ab" has no "@", so both fail.
      if (++ats > 1) return false;
    } else if (ats == 0) {
      ++before;
    } else {
      ++after;
    }
  }
  return ats == 1 && before > 0 && after > 0;
}

bool isDay(std::string_view s) {
  // Whether a text names a Gregorian day does not depend on the time zone.
  static const Calendar utc(TimeZone::utc());
  return iso8601::parseDay(s, utc).has_value();
}

bool lengthFits(const RecordSchema::Property& p, const std::string& s) {
  if (!p.minLength && !p.maxLength) return true;
  std::size_t length = text::graphemeCount(s);
  // A negative minimum must not reach the conversion: -1 would become the largest unsigned 64-bit
  // value and refuse each text. A minimum of zero or less is met by any length, while a negative
  // maximum below is met by none. Lengths count graphemes, so a letter with a combining accent
  // counts once.
  if (p.minLength && (*p.minLength > 0 && length < static_cast<std::uint64_t>(*p.minLength))) {
    return false;
  }
  if (p.maxLength && (*p.maxLength < 0 || length > static_cast<std::uint64_t>(*p.maxLength))) {
    return false;
  }
  return true;
}

bool numberFits(const RecordSchema::Property& p, double n) {
  // Refusing infinities and NaN first matters because NaN compares false with both bounds and
  // would otherwise pass.
  if (!std::isfinite(n)) return false;
  if (p.minimum && n < *p.minimum) return false;
  if (p.maximum && n > *p.maximum) return false;
  return true;
}

}  // namespace

// Judges the value by the kind, then by the limits that apply to it. Reader::property also uses
// this for defaults, so a stricter rule here can make an existing schema unreadable.
bool RecordSchema::Property::accepts(const JSONValue& value) const {
  const std::string* s = value.string();
  bool unique = uniqueItems.value_or(false);
  switch (kind.tag()) {
    case Tag::choice: return s != nullptr && isOption(*kind.options(), *s);
    case Tag::list: {
      std::optional<std::vector<std::string>> items = strings(value);
      if (!items) return false;
      if (unique && !distinct(*items)) return false;
      if (kind.options()) {
        for (const std::string& item : *items) {
          if (!isOption(*kind.options(), item)) return false;
        }
      }
      return true;
    }
    // Only the text is judged; whether a record with that identifier exists is not looked up.
    case Tag::reference: return s != nullptr && !text::trimWhitespace(*s).empty();
    case Tag::references: {
      std::optional<std::vector<std::string>> items = strings(value);
      if (!items) return false;
      for (const std::string& item : *items) {
        if (item.empty()) return false;
      }
      return !unique || distinct(*items);
    }
    case Tag::text:
    case Tag::longText:
    case Tag::markdown: return s != nullptr && lengthFits(*this, *s);
    case Tag::date: return s != nullptr && isDay(*s);
    case Tag::dateTime: return s != nullptr && iso8601::parseMoment(*s).has_value();
    case Tag::time: return s != nullptr && ClockTime::parse(*s).has_value();
    case Tag::url: return s != nullptr && uri::hasScheme(*s);
    case Tag::email: return s != nullptr && isEmail(*s);
    case Tag::color: return s != nullptr && Tint::isValid(*s);
    case Tag::uuid: return s != nullptr && UUID::parse(*s).has_value();
    case Tag::number: {
      std::optional<double> n = value.number();
      return n && numberFits(*this, *n);
    }
    case Tag::integer: {
      std::optional<double> n = value.number();
      // The number 3.0 is an integer here and 3.5 is not, because JSON numbers arrive as doubles.
      return n && numberFits(*this, *n) && *n == std::trunc(*n);
    }
    case Tag::boolean: return value.boolean().has_value();
    case Tag::links: {
      std::optional<std::vector<std::string>> items = strings(value);
      if (!items) return false;
      // Repeats are found among the parsed identifiers and not among the texts, so two spellings
      // that parse to the same UUID count as one. The set is filled only when uniqueItems is true.
      std::set<UUID> seen;
      for (const std::string& item : *items) {
        std::optional<UUID> id = UUID::parse(item);
        if (!id) return false;
        if (unique && !seen.insert(*id).second) return false;
      }
      return true;
    }
    // The parser reports a malformed blob by throwing, so the exception is the verdict here and
    // the parsed result is dropped.
    case Tag::blob:
      try {
        BlobRef::fromJSON(value);
        return true;
      } catch (const BlobError&) {
        return false;
      }
  }
  return false;
}

bool RecordSchema::Property::isLink() const {
  // The name matters as well as the kind: a UUID property named like a known task field is not
  // treated as a link.
  return (kind.tag() == Tag::uuid || kind.tag() == Tag::links) &&
         !TaskField::known().contains(name);
}

std::vector<UUID> RecordSchema::Property::targets(const JSONValue* value) const {
  std::vector<UUID> out;
  if (!isLink() || value == nullptr) return out;
  // The shape of the value decides, not the kind, so one identifier and an array are both read.
  // Elements that are not strings or do not parse are skipped, and the result may be shorter than
  // the array.
  if (const std::string* s = value->string()) {
    if (std::optional<UUID> id = UUID::parse(*s)) out.push_back(*id);
  } else if (const JSONValue::Array* array = value->array()) {
    for (const JSONValue& element : *array) {
      if (const std::string* e = element.string()) {
        if (std::optional<UUID> id = UUID::parse(*e)) out.push_back(*id);
      }
    }
  }
  return out;
}

// A reference names its target itself; a link carries none and stands for a task. The references
// and referencedKinds methods build on this, so asking for tasks also finds link properties.
std::optional<RecordKind> RecordSchema::Property::referenceKind() const {
  if (kind.tag() == Tag::reference || kind.tag() == Tag::references) return kind.target();
  if (isLink()) return RecordKind::task;
  return std::nullopt;
}

std::vector<std::string> RecordSchema::Property::referenceIDs(const JSONValue* value) const {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  // Returns the identifiers as written, without parsing or removing empty ones. A link gives an
  // empty list here; its identifiers come from targets.
  if (kind.tag() == Tag::references) {
    if (const JSONValue::Array* array = value->array()) {
      for (const JSONValue& element : *array) {
        if (const std::string* s = element.string()) out.push_back(*s);
      }
    }
  } else if (kind.tag() == Tag::reference) {
    if (const std::string* s = value->string()) out.push_back(*s);
  }
  return out;
}

std::vector<RecordSchema::Property> RecordSchema::links() const {
  std::vector<Property> out;
  for (const Property& p : properties) {
    // Both tests are needed: isLink compares the name with task fields only, while isCustom takes
    // the kind of this schema into account.
    if (record_kind::isCustom(kind, p.name) && p.isLink()) out.push_back(p);
  }
  return out;
}

std::vector<RecordSchema::Property> RecordSchema::references(RecordKind target) const {
  std::vector<Property> out;
  for (const Property& p : properties) {
    if (p.referenceKind() == std::optional<RecordKind>(target)) out.push_back(p);
  }
  return out;
}

RecordKindSet RecordSchema::referencedKinds() const {
  RecordKindSet out;
  for (const Property& p : properties) {
    if (std::optional<RecordKind> k = p.referenceKind()) out.insert(*k);
  }
  return out;
}

}  // namespace ovra
