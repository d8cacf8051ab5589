// Test support for processes that share a workspace: a workspace with a
// ticking clock, and random changes made as the intents and commands make
// them (board actions on the current scope, tasks moved between boards,
// dependencies between tasks), to grow a journal of realistic lines.
#ifndef OVRA_TESTS_WORKSPACE_WORKSPACE_ACTOR_H_
#define OVRA_TESTS_WORKSPACE_WORKSPACE_ACTOR_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/ovra_graph_board.h"
#include "board/ovra_graph_dependencies.h"
#include "board/queue_pick.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra::fixture {

// The first moment of the workspaces made here; the board events' own moment.
inline constexpr Date kStart = 1'700'000'000;

// A workspace whose clock starts at `from` and ticks a second at each reading.
inline Workspace workspaceAt(const std::string& folder, Date from) {
  Workspace::Options ticking = options(from);
  auto clock = std::make_shared<Date>(from);
  ticking.clock = [clock] { return *clock += 1; };
  return Workspace(folder, ticking);
}

// A title long enough that a few hundred tasks pass the size from which
// journals are kept.
inline std::string title(std::mt19937& random, const std::string& tag) {
  std::string out = tag + " ";
  const int words = std::uniform_int_distribution<int>(8, 30)(random);
  for (int i = 0; i < words; ++i) out += (i % 3 == 0 ? "résumé " : "draft ");
  return out;
}

// Random changes of a workspace, each one Workspace call as an intent or a
// command makes it: board actions on the current scope, tasks moved between
// the boards "main" and "b2" of the main space, dependencies between tasks.
class Actor {
 public:
  Actor(const Workspace& workspace, std::uint32_t seed) : workspace_(workspace), random_(seed) {}

  // One random change; a failure names the change that failed.
  void act() {
    const int change = pick(13);
    try {
      act(change);
    } catch (const OvraCoreError& e) {
      const auto* graph = e.as<OvraCoreError::GraphFailure>();
      throw std::runtime_error("change " + std::to_string(change) + " failed: " + e.what() + " " +
                               (graph != nullptr ? graph->error.what() : ""));
    }
  }

  void addTasks(int count) {
    workspace_.perform([&](Board& board) {
      std::vector<JournalEvent> events;
      for (int i = 0; i < count; ++i) {
        events.push_back(board.add(title(random_, "task"), {}, {}, kStart));
      }
      return events;
    });
  }

 private:
  void act(int change) {
    switch (change) {
      case 0: return addTasks(1 + pick(3));
      case 1: return addTasks(1);
      case 2: return startNext();
      case 3: return moveOn();
      case 4: return moveBetweenBoards();
      case 5: return removeTask();
      case 6: return restoreTask();
      case 7: return comment();
      case 8: return dependency();
      case 9: return edit();
      case 10: return retitleWithNote();
      case 11: return setLimits();
      default: return select();
    }
  }

  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  template <typename Pool>
  std::optional<UUID> anyOf(const Pool& items) {
    std::vector<UUID> ids;
    for (const auto& [id, item] : items) ids.push_back(id);
    if (ids.empty()) return std::nullopt;
    std::sort(ids.begin(), ids.end());
    return ids[pick(static_cast<int>(ids.size()))];
  }

  // A board action that may find nothing to do or hit a limit: then it
  // appends nothing.
  template <typename Body>
  void onBoard(Body body) {
    workspace_.perform([&](Board& board) -> std::vector<JournalEvent> {
      try {
        return body(board);
      } catch (const OvraCoreError&) {
        return {};
      }
    });
  }

