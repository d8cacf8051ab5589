// The demo generator on the command line:
//   ovra demo
//
// Writes the sample workspace, dated at the present moment in the host's
// calendar, into the "demo" sub-folder of the application group's shared
// root, then switches the demo marker on so that the host, the intents and
// the widget read the sample, and posts the change notice. The root must
// first pass the workspace's folder rule (SharedFolder::openChecked: this
// user's, nobody else may write into it), failing as ordinary commands do
// on it; the build folder, the swap into place and the marker are then made
// relative to the root's checked descriptor, never by its path again. A folder there that the generator did not write is refused and left
// untouched. Failures are told on standard error with status 1; the marker
// is then left as it was.
#ifndef OVRA_APPS_DEMO_COMMAND_H_
#define OVRA_APPS_DEMO_COMMAND_H_

#include <CLI/CLI.hpp>

namespace ovra {

void addDemoCommand(CLI::App& app, int& status);

}  // namespace ovra

#endif  // OVRA_APPS_DEMO_COMMAND_H_
