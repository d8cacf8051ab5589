// The round trip of a board action, as a property over scripted sequences of
// operations: the events an operation returns, translated to graph changes
// and performed, must rebuild (through the flow projection) a board equal to
// the live one, for a board, a space and the workspace.
//
// Two differences are the design's own: a task added without a type carries
// none on the live board but its type key on the rebuilt one (compared
// through Board::typeID), and "keep until" is stored to whole seconds
// (compared to the second; a keep before year 1, as the undo of a first keep
// makes, is stored as the start of year 1). A start moment that comes back
// from the stored "_startedAt" is likewise whole seconds. Other moments are
// compared to the millisecond, the graph's precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <ostream>
#include <sstream>
#include <vector>

#include "board/flow_translator.h"
#include "board/ovra_graph_board.h"
#include "flow_fixture.h"
#include "graph/graph_event.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;

Date ms(Date moment) { return GraphEvent::roundToMilliseconds(moment); }
std::optional<Date> ms(std::optional<Date> moment) {
  if (!moment) return std::nullopt;
  return ms(*moment);
}

// Compares the items, limits and overrides of the two boards; returns a
// description of the first difference, empty when equal.
std::string difference(const Board& live, const Board& rebuilt) {
  std::ostringstream out;
  if (live.items().size() != rebuilt.items().size()) {
    out << "item count " << live.items().size() << " vs " << rebuilt.items().size();
    return out.str();
  }
  for (const auto& [id, a] : live.items()) {
    auto found = rebuilt.items().find(id);
    if (found == rebuilt.items().end()) return "missing item " + id.uuidString();
    const Item& b = found->second;
    auto field = [&out, &id = id](const char* name, bool same) {
      if (!same && out.tellp() == 0) out << id.uuidString() << ": " << name;
    };
    field("type", live.typeID(a) == rebuilt.typeID(b));
    field("values", a.values == b.values);
    field("stage", a.stage == b.stage);
    field("createdAt", ms(a.createdAt) == b.createdAt);
    field("enteredStageAt", ms(a.enteredStageAt) == b.enteredStageAt);
    // A start read back from the stored "_startedAt" (whole seconds) after it
    // had been cleared, as when a move to the queue is undone.
    field("startedAt", ms(a.startedAt) == b.startedAt ||
                           (a.startedAt && b.startedAt && std::floor(*a.startedAt) == *b.startedAt));
    field("finishedAt", ms(a.finishedAt) == b.finishedAt);
    field("overLimitCount", a.overLimitCount == b.overLimitCount);
    field("rank", a.rank == b.rank);
    bool sameComments = a.comments.size() == b.comments.size();
    for (std::size_t i = 0; sameComments && i < a.comments.size(); ++i) {
      sameComments = ms(a.comments[i].at) == b.comments[i].at && a.comments[i].text == b.comments[i].text;
    }
    field("comments", sameComments);
    std::optional<Date> keptA;
    if (a.keptUntil) keptA = std::max(std::floor(*a.keptUntil), -62135596800.0);
    field("keptUntil", keptA == b.keptUntil);
    if (out.tellp() != 0) return out.str();
  }
  if (!(live.limits == rebuilt.limits)) return "limits";
  if (live.overrides.size() != rebuilt.overrides.size()) return "override count";
  for (std::size_t i = 0; i < live.overrides.size(); ++i) {
    const Board::Override& a = live.overrides[i];
    const Board::Override& b = rebuilt.overrides[i];
    if (a.itemID != b.itemID || a.stage != b.stage || ms(a.at) != b.at || a.reason != b.reason) return "override";
  }
  return "";
}

class RoundTrip {
 public:
  RoundTrip(GraphID scope, std::vector<GraphID> targets, unsigned seed)
      : scope_(std::move(scope)), targets_(std::move(targets)), random_(seed) {
    ws_.addBoard("b2");
    ws_.addBoard("b3", "space:other");
    live_ = ws_.view().board(scope_);
  }

