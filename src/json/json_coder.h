// The standard JSON encoder and decoder: the generic coder that records
// holding JSON values are written and read through (the board catalog, the
// focus and rhythm files, the older journal lines, ...), built on JSONValue.
//
// Encoding (`encodeJSON`) writes a value with the options the system uses:
// - pretty: one member or element per line, two spaces per level, " : "
//   between key and value; empty containers stay "{}" and "[]";
//   compact otherwise (no white space at all);
// - sortedKeys: object members in ascending order of the code points of
//   their (canonically composed) keys; entry order otherwise;
// - escapeSlashes: "/" written as "\/" (the default), or as itself.
// Texts escape '"', '\\', \b \f \n \r \t and other controls as "\u00xx".
// Numbers are written as by JSONValue::format; an infinite or NaN number
// cannot be encoded and throws EncodingError.
//
// Decoding (`decodeJSON`) reads JSON text (a leading UTF-8 byte-order mark is
// skipped) and returns a value whose objects, at every level, list their
// members in ascending key order, whatever order the text had. Malformed text
// throws DecodingError (dataCorrupted).
//
// `CodingReader` reads the members of a decoded record with the coder's
// errors: a missing required key is keyNotFound, a null required value
// valueNotFound, a value of another case typeMismatch. Each error carries the
// coding path of keys ("Index N" for array elements) to the failing value.
#ifndef OVRA_JSON_JSON_CODER_H_
#define OVRA_JSON_JSON_CODER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace ovra {

class DecodingError : public std::runtime_error {
 public:
  enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };

  DecodingError(Kind kind, std::vector<std::string> codingPath, std::string description);

  Kind kind() const { return kind_; }
  const std::vector<std::string>& codingPath() const { return codingPath_; }
  const std::string& description() const { return description_; }

 private:
  Kind kind_;
  std::vector<std::string> codingPath_;
  std::string description_;
};

class EncodingError : public std::runtime_error {
 public:
  enum class Kind { invalidValue };

  EncodingError(Kind kind, std::vector<std::string> codingPath, std::string description);

  Kind kind() const { return kind_; }
  const std::vector<std::string>& codingPath() const { return codingPath_; }
  const std::string& description() const { return description_; }

 private:
  Kind kind_;
  std::vector<std::string> codingPath_;
  std::string description_;
};

struct JSONEncodeOptions {
  bool pretty = false;
  bool sortedKeys = false;
  bool escapeSlashes = true;
};

// Throws EncodingError (invalidValue) for an infinite or NaN number.
std::string encodeJSON(const JSONValue& value, const JSONEncodeOptions& options = {});

// Throws DecodingError (dataCorrupted) for text that is not JSON.
JSONValue decodeJSON(std::string_view text);

// Returns `value` with the members of every object in ascending key order
// (the order decodeJSON gives).
JSONValue sortedByKeys(const JSONValue& value);

// A read-only view of one decoded value at a coding path. It refers to the
// value it was made from, which must outlive it. Every reading throws
// DecodingError only.
//
// A reader shares its path with the reader it came from and adds one link,
// so reading a member or an element costs the same at any depth; the path is
// written out only for an error (or codingPath()). The shorthands read a
// member of the wanted case without making a reader at all.
class CodingReader {
 public:
  explicit CodingReader(const JSONValue& value, std::vector<std::string> codingPath = {});

  const JSONValue& value() const { return *value_; }
  std::vector<std::string> codingPath() const;
  bool isNull() const { return value_->isNull(); }

  // Single values. null is valueNotFound, another case typeMismatch.
  bool boolean() const;
  double number() const;
  // A number that is whole and fits in 64 bits; another number is
  // dataCorrupted ("Parsed JSON number <3.5> does not fit in Int.").
  std::int64_t integer() const;
  std::string string() const;

  // Containers. null is valueNotFound, another case typeMismatch.
  const JSONObject& object() const;
  std::vector<CodingReader> elements() const;

  // Keyed reading; the value itself must be an object (typeMismatch else).
  bool contains(std::string_view key) const;
  // keyNotFound when missing.
  CodingReader required(std::string_view key) const;
  // Absent when missing or null.
  std::optional<CodingReader> optional(std::string_view key) const;

  // Shorthands: required(key).boolean() and optional(key) then boolean(), ...
  bool requiredBool(std::string_view key) const;
  std::optional<bool> optionalBool(std::string_view key) const;
  double requiredNumber(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  std::int64_t requiredInteger(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  std::string requiredString(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;

  // The coded form of an enumeration with payloads: an object whose members
  // named after a case (one of `names`) are counted, other members ignored.
  // The index in `names` of the one such member; when there is not exactly
  // one, typeMismatch "Invalid number of keys found, expected one." at this
  // reader's path.
  std::size_t singleCase(std::span<const std::string_view> names) const;

  // Errors at this reader's path (for checks of the caller's own).
  DecodingError dataCorrupted(std::string description) const;
  DecodingError typeMismatch(std::string_view expected) const;

 private:
  struct PathLink;

  CodingReader(const JSONValue& value, std::shared_ptr<const PathLink> path);
  CodingReader child(const JSONValue& value, std::string key) const;
  [[noreturn]] void failUnlessKind(JSONValue::Kind kind, std::string_view expected) const;

  const JSONValue* value_;
  std::shared_ptr<const PathLink> path_;  // null at the root
};

}  // namespace ovra

#endif  // OVRA_JSON_JSON_CODER_H_
