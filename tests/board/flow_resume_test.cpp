// Taking a walk up: a projection that starts from the kept form of a walk
// over a graph's first events, and from the board that walk made (passed
// through its binary form, as the next process reads it), walks only the
// events since. Whenever it says it stands for a whole walk, its board is
// the board of a whole walk of the grown graph.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "board/board.h"
#include "board/board_codec.h"
#include "board/flow_projection.h"
#include "flow_fixture.h"
#include "graph/graph.h"
#include "graph/graph_error.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/task_date.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::relation;
using testing::taskID;

const GraphID kHolds = relation("board", "tasks", "task");
const GraphID kComments = relation("task", "comments", "comment");
const GraphID kNotes = relation("board", "notes", "note");
const GraphID kSpaceTwo("space:two");
const GraphID kB2("b2");
const GraphID kB3("b3");

// Every scope of the workspace the tests build: three boards, a space of two
// boards, a space of one, the workspace.
const std::vector<GraphID>& allScopes() {
  static const std::vector<GraphID> scopes{Markup::mainBoard, kB2, kB3, Markup::mainSpace, kSpaceTwo, Markup::root};
  return scopes;
}

FlowProjection::BoardSet boardsOf(const OvraGraph& view, const GraphID& scope) {
  FlowProjection::BoardSet boards;
  for (const Node& board : view.boardsInScope(scope)) boards.insert(board.id);
  return boards;
}

struct Walk {
  Board board;
  std::string kept;
};

// The whole walk of the graph for the scope, and its kept form.
Walk wholeWalk(const Graph& graph, const GraphID& scope) {
  OvraGraph view(graph);
  Walk walk;
  FlowProjection projection(view, scope, boardsOf(view, scope), walk.board);
  projection.consumeAll();
  projection.keep(walk.kept);
  return walk;
}

// The board as a later process reads it back.
Board reread(const Board& board) {
  std::string bytes;
  BoardCodec::encode(board, bytes);
  std::optional<Board> back = BoardCodec::decode(bytes, board.types, board.defaultType);
  if (!back) {
    ADD_FAILURE() << "the board does not decode";
    return board;
  }
  return std::move(*back);
}

struct Resumed {
  bool resumed = false;
  Board board;
  std::string kept;  // written only when it resumed
};

// A projection of the grown graph taken up from the kept bytes and `board`.
Resumed resume(const Graph& grown, const GraphID& scope, Board board, std::string_view kept) {
  OvraGraph view(grown);
  Resumed result;
  result.board = std::move(board);
  FlowProjection projection(view, scope, boardsOf(view, scope), result.board, kept);
  result.resumed = projection.consumeRest();
  if (result.resumed) projection.keep(result.kept);
  return result;
}

std::string describe(const EventLog& events, std::size_t from, std::size_t to) {
  std::ostringstream out;
  for (std::size_t i = from; i < to; ++i) out << "  #" << i << " " << events[i].json().serialized() << "\n";
  return out.str();
}

