// TimelineError: the one error of dependency edits and timeline plan edits.
//
// Eight cases: notTask, selfDependency, eventNeedsTime and unknownTarget
// carry the identifier at fault; cycle carries the waiting task and the
// blocker of the edge that would close a loop; unsupportedMove carries the
// grouping whose rows cannot take the move; invalidInterval and
// noDependencyRelation carry nothing. The error carries no message text:
// callers that show it map the case to their own words, and what() only
// names the case. Two errors are equal when case and payload are equal.
#ifndef OVRA_BOARD_TIMELINE_ERROR_H_
#define OVRA_BOARD_TIMELINE_ERROR_H_

#include <exception>
#include <utility>
#include <variant>

#include "board/timeline_grouping.h"
#include "graph/graph_id.h"

namespace ovra {

class TimelineError : public std::exception {
 public:
  enum class Kind {
    notTask,
    selfDependency,
    cycle,
    eventNeedsTime,
    unknownTarget,
    unsupportedMove,
    invalidInterval,
    noDependencyRelation,
  };

  struct NotTask {
    GraphID id;
    friend bool operator==(const NotTask&, const NotTask&) = default;
  };
  struct SelfDependency {
    GraphID id;
    friend bool operator==(const SelfDependency&, const SelfDependency&) = default;
  };
  struct Cycle {
    GraphID waiting;
    GraphID blocker;
    friend bool operator==(const Cycle&, const Cycle&) = default;
  };
  struct EventNeedsTime {
    GraphID id;
    friend bool operator==(const EventNeedsTime&, const EventNeedsTime&) = default;
  };
  struct UnknownTarget {
    GraphID id;
    friend bool operator==(const UnknownTarget&, const UnknownTarget&) = default;
  };
  struct UnsupportedMove {
    TimelineGrouping grouping;
    friend bool operator==(const UnsupportedMove&, const UnsupportedMove&) = default;
  };
  struct InvalidInterval {
    friend bool operator==(const InvalidInterval&, const InvalidInterval&) = default;
  };
  struct NoDependencyRelation {
    friend bool operator==(const NoDependencyRelation&, const NoDependencyRelation&) = default;
  };

  // Alternatives stand in the order of Kind, so index() is the kind.
  using Case = std::variant<NotTask, SelfDependency, Cycle, EventNeedsTime, UnknownTarget,
                            UnsupportedMove, InvalidInterval, NoDependencyRelation>;

  explicit TimelineError(Case value) : value_(std::move(value)) {}

  static TimelineError notTask(GraphID id) { return TimelineError(NotTask{std::move(id)}); }
  static TimelineError selfDependency(GraphID id) {
    return TimelineError(SelfDependency{std::move(id)});
  }
  static TimelineError cycle(GraphID waiting, GraphID blocker) {
    return TimelineError(Cycle{std::move(waiting), std::move(blocker)});
  }
  static TimelineError eventNeedsTime(GraphID id) {
    return TimelineError(EventNeedsTime{std::move(id)});
  }
  static TimelineError unknownTarget(GraphID id) {
    return TimelineError(UnknownTarget{std::move(id)});
  }
  static TimelineError unsupportedMove(TimelineGrouping grouping) {
    return TimelineError(UnsupportedMove{grouping});
  }
  static TimelineError invalidInterval() { return TimelineError(InvalidInterval{}); }
  static TimelineError noDependencyRelation() { return TimelineError(NoDependencyRelation{}); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Case& value() const { return value_; }
  // The payload when the error is of that case, else nullptr.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&value_);
  }

  // The case name ("cycle", "noDependencyRelation", ...).
  const char* what() const noexcept override;

  friend bool operator==(const TimelineError& a, const TimelineError& b) {
    return a.value_ == b.value_;
  }

 private:
  Case value_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_TIMELINE_ERROR_H_
