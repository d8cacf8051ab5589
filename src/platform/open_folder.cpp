/*
 * Each operation passes the held descriptor and a single name to an at-style call, while the
 * joined path goes along only for error texts. Reading, writing and opening a subfolder throw on
 * failure; removing and querying status hand the system result back for the caller to check.
 */
#include "platform/open_folder.h"

#include <fcntl.h>

#include <utility>

#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

OpenFolder::OpenFolder(FileDescriptor folder, std::string path)
    : folder_(std::make_shared<const FileDescriptor>(std::move(folder))), path_(std::move(path)) {}

std::string OpenFolder::pathOf(std::string_view name) const { return joinPath(path_, name); }

std::optional<std::string> OpenFolder::read(const std::string& name) const {
  std::optional<FileDescriptor> fd =
      openRegularFileAt(descriptor(), name, pathOf(name), O_RDONLY | O_NOFOLLOW, 0, env());
  if (!fd) return std::nullopt;
  std::string bytes;
  // A failure part way through discards the bytes read so far, so a caller never gets a truncated
  // file as if it were whole.
  if (int e = readToEnd(env(), fd->get(), bytes); e != 0) throw FileError("read", pathOf(name), e);
  return bytes;
}

std::optional<std::string> OpenFolder::readLeniently(std::string_view name) const {
  // Only FileError becomes absent; other exceptions, such as a failed allocation, still reach the
  // caller.
  try {
    return read(std::string(name));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void OpenFolder::write(const std::string& name, std::string_view bytes, bool durable,
                       mode_t mode) const {
  writeFileAtomicallyAt(descriptor(), name, pathOf(name), bytes, env(), durable, mode);
}

SysResult OpenFolder::remove(const std::string& name, bool folder) const {
  return folder ? env().rmdirAt(descriptor(), name) : env().unlinkAt(descriptor(), name);
}

SysResult OpenFolder::status(const std::string& name, FileStatus& status) const {
  return env().statAt(descriptor(), name, status, AT_SYMLINK_NOFOLLOW);
}

OpenFolder OpenFolder::folder(const std::string& name) const {
  SysResult opened = env().openAt(descriptor(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened.ok()) throw FileError("open", pathOf(name), opened.error);
  // The result owns a descriptor of its own, so it stays usable after this folder's last copy is
  // gone.
  return OpenFolder(FileDescriptor(env(), static_cast<int>(opened.value)), pathOf(name));
}

}  // namespace ovra
