// The board answers per-stage questions from its stage index. Whatever path
// a board took (reducer events, operations, edits and their undo, copies, a
// kept form read back, the replay of a scope's graph history), its counts,
// orders and limits must equal a walk over every live task, written here
// from the documented order rules alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/board_codec.h"
#include "board/seeded_generator.h"
#include "board/stage_index.h"
#include "board_test_support.h"
#include "flow_fixture.h"
#include "model/ovra_core_error.h"

namespace ovra {
namespace {

using board_test::uid;

// ---- The naive answers: every live task looked at ----

std::vector<const Item*> naiveStage(const Board& board, Stage stage) {
  std::vector<const Item*> list;
  for (const auto& [id, item] : board.items()) {
    if (item.stage == stage) list.push_back(&item);
  }
  return list;
}

// Queue by rank then creation, active and waiting by entering the stage,
// done latest first; equal keys by the lower identifier.
std::vector<Item> naiveItems(const Board& board, Stage stage) {
  std::vector<const Item*> list = naiveStage(board, stage);
  auto key = [stage](const Item* item) {
    switch (stage) {
      case Stage::queue: return std::tuple(item->rank, item->createdAt, item->id);
      case Stage::done: return std::tuple(-item->enteredStageAt, 0.0, item->id);
      case Stage::active:
      case Stage::waiting: break;
    }
    return std::tuple(item->enteredStageAt, 0.0, item->id);
  };
  std::sort(list.begin(), list.end(), [&](const Item* a, const Item* b) { return key(a) < key(b); });
  std::vector<Item> out;
  for (const Item* item : list) out.push_back(*item);
  return out;
}

std::vector<Item> naiveInProgress(const Board& board) {
  std::vector<const Item*> list = naiveStage(board, Stage::active);
  for (const Item* item : naiveStage(board, Stage::waiting)) list.push_back(item);
  auto key = [](const Item* item) { return std::pair(item->startedAt.value_or(item->enteredStageAt), item->id); };
  std::sort(list.begin(), list.end(), [&](const Item* a, const Item* b) { return key(a) < key(b); });
  std::vector<Item> out;
  for (const Item* item : list) out.push_back(*item);
  return out;
}

std::optional<std::int64_t> stageLimit(const Limits& limits, Stage stage) {
  if (stage == Stage::active) return limits.active;
  if (stage == Stage::waiting) return limits.waiting;
  return std::nullopt;
}

std::optional<std::int64_t> naiveReachedLimit(const Board& board, const UUID& moving, Stage to) {
  const auto inStage = static_cast<std::int64_t>(naiveStage(board, to).size());
  std::optional<std::int64_t> limit = stageLimit(board.limits, to);
  if (limit && inStage >= *limit) return limit;
  auto home = board.homes.find(moving);
  if (home == board.homes.end()) return std::nullopt;
  auto own = board.boardLimits.find(home->second);
  if (own == board.boardLimits.end()) return std::nullopt;
  std::optional<std::int64_t> boardLimit = stageLimit(own->second, to);
  if (!boardLimit) return std::nullopt;
  std::int64_t onBoard = 0;
  for (const Item* item : naiveStage(board, to)) {
    auto itemHome = board.homes.find(item->id);
    if (itemHome != board.homes.end() && itemHome->second == home->second) ++onBoard;
  }
  return onBoard >= *boardLimit ? boardLimit : std::nullopt;
}

std::vector<UUID> ids(const std::vector<Item>& items) {
  std::vector<UUID> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

// Every per-stage query against its naive answer; `moving` are the tasks
// whose limit check is asked for.
void expectNaiveAnswers(const Board& board, const std::vector<UUID>& moving) {
  for (Stage stage : stage::allCases) {
    SCOPED_TRACE(std::string(stage::rawValue(stage)));
    const std::vector<Item> expected = naiveItems(board, stage);
    const auto n = static_cast<std::int64_t>(expected.size());
    ASSERT_EQ(board.count(stage), n);
    ASSERT_EQ(ids(board.items(stage)), ids(expected));
    ASSERT_EQ(board.items(stage), expected);
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{4}, expected.size() + 1}) {
      const std::vector<Item> first(expected.begin(), expected.begin() + std::min(limit, expected.size()));
      ASSERT_EQ(ids(board.items(stage, limit)), ids(first)) << "first " << limit;
    }
    const std::optional<std::int64_t> limit = stageLimit(board.limits, stage);
    ASSERT_EQ(board.isFull(stage), limit && n >= *limit);
    ASSERT_EQ(board.isOverLimit(stage), limit && n > *limit);
    for (const UUID& id : moving) ASSERT_EQ(board.reachedLimit(id, stage), naiveReachedLimit(board, id, stage));
  }
  ASSERT_EQ(ids(board.inProgress()), ids(naiveInProgress(board)));
}

// ---- The index alone ----

// The stage of each task as the index must hold it, against the index after
// many random filings: every probe run, wrap at the table's end and shrink
// of a mostly empty table is met along the way.
TEST(StageIndexTest, HoldsExactlyTheTasksFiledUnderEachStage) {
  std::vector<Item> items(300);
  std::vector<std::optional<Stage>> filed(items.size());  // absent: not in the index
  StageIndex index;
  SeededGenerator random(5);
  auto held = [&](Stage stage) {
    std::vector<const Item*> out;
    index.forEach(stage, [&](const Item* item) { out.push_back(item); });
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int step = 1; step <= 30000; ++step) {
    // Crowd the index early, thin it out later, crowd it again.
    const bool crowd = (step / 5000) % 2 == 0;
    const std::size_t i = random.next(items.size());
    Item& item = items[i];
    if (!filed[i]) {
      if (crowd || random.next(4) == 0) {
        item.stage = stage::allCases[random.next(4)];
        index.add(item);
        filed[i] = item.stage;
      }
    } else if (!crowd || random.next(4) == 0) {
      index.remove(item);
      filed[i].reset();
    } else {
      const Stage from = item.stage;
      item.stage = stage::allCases[random.next(4)];
      index.moved(item, from);
      filed[i] = item.stage;
    }
    if (step % 250 != 0) continue;
    for (Stage stage : stage::allCases) {
      std::vector<const Item*> expected;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (filed[k] == stage) expected.push_back(&items[k]);
      }
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(index.count(stage), expected.size()) << "step " << step;
      ASSERT_EQ(held(stage), expected) << "step " << step;
    }
  }
}

