// AppFolders: where the platform keeps an application's folders, the stand-in
// for the application-group container and the application-support folder.
//
// Both live in the user's data home: $XDG_DATA_HOME when it is set to an
// absolute path, else $HOME/.local/share (the XDG rule; a relative value is
// ignored). The container of an application group is the data home's
// sub-folder named by the group identifier; the application-support folder is
// the data home itself. Folders made here are private to the user (0700), as
// the platform's own containers are.
//
// A group identifier comes from outside (the host's configuration), so it
// names a container only when it is one plain folder name: not empty, not "."
// or "..", no "/" and no NUL byte, at most 255 bytes. Any other identifier has
// no container (the caller falls back), so it can never lead a path out of
// the data home.
//
// Every file call goes through the given Env. Failures throw FileError (the
// platform's file-system error); nothing else is thrown.
#ifndef OVRA_PLATFORM_APP_FOLDERS_H_
#define OVRA_PLATFORM_APP_FOLDERS_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/environment.h"

namespace ovra {

struct AppFolders {
  AppFolders() = delete;

  // The user's data home, or absent when neither variable gives an absolute
  // path. Touches no file.
  static std::optional<std::string> dataHome(const EnvironmentLookup& environment);

  // The user's cache home: $XDG_CACHE_HOME when it is set to an absolute
  // path, else $HOME/.cache; absent when neither gives one. Touches no file.
  static std::optional<std::string> cacheHome(const EnvironmentLookup& environment);

  // The container folder of the application group, or absent when the
  // identifier is no plain folder name or there is no data home. The folder
  // is not created here.
  static std::optional<std::string> groupContainer(std::string_view groupID,
                                                   const EnvironmentLookup& environment);

  // The application-support folder, created (0700, with missing parents) when
  // missing. Throws FileError when there is no data home ("locate", ENOENT) or
  // a folder cannot be created.
  static std::string applicationSupport(const EnvironmentLookup& environment,
                                        Env& env = Env::posix());

  // Creates `path` and every missing folder above it, each 0700; existing
  // folders are left as they are (also when another process makes one at the
  // same moment). Throws FileError ("mkdir") naming the folder that failed,
  // ENOTDIR when something other than a folder stands in the way.
  static void createFolders(const std::string& path, Env& env = Env::posix());

  // Whether `name` is one plain folder name, as defined above.
  static bool isPlainName(std::string_view name);
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_APP_FOLDERS_H_
