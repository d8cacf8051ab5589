#include "workspace/shared_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "model/ovra_core_error.h"
#include "platform/app_folders.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

std::optional<std::string> SharedFolder::appGroupID(const Bundle& bundle) {
  const Bundle::Value* value = bundle.infoValue(Bundle::appGroupIDKey);
  const std::string* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
  if (text == nullptr || text->empty() || text->starts_with("$(")) return std::nullopt;
  return *text;
}

std::string SharedFolder::url(const std::optional<std::string>& appGroupID,
                              const EnvironmentLookup& environment, Env& env) {
  std::optional<std::string> root;
  if (appGroupID) root = AppFolders::groupContainer(*appGroupID, environment);
  if (!root) {
    root = joinPath(AppFolders::applicationSupport(environment, env), fallbackFolderName);
  }
  AppFolders::createFolders(*root, env);
  return *root;
}

std::string SharedFolder::dataFolder(const std::optional<std::string>& appGroupID,
                                     const EnvironmentLookup& environment, Env& env) {
  std::string root = url(appGroupID, environment, env);
  if (isDemo(root, env)) return joinPath(root, demoFolderName);
  return root;
}

FileDescriptor SharedFolder::openChecked(const std::string& folder, Env& env) {
  const auto refused = [&](const std::string& cause) {
    return OvraCoreError::storage(folder + ": " + cause);
  };
  // A link to the folder is followed (users keep it in a synced folder); the
  // folder itself is judged on the descriptor opened, not on a path, so that
  // what is then reached through that descriptor lies in the folder judged.
  int error = 0;
  FileDescriptor fd = FileDescriptor::open(env, folder, O_RDONLY | O_DIRECTORY, 0, &error);
  if (!fd.valid()) throw refused(systemErrorText(error));
  FileStatus status;
  if (SysResult r = env.fstat(fd.get(), status); !r.ok()) throw refused(systemErrorText(r.error));
  if (status.owner != ::geteuid()) throw refused("the folder belongs to another user");
  if (status.othersMayWrite()) throw refused("other users may write into the folder");
  return fd;
}

bool SharedFolder::isDemo(const std::string& root, Env& env) {
  FileStatus status;
  return env.stat(joinPath(root, demoMarker), status).ok();
}

void SharedFolder::setDemo(bool on, const std::string& root, Env& env) {
  const std::string marker = joinPath(root, demoMarker);
  if (on) {
    try {
      writeFileAtomically(marker, "", env);
    } catch (const FileError&) {
      // The outcome of switching the demo on is not examined.
    }
    return;
  }
  // A marker that is an empty folder goes too; other failures are ignored.
  if (SysResult r = env.unlink(marker); !r.ok() && (r.error == EISDIR || r.error == EPERM)) {
    env.rmdir(marker);
  }
}

std::string SharedFolder::changedNotification(const std::optional<std::string>& appGroupID) {
  std::string name = appGroupID ? *appGroupID : std::string(fallbackFolderName);
  name += notificationSuffix;
  return name;
}

}  // namespace ovra
