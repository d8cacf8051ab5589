// The board's outside files and texts: "rhythm.json", the pomodoro timer's
// "history.json" and dropped text. Every input is given to each reader.
// - A rhythm reads or is refused (absent), never throws; what reads is in
//   range, and its file text reads back to the same rhythm.
// - A pomodoro log never throws; its sessions are sorted by start and never
//   end before they start, and each tally counts at least one work phase.
// - Dropped text (made well-formed UTF-8) gives a title of at most 120
//   characters that is not blank, or nothing for blank text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "board/dropped_task.h"
#include "board/pomodoro_log.h"
#include "board/rhythm.h"
#include "platform/text.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "board_files_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

void checkRhythm(std::string_view input) {
  const std::optional<ovra::Rhythm> rhythm = ovra::Rhythm::fromBytes(input);
  if (!rhythm) return;
  if (!(rhythm->validated() == *rhythm)) die("a read rhythm is out of range", input);
  const ovra::Rhythm::ClosedRange days = ovra::Rhythm::dayRange;
  if (!days.contains(rhythm->attentionDays) || rhythm->attentionDays >= rhythm->stuckDays ||
      !days.contains(rhythm->stuckDays) || rhythm->morningHour >= rhythm->eveningHour ||
      rhythm->workStartHour >= rhythm->workEndHour || !ovra::Rhythm::hourRange.contains(rhythm->morningHour))
    die("validated values break their ranges", input);
  const std::optional<ovra::Rhythm> again = ovra::Rhythm::fromBytes(rhythm->encoded());
  if (!again || !(*again == *rhythm)) die("a written rhythm does not read back", input);
}

void checkPomodoroLog(std::string_view input) {
  const ovra::PomodoroLog log = ovra::PomodoroLog::parse(input);
  for (std::size_t i = 0; i < log.sessions.size(); ++i) {
    const ovra::PomodoroLog::Session& s = log.sessions[i];
    if (!(s.end >= s.start)) die("a session ends before it starts", input);
    if (i > 0 && s.start < log.sessions[i - 1].start) die("sessions out of order", input);
  }
  for (const auto& [task, tally] : log.tallies) {
    if (tally.pomodoros < 0 || tally.interrupted < 0 || tally.pomodoros + tally.interrupted < 1)
      die("a tally without work phases", input);
    if (log.tally(task) != tally) die("tally lookup differs", input);
  }
}

void checkDroppedText(std::string_view input) {
  const std::string text = ovra::text::repairUTF8(input);
  const std::optional<ovra::DroppedTask> task = ovra::DroppedTask::make(text);
  if (!task) {
    if (!ovra::text::trimWhitespaceAndNewlines(text).empty()) die("text with content gave no task", input);
    return;
  }
  if (ovra::text::trimWhitespaceAndNewlines(task->title).empty()) die("a blank title", input);
  if (ovra::text::graphemeCount(task->title) > ovra::DroppedTask::maxTitleLength) die("title too long", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkRhythm(input);
  checkPomodoroLog(input);
  checkDroppedText(input);
  return 0;
}
