// TimelineFact: what actually happened to one task, read from its node's
// history: the stretches of time it spent active or waiting, and the moment
// it was finished when it is done now.
//
// Periods are in the order they began; only the last may be open (no end).
// `finishedAt` is the moment of the last move to done, absent unless the last
// stage read is done. Only node creations and node patches count; a value
// "stage" counts only when it is exactly one of the four stage texts.
//
// A task sent back to the queue and taken up again with its unchanged
// "_startedAt" value (an undone "back to queue") resumes where it was: the
// stay in the queue leaves no trace. Never fails; no events give the empty
// fact.
#ifndef OVRA_TIMELINE_TIMELINE_FACT_H_
#define OVRA_TIMELINE_TIMELINE_FACT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "model/stage.h"
#include "graph/graph_event.h"
#include "platform/date.h"

namespace ovra {

struct TimelineFact {
  struct Period {
    Stage stage = Stage::active;  // active or waiting
    Date start = 0;
    std::optional<Date> end;  // absent while the period is open
    friend bool operator==(const Period&, const Period&) = default;
  };

  std::vector<Period> periods;
  std::optional<Date> finishedAt;

  TimelineFact() = default;
  TimelineFact(std::vector<Period> periods, std::optional<Date> finishedAt)
      : periods(std::move(periods)), finishedAt(finishedAt) {}

  // The fact of a node's events, given in journal order (Graph::history).
  explicit TimelineFact(std::span<const GraphEvent> history);

  std::size_t hash() const;
  friend bool operator==(const TimelineFact&, const TimelineFact&) = default;
};

struct TimelineFactHash {
  std::size_t operator()(const TimelineFact& fact) const { return fact.hash(); }
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_FACT_H_