  void startNext() {
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      const QueuePick next = board.nextPick();
      const auto* task = next.as<QueuePick::Task>();
      if (task == nullptr) return {};
      return {board.move(task->item.id, Stage::active, std::nullopt, kStart)};
    });
  }

  // An active task on to waiting or done, or a waiting one back to active.
  void moveOn() {
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      std::vector<Item> started = board.inProgress();
      if (started.empty()) return {};
      const Item& item = started[pick(static_cast<int>(started.size()))];
      const Stage onward = pick(3) == 0 ? Stage::waiting : Stage::done;
      const Stage to = item.stage == Stage::waiting ? Stage::active : onward;
      return {board.move(item.id, to, std::string("over the limit"), kStart)};
    });
  }

  void removeTask() {
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      const std::optional<UUID> id = anyOf(board.items());
      if (!id) return {};
      return {board.remove(*id, kStart)};
    });
  }

  // A value edit of a task or the board: a new title, the queue's head, a
  // board note, a task kept out of triage.
  void edit() {
    const int kind = pick(4);
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      const std::optional<UUID> id = anyOf(board.items());
      if (kind == 2) return {board.note(title(random_, "note"), kStart)};
      if (!id) return {};
      std::optional<JournalEvent> event;
      if (kind == 0) event = board.rename(*id, title(random_, "renamed"), kStart);
      if (kind == 1) event = board.toTop(*id, kStart);
      if (kind == 3) event = board.keep(*id, kStart + 86400.25 * (1 + pick(9)), kStart);
      if (!event) return {};
      return {std::move(*event)};
    });
  }

  void setLimits() {
    const Limits limits{1 + pick(5), pick(2) == 0 ? std::nullopt : std::optional<std::int64_t>(pick(4))};
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      std::optional<JournalEvent> event = board.setLimits(limits, kStart);
      if (!event) return {};
      return {std::move(*event)};
    });
  }

  // A task's title changed with a note on the change, as an edit made to the
  // graph itself records it.
  void retitleWithNote() {
    const OvraGraph graph = workspace_.load();
    const std::vector<Node> tasks = graph.nodes("task");
    if (tasks.empty()) return;
    const Node& task = tasks[pick(static_cast<int>(tasks.size()))];
    if (task.isRemoved()) return;
    const std::map<std::string, JSONValue> values{{"title", JSONValue(title(random_, "retitled"))}};
    workspace_.perform(graph.patch(task.id, values, std::string("retitled by hand")), kStart);
  }

  // A task the graph holds removed: one that only left the scope's boards
  // shows as removed on the scope's board too, but has nothing to restore.
  void restoreTask() {
    const Graph graph = workspace_.load().graph();
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      Board::Items removed;
      for (const auto& [id, item] : board.removedItems()) {
        const Node* node = graph.nodes().find(GraphID(id));
        if (node != nullptr && node->isRemoved()) removed.emplace(id, item);
      }
      const std::optional<UUID> id = anyOf(removed);
      if (!id) return {};
      return board.revert({Change(Change::Restored{*id})}, kStart);
    });
  }

  void comment() {
    onBoard([&](Board& board) -> std::vector<JournalEvent> {
      const std::optional<UUID> id = anyOf(board.items());
      if (!id) return {};
      return {board.comment(*id, title(random_, "comment"), kStart)};
    });
  }

  void moveBetweenBoards() {
    const OvraGraph graph = workspace_.load();
    const bool fromMain = pick(2) == 0;
    const GraphID from(fromMain ? "main" : "b2");
    const GraphID to(fromMain ? "b2" : "main");
    const std::vector<Node> tasks = graph.tasks(from);
    if (tasks.empty()) return;
    const Node& task = tasks[pick(static_cast<int>(tasks.size()))];
    const std::optional<Edge> membership = graph.membershipOn(task.id, from);
    const std::optional<Node> board = graph.graph().node(to);
    if (!membership || !board) return;
    const std::optional<RelationInfo> holds = graph.containment(board->type, task.type);
    if (!holds) return;
    workspace_.perform({GraphChange::edgeRemoved(membership->id),
                        GraphChange::edgeCreated(GraphID::make(), holds->id, to, task.id, JSONObject())},
                       kStart);
  }

  // A later task waits for an earlier one (so no cycle arises), or a
  // dependency is dropped.
  void dependency() {
    const OvraGraph graph = workspace_.load();
    const std::vector<TimelineDependency> existing = graph.dependencies();
    if (!existing.empty() && pick(3) == 0) {
      const TimelineDependency& gone = existing[pick(static_cast<int>(existing.size()))];
      workspace_.perform(graph.removeDependency(gone.waiting, gone.blocker), kStart);
      return;
    }
    const std::vector<Node> tasks = graph.nodes("task");
    if (tasks.size() < 2) return;
    const int blocker = pick(static_cast<int>(tasks.size()) - 1);
    const int waiting = blocker + 1 + pick(static_cast<int>(tasks.size()) - blocker - 1);
    try {
      const std::vector<GraphChange> changes = graph.addDependency(tasks[waiting].id, tasks[blocker].id);
      if (!changes.empty()) workspace_.perform(changes, kStart);
    } catch (const TimelineError&) {
      // A task that is not live: nothing to plan.
    }
  }

  void select() {
    static const char* const scopes[] = {"main", "b2", "b3", "space:main", "space:two", "workspace"};
    workspace_.setCurrent(scopes[pick(6)]);
  }

  const Workspace& workspace_;
  std::mt19937 random_;
};

// The boards "main" and "b2" in the main space, and "b3" in a second space.
inline void twoSpaces(const Workspace& workspace) {
  std::vector<GraphChange> changes = boardChanges("b2", "space:main");
  JSONObject space;
  space.set("title", JSONValue("Two"));
  changes.push_back(GraphChange::nodeCreated(GraphID("space:two"), Meta::typeID("space"), space));
  changes.push_back(GraphChange::edgeCreated(GraphID("in:space:two"), "rel:workspace.spaces.space",
                                             Markup::root, GraphID("space:two"), JSONObject()));
  for (GraphChange& change : boardChanges("b3", "space:two")) {
    changes.push_back(std::move(change));
  }
  workspace.perform(changes, kStart);
}

// A workspace in `folder` whose journal is at least `bytes` long.
inline void grownTo(const std::string& folder, std::uint64_t bytes, std::uint32_t seed) {
  const Workspace workspace = workspaceAt(folder, kStart);
  twoSpaces(workspace);
  Actor actor(workspace, seed);
  while (std::filesystem::file_size(folder + "/graph.jsonl") < bytes) actor.addTasks(40);
}

}  // namespace ovra::fixture

#endif  // OVRA_TESTS_WORKSPACE_WORKSPACE_ACTOR_H_
