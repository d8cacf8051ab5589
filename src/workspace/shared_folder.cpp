#include "workspace/shared_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <variant>

#include "model/ovra_core_error.h"
#include "platform/app_folders.h"
#include "platform/file_error.h"
#include "platform/trusted_way.h"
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
  int error = 0;
  FileDescriptor fd = FileDescriptor::open(env, root, O_RDONLY | O_DIRECTORY, 0, &error);
  if (!fd.valid()) throw FileError("open", root, error);
  if (isDemo(OpenFolder(std::move(fd), root))) return joinPath(root, demoFolderName);
  return root;
}

namespace {

OvraCoreError refused(const std::string& folder, const std::string& cause) {
  return OvraCoreError::storage(folder + ": " + cause);
}

// The folder is judged on the descriptor opened, not on a path, so that what
// is then reached through that descriptor lies in the folder judged.
OpenFolder judged(FileDescriptor fd, int error, const std::string& folder, Env& env) {
  if (!fd.valid()) throw refused(folder, systemErrorText(error));
  FileStatus status;
  if (SysResult r = env.fstat(fd.get(), status); !r.ok()) {
    throw refused(folder, systemErrorText(r.error));
  }
  if (status.owner != ::geteuid()) throw refused(folder, "the folder belongs to another user");
  if (status.othersMayWrite(env)) throw refused(folder, "other users may write into the folder");
  return OpenFolder(std::move(fd), folder);
}

}  // namespace

OpenFolder SharedFolder::openChecked(const std::string& folder, Env& env) {
  // A link to the folder is followed: users keep it in a synced folder. No
  // other user may have chosen where the path leads, though.
  TrustedWay way = openByTrustedWay(folder, env);
  if (const auto* untrusted = std::get_if<UntrustedWay>(&way)) {
    throw refused(untrusted->folder, untrusted->cause);
  }
  if (const auto* failed = std::get_if<WayError>(&way)) {
    return judged(FileDescriptor(), failed->error, folder, env);
  }
  return judged(std::move(std::get<FileDescriptor>(way)), 0, folder, env);
}

OpenFolder SharedFolder::openChecked(const OpenFolder& root, const std::string& name) {
  Env& env = root.env();
  SysResult opened = env.openAt(root.descriptor(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  FileDescriptor fd = opened.ok() ? FileDescriptor(env, static_cast<int>(opened.value)) : FileDescriptor();
  return judged(std::move(fd), opened.error, root.pathOf(name), env);
}

bool SharedFolder::isDemo(const OpenFolder& root) {
  FileStatus status;
  return root.status(std::string(demoMarker), status).ok();
}

void SharedFolder::setDemo(bool on, const OpenFolder& root) {
  const std::string name(demoMarker);
  if (on) {
    try {
      root.write(name, "");
    } catch (const FileError&) {
      // The outcome of switching the demo on is not examined.
    }
    return;
  }
  // A marker that is an empty folder goes too; other failures are ignored.
  if (SysResult r = root.remove(name); !r.ok() && (r.error == EISDIR || r.error == EPERM)) {
    root.remove(name, true);
  }
}

std::string SharedFolder::changedNotification(const std::optional<std::string>& appGroupID) {
  std::string name = appGroupID ? *appGroupID : std::string(fallbackFolderName);
  name += notificationSuffix;
  return name;
}

}  // namespace ovra
