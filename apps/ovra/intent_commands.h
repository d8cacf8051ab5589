// The intents as subcommands of the `ovra` command line: one subcommand per
// intent, named after its title ("Add Task to Queue" is `add-task-to-queue`),
// with one option per parameter named after the parameter's title (`--title`,
// `--board`, `--task`); a required text parameter may also be given as the
// first positional argument. `ovra intents` lists them all.
//
// A subcommand performs its intent through the intent host: the dialog (and
// value) go to standard output with exit status 0, a failure's text to
// standard error with 1. The status is left in `status` for main to return.
//
// A title from a script may read as an option ("--help", "-h"): scripts pass
// it after `--title` or `--`. A help request where an intent's required
// value is missing still shows the help, but is no success (exit status 1),
// so `ovra add-task-to-queue "$title" && ...` never goes on as if the task
// were added.
#ifndef OVRA_APPS_INTENT_COMMANDS_H_
#define OVRA_APPS_INTENT_COMMANDS_H_

#include <CLI/CLI.hpp>

#include "platform/intent_host.h"

namespace ovra {

// `host` must outlive the parse.
void addIntentCommands(CLI::App& app, const IntentHost& host, int& status);

// Whether `error`, thrown by parsing `app`, is a help request made on an
// intent command whose required value was not given.
bool helpInPlaceOfValue(const CLI::App& app, const CLI::ParseError& error);

}  // namespace ovra

#endif  // OVRA_APPS_INTENT_COMMANDS_H_
