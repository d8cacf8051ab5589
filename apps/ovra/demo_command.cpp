#include "demo_command.h"

#include <iostream>
#include <string>

#include "demo/demo_data.h"
#include "extension/intent_failure.h"
#include "model/ovra_core_error.h"
#include "platform/bundle.h"
#include "platform/change_notice.h"
#include "platform/date.h"
#include "platform/open_folder.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"
#include "workspace/shared_folder.h"

namespace ovra {
namespace {

int generateDemo() {
  const auto group = SharedFolder::appGroupID(Bundle::fromEnvironment());
  std::string root;
  try {
    root = SharedFolder::url(group);
  } catch (const FileError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  const std::string name(SharedFolder::demoFolderName);
  const std::string folder = joinPath(root, name);
  try {
    // The sample goes into the root and the marker switches every later
    // command to it: a root another user made, or may write into, would
    // take this user's tasks. Ordinary commands refuse it the same way.
    // Everything is then written relative to the very folder checked, so a
    // link swapped in at the root's path meanwhile leads nothing elsewhere.
    const OpenFolder checked = SharedFolder::openChecked(root);
    DemoData::write(checked, name, currentDate(), DemoData::Options());
    SharedFolder::setDemo(true, checked);
  } catch (const OvraCoreError& error) {
    std::cerr << IntentFailure(error).localizedText() << "\n";
    return 1;
  }
  ChangeNotice::post(SharedFolder::changedNotification(group));
  std::cout << "Demo workspace written to " << folder << "\n";
  return 0;
}

}  // namespace

void addDemoCommand(CLI::App& app, int& status) {
  CLI::App* demo = app.add_subcommand(
      "demo", "Write the sample workspace into the shared folder's demo sub-folder and use it.");
  demo->callback([&status] { status = generateDemo(); });
}

}  // namespace ovra
