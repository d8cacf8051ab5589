// JSONLines: the line codec of the older format's logs ("records.jsonl" and
// the board journals): one JSON object and a line feed per value, compact,
// keys sorted, "/" unescaped, moments as seconds since 1970.
//
// A line type provides `JSONValue json() const` and `static Line
// fromJSON(const JSONValue&)` throwing DecodingError (RecordEvent,
// JournalEvent).
//
// Appending: an empty list touches nothing (not even a missing folder).
// Otherwise the whole batch is encoded first (a value that cannot be encoded,
// such as a number that is not finite, fails with storage and writes nothing),
// the file is opened for appending (created 0644), its exclusive lock taken
// (the same advisory lock as the graph journal's writers), a dead writer's
// unterminated tail cut off, the batch written with one write call, and a
// failed or short write rolled back; so no partial line is ever buried in the
// middle of the file. Nothing is flushed to the device explicitly.
//
// Loading: the file read whole under its shared lock; a missing file gives an
// empty list. Physical lines count from 1, blank ones included and skipped.
// A line that does not decode is skipped when it is a future record
// (isFutureRecord), ends the load when it is an unterminated last line (a torn
// tail), and otherwise fails the whole load with corruptJournal(line).
//
// Errors: OvraCoreError only (storage with the platform's text, or
// corruptJournal). The codec keeps no state.
#ifndef OVRA_WORKSPACE_JSON_LINES_H_
#define OVRA_WORKSPACE_JSON_LINES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/ovra_core_error.h"
#include "platform/env.h"

namespace ovra {

struct JSONLines {
  JSONLines() = delete;

  // Compact, sorted keys, "/" as is.
  static JSONEncodeOptions encoder();

  template <class Line>
  static void append(const std::vector<Line>& values, const std::string& fileURL,
                     Env& env = Env::posix());

  template <class Line>
  static std::vector<Line> load(const std::string& fileURL, Env& env = Env::posix());

  // Whether the line is JSON of a record this version does not know: an
  // object with a number (or boolean) "at" and a "change" object of exactly
  // one member. Unparsable text is not.
  static bool isFutureRecord(std::string_view line);

  // The untyped halves of append() and load(). `encoded` holds whole lines;
  // `decode` stores one line's value and returns false when it does not
  // decode (it must throw nothing else).
  static void appendEncoded(const std::string& bytes, const std::string& fileURL, Env& env);
  static void loadLines(const std::string& fileURL, Env& env,
                        const std::function<bool(std::string_view)>& decode);
};

template <class Line>
void JSONLines::append(const std::vector<Line>& values, const std::string& fileURL, Env& env) {
  if (values.empty()) return;
  std::string bytes;
  try {
    for (const Line& value : values) {
      bytes += encodeJSON(value.json(), encoder());
      bytes += '\n';
    }
  } catch (const EncodingError& e) {
    throw OvraCoreError::storage(e.what());
  }
  appendEncoded(bytes, fileURL, env);
}

template <class Line>
std::vector<Line> JSONLines::load(const std::string& fileURL, Env& env) {
  std::vector<Line> result;
  loadLines(fileURL, env, [&](std::string_view line) {
    try {
      result.push_back(Line::fromJSON(decodeJSON(line)));
      return true;
    } catch (const DecodingError&) {
      return false;
    }
  });
  return result;
}

}  // namespace ovra

#endif  // OVRA_WORKSPACE_JSON_LINES_H_
