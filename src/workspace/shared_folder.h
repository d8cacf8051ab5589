// SharedFolder: where the processes of the application group (the
// application, the widget extension, the intents) find their common folder.
//
// It answers four questions and keeps no state: every answer is computed
// from the bundle's information values, the environment and the file system
// at the moment of the call.
//  - appGroupID: the application group of the running bundle.
//  - url: the shared root: the group's container when the platform has one
//    for the identifier, else the folder "app.tamrel.ovra" in the user's
//    application-support folder; created (private, 0700) when missing, so a
//    caller may write into it at once.
//  - dataFolder: the path of the folder holding the workspace files: the
//    root, or its "demo" sub-folder while an item named "demo.on" exists in
//    the root (the sub-folder is not created here).
//  - changedNotification: the name under which a process announces that it
//    changed the workspace.
//
// It also holds the rule a folder of the workspace must pass before anything
// is read from or written into it (openChecked): this user's, and nobody
// else may write into it. The rule holds for the shared root whether or not
// the sample is on: whoever may write the root could replace the sample
// folder or the marker under the user. So the sample folder is used only
// reached from the checked root's descriptor, never through a link, and
// passing the rule itself. A folder that passed is handed out open
// (OpenFolder), and every file of it (the marker included) is reached by
// name inside that very folder, never again by a path through its name.
//
// url and dataFolder fail only with the platform's FileError (no data home,
// or a folder that cannot be created); callers decide what to report.
// openChecked fails only with OvraCoreError. Two processes creating the root
// at once both succeed.
#ifndef OVRA_WORKSPACE_SHARED_FOLDER_H_
#define OVRA_WORKSPACE_SHARED_FOLDER_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/open_folder.h"

namespace ovra {

struct SharedFolder {
  SharedFolder() = delete;

  // The root's name under the application-support folder when there is no
  // group container, and the group part of the notification name when no
  // group is known.
  static constexpr std::string_view fallbackFolderName = "app.tamrel.ovra";
  // The marker file whose presence switches the data folder to demoFolderName.
  static constexpr std::string_view demoMarker = "demo.on";
  static constexpr std::string_view demoFolderName = "demo";
  static constexpr std::string_view notificationSuffix = ".journal-changed";

  // The bundle's "AppGroupID" when it is a text that is not empty and does
  // not begin with "$(" (a build-setting reference never expanded); else
  // absent.
  static std::optional<std::string> appGroupID(const Bundle& bundle);

  // The shared root (see above). Throws FileError.
  static std::string url(const std::optional<std::string>& appGroupID,
                         const EnvironmentLookup& environment = processEnvironment,
                         Env& env = Env::posix());

  // The data folder (see above). Throws FileError as url does.
  static std::string dataFolder(const std::optional<std::string>& appGroupID,
                                const EnvironmentLookup& environment = processEnvironment,
                                Env& env = Env::posix());

  // The folder opened (a link to it followed), once it is known to be this
  // user's with nobody else allowed to write into it, judged on the very
  // descriptor returned: another user could read the titles, or plant a link
  // at a file's name. Throws OvraCoreError storage "<folder>: <cause>"
  // otherwise: the system's text for the open's or the status's failure,
  // "the folder belongs to another user" or "other users may write into the
  // folder". The way to it must be one no other user could have changed
  // (openByTrustedWay, platform/trusted_way.h): else the storage error names
  // the folder on the way instead, with that walk's cause.
  static OpenFolder openChecked(const std::string& folder, Env& env = Env::posix());
  // The folder `name` inside the checked folder `root`, opened without
  // following a link (a link there fails with the system's text) and judged
  // by the same rule. Throws as openChecked does.
  static OpenFolder openChecked(const OpenFolder& root, const std::string& name);

  // True when an item named demoMarker exists in the root, of any kind.
  static bool isDemo(const OpenFolder& root);

  // True writes an empty marker into the root (replacing one that exists);
  // false removes it. Never fails: every failure is ignored.
  static void setDemo(bool on, const OpenFolder& root);

  // The identifier (or fallbackFolderName) followed by ".journal-changed",
  // whether or not the platform gave a container for the identifier.
  static std::string changedNotification(const std::optional<std::string>& appGroupID);
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_SHARED_FOLDER_H_
