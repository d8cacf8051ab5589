// The folder compositions of Env: every step is one call through the Env, so
// fault-injecting wrappers see (and can fail) each of them.
#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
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

SysResult Env::removeTree(const std::string& path) {
  FileStatus status;
  SysResult found = lstat(path, status);
  if (!found.ok()) return found.error == ENOENT ? SysResult::success() : found;
  if (!status.isDirectory()) {
    SysResult gone = unlink(path);
    return gone.ok() || gone.error == ENOENT ? SysResult::success() : gone;
  }
  std::vector<std::string> names;
  if (SysResult listed = listDirectory(path, names); !listed.ok()) return listed;
  for (const std::string& name : names) {
    if (SysResult gone = removeTree(joinPath(path, name)); !gone.ok()) return gone;
  }
  SysResult gone = rmdir(path);
  return gone.ok() || gone.error == ENOENT ? SysResult::success() : gone;
}

}  // namespace ovra
