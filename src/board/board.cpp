/*
 * Replays journal events into the live tasks: events pass from apply through reduce, which picks
 * the change's case with std::visit, to reduceCase, where the branch for that case edits the task.
 * The branches also keep derived state in step with items_: queueRanks_ counts the ranks of queue
 * tasks, byStage_ points at the tasks of each stage, and cut_ carries an open part's totals. For
 * this reason a task's old rank and stage are settled before they are overwritten. applyPatched is
 * a second way in for patches and has to match the Patched branch.
 */
#include "board/board.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "board/flow_metrics.h"
#include "model/task_date.h"
#include "model/task_field.h"
#include "model/workspace_schema.h"

namespace ovra {

namespace {

TypeSet standardTaskTypes() { return WorkspaceSchema::standard().types(RecordKind::task); }

TypeSet singleTaskType(const RecordSchema& schema) {
  RecordSchema taskSchema = schema;
  taskSchema.kind = RecordKind::task;
  return TypeSet(RecordKind::task, {RecordType{"task", std::move(taskSchema)}});
}

// Removes the key from the values when present. A task mostly holds a
// handful of values: walking them in key order is cheaper than building a
// key to search with; a long list is searched.
void eraseValue(Item::Values& values, std::string_view key) {
  if (values.size() > 8) {
    auto found = values.find(std::string(key));
    if (found != values.end()) values.erase(found);
    return;
  }
  for (auto it = values.begin(); it != values.end(); ++it) {
    int order = std::string_view(it->first).compare(key);
    if (order == 0) {
      values.erase(it);
      return;
    }
    // Keys ascend, so the first larger one proves the key absent: a search for "checkAt" can stop
    // at "notes".
    if (order > 0) return;
  }
}

std::optional<std::string> knownType(const TypeSet& types, std::optional<std::string> id) {
  if (id && types.find(*id) == nullptr) return std::nullopt;
  return id;
}

}  // namespace

bool Board::RankLess::operator()(double a, double b) const {
  // NaN sorts above every number, so the order stays strict and weak.
  if (std::isnan(a)) return false;
  // Two NaNs never get here: the test above has already answered false for both orders, which
  // makes them equivalent.
  if (std::isnan(b)) return true;
  return a < b;
}

Board::Board() : types(standardTaskTypes()) {}

// knownType reads the member types, not the parameter, which has been moved from by then. This
// relies on types being declared before defaultType in the class.
Board::Board(const std::vector<JournalEvent>& events, TypeSet typeSet,
             std::optional<std::string> defaultTypeID, std::optional<Known> knownRecords)
    : types(std::move(typeSet)),
      defaultType(knownType(types, std::move(defaultTypeID))),
      known(std::move(knownRecords)) {
  // Counting the adds first lets the map be sized once. The count is an upper bound, since a
  // repeated add of a live identifier creates nothing.
  std::size_t adds = 0;
  for (const JournalEvent& event : events) {
    if (event.change.kind() == Change::Kind::added) ++adds;
  }
  items_.reserve(adds);
  for (const JournalEvent& event : events) apply(event);
}

Board::Board(const std::vector<JournalEvent>& events, const RecordSchema& schema)
    : Board(events, singleTaskType(schema)) {}

// Every field is copied as it is except the stage index, which points into
// this board's own items: a field added to the board is added here too.
Board::Board(const Board& other)
    : limits(other.limits),
      epochStart(other.epochStart),
      overrides(other.overrides),
      types(other.types),
      defaultType(other.defaultType),
      known(other.known),
      boardLimits(other.boardLimits),
      homes(other.homes),
      blockers(other.blockers),
      items_(other.items_),
      removedItems_(other.removedItems_),
      queueRanks_(other.queueRanks_),
      cut_(other.cut_) {
  byStage_.rebuild(items_);
}

// The copy is built completely before the move assignment, so a copy that throws leaves this board
// unchanged.
Board& Board::operator=(const Board& other) {
  if (this != &other) *this = Board(other);
  return *this;
}

// Copies the kept tasks into a new board and indexes them only once all are in place. Removed
// tasks are not carried over, so a restore has nothing to bring back in the part.
Board Board::openPart(std::size_t queued) const {
  Board part;
  part.limits = limits;
  part.epochStart = epochStart;
  part.types = types;
  part.defaultType = defaultType;
  part.known = known;
  part.boardLimits = boardLimits;
  auto keep = [&](const Item& item) {
    part.items_.emplace(item.id, item);
    if (item.stage == Stage::queue) part.addRank(item.rank);
    if (auto home = homes.find(item.id); home != homes.end()) part.homes.emplace(*home);
    if (auto blocked = blockers.find(item.id); blocked != blockers.end()) part.blockers.emplace(*blocked);
  };
  for (Stage stage : {Stage::active, Stage::waiting}) {
    byStage_.forEach(stage, [&](const Item* item) { keep(*item); });
  }
  const std::vector<const Item*> head = ordered(Stage::queue, queued);
  for (const Item* item : head) keep(*item);
  for (const Override& moved : overrides) {
    if (part.items_.contains(moved.itemID)) part.overrides.push_back(moved);
  }
  part.byStage_.rebuild(part.items_);
  // Cutting a part again keeps the totals of the first cut, because this board no longer holds all
  // the finished tasks to count them from.
  if (cut_) {
    part.cut_ = cut_;
  } else {
    // The finished tasks of a whole board, as its flow metrics count them.
    Cut::Finished finished;
    std::vector<double> cycleTimes;
    // A finished task without a cycle time still counts, so the count can exceed the number of
    // cycle times. With no epoch yet, nothing is counted.
    byStage_.forEach(Stage::done, [&](const Item* item) {
      if (!epochStart || !FlowMetrics::finishedWithin(*item, *epochStart)) return;
      ++finished.count;
      if (std::optional<double> cycle = item->cycleTime()) cycleTimes.push_back(*cycle);
    });
    std::sort(cycleTimes.begin(), cycleTimes.end());
    finished.cycleTimes = PercentileWindows(std::move(cycleTimes));
    part.cut_ = Cut{0, std::move(finished)};
  }
  // Adds to what an earlier cut left out. A whole board with 50 queue tasks cut to 10 gives 0 + 50
  // - 10 = 40; cutting that part to 4 gives 40 + 10 - 4 = 46.
  part.cut_->queueLeftOut += countHeld(Stage::queue) - static_cast<std::int64_t>(head.size());
  return part;
}

// Call this after the move to done has set the task's start and finish. Once the totals have been
// forgotten it adds nothing, as counting on from an unknown number would mislead.
void Board::noteFinished(const Item& item) {
  if (!cut_ || !cut_->finished || !epochStart || !FlowMetrics::finishedWithin(item, *epochStart)) return;
  ++cut_->finished->count;
  if (std::optional<double> cycle = item.cycleTime()) cut_->finished->cycleTimes.insert(*cycle);
}

void Board::forgetFinished() {
  if (cut_) cut_->finished.reset();
}

void Board::addRank(double rank) { ++queueRanks_[rank]; }

// Walks every list, as the map is keyed by the blocked task and not by the blocker. With A blocked
// by X and Y and B by X alone, finishing X leaves A with Y and drops B.
void Board::dropBlocker(const UUID& id) {
  for (auto entry = blockers.begin(); entry != blockers.end();) {
    std::erase(entry->second, id);
    entry = entry->second.empty() ? blockers.erase(entry) : std::next(entry);
  }
}

// Several tasks may share a rank, so the key goes only with its last holder. That keeps the first
// and last keys equal to the lowest and highest rank in the queue, from which new ranks are
// derived. An uncounted rank is ignored.
void Board::dropRank(double rank) {
  auto found = queueRanks_.find(rank);
  if (found == queueRanks_.end()) return;
  if (--found->second <= 0) queueRanks_.erase(found);
}

Item* Board::liveTask(const UUID& id) {
  // The remembered pointer survives insertions and rehashing, since an unordered_map never
  // relocates its elements. It goes stale only when the task leaves items_, so the Removed branch
  // clears it.
  if (lastTask_.item != nullptr && UUIDEqual()(lastTask_.item->id, id)) return lastTask_.item;
  auto found = items_.find(id);
  if (found == items_.end()) return nullptr;
  lastTask_.item = &found->second;
  return lastTask_.item;
}

void Board::apply(const JournalEvent& event) { reduce(event.at, event.change.value()); }

void Board::apply(JournalEvent&& event) { reduce(event.at, std::move(event.change.mutableValue())); }

template <typename Cases>
void Board::reduce(Date at, Cases&& change) {
  // Forwarding keeps the constness of the change: a const event reaches reduceCase as a const
  // case, a handed over one as an rvalue.
  std::visit([&](auto&& c) { reduceCase(at, std::forward<decltype(c)>(c)); }, std::forward<Cases>(change));
}

// One body for both forms: `std::move` below copies from a const case and
// takes over from a case handed in as an rvalue.
template <typename Case>
void Board::reduceCase(Date at, Case&& c) {
  // Runs before any case is looked at, so even a note or a change without effect can open the
  // first epoch.
  if (!epochStart) epochStart = at;
  using T = std::decay_t<Case>;
  constexpr bool taking = !std::is_const_v<std::remove_reference_t<Case>>;
  if constexpr (std::is_same_v<T, Change::Noted>) {
    return;
  } else if constexpr (std::is_same_v<T, Change::LimitsChanged>) {
    limits = c.limits;
    // The epoch restarts even when the new limits equal the old ones. Totals gathered for the
    // previous epoch no longer apply, while earlier overrides stay listed.
    epochStart = at;
    forgetFinished();
  } else if constexpr (std::is_same_v<T, Change::Added>) {
    auto [slot, fresh] = items_.try_emplace(c.id);
    // A live task with this identifier stays exactly as it is. This return must precede the moves
    // below, which empty the change.
    if (!fresh) return;
    Item& item = slot->second;
    lastTask_.item = &item;
    item.id = c.id;
    item.type = std::move(c.type);
    if (c.values) {
      if constexpr (taking) {
        item.values = std::move(*c.values);
        // A null means no value, so none is stored; the copying branch below skips them for the
        // same reason.
        std::erase_if(item.values, [](const auto& entry) { return entry.second.isNull(); });
      } else {
        // The source is in key order, so each entry belongs at the end and the hint spares a
        // search.
        for (const auto& [key, value] : *c.values) {
          if (!value.isNull()) item.values.emplace_hint(item.values.end(), key, value);
        }
      }
    }
    // Written after the values, so the change's own title wins over a title given among them.
    item.values.insert_or_assign(std::string(TaskField::title), JSONValue(std::move(c.title)));
    item.stage = Stage::queue;
    item.createdAt = at;
    item.enteredStageAt = at;
    // New tasks join the end of the queue: with ranks 1.0 and 2.5 the next is 3.5. The rank is
    // worked out before addRank counts it.
    item.rank = queueRanks_.empty() ? 1.0 : queueRanks_.rbegin()->first + 1.0;
    addRank(item.rank);
    byStage_.add(item);
  } else if constexpr (std::is_same_v<T, Change::Restored>) {
    if (items_.contains(c.id)) return;
    auto removed = removedItems_.find(c.id);
    if (removed == removedItems_.end()) return;
    // The task returns with the stage and rank it had at removal, so its old rank is counted
    // again. Both checks read the entry before extract takes it out of the map.
    if (removed->second.stage == Stage::queue) addRank(removed->second.rank);
    if (removed->second.stage == Stage::done) forgetFinished();
    // The node moves back whole, so the task keeps its address.
    byStage_.add(items_.insert(removedItems_.extract(removed)).position->second);
  } else {
    Item* live = liveTask(c.id);
    if (live == nullptr) return;
    Item& item = *live;
    if constexpr (std::is_same_v<T, Change::Retyped>) {
      // The type is stored without a look at types, and the values stay as they are.
      item.type = std::move(c.type);
    } else if constexpr (std::is_same_v<T, Change::Patched>) {
      for (auto it = c.values.begin(); it != c.values.end();) {
        // The iterator steps on first, because extracting the entry invalidates the iterator that
        // points to it.
        auto entry = it++;
        const std::string& key = entry->first;
        // The stage changes through Moved alone; set as a plain value it would bypass the ranks,
        // the stage index and the start and finish moments.
        if (key == TaskField::stage) continue;
        if (entry->second.isNull()) {
          item.values.erase(key);
        } else if constexpr (taking) {
          // The entry's node moves over whole: no allocation.
          auto placed = item.values.insert(c.values.extract(entry));
          // When the key is already held, insert hands the node back unused and only its value is
          // moved over.
          if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
        } else {
          item.values.insert_or_assign(key, entry->second);
        }
      }
    } else if constexpr (std::is_same_v<T, Change::Renamed>) {
      item.values.insert_or_assign(std::string(TaskField::title), JSONValue(std::move(c.title)));
    } else if constexpr (std::is_same_v<T, Change::Described>) {
      if (c.notes.empty()) {
        eraseValue(item.values, TaskField::notes);
      } else {
        item.values.insert_or_assign(std::string(TaskField::notes), JSONValue(std::move(c.notes)));
      }
    } else if constexpr (std::is_same_v<T, Change::Moved>) {
      // Returns before the reason is read, so a move to the current stage records no override.
      if (item.stage == c.to) return;
      // The presence of a reason alone marks an override; the limits are not consulted here.
      if (c.reason) {
        ++item.overLimitCount;
        overrides.push_back(Override{item.id, c.to, at, std::move(*c.reason)});
      }
      // Must run while item.rank and item.stage still hold the old values.
      if (item.stage == Stage::queue) dropRank(item.rank);
      if (item.stage == Stage::done) forgetFinished();
      const Stage from = item.stage;
      item.stage = c.to;
      // The old stage is passed separately because item.stage already names the new one.
      byStage_.moved(item, from);
      item.enteredStageAt = at;
      switch (c.to) {
        case Stage::active:
        case Stage::waiting:
          // The first start is kept across active and waiting, and when a task is reopened:
          // started at 100, done at 300 and active again at 400, it still has start 100 but no
          // finish.
          if (!item.startedAt) item.startedAt = at;
          item.finishedAt.reset();
          break;
        case Stage::done:
          // A task moved straight from the queue to done starts and finishes at the same moment.
          if (!item.startedAt) item.startedAt = at;
          item.finishedAt = at;
          dropBlocker(item.id);
          noteFinished(item);
          break;
        case Stage::queue:
          item.startedAt.reset();
          item.finishedAt.reset();
          // A returning task goes to the front, unlike an added one: with a lowest rank of 1.0 it
          // gets 0.0, and the next to return gets -1.0.
          item.rank = queueRanks_.empty() ? 0.0 : queueRanks_.begin()->first - 1.0;
          addRank(item.rank);
          break;
      }
      item.keptUntil.reset();
      // A move into waiting keeps both values, so they may be set before the move as well as after
      // it.
      if (c.to != Stage::waiting) {
        eraseValue(item.values, TaskField::waitingFor);
        eraseValue(item.values, TaskField::checkAt);
      }
    } else if constexpr (std::is_same_v<T, Change::Started>) {
      if (item.stage == Stage::done) forgetFinished();
      // A queue task has no start, so the change is ignored for it.
      if (item.stage != Stage::queue) item.startedAt = c.at;
    } else if constexpr (std::is_same_v<T, Change::Removed>) {
      if (item.stage == Stage::queue) dropRank(item.rank);
      if (item.stage == Stage::done) forgetFinished();
      byStage_.remove(item);
      // The node moves between the maps; a later removal replaces an
      // earlier one.
      removedItems_.erase(c.id);
      // The node lives on in removedItems_, so a pointer left here would let later events edit the
      // removed task as if it were live.
      lastTask_.item = nullptr;
      removedItems_.insert(items_.extract(c.id));
    } else if constexpr (std::is_same_v<T, Change::Ranked>) {
      // Only the C++ interface can hand over such a rank (a journal line
      // cannot carry one); stored, it would spread to the ranks derived from
      // it and into events that cannot be written.
      if (!std::isfinite(c.rank)) return;
      // Only queue tasks have their rank counted. Elsewhere the rank is merely stored, and a move
      // back to the queue replaces it.
      if (item.stage == Stage::queue) {
        dropRank(item.rank);
        addRank(c.rank);
      }
      item.rank = c.rank;
    } else if constexpr (std::is_same_v<T, Change::Waiting>) {
      if (c.what.empty()) {
        eraseValue(item.values, TaskField::waitingFor);
      } else {
        item.values.insert_or_assign(std::string(TaskField::waitingFor), JSONValue(std::move(c.what)));
      }
      // Each Waiting change sets both values afresh, so leaving out the moment clears one set
      // earlier.
      if (c.checkAt) {
        item.values.insert_or_assign(std::string(TaskField::checkAt),
                                     JSONValue(TaskDate::momentString(*c.checkAt)));
      } else {
        eraseValue(item.values, TaskField::checkAt);
      }
    } else if constexpr (std::is_same_v<T, Change::Commented>) {
      item.comments.push_back(Item::Comment{at, std::move(c.text)});
    } else {
      // A new kind of change without a branch of its own stops the build here instead of being
      // treated as Kept.
      static_assert(std::is_same_v<T, Change::Kept>);
      item.keptUntil = c.until;
    }
  }
}

// The cases the flow projection hands over one by one.
template void Board::reduceCase(Date, Change::Added&&);
// The template's body is visible in this file alone, so a case used directly from another source
// file needs its own line here.
template void Board::reduceCase(Date, Change::Retyped&&);
template void Board::reduceCase(Date, Change::Patched&&);
template void Board::reduceCase(Date, Change::Moved&&);
template void Board::reduceCase(Date, Change::Started&&);
template void Board::reduceCase(Date, Change::Removed&&);
template void Board::reduceCase(Date, Change::Restored&&);
template void Board::reduceCase(Date, Change::Ranked&&);
template void Board::reduceCase(Date, Change::Commented&&);
template void Board::reduceCase(Date, Change::Noted&&);
template void Board::reduceCase(Date, Change::Kept&&);
template void Board::reduceCase(Date, Change::LimitsChanged&&);

void Board::applyPatched(Date at, const UUID& id, const JSONObject& patch) {
  // Set before the lookup, as in reduceCase, so a patch of a task that is not live still opens the
  // epoch.
  if (!epochStart) epochStart = at;
  Item* item = liveTask(id);
  if (item == nullptr) return;
  Item::Values& values = item->values;
  // In patch order, so a key given twice ends with its last value, as in the
  // event's own map.
  for (const JSONObject::Entry& entry : patch) {
    const std::string& key = entry.key;
    if (key == TaskField::stage || (!key.empty() && key[0] == '_')) continue;
    // A null also undoes an earlier entry of the same patch: "size" given as 1 and then as null
    // ends up removed.
    if (entry.value.isNull()) {
      values.erase(key);
    } else {
      values.insert_or_assign(key, entry.value);
    }
  }
}

JournalEvent Board::applied(Date at, Change change) {
  JournalEvent event(at, std::move(change));
  // The event is passed as const, so the reducer copies from it and the caller gets it back whole.
  apply(event);
  return event;
}

bool operator==(const Board& a, const Board& b) {
  // The rank and stage indexes follow from the items and are left out.
  return a.items_ == b.items_ && a.limits == b.limits && a.epochStart == b.epochStart &&
         a.overrides == b.overrides && a.types == b.types && a.defaultType == b.defaultType &&
         a.known == b.known && a.boardLimits == b.boardLimits && a.homes == b.homes &&
         a.blockers == b.blockers && a.removedItems_ == b.removedItems_ && a.cut_ == b.cut_;
}

}  // namespace ovra
