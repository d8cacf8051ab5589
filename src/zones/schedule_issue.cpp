/*
 * Renders problems as Russian text and hashes issues by value. A Problem gives the bare message,
 * ScheduleIssue puts title and field in front, and ScheduleIssues joins these lines once in its
 * constructor, so that what() only hands out a stored string.
 */
#include "zones/schedule_issue.h"

#include "json/hashing.h"

namespace ovra {

std::string ScheduleIssue::Problem::message() const {
  switch (kind_) {
    case Kind::missingTime:
      return "нужны начало и конец окна «ЧЧ:ММ»";
    case Kind::badTime:
      return "«" + text_ + "» — не время «ЧЧ:ММ» (00:00–24:00)";
    case Kind::emptyWindow:
      return "начало совпадает с концом — окно пустое";
    case Kind::badDay:
      return "«" + text_ + "» — не дата «ГГГГ-ММ-ДД»";
    case Kind::badWeekday:
      return "«" + text_ + "» — не день недели (mon…sun)";
    case Kind::fromAfterUntil:
      return "«с даты» позже «по дату»";
    case Kind::badEveryWeeks:
      return "«каждые N недель» — целое от 1 до 52";
    case Kind::everyWeeksNeedsAnchor:
      return "«каждые N недель» без даты отсчёта: задайте anchor или from";
    case Kind::replacesItself:
      return "расписание не может замещать само себя";
    case Kind::zoneWithoutSchedule:
      return "окно не лежит ни в одном расписании";
    case Kind::unknownTarget:
      return "нет «" + text_ + "»";
    case Kind::badField:
      return "поле не того вида";
    case Kind::missingTitle:
      return "нужно название";
  }
  // The switch names every Kind and has no default, so compilers that warn about unhandled
  // enumerators can point here when one is added.
  return {};
}

std::string ScheduleIssue::description() const {
  std::string out = "«" + title;
  out += field ? "», " + *field : std::string("»");
  out += ": ";
  out += problem.message();
  return out;
}

std::size_t ScheduleIssue::hash() const {
  // The added 1 keeps a node whose hash is 0 apart from no node.
  std::size_t seed = node ? node->hash() + 1 : 0;
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(field));
  hashing::combine(seed, static_cast<std::size_t>(problem.kind()));
  hashing::combine(seed, hashing::ofText(problem.text()));
  return seed;
}

ScheduleIssues::ScheduleIssues(std::vector<ScheduleIssue> problems) : problems_(std::move(problems)) {
  for (const ScheduleIssue& issue : problems_) {
    // Puts a newline between descriptions and none at the end; a description is never empty, as it
    // starts with «.
    if (!message_.empty()) message_ += "\n";
    message_ += issue.description();
  }
}

std::size_t ScheduleIssues::hash() const {
  std::size_t seed = problems_.size();
  for (const ScheduleIssue& issue : problems_) hashing::combine(seed, issue.hash());
  return seed;
}

}  // namespace ovra
