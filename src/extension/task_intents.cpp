/*
 * Runs the task intents and words what came of them. An intent that changes a board puts the
 * change in a lambda that edits the board it is given and returns the journal events. The lambda
 * is offered first to the runner's quick road, which works on a scope's summary, and goes to the
 * full road when the quick one gives no answer. Both roads get the same opened workspace.
 * InProgressIntent just reads titles.
 */
#include "extension/task_intents.h"


#include "board/queue_pick.h"
#include "extension/intent_runner.h"
#include "platform/list_format.h"
#include "platform/message_format.h"
#include "workspace/focus_task.h"

namespace ovra {
namespace {


IntentRunner::Scope scopeOf(const std::optional<BoardEntity>& board) {
  if (!board) return std::nullopt;
  return board->id;
}

}  // namespace

IntentResult AddTaskIntent::perform() const {
  const IntentRunner::Scope scope = scopeOf(board);
  const auto add = [&](Board& on) {
    return std::vector<JournalEvent>{on.add(taskTitle, {}, std::nullopt, currentDate())};
  };
  const Workspace place = IntentRunner::workspace();
  std::optional<std::string> name;
  // A returned summary means the task is already added, so the full road must not run as well: it
  // would add the task a second time.
  if (const std::optional<ScopeSummary> summary = IntentRunner::performQuickly(
          scope, [&](Board& on, const ScopeSummary&) { return std::optional(add(on)); }, place)) {
    name = IntentRunner::targetName(*summary);
  } else {
    IntentRunner::perform(scope, add, place);
    name = IntentRunner::targetName(scope, place);
  }
  if (name) {
    return IntentResult::says(formatMessage("Added to the queue of “%@”.", {*name}));
  }
  return IntentResult::says("Added to the queue.");
}

IntentResult StartNextTaskIntent::perform() const {
  // Finding nothing to start is an outcome with an empty event list, not an exception. That lets
  // the quick road look at the result and decline it, and the failures are thrown after the runner
  // has returned.
  const auto start = [](Board& on) {
    const QueuePick pick = on.nextPick();
    if (const auto* task = pick.as<QueuePick::Task>()) {
      JournalEvent moved = on.move(task->item.id, Stage::active, std::nullopt, currentDate());
      return std::pair(std::vector<JournalEvent>{std::move(moved)},
                       Outcome(Started{task->item.title(),
                                       static_cast<std::int64_t>(task->skipped.size())}));
    }
    if (pick.kind() == QueuePick::Kind::allBlocked) {
      return std::pair(std::vector<JournalEvent>{}, Outcome(AllBlocked{}));
    }
    return std::pair(std::vector<JournalEvent>{}, Outcome(Empty{}));
  };
  const Workspace place = IntentRunner::workspace();
  std::optional<Outcome> outcome;
  IntentRunner::performQuickly(
      scopeOf(board),
      [&](Board& on, const ScopeSummary& summary) -> std::optional<std::vector<JournalEvent>> {
        auto [events, result] = start(on);
        // A head of the queue without a task to start says nothing of the
        // rest of the queue.
        if (!std::holds_alternative<Started>(result) && !summary.wholeQueue()) return std::nullopt;
        outcome = std::move(result);
        return std::move(events);
      },
      place);
  // The outcome is still empty when the quick body did not run or declined, and that is what sends
  // the start to the full road.
  if (!outcome) outcome = IntentRunner::perform(scopeOf(board), start, place);
  if (const auto* started = std::get_if<Started>(&*outcome)) {
    // With two blocked tasks ahead of the started one, skipped is 2 and the dialog adds “Skipped 2
    // blocked.”; with none ahead the short form is used.
    if (started->skipped < 1) {
      return IntentResult::says(formatMessage("Started: %@.", {started->title}));
    }
    return IntentResult::says(
        formatMessage("Started: %@. Skipped %lld blocked.", {started->title, started->skipped}));
  }
  if (std::holds_alternative<AllBlocked>(*outcome)) throw IntentFailure::allBlocked();
  throw IntentFailure::emptyQueue();
}

IntentResult FinishFocusTaskIntent::perform() const {
  const Workspace place = IntentRunner::workspace();
  std::optional<FocusTask> stored;
  try {
    stored = FocusTask::load(place.openFolder());
  } catch (const OvraCoreError&) {
    // A folder that fails its check is reported by the action below.
  }
  // The board's identifier is a parameter because the roads learn it differently: the quick one
  // from the summary's scope, the full one from the catalogue.
  const auto finish = [&](Board& on, const std::string& boardID) {
    const std::optional<FocusTask> focus = FocusTask::resolve(on, boardID, stored);
    if (!focus) return std::pair(std::vector<JournalEvent>{}, std::optional<std::string>());
    JournalEvent moved = on.move(focus->id, Stage::done, std::nullopt, currentDate());
    return std::pair(std::vector<JournalEvent>{std::move(moved)}, std::optional<std::string>(focus->title));
  };
  // The outer optional tells whether a body has run, the inner one whether it found a focus task.
  // An empty outer one leads to the full road; an empty inner one is a finished answer, “Nothing
  // in progress.”, and must not cause a second run.
  std::optional<std::optional<std::string>> title;
  IntentRunner::performQuickly(
      std::nullopt,
      [&](Board& on, const ScopeSummary& summary) {
        auto [events, done] = finish(on, summary.scope);
        title = std::move(done);
        return std::optional(std::move(events));
      },
      place);
  if (!title) {
    // Read before the body: the body runs under the journal's lock, where the
    // workspace must not be opened again.
    const std::string boardID = place.catalog().current;
    title = IntentRunner::perform(std::nullopt, [&](Board& on) { return finish(on, boardID); }, place);
  }
  if (*title) return IntentResult::says(formatMessage("Done: %@.", {**title}));
  return IntentResult::says("Nothing in progress.");
}

IntentResult FinishTaskIntent::perform() const {
  // Parsed before the workspace is opened, so a text that is not a UUID ends in notFound with
  // nothing touched.
  const std::optional<UUID> id = UUID::parse(taskID);
  if (!id) throw IntentFailure::notFound();
  const auto finish = [&](Board& on) {
    return std::vector<JournalEvent>{on.move(*id, Stage::done, std::nullopt, currentDate())};
  };
  // A task the current scope's open part holds (a row of the widget) is
  // finished there, by the quick road, as on the all-boards scope: done has
  // no limit, and the move's change reads only the task.
  const Workspace place = IntentRunner::workspace();
  const bool quick = IntentRunner::performQuickly(
                         std::nullopt,
                         [&](Board& on, const ScopeSummary&) {
                           return on.items().contains(*id) ? std::optional(finish(on)) : std::nullopt;
                         },
                         place)
                         .has_value();
  if (!quick) IntentRunner::perform(std::string(BoardInfo::allID), finish, place);
  return IntentResult::empty();
}

IntentResult InProgressIntent::perform() const {
  const Board on = IntentRunner::boardInProgress(scopeOf(board));
  std::vector<std::string> titles;
  for (const Item& item : on.items(Stage::active)) titles.push_back(item.title());
  if (titles.empty()) return IntentResult::returns({}, "Nothing in progress.");
  // The dialog has to be made before the return, which moves the titles away.
  const std::string dialog = formatMessage("In progress: %@.", {formatList(titles)});
  return IntentResult::returns(std::move(titles), dialog);
}

}  // namespace ovra
