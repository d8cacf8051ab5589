#include "extension/ovra_timeline_provider.h"

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "extension/board_name.h"
#include "extension/intent_runner.h"
#include "extension/widget_views.h"
#include "graph/event_log.h"
#include "graph/graph_event.h"
#include "journal/graph_cache.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "model/stage.h"
#include "platform/calendar.h"
#include "workspace/summary_road.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

OvraEntry entryAt(Date date, std::shared_ptr<const Board> board, std::optional<std::string> name,
                  const Rhythm& rhythm) {
  FlowMetrics metrics(*board, date, Calendar::current());
  return OvraEntry(date, std::move(board), std::move(metrics), std::move(name), rhythm);
}

// The name shown above the board: only when the workspace has more than one.
std::optional<std::string> shownName(const OvraGraph& graph, const GraphID& scope) {
  const BoardCatalog catalog = graph.catalog(scope.rawValue());
  if (catalog.boards.size() <= 1) return std::nullopt;
  return BoardName::string(catalog.currentBoard());
}

// The last board built, with what it was built from.
class BoardMemo {
 public:
  using Shown = std::pair<std::shared_ptr<const Board>, std::optional<std::string>>;

  static BoardMemo& shared() {
    static BoardMemo memo;
    return memo;
  }

  // The board and name of `scope` in the graph, built anew only when the
  // folder, the scope or the graph's revision differ from the last build.
  Shown shown(const std::string& folder, const GraphID& scope, const OvraGraph& graph) {
    const GraphEvent* last = graph.graph().lastEvent();
    Key key{folder, scope, graph.graph().eventCount(),
            last == nullptr ? std::nullopt : std::optional<GraphEvent>(*last)};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (last_ && last_->first == key) return last_->second;
    }
    // Built outside the lock: two requests that miss at once both build,
    // and the later one is kept.
    Shown built{std::make_shared<const Board>(graph.board(scope)), shownName(graph, scope)};
    const std::lock_guard<std::mutex> lock(mutex_);
    last_.emplace(std::move(key), built);
    return built;
  }

 private:
  struct Key {
    std::string folder;
    GraphID scope;
    std::size_t count = 0;
    std::optional<GraphEvent> last;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::mutex mutex_;
  std::optional<std::pair<Key, Shown>> last_;
};

}  // namespace

std::pair<std::shared_ptr<const Board>, std::optional<std::string>> OvraTimelineProvider::current(bool whole) {
  // One load serves the board and the catalogue; no data folder, or a graph
  // that cannot be loaded, has the standard catalogue, which holds a single
  // board.
  try {
    const Workspace workspace = IntentRunner::workspace();
    // The current scope's summary answers without the graph while it holds,
    // its open part still knows the finished tasks' cycle times and its
    // queue's head holds the rows the widget lists.
    if (const KeptState* kept = GraphCache::shared().keptIn(); kept != nullptr && !whole) {
      if (std::optional<ScopeSummary> summary = SummaryRoad(workspace, *kept).read()) {
        if (const std::optional<Board::Cut>& cut = summary->board.cut();
            cut && cut->knowsFinished() && summary->holdsQueueHead(LargeView::queueRows)) {
          std::optional<std::string> name = shownName(OvraGraph(summary->graph), GraphID(summary->scope));
          return {std::make_shared<const Board>(std::move(summary->board)), std::move(name)};
        }
      }
    }
    const OvraGraph graph = workspace.load();
    return BoardMemo::shared().shown(workspace.folder(), workspace.current(graph), graph);
  } catch (const IntentFailure&) {
    return {std::make_shared<const Board>(), std::nullopt};
  } catch (const OvraCoreError&) {
    return {std::make_shared<const Board>(), std::nullopt};
  }
}

Board OvraTimelineProvider::sample() {
  Board board;
  const Date at = currentDate() - 259200;
  struct Pick {
    std::string_view title;
    Stage stage;
  };
  constexpr std::array<Pick, 4> picks{{{"Quarterly report", Stage::active},
                                       {"Fix login bug", Stage::active},
                                       {"Reply to Tovin", Stage::waiting},
                                       {"Plan the trip", Stage::queue}}};
  for (const Pick& pick : picks) {
    try {
      const JournalEvent added = board.add(pick.title, {}, std::nullopt, at);
      const auto* change = added.change.as<Change::Added>();
      if (change == nullptr || pick.stage == Stage::queue) continue;
      try {
        board.move(change->id, pick.stage, std::nullopt, at);
      } catch (const OvraCoreError&) {
        // The sample shows what it can.
      }
    } catch (const OvraCoreError&) {
      continue;
    }
  }
  return board;
}

OvraEntry OvraTimelineProvider::placeholder(const TimelineContext&) const {
  return entryAt(currentDate(), std::make_shared<const Board>(sample()), std::nullopt, Rhythm::standard());
}

void OvraTimelineProvider::getSnapshot(const TimelineContext& context,
                                       const std::function<void(const OvraEntry&)>& completion) const {
  // A preview shows the sample in place of a board without any task, which
  // only the whole board can tell.
  auto [board, name] = current(context.isPreview);
  if (context.isPreview && board->items().empty()) board = std::make_shared<const Board>(sample());
  const Rhythm rhythm = IntentRunner::rhythm();
  completion(entryAt(currentDate(), std::move(board), std::move(name), rhythm));
}

void OvraTimelineProvider::getTimeline(
    const TimelineContext&, const std::function<void(const Timeline<OvraEntry>&)>& completion) const {
  const auto [shared, name] = current(false);
  const Rhythm rhythm = IntentRunner::rhythm();
  const Date start = currentDate();
  const Calendar calendar = Calendar::current();
  Timeline<OvraEntry> timeline;
  timeline.policy = TimelineReloadPolicy::atEnd;
  timeline.entries.reserve(entryCount);
  // The task lists of the metrics depend on the board alone; each entry
  // shares them and counts its own days.
  const FlowMetrics first(*shared, start, calendar);
  for (int k = 0; k < entryCount; ++k) {
    const Date date = start + k * entrySpacing;
    timeline.entries.emplace_back(date, shared, k == 0 ? first : first.at(date, calendar), name,
                                  rhythm);
  }
  completion(timeline);
}

}  // namespace ovra
