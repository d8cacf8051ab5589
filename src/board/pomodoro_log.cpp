/*
 * Turns the bytes of the history file into sorted work sessions and per-task tallies. Parsing runs
 * in two passes: the whole array is first decoded into records, then the work records among them
 * become sessions and tallies. Since the log is built only after the last record has decoded, a
 * fault in a late record cannot leave it half filled. The queries at the end read the finished log
 * without changing it.
 */
#include "board/pomodoro_log.h"

#include <algorithm>

#include "board/lenient_read.h"
#include "json/json_coder.h"
#include "json/json_value.h"
#include "platform/iso8601.h"
#include "platform/number_text.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

struct Record {
  std::string phase;
  double elapsedSeconds = 0;
  bool completed = false;
  std::optional<UUID> taskID;
  std::optional<std::string> id;
  std::optional<Date> startedAt;
  std::optional<Date> endedAt;
};

// An absent text stays absent, but one that is present and does not parse throws, which makes
// parse() give up the whole file.
std::optional<Date> moment(const CodingReader& reader, std::string_view key) {
  const std::optional<std::string> text = reader.optionalString(key);
  if (!text) return std::nullopt;
  // The internet date-time form to whole seconds; a fraction is refused.
  if (std::optional<Date> date = iso8601::parseDateTime(*text)) return date;
  throw reader.dataCorrupted("Expected date string to be ISO8601-formatted.");
}

// Runs for records of all phases, so a bad field in a phase other than "work" also fails the file,
// though parse() would skip that record later.
Record readRecord(const CodingReader& reader) {
  Record r;
  r.phase = reader.requiredString("phase");
  r.elapsedSeconds = reader.requiredNumber("elapsedSeconds");
  r.completed = reader.requiredBool("completed");
  if (std::optional<std::string> text = reader.optionalString("taskID")) {
    r.taskID = UUID::parse(*text);
    if (!r.taskID) throw reader.dataCorrupted("Attempted to decode UUID from invalid UUID string.");
  }
  r.id = reader.optionalString("id");
  r.startedAt = moment(reader, "startedAt");
  r.endedAt = moment(reader, "endedAt");
  return r;
}

// Seconds since 1970 as the shortest text that reads back, keeping one
// fractional digit for whole numbers ("100.0").
std::string secondsText(Date date) {
  // The search below also looks for the letters of an exponent, "nan" and "inf", so a text such as
  // 1e+22 gets no ".0" appended.
  std::string text = numtext::shortest(date);
  if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

PomodoroLog PomodoroLog::parse(std::string_view bytes) {
  std::vector<Record> records;
  try {
    const JSONValue value = decodeJSON(bytes);
    for (const CodingReader& element : CodingReader(value).elements())
      records.push_back(readRecord(element));
  } catch (const DecodingError&) {
    return PomodoroLog{};
  }

  PomodoroLog log;
  for (Record& r : records) {
    if (r.phase != "work") continue;
    if (r.startedAt) {
      Session s;
      s.start = *r.startedAt;
      // Without an end, a start at 100 with 1500 elapsed seconds gives an end at 1600.
      s.end = r.endedAt ? *r.endedAt : s.start + r.elapsedSeconds;
      // A session never runs backwards (a NaN end reads as the start too).
      if (!(s.end >= s.start)) s.end = s.start;
      s.id = r.id ? std::move(*r.id) : secondsText(s.start);
      s.taskID = r.taskID;
      s.completed = r.completed;
      log.sessions.push_back(std::move(s));
    }
    if (r.taskID) {
      // The lookup creates a zeroed tally at a task's first work phase, so the sums need no setup.
      Tally& tally = log.tallies[*r.taskID];
      tally.focusSeconds += r.elapsedSeconds;
      if (r.completed) {
        ++tally.pomodoros;
      } else {
        ++tally.interrupted;
      }
    }
  }
  std::stable_sort(log.sessions.begin(), log.sessions.end(),
                   [](const Session& a, const Session& b) { return a.start < b.start; });
  return log;
}

PomodoroLog PomodoroLog::load(const std::string& folder, Env& env) {
  const std::optional<std::string> bytes = readFileLeniently(joinPath(folder, fileName), env);
  if (!bytes) return PomodoroLog{};
  return parse(*bytes);
}

std::vector<PomodoroLog::Session> PomodoroLog::sessionsIn(const DateInterval& interval) const {
  std::vector<Session> found;
  // Both comparisons are strict: a session from 100 to 200 is left out of an interval that starts
  // at 200.
  for (const Session& s : sessions)
    if (s.end > interval.start && s.start < interval.end()) found.push_back(s);
  return found;
}

std::optional<PomodoroLog::Tally> PomodoroLog::tally(const UUID& task) const {
  const auto it = tallies.find(task);
  if (it == tallies.end()) return std::nullopt;
  return it->second;
}

}  // namespace ovra
