/*
 * Queues a board's history as dated steps and replays them on a fresh board to produce journal
 * events. Calls such as create, move and comment only store closures; no board is touched until
 * events() runs them in order of time. Steps name tasks by title: a create step records the new
 * UUID in a map that lives for one replay, and later steps look it up there. A task must therefore
 * be created before the moment of the steps that use it, while a step that finds no task adds
 * nothing and the replay goes on.
 */
#include "demo/script.h"

#include <algorithm>
#include <utility>

#include "json/json_value.h"
#include "model/limits.h"
#include "model/ovra_core_error.h"
#include "platform/text.h"

namespace ovra {
namespace {

constexpr double kDay = 86400;
// The reason a scripted move into a full stage is retried with.
constexpr const char* kUrgent = "срочно";

// Appends the event when there is one.
void keep(Script::Outcome& into, std::optional<JournalEvent> event) {
  if (event) into.push_back(std::move(*event));
}

// Runs a board operation; a refusal gives no event.
template <typename Op>
std::optional<JournalEvent> attempt(Op&& op) {
  // Only OvraCoreError counts as a refusal; other exceptions pass through and end the replay.
  try {
    return op();
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

}  // namespace

Script::Script(Date now, long limit, TypeSet types, TimeZone zone)
    : now_(now), types_(std::move(types)), zone_(std::move(zone)) {
  // Queued first, so it also precedes other steps dated exactly 45 days ago; steps dated earlier
  // than that run before the limit is set.
  add(45, [limit](Board& board, Date at) {
    Outcome out;
    keep(out, board.setLimits(Limits{limit, std::nullopt}, at));
    return out;
  });
}

// A larger number is further in the past and a negative one lies after now: 1.5 gives 129,600
// seconds before now.
Date Script::dateOf(double daysAgo) const { return now_ + daysAgo * -kDay; }

void Script::addStep(double daysAgo, Run run) {
  // The count of steps queued so far serves as the sequence number that settles ties in events().
  steps_.push_back(Step{dateOf(daysAgo), static_cast<long>(steps_.size()), std::move(run)});
}

void Script::add(double daysAgo, Body body) {
  Date at = dateOf(daysAgo);
  addStep(daysAgo, [at, body = std::move(body)](Board& board, Titles&) { return body(board, at); });
}

void Script::addTaskStep(const std::string& title, double daysAgo,
                         std::function<std::optional<JournalEvent>(Board&, const UUID&, Date)> op) {
  Date at = dateOf(daysAgo);
  addStep(daysAgo, [title, at, op = std::move(op)](Board& board, Titles& titles) {
    Outcome out;
    // The lookup happens during the replay, because the id does not exist yet when the step is
    // queued.
    auto found = titles.find(title);
    if (found == titles.end()) return out;
    keep(out, op(board, found->second, at));
    return out;
  });
}

void Script::create(const std::string& title, double daysAgo, const std::string& notes,
                    const std::optional<std::string>& type) {
  Date at = dateOf(daysAgo);
  addStep(daysAgo, [title, notes, type, at](Board& board, Titles& titles) {
    Outcome out;
    auto added = attempt([&] { return std::optional(board.add(title, {}, type, at)); });
    if (!added) return out;
    // The id is copied out before the event is moved into the result below.
    const UUID id = added->change.as<Change::Added>()->id;
    // A title created twice leads later steps to the newer task.
    titles.insert_or_assign(title, id);
    out.push_back(std::move(*added));
    // A type without a notes property still gets its task, just not the notes.
    if (notes.empty() || !board.schema(id).has("notes")) return out;
    std::string_view trimmed = text::trimWhitespaceAndNewlines(notes);
    std::optional<JSONValue> value;
    if (!trimmed.empty()) value = JSONValue(trimmed);
    keep(out, attempt([&] { return board.patch(id, {{"notes", value}}, at); }));
    return out;
  });
}

void Script::move(const std::string& title, Stage to, double daysAgo,
                  const std::optional<std::string>& reason) {
  addTaskStep(title, daysAgo, [to, reason](Board& board, const UUID& id, Date at) {
    auto moved = attempt([&] { return std::optional(board.move(id, to, reason, at)); });
    if (moved) return moved;
    // Any refusal leads here, not only a full stage. A given reason is tried again unchanged;
    // without one the move is repeated with kUrgent, and a second refusal gives no event.
    std::optional<std::string> retry = reason ? reason : std::optional<std::string>(kUrgent);
    return attempt([&] { return std::optional(board.move(id, to, retry, at)); });
  });
}

void Script::finished(const std::string& title, double start, double days) {
  // start is a day count back from now, but days is a duration: start 10 and days 3 create the
  // task 11.5 days ago, start it 10 days ago and finish it 7 days ago.
  create(title, start + 1.5, "");
  move(title, Stage::active, start);
  move(title, Stage::done, start - days);
}

void Script::waiting(const std::string& title, double start, double hold, const std::string& what,
                     double check) {
  create(title, start + 2, "");
  move(title, Stage::active, start);
  move(title, Stage::waiting, hold);
  Date checkAt = dateOf(check);
  TimeZone zone = zone_;
  // 0.001 of a day is 86.4 seconds, so the wait details are recorded just after the move to the
  // waiting stage. A negative check puts the check date after now.
  addTaskStep(title, hold - 0.001, [what, checkAt, zone](Board& board, const UUID& id, Date at) {
    return attempt([&] { return board.wait(id, what, checkAt, at, zone); });
  });
}

void Script::released(const std::string& title, double start, double back) {
  create(title, start + 2, "");
  move(title, Stage::active, start);
  move(title, Stage::queue, back);
}

void Script::top(const std::string& title, double daysAgo) {
  addTaskStep(title, daysAgo, [](Board& board, const UUID& id, Date at) {
    return attempt([&] { return board.toTop(id, at); });
  });
}

void Script::comment(const std::string& title, const std::string& text, double daysAgo) {
  addTaskStep(title, daysAgo, [text](Board& board, const UUID& id, Date at) {
    return attempt([&] { return std::optional(board.comment(id, text, at)); });
  });
}

void Script::link(const std::string& title, const std::string& related, double daysAgo) {
  Date at = dateOf(daysAgo);
  addStep(daysAgo, [title, related, at](Board& board, Titles& titles) {
    Outcome out;
    auto from = titles.find(title);
    auto to = titles.find(related);
    if (from == titles.end() || to == titles.end()) return out;
    JSONValue::Array list;
    auto item = board.items().find(from->second);
    if (item != board.items().end()) {
      auto held = item->second.values.find("related");
      if (held != item->second.values.end() && held->second.array()) list = *held->second.array();
    }
    // The patch carries the whole list, so links already held are copied in first. Only the first
    // task is changed; the related one gets no link back.
    list.emplace_back(to->second.uuidString());
    keep(out, attempt([&] { return board.patch(from->second, {{"related", JSONValue(list)}}, at); }));
    return out;
  });
}

void Script::set(const std::string& title, const Board::Patch& values, double daysAgo) {
  addTaskStep(title, daysAgo, [values](Board& board, const UUID& id, Date at) {
    return attempt([&] { return board.patch(id, values, at); });
  });
}

void Script::note(const std::string& text, double daysAgo) {
  add(daysAgo, [text](Board& board, Date at) {
    Outcome out;
    keep(out, attempt([&] { return std::optional(board.note(text, at)); }));
    return out;
  });
}

std::vector<JournalEvent> Script::events() const {
  Board board;
  board.types = types_;
  board.defaultType.reset();
  Titles titles;
  std::vector<const Step*> order;
  order.reserve(steps_.size());
  for (const Step& step : steps_) order.push_back(&step);
  // Time decides first, then the order of the calls, so a create and a move both dated 5 days ago
  // run as they were written. Sorting pointers leaves steps_ untouched in this const method.
  std::stable_sort(order.begin(), order.end(), [](const Step* a, const Step* b) {
    return a->at < b->at || (a->at == b->at && a->order < b->order);
  });
  std::vector<JournalEvent> result;
  for (const Step* step : order) {
    Outcome out = step->run(board, titles);
    for (JournalEvent& event : out) result.push_back(std::move(event));
  }
  return result;
}

}  // namespace ovra
