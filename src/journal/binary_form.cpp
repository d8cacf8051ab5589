/*
 * Writes and reads the basic pieces that the binary forms are built from. The writer only appends
 * to the caller's string; the reader moves one pointer towards the end of its bytes and checks
 * what is left before each step. JSON values are a tag byte followed by their content, and arrays
 * and objects recurse through value() on both sides, with the reader counting levels as it
 * descends. Each writing method has a reading one that must take the same bytes in the same order.
 */
#include "journal/binary_form.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace ovra {

namespace {

// These numbers are stored in the bytes, so changing one makes forms already written read as
// something else.
enum Tag : std::uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kNumber = 3,
  kString = 4,
  kArray = 5,
  kObject = 6,
};

// Keys were written from objects that never repeat one, and an object's keys
// are one when they are canonically equal, whatever their bytes.
void requireDistinct(const std::vector<std::string_view>& keys) {
  // Up to eight keys are compared pair by pair, at most 28 comparisons, without building a set.
  if (keys.size() <= 8) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (text::canonicallyEqual(keys[i], keys[j])) throw BinaryReader::Malformed{};
      }
    }
    return;
  }
  std::unordered_set<std::string_view, text::CanonicalHash, text::CanonicalEqual> seen(
      keys.begin(), keys.end());
  // The set drops canonically equal keys, so a smaller size means one was repeated.
  if (seen.size() != keys.size()) throw BinaryReader::Malformed{};
}

}  // namespace

// ---- Writing ---------------------------------------------------------------

void BinaryWriter::count(std::uint64_t n) {
  // The low seven bits go first, and the high bit says that more follow: 300 becomes 0xAC, 0x02.
  while (n >= 0x80) {
    out_.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    n >>= 7;
  }
  out_.push_back(static_cast<char>(n));
}

void BinaryWriter::number(double d) {
  char bytes[sizeof d];
  // Copies the bits as they lie in memory, so the value comes back exactly, but only where the
  // byte order is the same.
  std::memcpy(bytes, &d, sizeof d);
  out_.append(bytes, sizeof d);
}

void BinaryWriter::text(std::string_view t) {
  count(t.size());
  out_.append(t);
}

void BinaryWriter::object(const JSONObject& o) {
  count(o.size());
  for (const JSONObject::Entry& e : o) {
    text(e.key);
    value(e.value);
  }
}

void BinaryWriter::value(const JSONValue& v) {
  switch (v.kind()) {
    case JSONValue::Kind::null:
      byte(kNull);
      return;
    case JSONValue::Kind::boolean:
      byte(*v.boolean() ? kTrue : kFalse);
      return;
    case JSONValue::Kind::number:
      byte(kNumber);
      number(*v.number());
      return;
    case JSONValue::Kind::string:
      byte(kString);
      text(*v.string());
      return;
    case JSONValue::Kind::array:
      byte(kArray);
      count(v.array()->size());
      for (const JSONValue& element : *v.array()) value(element);
      return;
    case JSONValue::Kind::object:
      byte(kObject);
      object(*v.object());
      return;
  }
}

// ---- Reading ---------------------------------------------------------------

void BinaryReader::need(std::uint64_t n) const {
  // Compares with the bytes left instead of advancing the pointer by `n`, which a huge `n` would
  // carry past the end.
  if (static_cast<std::uint64_t>(end_ - p_) < n) throw Malformed{};
}

std::uint8_t BinaryReader::byte() {
  need(1);
  return static_cast<std::uint8_t>(*p_++);
}

// Only the writer's own form is read: the fewest groups that hold the number
// (no last group of zeros after the first) and no bit beyond the 64th. So
// each number has one form, and whatever is read back writes the very bytes
// it was read from.
std::uint64_t BinaryReader::varint() {
  std::uint64_t n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t b = byte();
    // The tenth group starts at bit 63 and has room for a single bit.
    if (shift == 63 && b > 1) throw Malformed{};
    n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      // Refuses 0x80, 0x00, a two-byte zero, while a lone 0x00 stays valid.
      if (b == 0 && shift > 0) throw Malformed{};
      return n;
    }
  }
  throw Malformed{};
}

std::uint64_t BinaryReader::count(std::uint64_t least) {
  const std::uint64_t n = varint();
  // Dividing avoids the overflow that `n * least` could have. With 25 bytes left and `least` 10, a
  // count of 2 passes and 3 is refused.
  if (n > static_cast<std::uint64_t>(end_ - p_) / least) throw Malformed{};
  return n;
}

std::string_view BinaryReader::text() {
  const std::uint64_t n = varint();
  need(n);
  std::string_view t(p_, n);
  p_ += n;
  return t;
}

double BinaryReader::number() {
  need(sizeof(double));
  double d;
  std::memcpy(&d, p_, sizeof d);
  p_ += sizeof d;
  if (!std::isfinite(d)) throw Malformed{};
  return d;
}

JSONObject BinaryReader::object(int depth) {
  if (depth > JSONValue::kMaxDepth) throw Malformed{};
  const std::uint64_t n = count(2);  // an empty key and a null
  JSONObject o;
  std::vector<std::string_view> keys;
  keys.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The key is read before the call below, since both it and the value consume bytes. `keys`
    // holds views into the input, so comparing them later needs no further copies.
    const std::string_view key = text();
    keys.push_back(key);
    o.appendDistinct(std::string(key), value(depth));
  }
  requireDistinct(keys);
  return o;
}

void BinaryReader::identifiers(std::vector<GraphID>& table) {
  const std::uint64_t n = count(1);
  // New texts go after those the table already holds, so written numbers match positions only if
  // it starts empty.
  table.reserve(table.size() + n);
  for (std::uint64_t i = 0; i < n; ++i) table.emplace_back(std::string(text()));
}

const GraphID& BinaryReader::identifier(const std::vector<GraphID>& table) {
  return table[identifierNumber(table)];
}

std::size_t BinaryReader::identifierNumber(const std::vector<GraphID>& table) {
  // The number sizes nothing, so index() reads it without a limit and the table's size bounds it
  // here.
  const std::uint64_t n = index();
  if (n >= table.size()) throw Malformed{};
  return static_cast<std::size_t>(n);
}

JSONValue BinaryReader::value(int depth) {
  switch (byte()) {
    case kNull:
      return JSONValue();
    case kFalse:
      return JSONValue(false);
    case kTrue:
      return JSONValue(true);
    case kNumber:
      return JSONValue(number());
    case kString:
      return JSONValue(std::string(text()));
    case kArray: {
      // An array is a level of its own, checked before its elements are read. At kMaxDepth a plain
      // value is still accepted, but a further array is not; object() makes the same check itself.
      if (depth + 1 > JSONValue::kMaxDepth) throw Malformed{};
      const std::uint64_t n = count(1);
      JSONValue::Array a;
      a.reserve(n);
      for (std::uint64_t i = 0; i < n; ++i) a.push_back(value(depth + 1));
      return JSONValue(std::move(a));
    }
    case kObject:
      return JSONValue(object(depth + 1));
    default:
      throw Malformed{};
  }
}

}  // namespace ovra