  // Runs `steps` random operations; after each one that changed the board,
  // checks the rebuilt board. Returns the trace and the first failure.
  ::testing::AssertionResult run(int steps) {
    std::string trace;
    for (int step = 0; step < steps; ++step) {
      Date at = ws_.now() + 61 + unit() * 0.9999;
      Board before = live_;
      std::string name;
      std::vector<JournalEvent> events;
      try {
        events = operate(at, name);
      } catch (const OvraCoreError&) {
        live_ = before;  // a refused operation changes nothing (and says so)
        name += " refused";
      }
      trace += name + "; ";
      if (events.empty()) continue;
      const GraphID& target = targets_[pick(targets_.size())];
      std::vector<GraphChange> changes;
      try {
        changes = ws_.view().changes(events, scope_, live_, target);
        ws_.performAt(changes, at);
      } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "step " << step << " failed: " << error.what() << "\n" << trace;
      }
      lastBefore_ = before;
      lastEvents_ = events;
      std::string diff = difference(live_, ws_.view().board(scope_));
      if (!diff.empty()) return ::testing::AssertionFailure() << "step " << step << ": " << diff << "\n" << trace;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  double unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  std::optional<UUID> anyItem() {
    if (live_.items().empty()) return std::nullopt;
    std::vector<UUID> ids;
    for (const auto& [id, item] : live_.items()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids[pick(ids.size())];
  }
  static std::vector<JournalEvent> one(std::optional<JournalEvent> event) {
    if (!event) return {};
    return {*event};
  }

  std::vector<JournalEvent> operate(Date at, std::string& name) {
    std::optional<UUID> item = anyItem();
    int choice = static_cast<int>(pick(16));
    if (!item || choice < 3) {
      name = "add";
      Item::Values values;
      if (unit() < 0.3) values["notes"] = JSONValue("notes " + std::to_string(pick(5)));
      std::optional<std::string> type;
      if (unit() < 0.3) type = unit() < 0.5 ? "event" : "task";
      return {live_.add("  Task " + std::to_string(pick(100)) + " ", values, type, at)};
    }
    const UUID& id = *item;
    switch (choice) {
      case 3:
      case 4:
      case 5: {
        Stage to = stage::allCases[pick(4)];
        name = "move to " + std::string(stage::rawValue(to));
        std::optional<std::string> reason;
        if (unit() < 0.5) reason = " over ";
        return {live_.move(id, to, reason, at)};
      }
      case 6: {
        name = "place";
        std::optional<UUID> before = anyItem();
        return one(unit() < 0.3 ? live_.toTop(id, at) : live_.place(id, before, at));
      }
      case 7:
        name = "comment";
        return {live_.comment(id, "comment " + std::to_string(pick(9)), at)};
      case 8:
        name = "note";
        return {live_.note("day note", at)};
      case 9:
        name = "keep";
        return {live_.keep(id, at + 3 * 86400 + unit(), at)};
      case 10:
        name = "remove";
        return {live_.remove(id, at)};
      case 11: {
        name = "undo";
        if (lastEvents_.empty()) return {};
        std::optional<std::vector<Change>> undo = lastBefore_.inverse(lastEvents_);
        lastEvents_.clear();
        if (!undo) return {};
        return live_.revert(*undo, at);
      }
      case 12: {
        name = "edit";
        int what = static_cast<int>(pick(4));
        if (what == 0) return one(live_.rename(id, "Renamed " + std::to_string(pick(3)), at));
        if (what == 1) return one(live_.describe(id, unit() < 0.3 ? "" : "notes " + std::to_string(pick(3)), at));
        if (what == 2) {
          return one(live_.wait(id, "Ann", std::optional<Date>(at + 86400 * static_cast<double>(pick(3))), at,
                                TimeZone::utc()));
        }
        return one(live_.patch(id, Board::Patch{{"waitingFor", std::nullopt}, {"checkAt", std::nullopt}}, at));
      }
      case 13:
        name = "retype";
        return live_.retype(id, unit() < 0.5 ? "event" : "task", at);
      case 14: {
        name = "limits";
        std::optional<std::int64_t> waiting;
        if (unit() < 0.5) waiting = static_cast<std::int64_t>(1 + pick(3));
        return one(live_.setLimits(Limits::make(static_cast<std::int64_t>(1 + pick(5)), waiting), at));
      }
      default: {
        name = "restore";
        if (live_.removedItems().empty()) return {};
        std::vector<UUID> removed;
        for (const auto& [key, value] : live_.removedItems()) {
          if (!live_.items().contains(key)) removed.push_back(key);
        }
        if (removed.empty()) return {};
        std::sort(removed.begin(), removed.end());
        return live_.revert(std::vector<Change>{Change::Restored{removed[pick(removed.size())]}}, at);
      }
    }
  }

  FlowWorkspace ws_;
  GraphID scope_;
  std::vector<GraphID> targets_;
  std::mt19937 random_;
  Board live_;
  Board lastBefore_;
  std::vector<JournalEvent> lastEvents_;
};

struct Scope {
  const char* name;
  GraphID scope;
  std::vector<GraphID> targets;
};

void PrintTo(const Scope& scope, std::ostream* out) { *out << scope.name; }

class FlowRoundTripTest : public ::testing::TestWithParam<Scope> {};

TEST_P(FlowRoundTripTest, RebuiltBoardsEqualTheLiveOne) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    RoundTrip trip(GetParam().scope, GetParam().targets, seed);
    EXPECT_TRUE(trip.run(45)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, FlowRoundTripTest,
    ::testing::Values(Scope{"board", Markup::mainBoard, {Markup::mainBoard}},
                      Scope{"space", Markup::mainSpace, {Markup::mainBoard, GraphID("b2")}},
                      Scope{"workspace", Markup::root, {Markup::mainBoard, GraphID("b2"), GraphID("b3")}}),
    [](const ::testing::TestParamInfo<Scope>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovra
