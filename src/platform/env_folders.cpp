// The folder compositions of Env: every step is one call through the Env, so
// fault-injecting wrappers see (and can fail) each of them.
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/whole_file.h"

namespace ovra {

SysResult Env::makeFolders(const std::string& path, mode_t mode) {
  FileStatus status;
  if (stat(path, status).ok()) {
    return status.isDirectory() ? SysResult::success() : SysResult::failure(EEXIST);
  }
  SysResult made = mkdir(path, mode);
  if (!made.ok() && made.error == ENOENT) {
    const std::string parent = parentFolder(path);
    if (parent == path || parent == ".") return made;
    if (SysResult up = makeFolders(parent, mode); !up.ok()) return up;
    made = mkdir(path, mode);
  }
  if (made.ok()) return made;
  // Another process may have made it in the meantime.
  if (made.error == EEXIST && stat(path, status).ok() && status.isDirectory()) {
    return SysResult::success();
  }
  return made;
}

namespace {

// A removal's outcome: an item already gone counts as removed.
SysResult removal(SysResult r) { return r.ok() || r.error == ENOENT ? SysResult::success() : r; }

}  // namespace

SysResult Env::removeTree(const std::string& path) {
  SysResult opened = open(parentFolder(path), O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return removal(opened);
  const FileDescriptor folder(*this, static_cast<int>(opened.value));
  return removeTreeAt(folder.get(), lastComponent(path));
}

SysResult Env::removeTreeAt(int folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return SysResult::failure(EINVAL);
  }
  FileStatus status;
  if (SysResult found = statAt(folder, name, status, AT_SYMLINK_NOFOLLOW); !found.ok()) {
    return removal(found);
  }
  // unlinkat never follows a link, and removes no folder (one put at the
  // name since the look fails it).
  if (!status.isDirectory()) return removal(unlinkAt(folder, name));
  // For a folder the open is the check that counts: a link put at the name
  // since the look fails it, and the walk goes on inside the very folder
  // opened, whatever is put at its name afterwards.
  SysResult opened = openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened.ok() && (opened.error == ENOTDIR || opened.error == ELOOP)) {
    return removal(unlinkAt(folder, name));
  }
  if (!opened.ok()) return removal(opened);
  {
    const FileDescriptor inner(*this, static_cast<int>(opened.value));
    std::vector<std::string> names;
    if (SysResult listed = listDirectoryAt(inner.get(), names); !listed.ok()) return listed;
    for (const std::string& each : names) {
      if (SysResult gone = removeTreeAt(inner.get(), each); !gone.ok()) return gone;
    }
  }
  return removal(rmdirAt(folder, name));
}

}  // namespace ovra
