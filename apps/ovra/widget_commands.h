// The widget host on the command line:
//   ovra widget [--family small|medium|large] [--png FILE] [--plain]
//               [--press N] [--watch [--redraws N] [--for SECONDS]]
//   ovra control start-next|finish-current
//
// `widget` asks the board widget's provider for its timeline and draws the
// entry whose date has come, in a box of terminal cells (ANSI colours unless
// --plain, or output is not a terminal, or NO_COLOR is set) or, with --png,
// as a picture. --press N presses the N-th button of the drawn widget (the
// N-th task row: "Finish Task" for its task) instead of drawing. --watch
// draws again whenever the change notice arrives and when the timeline's
// next entry (or, after the last one, a new timeline) is due; it stops after
// --redraws more drawings or --for seconds, when given.
//
// `control` runs a control widget's intent, named by the last word of the
// control's kind. Intents run through the intent host, so their dialogs and
// failures read as the intent commands' do. A usage mistake (an unknown
// family or control, a row that is not there) or a picture that cannot be
// written is told on standard error with status 1.
#ifndef OVRA_APPS_WIDGET_COMMANDS_H_
#define OVRA_APPS_WIDGET_COMMANDS_H_

#include <CLI/CLI.hpp>

#include "platform/intent_host.h"

namespace ovra {

// `host` must outlive the parse.
void addWidgetCommands(CLI::App& app, const IntentHost& host, int& status);

}  // namespace ovra

#endif  // OVRA_APPS_WIDGET_COMMANDS_H_