// Whether the events [from, to) only add tasks (with memberships of their
// own), move them between stages, patch their values and rank memberships,
// and begin at a moment of their own: then nothing of what the walk before
// `from` read changes, and a walk taken up at `from` must go on.
bool isPlainTail(const EventLog& events, std::size_t from, std::size_t to) {
  if (from > 0 && from < to && events[from].at() == events[from - 1].at()) return false;
  static const std::unordered_set<std::string> taskKeys{"stage", "title", "notes", "size", "_startedAt", "_keptUntil"};
  std::unordered_set<GraphID, GraphIDHash> added;
  for (std::size_t i = from; i < to; ++i) {
    const GraphChange& change = events[i].change();
    switch (change.kind()) {
      case GraphChange::Kind::nodeCreated: {
        const auto& created = *change.as<GraphChange::NodeCreated>();
        if (created.type != testing::taskType()) return false;
        added.insert(created.id);
        break;
      }
      case GraphChange::Kind::nodePatched: {
        const auto& patched = *change.as<GraphChange::NodePatched>();
        if (!patched.id.uuid()) return false;  // only tasks carry UUIDs here
        for (const JSONObject::Entry& entry : patched.values) {
          if (!taskKeys.contains(entry.key)) return false;
        }
        break;
      }
      case GraphChange::Kind::edgeCreated: {
        const auto& created = *change.as<GraphChange::EdgeCreated>();
        if (created.type != kHolds || !added.contains(created.to)) return false;
        break;
      }
      case GraphChange::Kind::edgePatched: {
        const auto& patched = *change.as<GraphChange::EdgePatched>();
        for (const JSONObject::Entry& entry : patched.values) {
          if (entry.key != "_rank") return false;
        }
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

constexpr int kTasks = 10;

// Random histories of the three boards: tasks joining, leaving and moving
// between boards (in one batch), stage moves, starts, keeps, user values and
// ranks, task removals, comments and day notes and their texts, limits,
// non-containment edges from boards to tasks, retypes. Moments mostly grow,
// in runs of one moment, and now and then step back. A calm history rarely
// touches what a walk reads of the graph (texts, types, limits), so that long
// tails can be taken up.
class HistoryMaker {
 public:
  HistoryMaker(unsigned seed, bool calm) : random_(seed), calm_(calm), graph_(Markup::fresh(FlowWorkspace::start)) {
    now_ = FlowWorkspace::start + 60;
    apply({GraphChange::nodeCreated(kSpaceTwo, Meta::typeID("space"), JSONObject{{"title", JSONValue("Two")}}),
           GraphChange::edgeCreated(GraphID("e:space:two"), relation("workspace", "spaces", "space"), Markup::root,
                                    kSpaceTwo, {}),
           GraphChange::nodeCreated(kB2, Meta::typeID("board"), JSONObject{{"title", JSONValue("B2")}}),
           GraphChange::edgeCreated(GraphID("e:b2"), relation("space", "boards", "board"), Markup::mainSpace, kB2, {}),
           GraphChange::nodeCreated(kB3, Meta::typeID("board"), JSONObject{{"title", JSONValue("B3")}}),
           GraphChange::edgeCreated(GraphID("e:b3"), relation("space", "boards", "board"), kSpaceTwo, kB3, {})});
    waits_ = OvraGraph(graph_).dependencyRelation()->id;
  }

  Graph make(int steps) {
    for (int i = 0; i < steps; ++i) step();
    return graph_;
  }

 private:
  enum Action {
    kCreateTask,
    kJoin,
    kLeave,
    kRestoreEdge,
    kMove,
    kStage,
    kStart,
    kKeep,
    kValues,
    kRank,
    kRemoveTask,
    kRestoreTask,
    kComment,
    kAttachComment,
    kNote,
    kText,
    kRemoveText,
    kRestoreText,
    kLimits,
    kRetype,
    kWait,
    kActionCount
  };

  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[static_cast<std::size_t>(number(0, static_cast<int>(list.size()) - 1))];
  }

  GraphID board() {
    static const std::vector<GraphID> boards{Markup::mainBoard, kB2, kB3};
    return pick(boards);
  }
  GraphID fresh(const char* prefix) { return GraphID(prefix + std::to_string(++serial_)); }

  // Applies the change `make` gives for one of `among`, when there is one.
  template <typename Make>
  void applyToOne(const std::vector<GraphID>& among, Make make) {
    if (!among.empty()) apply({make(pick(among))});
  }

  void apply(const std::vector<GraphChange>& changes) {
    for (const GraphChange& change : changes) {
      try {
        graph_.apply(GraphEvent(now_, change));
      } catch (const GraphError&) {
        // Replayed histories pass over what does not apply: so does this one.
      }
    }
  }

  bool live(const GraphID& id, bool edge) const {
    if (edge) {
      const Edge* found = graph_.edges().find(id);
      return found != nullptr && !found->isRemoved();
    }
    const Node* found = graph_.nodes().find(id);
    return found != nullptr && !found->isRemoved();
  }
  bool exists(const GraphID& id, bool edge) const {
    return edge ? graph_.edges().find(id) != nullptr : graph_.nodes().find(id) != nullptr;
  }
  std::vector<GraphID> filter(const std::vector<GraphID>& ids, bool edge, bool wantLive) const {
    std::vector<GraphID> out;
    for (const GraphID& id : ids) {
      if (exists(id, edge) && live(id, edge) == wantLive) out.push_back(id);
    }
    return out;
  }
  std::vector<GraphID> tasks(bool wantLive) const {
    std::vector<GraphID> all;
    for (int n = 1; n <= kTasks; ++n) all.push_back(taskID(n));
    return filter(all, false, wantLive);
  }

  void nextMoment() {
    int r = number(0, 99);
    if (r < 30) return;  // the same batch moment
    if (r < 33) {
      now_ -= number(1, 90);  // a clock set back
    } else if (r < 40) {
      now_ += 0.25 * number(1, 7);
    } else {
      now_ += number(1, 900);
    }
  }

  JSONValue stage() {
    static const std::vector<std::string> stages{"queue", "active", "waiting", "done", "queue", "active", "someday"};
    return JSONValue(pick(stages));
  }
  JSONValue moment(Date around) {
    int r = number(0, 9);
    if (r == 0) return JSONValue();
    if (r == 1) return JSONValue("soon");
    std::string text = TaskDate::momentString(around + number(-7200, 7200));
    if (r == 2) text.insert(text.size() - 1, ".500");
    return JSONValue(text);
  }
  JSONObject membershipValues() {
    if (!chance(0.4)) return {};
    return JSONObject{{"_rank", chance(0.9) ? JSONValue(number(-5, 20) * 0.5) : JSONValue("top")}};
  }
  GraphChange membership(const GraphID& from, const GraphID& task) {
    GraphID id = fresh("m");
    memberships_.push_back(id);
    return GraphChange::edgeCreated(id, kHolds, from, task, membershipValues());
  }

  void step() {
    // How often each action is taken, in a mixed and in a calm history. The
    // calm one rarely touches what a walk reads of the graph, nor brings
    // tasks of before onto boards.
    struct Weight {
      double mixed;
      double calm;
    };
    static const Weight weights[kActionCount] = {
        {3, 3},     {3, 0.3},  {2, 1},    {1, 1},    {3, 1},       // create, join, leave, restore edge, move
        {5, 5},     {1, 1},    {1, 1},    {3, 3},    {2, 2},       // stage, start, keep, values, rank
        {1, 0.5},   {1, 0.5},  {2, 2},    {1, 1},    {1, 1},       // remove task, restore task, comment, attach, note
        {2, 0.06},  {1, 0.03}, {1, 0.03}, {1, 0.03}, {0.3, 0.01},  // text, remove, restore text, limits, retype
        {0.5, 0.1},                                                // wait
    };
    std::vector<double> chosen;
    for (const Weight& weight : weights) chosen.push_back(calm_ ? weight.calm : weight.mixed);
    std::discrete_distribution<int> actions(chosen.begin(), chosen.end());
    nextMoment();
    const Action action = static_cast<Action>(actions(random_));
    switch (action) {
      case kCreateTask: {
        std::vector<GraphID> all;
        for (int n = 1; n <= kTasks; ++n) {
          if (!exists(taskID(n), false)) all.push_back(taskID(n));
        }
        if (all.empty()) return;
        const GraphID& task = pick(all);
        JSONObject values{{"title", JSONValue("T" + std::to_string(serial_))}, {"stage", stage()}};
        if (chance(0.3)) values.set("notes", JSONValue("n" + std::to_string(serial_)));
        if (chance(0.3)) values.set("size", JSONValue(number(1, 8)));
        if (chance(0.4)) values.set(std::string(Markup::System::startedAt), moment(now_));
        std::vector<GraphChange> changes{GraphChange::nodeCreated(task, testing::taskType(), std::move(values))};
        if (chance(0.75)) changes.push_back(membership(board(), task));
        apply(changes);
        return;
      }
      case kJoin:
        applyToOne(tasks(true), [&](const GraphID& task) { return membership(board(), task); });
        return;
      case kLeave:
        applyToOne(filter(memberships_, true, true), GraphChange::edgeRemoved);
        return;
      case kRestoreEdge:
        applyToOne(filter(memberships_, true, false), GraphChange::edgeRestored);
        return;
      case kMove: {
        std::vector<GraphID> live = filter(memberships_, true, true);
        if (live.empty()) return;
        const Edge& edge = *graph_.edges().find(pick(live));
        GraphID to = board();
        if (to == edge.from) return;
        GraphChange off = GraphChange::edgeRemoved(edge.id);
        GraphChange on = membership(to, edge.to);
        if (chance(0.7)) {
          apply({off, on});
        } else {
          apply({on, off});
        }
        return;
      }
      case kStage: {
        std::vector<GraphID> live = tasks(true);
        if (live.empty()) return;
        JSONObject values{{"stage", stage()}};
        if (chance(0.4)) values.set(std::string(Markup::System::startedAt), moment(now_));
        std::optional<std::string> note;
        if (chance(0.2)) note = "because";
        apply({GraphChange::nodePatched(pick(live), std::move(values), note)});
        return;
      }
      case kStart:
      case kKeep: {
        const std::string key(action == kStart ? Markup::System::startedAt : Markup::System::keptUntil);
        applyToOne(tasks(true), [&](const GraphID& task) {
          return GraphChange::nodePatched(task, JSONObject{{key, moment(now_ + 3600)}});
        });
        return;
      }
      case kValues: {
        std::vector<GraphID> live = tasks(true);
        if (live.empty()) return;
        JSONObject values;
        for (int i = number(1, 2); i > 0; --i) {
          int which = number(0, 2);
          JSONValue value = chance(0.2)  ? JSONValue()
                            : which == 2 ? JSONValue(number(1, 8))
                                         : JSONValue(std::string(which == 0 ? "t" : "n") + std::to_string(serial_++));
          values.set(which == 0 ? "title" : which == 1 ? "notes" : "size", std::move(value));
        }
        apply({GraphChange::nodePatched(pick(live), std::move(values))});
        return;
      }
      case kRank: {
        std::vector<GraphID> edges = filter(memberships_, true, true);
        for (const GraphID& wait : filter(waitEdges_, true, true)) edges.push_back(wait);
        if (edges.empty()) return;
        JSONValue rank = chance(0.9) ? JSONValue(number(-10, 40) * 0.25) : JSONValue();
        apply({GraphChange::edgePatched(pick(edges), JSONObject{{"_rank", std::move(rank)}})});
        return;
      }
      case kRemoveTask:
        applyToOne(tasks(true), GraphChange::nodeRemoved);
        return;
      case kRestoreTask:
        applyToOne(tasks(false), GraphChange::nodeRestored);
        return;
      case kComment: {
        std::vector<GraphID> live = tasks(true);
        GraphID comment = fresh("c");
        texts_.push_back(comment);
        comments_.push_back(comment);
        std::vector<GraphChange> changes{GraphChange::nodeCreated(
            comment, Meta::typeID("comment"), JSONObject{{"text", JSONValue("said " + comment.rawValue())}})};
        if (!live.empty() && chance(0.7)) {
          changes.push_back(GraphChange::edgeCreated(fresh("ec"), kComments, pick(live), comment, {}));
        }
        apply(changes);
        return;
      }
      case kAttachComment: {
        std::vector<GraphID> live = tasks(true);
        if (live.empty() || comments_.empty()) return;
        apply({GraphChange::edgeCreated(fresh("ec"), kComments, pick(live), pick(comments_), {})});
        return;
      }
      case kNote: {
        GraphID note = fresh("n");
        texts_.push_back(note);
        std::vector<GraphChange> changes{GraphChange::nodeCreated(
            note, Meta::typeID("note"), JSONObject{{"text", JSONValue("day " + note.rawValue())}})};
        if (chance(0.8)) changes.push_back(GraphChange::edgeCreated(fresh("en"), kNotes, board(), note, {}));
        apply(changes);
        return;
      }
      case kText:
        applyToOne(filter(texts_, false, true), [&](const GraphID& text) {
          return GraphChange::nodePatched(text, JSONObject{{"text", JSONValue("edit " + std::to_string(serial_++))}});
        });
        return;
      case kRemoveText:
        applyToOne(filter(texts_, false, true), GraphChange::nodeRemoved);
        return;
      case kRestoreText:
        applyToOne(filter(texts_, false, false), GraphChange::nodeRestored);
        return;
      case kLimits: {
        const GraphID& scope = pick(allScopes());
        JSONValue limits =
            chance(0.15) ? JSONValue("five")
            : chance(0.5)
                ? JSONValue(JSONObject{{"active", JSONValue(number(1, 4))}})
                : JSONValue(JSONObject{{"active", JSONValue(number(1, 4))}, {"waiting", JSONValue(number(1, 3))}});
        apply({GraphChange::nodePatched(scope, JSONObject{{std::string(Markup::System::limits), std::move(limits)}})});
        return;
      }
      case kRetype: {
        std::vector<GraphID> live = tasks(true);
        if (live.empty()) return;
        const GraphID& task = pick(live);
        GraphID to =
            graph_.nodes().find(task)->type == testing::taskType() ? Meta::typeID("event") : testing::taskType();
        // The carried edges get names of this history, so a seed always
        // makes the same one.
        std::vector<GraphChange> changes;
        for (const GraphChange& change : OvraGraph(graph_).retype(task, to)) {
          if (change.kind() != GraphChange::Kind::edgeCreated) {
            changes.push_back(change);
            continue;
          }
          const auto& created = *change.as<GraphChange::EdgeCreated>();
          GraphID id = fresh("r");
          if (created.to == task && graph_.nodes().find(created.from)->type == Meta::typeID("board")) {
            memberships_.push_back(id);
          }
          changes.push_back(GraphChange::edgeCreated(id, created.type, created.from, created.to, created.values));
        }
        apply(changes);
        return;
      }
      case kWait: {
        std::vector<GraphID> live = tasks(true);
        if (live.empty()) return;
        GraphID id = fresh("w");
        waitEdges_.push_back(id);
        apply({GraphChange::edgeCreated(id, waits_, board(), pick(live), membershipValues())});
        return;
      }
      case kActionCount:
        return;
    }
  }

  std::mt19937 random_;
  bool calm_;
  Graph graph_;
  Date now_ = 0;
  int serial_ = 0;
  GraphID waits_;
  std::vector<GraphID> memberships_;
  std::vector<GraphID> waitEdges_;
  std::vector<GraphID> comments_;
  std::vector<GraphID> texts_;  // comments and notes
};

// The random tests' size. Every cut needs a whole walk of its own, so the
// cost grows with the square of a history's length: each cut is taken up
// for one scope, in turn, so that over the seeds every scope meets cuts of
// every kind.
constexpr unsigned kSeeds = 10;
constexpr int kSteps = 120;

const GraphID& scopeAt(std::size_t cut, unsigned seed) { return allScopes()[(cut + seed) % allScopes().size()]; }

// Reports the first few mismatches in full, counts the rest.
class Mismatches {
 public:
  void add(unsigned seed, const GraphID& scope, std::size_t cut, const EventLog& events, const std::string& what) {
    if (++count_ <= 3) {
      ADD_FAILURE() << what << ": seed " << seed << ", scope " << scope << ", cut " << cut << " of " << events.size()
                    << "; the events since:\n"
                    << describe(events, cut, events.size());
    }
  }
  ~Mismatches() { EXPECT_EQ(count_, 0) << "mismatches in all"; }

 private:
  int count_ = 0;
};

// Even seeds make calm histories, odd ones mixed.
TEST(FlowResumeTest, AResumedWalkIsTheWholeWalkAtEveryCut) {
  ::alarm(300);  // a hang ends the test binary instead of the whole run
  Mismatches mismatches;
  int resumed = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    const Graph full = HistoryMaker(seed, seed % 2 == 0).make(kSteps);
    const EventLog& events = full.events();
    std::map<GraphID, Board> whole;
    for (const GraphID& scope : allScopes()) whole.emplace(scope, wholeWalk(full, scope).board);
    Graph cut;
    for (std::size_t k = 0; k <= events.size(); ++k) {
      if (k > 0) cut.apply(events[k - 1]);
      bool plain = isPlainTail(events, k, events.size());
      const GraphID& scope = scopeAt(k, seed);
      Walk kept = wholeWalk(cut, scope);
      Resumed r = resume(full, scope, reread(kept.board), kept.kept);
      if (plain && !r.resumed) mismatches.add(seed, scope, k, events, "a plain tail was not taken up");
      if (!r.resumed) continue;
      ++resumed;
      if (!(r.board == whole.at(scope))) mismatches.add(seed, scope, k, events, "resumed, but the boards differ");
    }
  }
  RecordProperty("resumed", resumed);
  ::alarm(0);
}

// Kept forms written by a walk that was itself taken up: a chain of two
// cuts, the second up to 30 events after the first, or (one time in four)
// at it: a walk taken up over no new events, as when a process starts again
// before anything happened.
TEST(FlowResumeTest, AWalkTakenUpTwiceIsTheWholeWalk) {
  ::alarm(300);  // a hang ends the test binary instead of the whole run
  Mismatches mismatches;
  for (unsigned seed = 122; seed < 122 + kSeeds / 2; ++seed) {
    const Graph full = HistoryMaker(seed, true).make(kSteps);
    const EventLog& events = full.events();
    std::mt19937 random(seed);
    std::map<GraphID, Board> whole;
    for (const GraphID& scope : allScopes()) whole.emplace(scope, wholeWalk(full, scope).board);
    Graph first;
    for (std::size_t k = 0; k <= events.size(); ++k) {
      if (k > 0) first.apply(events[k - 1]);
      std::size_t gap =
          std::bernoulli_distribution(0.25)(random) ? 0 : std::uniform_int_distribution<std::size_t>(1, 30)(random);
      std::size_t second = std::min(events.size(), k + gap);
      Graph middle = first;
      for (std::size_t i = k; i < second; ++i) middle.apply(events[i]);
      bool plain = isPlainTail(events, k, second) && isPlainTail(events, second, events.size());
      const GraphID& scope = scopeAt(k, seed);
      Walk kept = wholeWalk(first, scope);
      Resumed once = resume(middle, scope, reread(kept.board), kept.kept);
      Resumed twice;
      if (once.resumed) twice = resume(full, scope, reread(once.board), once.kept);
      std::string cuts = " (second cut " + std::to_string(second) + ")";
      if (plain && !(once.resumed && twice.resumed)) {
        mismatches.add(seed, scope, k, events, "plain tails were not taken up" + cuts);
      }
      if (twice.resumed && !(twice.board == whole.at(scope))) {
        mismatches.add(seed, scope, k, events, "resumed twice, but the boards differ" + cuts);
      }
    }
  }
  ::alarm(0);
}

// ---- Hand-written tails ----

const GraphID A = taskID(1);
const GraphID B = taskID(2);
const GraphID C = taskID(3);
const GraphID D = taskID(4);
const GraphID E = taskID(5);

GraphChange membershipEdge(const GraphID& task, const std::string& board, const std::string& name) {
  return GraphChange::edgeCreated(GraphID(name), kHolds, GraphID(board), task, {});
}
GraphID membershipOf(const GraphID& task, const std::string& board) {
  return GraphID("m:" + board + ">" + task.rawValue());
}
JSONObject limitsPatch(int active) {
  return JSONObject{{std::string(Markup::System::limits), JSONValue(JSONObject{{"active", JSONValue(active)}})}};
}
void comment(FlowWorkspace& ws, const GraphID& task, const std::string& name) {
  ws.perform({GraphChange::nodeCreated(GraphID(name), Meta::typeID("comment"), JSONObject{{"text", JSONValue(name)}}),
              GraphChange::edgeCreated(GraphID("e:" + name), kComments, task, GraphID(name), {})});
}

// What every hand-written tail follows: A (with a comment) and B on "main",
// C on "b2" in the same space, D on "b3" in another space, a day note on
// "main".
void commonHistory(FlowWorkspace& ws) {
  ws.addBoard("b2");
  ws.addBoard("b3", "space:two");
  ws.addTask(A, JSONObject{{"title", JSONValue("Write")}});
  ws.addTask(B, JSONObject{{"stage", JSONValue("active")}});
  ws.addTask(C, {}, "b2");
  ws.addTask(D, {}, "b3");
  comment(ws, A, "c1");
  ws.perform({GraphChange::nodeCreated(GraphID("n1"), Meta::typeID("note"), JSONObject{{"text", JSONValue("day")}}),
              GraphChange::edgeCreated(GraphID("e:n1"), kNotes, Markup::mainBoard, GraphID("n1"), {})});
  ws.patch(A, JSONObject{{"stage", JSONValue("waiting")}});
}

struct TailCase {
  const char* name;
  GraphID scope;
  std::function<void(FlowWorkspace&)> beforeCut;  // more history before the cut, if any
  std::function<void(FlowWorkspace&)> tail;
  bool resumes;
};

TEST(FlowResumeTest, WhatATailAfterTheCutAllows) {
  using W = FlowWorkspace&;
  const GraphID main = Markup::mainBoard;
  const GraphID space = Markup::mainSpace;
  // B moved off "main" onto "b2" in one batch: its leaving "main" is pending
  // when the walk of "main" ends.
  auto moveBOff = [](W ws) {
    ws.perform({GraphChange::edgeRemoved(membershipOf(B, "main")), membershipEdge(B, "b2", "mB2")});
  };
  const std::vector<TailCase> cases{
      {"a new task added and moved", main, nullptr,
       [](W ws) {
         ws.addTask(E);
         ws.patch(E, JSONObject{{"stage", JSONValue("active")}});
       },
       true},
      {"a new task on a board of another space, finished", Markup::root, nullptr,
       [](W ws) {
         ws.addTask(E, {}, "b3");
         ws.patch(E, JSONObject{{"stage", JSONValue("done")}});
       },
       true},
      {"a task patched", main, nullptr,
       [](W ws) {
         ws.patch(A, JSONObject{{"title", JSONValue("Rewrite")}, {"notes", JSONValue("more")}});
       },
       true},
      {"a task of before moved on", space, nullptr,
       [](W ws) {
         ws.patch(B, JSONObject{{"stage", JSONValue("done")}});
       },
       true},
      {"a rank patch", space, nullptr,
       [](W ws) {
         ws.perform({GraphChange::edgePatched(membershipOf(C, "b2"), JSONObject{{"_rank", JSONValue(3)}})});
       },
       true},
      {"a comment on a task created in the tail", main, nullptr,
       [](W ws) {
         ws.addTask(E);
         comment(ws, E, "c2");
       },
       true},
      {"a task of before removed and restored", main, nullptr,
       [](W ws) {
         ws.perform({GraphChange::nodeRemoved(A)});
         ws.perform({GraphChange::nodeRestored(A)});
         ws.patch(A, JSONObject{{"stage", JSONValue("queue")}});
       },
       true},
      {"a move between two boards of the scope, then a patch", space, nullptr,
       [](W ws) {
         ws.perform({GraphChange::edgeRemoved(membershipOf(C, "b2")), membershipEdge(C, "main", "mC")});
         ws.patch(C, JSONObject{{"title", JSONValue("Moved")}});
       },
       true},
      {"the board scope's own limits", main, nullptr, [](W ws) { ws.patch(Markup::mainBoard, limitsPatch(2)); }, true},
      {"a removal pending at the cut, the next batch later", main, moveBOff,
       [](W ws) { ws.perform({membershipEdge(B, "main", "mBack")}); }, true},

      {"a retype", main, nullptr, [](W ws) { ws.perform(ws.view().retype(A, Meta::typeID("event"))); }, false},
      {"a patch of a comment's text from before", main, nullptr,
       [](W ws) {
         ws.patch(GraphID("c1"), JSONObject{{"text", JSONValue("edited")}});
       },
       false},
      {"a day note of before removed", main, nullptr,
       [](W ws) { ws.perform({GraphChange::nodeRemoved(GraphID("n1"))}); }, false},
      {"a type definition created", main, nullptr,
       [](W ws) {
         ws.perform({GraphChange::nodeCreated(Meta::typeID("chore"), Meta::type(),
                                              JSONObject{{"key", JSONValue("chore")}, {"title", JSONValue("Chore")}})});
       },
       false},
      {"a task of before from another board joins the board", main, nullptr,
       [](W ws) { ws.perform({membershipEdge(C, "main", "mC")}); }, false},
      {"a task of before from another space joins the space", space, nullptr,
       [](W ws) { ws.perform({membershipEdge(D, "main", "mD")}); }, false},
      {"a board's limits, the scope a space", space, nullptr, [](W ws) { ws.patch(Markup::mainBoard, limitsPatch(2)); },
       false},
      {"a board's limits, the scope the workspace", Markup::root, nullptr, [](W ws) { ws.patch(kB3, limitsPatch(1)); },
       false},
      {"a removal pending at the cut, the next batch at its moment", main, moveBOff,
       [](W ws) { ws.performAt({membershipEdge(B, "main", "mBack")}, ws.now()); }, false},
      {"a new board in the space", space, nullptr, [](W ws) { ws.addBoard("b4"); }, false},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlowWorkspace ws;
    commonHistory(ws);
    if (c.beforeCut) c.beforeCut(ws);
    const Graph cut = ws.graph();
    c.tail(ws);
    ASSERT_GT(ws.graph().events().size(), cut.events().size());
    Walk kept = wholeWalk(cut, c.scope);
    Resumed r = resume(ws.graph(), c.scope, reread(kept.board), kept.kept);
    EXPECT_EQ(r.resumed, c.resumes);
    if (!r.resumed) continue;
    Board whole = wholeWalk(ws.graph(), c.scope).board;
    EXPECT_TRUE(r.board == whole);
    // The tail shows on the board: the equality above is not that of two
    // boards the tail never reached.
    EXPECT_FALSE(kept.board == whole);
  }
}

// A tail that reads much of the kept form: tasks of before moved, ranked,
// removed, a new task.
void busyTail(FlowWorkspace& ws) {
  ws.patch(A, JSONObject{{"stage", JSONValue("active")}, {"title", JSONValue("Again")}});
  ws.perform({GraphChange::edgePatched(membershipOf(B, "main"), JSONObject{{"_rank", JSONValue(4)}})});
  ws.perform({GraphChange::edgeRemoved(membershipOf(B, "main"))});
  ws.perform({GraphChange::nodeRemoved(A)});
  ws.addTask(E, JSONObject{{"stage", JSONValue("waiting")}});
  ws.perform({GraphChange::edgeRestored(membershipOf(B, "main"))});
}

// Kept bytes come out of a kept file whose parts are checksummed, so damage
// is refused before it gets here; what is read here must still be read
// safely (the sanitizers watch every flipped byte) and never in part: a cut
// form, or one with a byte more, is never taken up.
TEST(FlowResumeTest, CutOrDamagedKeptBytesAreReadSafely) {
  FlowWorkspace ws;
  commonHistory(ws);
  const Graph cut = ws.graph();
  busyTail(ws);
  for (const GraphID& scope : {Markup::mainBoard, Markup::mainSpace}) {
    SCOPED_TRACE(scope.rawValue());
    Walk kept = wholeWalk(cut, scope);
    const Board board = reread(kept.board);
    ASSERT_TRUE(resume(ws.graph(), scope, board, kept.kept).resumed);
    const std::string size = " of " + std::to_string(kept.kept.size());
    for (std::size_t length = 0; length < kept.kept.size(); ++length) {
      EXPECT_FALSE(resume(ws.graph(), scope, board, kept.kept.substr(0, length)).resumed)
          << "cut to " << length << size;
    }
    EXPECT_FALSE(resume(ws.graph(), scope, board, kept.kept + '\0').resumed) << "a byte more";
    for (std::size_t at = 0; at < kept.kept.size(); ++at) {
      for (unsigned char mask : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
        std::string bytes = kept.kept;
        bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ mask);
        resume(ws.graph(), scope, board, bytes);
      }
    }
  }
}

TEST(FlowResumeTest, KeptBytesOfAnotherScopeOrALongerHistory) {
  FlowWorkspace ws;
  commonHistory(ws);
  const Graph cut = ws.graph();
  busyTail(ws);
  struct Pair {
    GraphID keptOf;
    GraphID resumedAs;
  };
  for (const Pair& p : {Pair{Markup::mainBoard, Markup::mainSpace}, Pair{Markup::mainSpace, Markup::mainBoard},
                        Pair{Markup::mainSpace, Markup::root}, Pair{kB2, Markup::mainBoard}}) {
    Walk kept = wholeWalk(cut, p.keptOf);
    Walk own = wholeWalk(cut, p.resumedAs);
    EXPECT_FALSE(resume(ws.graph(), p.resumedAs, reread(own.board), kept.kept).resumed)
        << p.keptOf << " as " << p.resumedAs;
  }
  // The bytes of the grown graph over the graph it grew from.
  Walk grown = wholeWalk(ws.graph(), Markup::mainBoard);
  EXPECT_FALSE(resume(cut, Markup::mainBoard, reread(grown.board), grown.kept).resumed);
}

// The whole walk, which every test here takes for the truth, ends even when
// the clock steps back right after a task left its last board: the removal
// pending at the later moment is due at the earlier one.
TEST(FlowResumeTest, TheWalkEndsWhenTheClockStepsBackAfterATaskLeft) {
  FlowWorkspace ws;
  ws.addTask(A);
  ws.perform({GraphChange::edgeRemoved(membershipOf(A, "main"))});
  ws.performAt({GraphChange::nodePatched(A, JSONObject{{"title", JSONValue("Back")}})}, ws.last() - 30);
  ::alarm(20);  // a hang ends the test binary instead of the whole run
  Board board = wholeWalk(ws.graph(), Markup::mainBoard).board;
  ::alarm(0);
  EXPECT_TRUE(board.items().empty());
  EXPECT_TRUE(board.removedItems().contains(testing::uuid(1)));
}

TEST(FlowResumeTest, AChainOfTwoCutsIsTheWholeWalk) {
  FlowWorkspace ws;
  commonHistory(ws);
  const Graph first = ws.graph();
  ws.addTask(E, JSONObject{{"stage", JSONValue("active")}}, "b2");
  ws.patch(A, JSONObject{{"notes", JSONValue("one")}});
  ws.perform({GraphChange::edgeRemoved(membershipOf(B, "main")), membershipEdge(B, "b2", "mB2")});
  const Graph second = ws.graph();
  ws.patch(E, JSONObject{{"stage", JSONValue("done")}});
  ws.perform({GraphChange::edgePatched(GraphID("mB2"), JSONObject{{"_rank", JSONValue(2)}})});
  ws.perform({GraphChange::edgeRestored(membershipOf(B, "main"))});
  for (const GraphID& scope : {Markup::mainBoard, Markup::mainSpace, Markup::root}) {
    SCOPED_TRACE(scope.rawValue());
    Walk kept = wholeWalk(first, scope);
    Resumed once = resume(second, scope, reread(kept.board), kept.kept);
    ASSERT_TRUE(once.resumed);
    EXPECT_TRUE(once.board == wholeWalk(second, scope).board);
    Resumed twice = resume(ws.graph(), scope, reread(once.board), once.kept);
    ASSERT_TRUE(twice.resumed);
    EXPECT_TRUE(twice.board == wholeWalk(ws.graph(), scope).board);
  }
}

// A walk taken up over no new events still knows the removal pending at the
// end of the walk before it: a batch at that moment must still be refused.
TEST(FlowResumeTest, AWalkTakenUpOverNoNewEventsKeepsTheRemovalPending) {
  FlowWorkspace ws;
  ws.addTask(B);
  ws.perform({GraphChange::edgeRemoved(membershipOf(B, "main"))});
  const Graph cut = ws.graph();
  // At the moment B left: the whole walk moves it while its removal is
  // pending, and removes it as done.
  ws.performAt({GraphChange::nodePatched(B, JSONObject{{"stage", JSONValue("done")}})}, ws.now());
  Walk kept = wholeWalk(cut, Markup::mainBoard);
  Resumed idle = resume(cut, Markup::mainBoard, reread(kept.board), kept.kept);
  ASSERT_TRUE(idle.resumed);
  EXPECT_TRUE(idle.board == kept.board);
  EXPECT_FALSE(resume(ws.graph(), Markup::mainBoard, reread(kept.board), kept.kept).resumed);
  Resumed r = resume(ws.graph(), Markup::mainBoard, reread(idle.board), idle.kept);
  EXPECT_FALSE(r.resumed);
  if (r.resumed) {
    EXPECT_TRUE(r.board == wholeWalk(ws.graph(), Markup::mainBoard).board) << "and the boards differ";
  }
}

}  // namespace
}  // namespace ovra
