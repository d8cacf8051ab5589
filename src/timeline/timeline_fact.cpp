/*
 * Folds a node's events into periods of work and a finish moment. The TimelineFact constructor
 * feeds creations and patches, in order, to one FactWalk, which carries the current stage, the
 * open period, the closed ones and the last return to the queue. A patch that changes the stage
 * closes the open period at its own moment and may open the next. result() adds a period still
 * open and moves the list out, so it ends the walk.
 */
#include "timeline/timeline_fact.h"

#include <utility>

#include "graph/graph_change.h"
#include "json/hashing.h"
#include "json/json_value.h"
#include "model/markup.h"

namespace ovra {
namespace {

constexpr std::string_view kStage = "stage";
constexpr std::string_view kStartedAt = Markup::System::startedAt;

// Absent both for a missing key and for a value that names no stage; patched() takes either as no
// change of stage.
std::optional<Stage> stageIn(const JSONObject& values) {
  const JSONValue* value = values.get(kStage);
  return value == nullptr ? std::nullopt : stage::fromJSON(*value);
}

// A "_startedAt" value as the walk keeps it: JSON null counts as none.
std::optional<JSONValue> startedValue(const JSONValue* value) {
  if (value == nullptr || value->isNull()) return std::nullopt;
  return *value;
}

// The walk over one node's events.
class FactWalk {
 public:
  void created(Date at, const JSONObject& values) {
    current_ = stageIn(values);
    if (current_) {
      if (stage::isInProgress(*current_)) open_ = TimelineFact::Period{*current_, at, std::nullopt};
      // A task created as done gets a finish moment but no period.
      if (*current_ == Stage::done) finishedAt_ = at;
    }
    started_ = startedValue(values.get(kStartedAt));
  }

  void patched(Date at, const JSONObject& values) {
    // The value before the patch is what a return to the queue remembers,
    // whether or not this patch touches the key.
    std::optional<JSONValue> previous = started_;
    const JSONValue* startedPatch = values.get(kStartedAt);
    // Must precede the early return below: a patch of this key alone still changes what a later
    // return to the queue remembers.
    if (startedPatch != nullptr) started_ = startedValue(startedPatch);
    std::optional<Stage> next = stageIn(values);
    // Repeating the stage splits no period and keeps the first finish moment: done at 10 and again
    // at 20 stays 10.
    if (!next || next == current_) return;
    if (open_) {
      open_->end = at;
      periods_.push_back(*open_);
      open_.reset();
    }
    if (*next == Stage::queue) {
      queued_ = Return{at, std::move(previous)};
    } else if (stage::isInProgress(*next)) {
      // Runs before queued_ is cleared and current_ is replaced, because resumes() reads both.
      enter(*next, at, startedPatch != nullptr);
      queued_.reset();
    } else {
      queued_.reset();
    }
    finishedAt_ = *next == Stage::done ? std::optional<Date>(at) : std::nullopt;
    current_ = next;
  }

  TimelineFact result() && {
    if (open_) periods_.push_back(*open_);
    return TimelineFact(std::move(periods_), finishedAt_);
  }

 private:
  struct Return {
    Date at = 0;
    std::optional<JSONValue> started;
  };

  // Opens a period of `stage`, resuming the stay before a return to the
  // queue when the task comes back with the "_startedAt" it had then.
  void enter(Stage stage, Date at, bool patchHoldsStarted) {
    // With active 10–20 and a return to the queue at 20, resuming as active at 30 reopens the
    // period from 10; resuming as waiting keeps 10–20 and starts waiting at 20.
    if (resumes(patchHoldsStarted)) {
      const TimelineFact::Period last = periods_.back();
      if (last.stage == stage) {
        periods_.pop_back();
        open_ = TimelineFact::Period{stage, last.start, std::nullopt};
      } else {
        open_ = TimelineFact::Period{stage, queued_->at, std::nullopt};
      }
      return;
    }
    open_ = TimelineFact::Period{stage, at, std::nullopt};
  }

  bool resumes(bool patchHoldsStarted) const {
    // The last period must end exactly at the return, which rules out a stop in done: active until
    // 20, done, then queued at 25 does not resume. Two absent start values do not count as a
    // match.
    return current_ == Stage::queue && queued_ && patchHoldsStarted && queued_->started &&
           started_ && *started_ == *queued_->started && !periods_.empty() &&
           periods_.back().end == queued_->at;
  }

  std::optional<Stage> current_;
  std::optional<TimelineFact::Period> open_;
  std::optional<Date> finishedAt_;
  std::optional<JSONValue> started_;
  std::optional<Return> queued_;
  std::vector<TimelineFact::Period> periods_;
};

}  // namespace

TimelineFact::TimelineFact(std::span<const GraphEvent> history) {
  FactWalk walk;
  for (const GraphEvent& event : history) {
    const GraphChange& change = event.change();
    if (const auto* created = change.as<GraphChange::NodeCreated>()) {
      walk.created(event.at(), created->values);
    } else if (const auto* patched = change.as<GraphChange::NodePatched>()) {
      walk.patched(event.at(), patched->values);
    }
  }
  *this = std::move(walk).result();
}

std::size_t TimelineFact::hash() const {
  std::size_t seed = periods.size();
  for (const Period& period : periods) {
    hashing::combine(seed, static_cast<std::size_t>(period.stage));
    hashing::combine(seed, hashing::ofDouble(period.start));
    hashing::combine(seed, hashing::ofOptionalDate(period.end));
  }
  hashing::combine(seed, hashing::ofOptionalDate(finishedAt));
  return seed;
}

}  // namespace ovra
