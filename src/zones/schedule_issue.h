// ScheduleIssue and ScheduleIssues: what is wrong with a stored schedule or
// window, or with a schedule document or plan, told in the user's words.
//
// An issue names the node concerned (when there is one), the title of that
// node as read ("" when it has none), the key concerned (when there is one)
// and the problem. It prints as «title», field: message, or «title»: message
// without a field, e.g.
//   «Работа», start: «25:00» — не время «ЧЧ:ММ» (00:00–24:00)
// The schedule book collects issues and never throws; the document reader and
// the planners throw ScheduleIssues with every issue they found, in order.
#ifndef OVRA_ZONES_SCHEDULE_ISSUE_H_
#define OVRA_ZONES_SCHEDULE_ISSUE_H_

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph_id.h"

namespace ovra {

struct ScheduleIssue {
  class Problem {
   public:
    // In declaration order. badTime, badDay, badWeekday and unknownTarget
    // carry a text (the offending value, or a title that names nothing).
    enum class Kind {
      missingTime,
      badTime,
      emptyWindow,
      badDay,
      badWeekday,
      fromAfterUntil,
      badEveryWeeks,
      everyWeeksNeedsAnchor,
      replacesItself,
      zoneWithoutSchedule,
      unknownTarget,
      badField,
      missingTitle,
    };

    static Problem missingTime() { return Problem(Kind::missingTime); }
    static Problem badTime(std::string text) { return Problem(Kind::badTime, std::move(text)); }
    static Problem emptyWindow() { return Problem(Kind::emptyWindow); }
    static Problem badDay(std::string text) { return Problem(Kind::badDay, std::move(text)); }
    static Problem badWeekday(std::string text) { return Problem(Kind::badWeekday, std::move(text)); }
    static Problem fromAfterUntil() { return Problem(Kind::fromAfterUntil); }
    static Problem badEveryWeeks() { return Problem(Kind::badEveryWeeks); }
    static Problem everyWeeksNeedsAnchor() { return Problem(Kind::everyWeeksNeedsAnchor); }
    static Problem replacesItself() { return Problem(Kind::replacesItself); }
    static Problem zoneWithoutSchedule() { return Problem(Kind::zoneWithoutSchedule); }
    static Problem unknownTarget(std::string title) { return Problem(Kind::unknownTarget, std::move(title)); }
    static Problem badField() { return Problem(Kind::badField); }
    static Problem missingTitle() { return Problem(Kind::missingTitle); }

    Kind kind() const { return kind_; }
    // The carried text; empty for the cases that carry none.
    const std::string& text() const { return text_; }
    // The Russian message of the case, the carried text inserted.
    std::string message() const;

    friend bool operator==(const Problem&, const Problem&) = default;

   private:
    explicit Problem(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
  };

  std::optional<GraphID> node;
  std::string title;
  std::optional<std::string> field;
  Problem problem;

  // «title», field: message — or «title»: message when there is no field.
  std::string description() const;

  std::size_t hash() const;
  friend bool operator==(const ScheduleIssue&, const ScheduleIssue&) = default;
};

// The failure of the schedule document reader and of the schedule planners:
// every issue found, in the order found.
class ScheduleIssues : public std::exception {
 public:
  explicit ScheduleIssues(std::vector<ScheduleIssue> problems);
  const std::vector<ScheduleIssue>& problems() const { return problems_; }
  // The issues' descriptions, one per line.
  const char* what() const noexcept override { return message_.c_str(); }
  std::size_t hash() const;
  friend bool operator==(const ScheduleIssues& a, const ScheduleIssues& b) {
    return a.problems_ == b.problems_;
  }

 private:
  std::vector<ScheduleIssue> problems_;
  std::string message_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_SCHEDULE_ISSUE_H_