// ---- Random histories of one board ----

class RandomHistory {
 public:
  RandomHistory(std::uint64_t seed, std::uint8_t pool) : random_(seed) {
    for (std::uint8_t n = 1; n <= pool; ++n) ids_.push_back(uid(n));
    // Two home boards with limits of their own, for the scope-wide limit check.
    board_.boardLimits = {{"a", Limits{1, 2}}, {"b", Limits{2, std::nullopt}}};
    for (std::size_t i = 0; i < ids_.size(); i += 3) board_.homes[ids_[i]] = i % 2 == 0 ? "a" : "b";
  }

  const Board& board() const { return board_; }
  const std::vector<UUID>& ids() const { return ids_; }

  // One random step: a reducer event, an operation, an edit with its undo,
  // a copy or a round trip through the kept form.
  void step() {
    at_ += static_cast<Date>(random_.next(2));  // equal moments make ties
    const std::uint64_t kind = random_.next(16);
    try {
      if (kind < 8) {
        applyEvent(kind);
      } else if (kind < 13) {
        operate(kind);
      } else if (kind == 13) {
        editAndUndo();
      } else if (kind == 14) {
        copy();
      } else {
        roundTrip();
      }
    } catch (const OvraCoreError&) {
      // A refused operation leaves the board as it was (its own tests say so).
    }
  }

 private:
  const UUID& anyID() { return ids_[random_.next(ids_.size())]; }
  Stage anyStage() { return stage::allCases[random_.next(4)]; }

  Change anyChange() {
    switch (random_.next(4)) {
      case 0: return Change::Added{anyID(), "task", std::nullopt, std::nullopt};
      case 1: return Change::Removed{anyID()};
      case 2: return Change::Restored{anyID()};
      default: return Change::Moved{anyID(), anyStage(), std::nullopt};
    }
  }

  void applyEvent(std::uint64_t kind) {
    switch (kind) {
      case 0:
      case 1: board_.apply(JournalEvent(at_, Change::Added{anyID(), "task", std::nullopt, std::nullopt})); break;
      case 2:
      case 3: board_.apply(JournalEvent(at_, Change::Moved{anyID(), anyStage(), std::nullopt})); break;
      case 4: board_.apply(JournalEvent(at_, random_.next(2) == 0 ? Change(Change::Removed{anyID()})
                                                                : Change(Change::Restored{anyID()})));
        break;
      case 5: board_.apply(JournalEvent(at_, Change::Ranked{anyID(), 0.5 * static_cast<double>(random_.next(5))}));
        break;
      case 6: board_.apply(JournalEvent(at_, Change::Started{anyID(), at_ - static_cast<Date>(random_.next(3))}));
        break;
      default: {
        // A patch cannot move a task; limits change what is full.
        const JournalEvent patched(at_, Change::Patched{anyID(), {{"stage", JSONValue("done")}}});
        board_.apply(patched);
        const Limits limits{static_cast<std::int64_t>(1 + random_.next(3)),
                            random_.next(2) == 0 ? std::nullopt : std::optional<std::int64_t>(1 + random_.next(3))};
        board_.apply(JournalEvent(at_, Change::LimitsChanged{limits}));
      }
    }
  }

  void operate(std::uint64_t kind) {
    switch (kind) {
      case 8: ids_.push_back(board_.add("task", {}, std::nullopt, at_).change.as<Change::Added>()->id); break;
      case 9: {
        const std::optional<std::string> reason =
            random_.next(2) == 0 ? std::nullopt : std::optional<std::string>("needed");
        board_.move(anyID(), anyStage(), reason, at_);
        break;
      }
      case 10: board_.place(anyID(), random_.next(3) == 0 ? std::nullopt : std::optional<UUID>(anyID()), at_); break;
      case 11: board_.toTop(anyID(), at_); break;
      default: board_.remove(anyID(), at_);
    }
  }

