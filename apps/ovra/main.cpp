// ovra: the command-line host of the Ovra extension. It performs the intents
// on the application group's shared folder; the group comes from
// OVRA_APP_GROUP_ID and the folder from XDG_DATA_HOME (else ~/.local/share).
// What a command read of a large journal is kept for the next command in the
// user's cache home (XDG_CACHE_HOME, else ~/.cache), written once the command
// has answered, by a detached child.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "board/kept_boards.h"
#include "demo_command.h"
#include "extension/intent_runner.h"
#include "extension/task_intents.h"
#include "journal/graph_cache.h"
#include "journal/kept_state.h"
#include "intent_commands.h"
#include "platform/detached_work.h"
#include "platform/memory_tuning.h"
#include "widget_commands.h"
#include "workspace/scope_summary.h"
#include "workspace/summary_road.h"

namespace {

// The summary the quick commands read (summary_road.h), for the scope the
// workspace chooses when the keeper runs.
std::optional<std::string> summaryOf(const ovra::Graph& graph) {
  try {
    const std::optional<ovra::ScopeSummary> summary =
        ovra::ScopeSummary::derive(graph, ovra::IntentRunner::workspace().chosenScope());
    if (!summary) return std::nullopt;
    return summary->encode();
  } catch (const ovra::IntentFailure&) {
    return std::nullopt;
  }
}

// When the word in the command's place (the first) is a bare word that names
// no command, CLI11 says a command is missing; the user is told the word it
// does not know instead, in the form of its other usage errors. A word after
// an option is that option's value, not a command (`ovra --title "Buy milk"`
// lacks a command), so only the first word is judged. Absent for any other
// mistake.
std::optional<CLI::ParseError> unknownCommand(const CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::RequiredError*>(&error) == nullptr || !app.get_subcommands().empty()) {
    return std::nullopt;
  }
  const std::vector<std::string> words = app.remaining();
  auto word = words.begin();
  if (word != words.end() && *word == "--") ++word;  // the word after "--" is in the command's place
  if (word == words.end() || word->starts_with('-')) return std::nullopt;
  return CLI::ParseError("Unknown command: " + *word, CLI::ExitCodes::ExtrasError);
}

}  // namespace

int main(int argc, char** argv) {
  ovra::preferHugePagesForHeap();
  if (std::optional<std::string> folder = ovra::KeptState::defaultFolder(ovra::processEnvironment)) {
    ovra::GraphCache::shared().keepIn(ovra::KeptState(*folder));
    ovra::GraphCache::shared().keepExtras(ovra::KeptBoards::extras, ovra::KeptBoards::takenUp);
    ovra::GraphCache::shared().keepBeside(std::string(ovra::ScopeSummary::kName), summaryOf);
  }
  CLI::App app{"Ovra: personal task flow, from the command line."};
  app.require_subcommand(1);
  int status = 0;
  const ovra::IntentHost host = ovra::extensionIntentHost();
  ovra::addIntentCommands(app, host, status);
  // Other command groups register here the same way, leaving their exit status in `status`.
  ovra::addWidgetCommands(app, host, status);
  ovra::addDemoCommand(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (ovra::helpInPlaceOfValue(app, error)) return app.exit(error, std::cerr, std::cerr), 1;
    if (const std::optional<CLI::ParseError> unknown = unknownCommand(app, error)) return app.exit(*unknown), 1;
    return app.exit(error) == 0 ? 0 : 1;
  }
  // Keeping is for the next command: it runs after the answer, in a child of
  // its own, so that nobody waits for it.
  std::cout.flush();
  const bool keepDue = ovra::GraphCache::shared().keepDue();
  const std::optional<ovra::GraphStore> unsettled = ovra::SummaryRoad::unsettled();
  if (keepDue || unsettled) {
    ovra::runDetached([keepDue, unsettled] {
      if (keepDue) ovra::GraphCache::shared().keep();
      if (unsettled) {
        ovra::GraphCache::shared().settleBeside(*unsettled, ovra::ScopeSummary::kName,
                                                ovra::GraphCache::kSettleWithin);
      }
    });
  }
  // Leave at once: what the command holds needs no freeing, and after a fork
  // the heap is shared with the child, so the usual clean-up on the way out
  // would copy the pages it touches.
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
