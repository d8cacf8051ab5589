/*
 * Follows symbolic links by hand, one per turn of the loop, until the name is free or holds
 * something other than a link, and then chooses how to write by what is there. Resolving first
 * matters because a rename onto the link's own name would replace the link.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

// The kernel's own bound on a chain of symbolic links.
constexpr int kMostLinks = 40;

void writeAllOrThrow(Env& env, int fd, const std::string& path, std::string_view bytes) {
  // A negative result means writing stopped with no error number to report, so a sentence stands
  // in for the system's text.
  if (int e = writeAll(env, fd, bytes); e != 0) {
    if (e < 0) throw FileError("write", path, 0, "the write stopped short without an error");
    throw FileError("write", path, e);
  }
}

// A FIFO or a device: its reader takes the bytes as they come.
void writeThrough(const std::string& path, std::string_view bytes, Env& env) {
  int error = 0;
  FileDescriptor fd = FileDescriptor::open(env, path, O_WRONLY | O_NOCTTY, 0, &error);
  if (!fd.valid()) throw FileError("open", path, error);
  writeAllOrThrow(env, fd.get(), path, bytes);
  // Closed explicitly because an error reported only at close would otherwise go unseen.
  if (SysResult r = fd.close(); !r.ok()) throw FileError("close", path, r.error);
}

}  // namespace

void writeOutputFile(const std::string& path, std::string_view bytes, Env& env) {
  if (path == "-") return writeAllOrThrow(env, STDOUT_FILENO, "standard output", bytes);
  std::string here = path;
  for (int links = 0;; ++links) {
    FileStatus status;
    if (SysResult r = env.lstat(here, status); !r.ok()) {
      // A link whose target does not exist ends here too, and the file is then created at the
      // target's name.
      if (r.error != ENOENT) throw FileError("write", here, r.error);
      return writeFileAtomically(here, bytes, env);
    }
    if (status.isRegularFile()) return writeFileAtomically(here, bytes, env);
    if (status.isDirectory()) throw FileError("write", here, EISDIR);
    if (!status.isSymbolicLink()) return writeThrough(here, bytes, env);
    // Forty links are followed and a forty-first fails. The error names the path the user gave,
    // since in a cycle the current name is just wherever the count ran out.
    if (links == kMostLinks) throw FileError("write", path, ELOOP);
    std::string target;
    if (SysResult r = env.readlink(here, target); !r.ok()) throw FileError("readlink", here, r.error);
    // A relative target counts from the folder holding the link: "../c" read from "/a/b/link"
    // becomes "/a/b/../c".
    here = target.starts_with('/') ? target : joinPath(parentFolder(here), target);
  }
}

}  // namespace ovra