  void editAndUndo() {
    std::vector<JournalEvent> events;
    for (std::uint64_t n = 1 + random_.next(3); n > 0; --n) events.emplace_back(at_, anyChange());
    const std::optional<std::vector<Change>> undo = board_.inverse(events);
    for (const JournalEvent& event : events) board_.apply(event);
    if (undo && random_.next(4) != 0) board_.revert(*undo, at_);
  }

  void copy() {
    Board copied = board_;
    EXPECT_TRUE(copied == board_);
    if (random_.next(2) == 0) {
      board_ = copied;
    } else {
      board_ = std::move(copied);
    }
  }

  void roundTrip() {
    std::string bytes;
    BoardCodec::encode(board_, bytes);
    std::optional<Board> decoded = BoardCodec::decode(bytes, board_.types, board_.defaultType);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == board_);
    board_ = std::move(*decoded);
  }

  SeededGenerator random_;
  Board board_;
  std::vector<UUID> ids_;
  Date at_ = 1000;
};

TEST(StageIndexTest, QueriesMatchAWalkOverEveryTaskAlongRandomHistories) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomHistory history(seed, 12);
    for (int step = 0; step < 400; ++step) {
      history.step();
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_NO_FATAL_FAILURE(expectNaiveAnswers(history.board(), history.ids()));
    }
  }
}

// Stages that fill with hundreds of tasks and drain again, in random order:
// all tasks queued, most started, the started ones finished, most removed,
// some restored.
TEST(StageIndexTest, StagesThatFillAndDrainStillAnswerAsAWalk) {
  SeededGenerator random(99);
  std::vector<UUID> tasks;
  for (int n = 1; n <= 250; ++n) tasks.push_back(uid(static_cast<std::uint8_t>(n)));
  auto shuffled = [&] {
    std::vector<UUID> order = tasks;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.next(i)]);
    return order;
  };
  Board board;
  Date at = 1000;
  auto phase = [&](std::size_t take, auto change) {
    std::vector<UUID> order = shuffled();
    order.resize(take);
    for (std::size_t i = 0; i < order.size(); ++i) {
      board.apply(JournalEvent(at += 1, change(order[i])));
      if (i % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(expectNaiveAnswers(board, {}));
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectNaiveAnswers(board, {}));
  };
  ASSERT_NO_FATAL_FAILURE(phase(250, [](const UUID& id) { return Change(Change::Added{id, "t", std::nullopt, std::nullopt}); }));
  ASSERT_NO_FATAL_FAILURE(phase(200, [](const UUID& id) { return Change(Change::Moved{id, Stage::active, std::nullopt}); }));
  ASSERT_NO_FATAL_FAILURE(phase(250, [](const UUID& id) { return Change(Change::Moved{id, Stage::done, std::nullopt}); }));
  ASSERT_NO_FATAL_FAILURE(phase(240, [](const UUID& id) { return Change(Change::Removed{id}); }));
  ASSERT_NO_FATAL_FAILURE(phase(120, [](const UUID& id) { return Change(Change::Restored{id}); }));
  EXPECT_GT(board.count(Stage::done), 0);
}

// ---- The board of a scope, filled by the replay of its graph ----

TEST(StageIndexTest, ABoardOfAScopeAnswersAsAWalkOverItsTasks) {
  testing::FlowWorkspace ws;
  ws.addBoard("second");
  ws.patch(Markup::mainBoard, JSONObject{{"_limits", JSONValue(JSONObject{{"active", JSONValue(2)}})}});
  ws.patch(GraphID("second"), JSONObject{{"_limits", JSONValue(JSONObject{{"active", JSONValue(3)},
                                                                          {"waiting", JSONValue(1)}})}});
  const std::vector<std::string> stages = {"queue", "active", "waiting", "done"};
  std::vector<UUID> tasks;
  SeededGenerator random(7);
  for (int n = 1; n <= 16; ++n) {
    ws.addTask(testing::taskID(n), {}, n % 2 == 0 ? "main" : "second");
    tasks.push_back(testing::uuid(n));
  }
  for (int i = 0; i < 120; ++i) {
    const GraphID task = testing::taskID(1 + static_cast<int>(random.next(16)));
    const std::uint64_t kind = random.next(10);
    const bool live = ws.graph().node(task).has_value();
    if (kind == 0 && live) {
      ws.perform({GraphChange::nodeRemoved(task)});
    } else if (kind == 1 && !live) {
      ws.perform({GraphChange::nodeRestored(task)});
    } else if (live) {
      ws.patch(task, JSONObject{{"stage", JSONValue(stages[random.next(4)])}});
    }
  }
  for (const GraphID& scope : {Markup::mainBoard, GraphID("second"), Markup::mainSpace}) {
    SCOPED_TRACE(scope.rawValue());
    const Board board = ws.view().board(scope);
    EXPECT_FALSE(board.items().empty());
    ASSERT_NO_FATAL_FAILURE(expectNaiveAnswers(board, tasks));
  }
}

}  // namespace
}  // namespace ovra
