#include "extension/ovra_timeline_provider.h"

#include <array>
#include <chrono>
#include <string_view>
#include <vector>

#include "board/stage.h"
#include "extension/board_name.h"
#include "extension/intent_runner.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "platform/bundle.h"
#include "platform/calendar.h"
#include "platform/file_error.h"
#include "workspace/shared_folder.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

Date now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

OvraEntry entryAt(Date date, std::shared_ptr<const Board> board, std::optional<std::string> name,
                  const Rhythm& rhythm) {
  FlowMetrics metrics(*board, date, Calendar::current());
  return OvraEntry(date, std::move(board), std::move(metrics), std::move(name), rhythm);
}

}  // namespace

std::pair<Board, std::optional<std::string>> OvraTimelineProvider::current() {
  std::string folder;
  try {
    folder = SharedFolder::dataFolder(SharedFolder::appGroupID(Bundle::fromEnvironment()));
  } catch (const FileError&) {
    return {Board(), std::nullopt};
  }
  const Workspace workspace(folder);
  // One load serves the board and the catalogue; a graph that cannot be
  // loaded has the standard catalogue, which holds a single board.
  try {
    const OvraGraph graph = workspace.load();
    const GraphID scope = workspace.current(graph);
    const BoardCatalog catalog = graph.catalog(scope.rawValue());
    std::optional<std::string> name;
    if (catalog.boards.size() > 1) name = BoardName::string(catalog.currentBoard());
    return {graph.board(scope), std::move(name)};
  } catch (const OvraCoreError&) {
    return {Board(), std::nullopt};
  }
}

Board OvraTimelineProvider::sample() {
  Board board;
  const Date at = now() - 259200;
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
  return entryAt(now(), std::make_shared<const Board>(sample()), std::nullopt, Rhythm::standard());
}

void OvraTimelineProvider::getSnapshot(const TimelineContext& context,
                                       const std::function<void(const OvraEntry&)>& completion) const {
  auto [board, name] = current();
  auto shown = std::make_shared<const Board>(context.isPreview && board.items().empty()
                                                 ? sample()
                                                 : std::move(board));
  const Rhythm rhythm = IntentRunner::rhythm();
  completion(entryAt(now(), std::move(shown), std::move(name), rhythm));
}

void OvraTimelineProvider::getTimeline(
    const TimelineContext&, const std::function<void(const Timeline<OvraEntry>&)>& completion) const {
  auto [board, name] = current();
  const Rhythm rhythm = IntentRunner::rhythm();
  const Date start = now();
  const auto shared = std::make_shared<const Board>(std::move(board));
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
