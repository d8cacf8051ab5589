// Script: a board's history as a list of dated steps, each naming its task by
// title and running the board's own operations when replayed; the sample
// board journals of the demo generator are the events of such scripts.
//
// Every step date is measured back from `now` in days of 86 400 seconds (a
// fraction gives a time of day; a negative count lies after `now`) and is
// fixed when the step is added. events() replays the steps, sorted by date
// (ties in the order they were added), on a board rebuilt from nothing with
// the script's task types, and returns the events its operations produced.
// So the journal holds only what the board's rules accept: a move into a
// full stage becomes an override, a step on a task that was never created
// yields nothing.
//
// Nothing here throws: a refused operation contributes no event. The only
// retry is the move's: a move the board refuses is tried once more with the
// reason "срочно" when it had none (with its own reason otherwise).
//
// A value of one call; replaying changes nothing in it. Each replay gives new
// task identifiers (from UUID::random()).
#ifndef OVRA_DEMO_SCRIPT_H_
#define OVRA_DEMO_SCRIPT_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/journal_event.h"
#include "model/stage.h"
#include "model/type_set.h"
#include "platform/date.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra {

class Script {
 public:
  // Task title (as the creation step received it) to the task it created.
  using Titles = std::map<std::string, UUID>;
  // The events a step's operations produced; a refused operation, or one
  // that changed nothing, adds none.
  using Outcome = std::vector<JournalEvent>;
  using Run = std::function<Outcome(Board&, Titles&)>;
  using Body = std::function<Outcome(Board&, Date)>;

  struct Step {
    Date at = 0;
    long order = 0;  // steps in the list when this one was added
    Run run;
  };

  // Stores `now` and `types` and adds the limits step 45 days back: `limit`
  // tasks in progress, no waiting limit. `zone` names the days of check
  // moments on task types whose "checkAt" is a date.
  Script(Date now, long limit, TypeSet types, TimeZone zone);

  Date now() const { return now_; }
  const TypeSet& types() const { return types_; }
  const std::vector<Step>& steps() const { return steps_; }

  // The general builder: `body` runs with the board and the step date.
  void add(double daysAgo, Body body);
  // A new queue task (of `type`, else the board's default), then its notes
  // trimmed when they are not empty and its schema has "notes".
  void create(const std::string& title, double daysAgo, const std::string& notes,
              const std::optional<std::string>& type = std::nullopt);
  void move(const std::string& title, Stage to, double daysAgo,
            const std::optional<std::string>& reason = std::nullopt);
  // Created start + 1.5 days ago, started at `start`, done `days` later.
  void finished(const std::string& title, double start, double days);
  // Created start + 2 days ago, started, moved to waiting at `hold`, and
  // 86.4 seconds later waiting for `what` with the check moment `check`
  // days before now.
  void waiting(const std::string& title, double start, double hold, const std::string& what,
               double check);
  // Created start + 2 days ago, started, sent back to the queue at `back`.
  void released(const std::string& title, double start, double back);
  void top(const std::string& title, double daysAgo);
  void comment(const std::string& title, const std::string& text, double daysAgo);
  // Appends the related task's upper-case identifier to the task's "related".
  void link(const std::string& title, const std::string& related, double daysAgo);
  void set(const std::string& title, const Board::Patch& values, double daysAgo);
  void note(const std::string& text, double daysAgo);

  // Replays the steps on a fresh board and returns the events.
  std::vector<JournalEvent> events() const;

 private:
  Date dateOf(double daysAgo) const;
  void addStep(double daysAgo, Run run);
  // A step on the task created under `title`; nothing when there is none.
  void addTaskStep(const std::string& title, double daysAgo,
                   std::function<std::optional<JournalEvent>(Board&, const UUID&, Date)> op);

  Date now_;
  TypeSet types_;
  TimeZone zone_;
  std::vector<Step> steps_;
};

}  // namespace ovra

#endif  // OVRA_DEMO_SCRIPT_H_
