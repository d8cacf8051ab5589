// OpenFolder: a folder held open, whose files are read, written, replaced,
// tested and removed only by name inside that very folder (openat, renameat,
// fstatat, unlinkat), never by a path through the folder's name.
//
// A folder is opened and judged once (see SharedFolder::openChecked); if its
// files were then reached by path, whoever can point that path elsewhere
// (repoint a link to it, rename a folder above it) would choose where they
// are read from and written to. Handing out this value in place of the
// folder's path leaves a caller no way to do that.
//
// A value: copies share the one descriptor, which the last copy closes
// (through the Env it was opened with, which must outlive every copy).
// path() names the folder in errors and messages only.
//
// Names are single components (no "/"). No call follows a link at a name:
// read() refuses one (kLinkNotFile), write() replaces it with the file,
// status() describes the link itself and folder() fails with ELOOP. Errors
// come back as FileError naming pathOf(name), or as the call's SysResult.
#ifndef OVRA_PLATFORM_OPEN_FOLDER_H_
#define OVRA_PLATFORM_OPEN_FOLDER_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file_descriptor.h"

namespace ovra {

class OpenFolder {
 public:
  // Takes over `folder`, a valid descriptor of the folder at `path`.
  OpenFolder(FileDescriptor folder, std::string path);

  const std::string& path() const { return path_; }
  // "path/name": for errors and messages, never to reach the file.
  std::string pathOf(std::string_view name) const;
  int descriptor() const { return folder_->get(); }
  const std::shared_ptr<const FileDescriptor>& shared() const { return folder_; }
  Env& env() const { return folder_->env(); }

  // The whole regular file `name`; absent when nothing is there. Throws
  // FileError as openRegularFileAt does (a link, a folder, a device, EIO).
  std::optional<std::string> read(const std::string& name) const;
  // The same, absent too when the file cannot be read: for the state files,
  // whose readers fall back to their standard value.
  std::optional<std::string> readLeniently(std::string_view name) const;
  // Replaces `name` atomically with `bytes` (writeFileAtomicallyAt; a new
  // file gets `mode`). Throws FileError.
  void write(const std::string& name, std::string_view bytes, bool durable = true,
             mode_t mode = 0666) const;
  // unlinkat(2) of `name`; with `folder` true, of the empty folder `name`.
  SysResult remove(const std::string& name, bool folder = false) const;
  // fstatat(2) of `name`, not following a link.
  SysResult status(const std::string& name, FileStatus& status) const;
  // The folder `name` inside, opened without following a link. Throws
  // FileError("open", pathOf(name), errno).
  OpenFolder folder(const std::string& name) const;

 private:
  std::shared_ptr<const FileDescriptor> folder_;
  std::string path_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_OPEN_FOLDER_H_
