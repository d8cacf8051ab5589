// ValueValidator: checks JSON values against the JSON Schema subset that the
// graph store uses for the values of nodes and edges.
//
// A check never fails: it returns the list of problems, each one text made of
// a path and a message that begins with ": " (the value handed to the check
// itself has the path "(корень)", a member `b` of member `a` is "a.b", the
// third element of a root array is "[2]"). An empty list means the value is
// valid. The messages are Russian and part of the system's vocabulary.
//
// A schema is any JSONValue: `true` and every value that is neither an object
// nor a boolean accept everything, `false` accepts nothing, an object is read
// by its keywords; unknown keywords and keywords of the wrong kind are ignored.
//
// The validator holds no state: a default-constructed one serves every check,
// and all validators compare equal. Regular expressions of "pattern" come from
// stored data; they run with a time limit, and one that does not compile or
// runs out of time counts as not matching (a problem of the value).
#ifndef OVRA_GRAPH_VALUE_VALIDATOR_H_
#define OVRA_GRAPH_VALUE_VALIDATOR_H_

#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace ovra {

class ValueValidator {
 public:
  ValueValidator() = default;

  // The problems of `value` against `schema`, starting at the empty path.
  std::vector<std::string> problems(const JSONValue& value, const JSONValue& schema) const;

  // The problems of a values patch: each member of `patch` (system keys, those
  // beginning with "_", skipped) against its property schema; a null member
  // removes the key and is reported when the key is required. With
  // `ignoreUnknown`, members outside "properties" are not reported under
  // "additionalProperties": false. With `requireAll`, every required key that
  // `result` (the object the patch produces) lacks is reported, in ascending
  // order of text, after the members' problems.
  std::vector<std::string> patchProblems(const JSONObject& patch, const JSONObject& result,
                                         const JSONValue& schema, bool ignoreUnknown,
                                         bool requireAll) const;

  // The recursive core: appends the problems of `value` at `path` ("" is the
  // root) against `schema` to `into`.
  void check(const JSONValue& value, const JSONValue& schema, const std::string& path,
             std::vector<std::string>& into) const;

  // Whether `text` has the named format ("date", "date-time", "time", "uri",
  // "uuid", "email", "color"); any other name gives true.
  static bool matches(std::string_view text, std::string_view format);

  // Whether `value` has the shape of a stored-file reference: an object with a
  // 64-digit lower-case hexadecimal "hash", a "type" that is not blank and a
  // whole, finite, non-negative "size".
  static bool isBlobReference(const JSONValue& value);

  // The path of member `key` of the value at `path`.
  static std::string join(std::string_view path, std::string_view key);

  friend bool operator==(const ValueValidator&, const ValueValidator&) { return true; }

 private:
  // The path of the value being checked, built only when a problem names it.
  struct Path;
  // The keywords of one schema object, found in one pass over its members.
  struct Keywords;

  void checkAt(const JSONValue& value, const JSONValue& schema, const Path& path,
               std::vector<std::string>& into) const;
  void checkNumber(const JSONValue& value, const Keywords& schema, const Path& path,
                   std::vector<std::string>& into) const;
  void checkString(const JSONValue& value, const Keywords& schema, const Path& path,
                   std::vector<std::string>& into) const;
  void checkArray(const JSONValue& value, const Keywords& schema, const Path& path,
                  std::vector<std::string>& into) const;
  void checkObject(const JSONValue& value, const Keywords& schema, const Path& path,
                   std::vector<std::string>& into) const;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_VALUE_VALIDATOR_H_
