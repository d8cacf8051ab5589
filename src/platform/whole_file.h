// Whole-file reads and atomic whole-file writes through the Env seam.
//
// writeFileAtomically(path, bytes): the file at `path` afterwards holds
// exactly `bytes`, or (on any failure) is exactly what it was before. It
// writes a hidden temporary file in the same folder (same file system, so the
// rename is atomic), flushes it to disk (fsync), renames it over the target
// and flushes the folder, so that after a power loss the path names either the
// old contents or the new ones, never an empty or partial file. On failure no
// temporary file is left behind. A new file gets the default permissions of a
// newly written file (0666 as the Env creates it: never writable by group or
// others, and less the process umask); a replaced file keeps
// none of the old file's metadata. A symbolic link at `path` is replaced by
// the file, not written through. Throws FileError.
//
// readFile(path): the whole contents, or absent when nothing exists at `path`
// (ENOENT). Throws FileError for every other failure (a folder, no
// permission, EIO, and an entry that is not a regular file: a FIFO or a
// device at the path fails at once and never blocks the reader).
//
// A failure to flush the folder after the rename (EIO) is reported although
// the new contents are already in place: their survival of a power loss is
// then not assured. File systems that cannot flush a folder are not a failure.
//
// Neither holds a descriptor open after it returns. Concurrent writers of one
// path each land whole; the last rename wins.
#ifndef OVRA_PLATFORM_WHOLE_FILE_H_
#define OVRA_PLATFORM_WHOLE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"

namespace ovra {

// With `durable` false nothing is flushed: for files that are disposable
// and checked when read back, where a power loss may leave old, new or
// damaged contents at the path but still never a torn replacement in use.
void writeFileAtomically(const std::string& path, std::string_view bytes, Env& env = Env::posix(),
                         bool durable = true);
// The same for `name` inside the folder open at `folder`: every step (the
// temporary file, the rename, the clean-up) is taken relative to that very
// folder, never by a path that may lead elsewhere by then; `path` names the
// file in errors. The file is created with `mode` (as the Env creates it:
// without group and other write, less the umask): 0600 for one only its
// owner may read.
void writeFileAtomicallyAt(int folder, const std::string& name, const std::string& path,
                           std::string_view bytes, Env& env = Env::posix(), bool durable = true,
                           mode_t mode = 0666);

std::optional<std::string> readFile(const std::string& path, Env& env = Env::posix());

// Opens `path` with `flags` (and `mode` when they create) for a routine that
// reads or appends to a regular file. The open never blocks: O_NONBLOCK is
// added, so a FIFO or a device at the path cannot hang it (the flag has no
// effect on a regular file's reads and writes). Absent when nothing exists at
// the path (ENOENT). Throws FileError: the open's own failure ("open"), a
// folder as reading one would fail ("read", EISDIR), and any other entry that
// is not a regular file ("open", "not a regular file"; with O_NOFOLLOW in
// `flags`, a symbolic link reads kLinkNotFile).
inline constexpr std::string_view kLinkNotFile = "a symbolic link, not a regular file";
std::optional<FileDescriptor> openRegularFile(const std::string& path, int flags, mode_t mode,
                                              Env& env);
// The same for `name` inside the folder open at `folder` (Env::openAt);
// `path` names the file in errors.
std::optional<FileDescriptor> openRegularFileAt(int folder, const std::string& name,
                                                const std::string& path, int flags, mode_t mode,
                                                Env& env);

// Reads everything from an open descriptor from its current offset to the end
// of file. Returns 0 and fills `into`, or the errno of the failing read.
int readToEnd(Env& env, int fd, std::string& into);

// Reads exactly `count` bytes into `into`, from the descriptor's current
// offset (read) or, when `at` is given, from that offset (pread), with as
// many calls as needed. Returns 0, the errno of a failed call, or -1 when the
// file ends first.
int readExactly(Env& env, int fd, char* into, std::size_t count,
                std::optional<std::int64_t> at = std::nullopt);

// Writes all of `bytes` with as many write calls as needed (for whole-file
// writes; the journal uses one call per batch instead). Returns 0, the errno
// of a failed call, or -1 when a call wrote nothing without an error.
int writeAll(Env& env, int fd, std::string_view bytes);

// `name` inside `folder`: "folder/name", with no doubled "/"; just `name` when
// the folder is empty or ".".
std::string joinPath(std::string_view folder, std::string_view name);

// The folder part of a path ("." when it has none) and the last component.
std::string parentFolder(const std::string& path);
std::string lastComponent(const std::string& path);
// A path to what is open at `fd` through the process's own descriptors
// ("/proc/self/fd/<fd>"): whatever is renamed or linked at the paths that
// led to it meanwhile, a path through it reaches that very file or folder.
// Absent where the system shows no descriptors as paths.
std::optional<std::string> descriptorPath(int fd);

}  // namespace ovra

#endif  // OVRA_PLATFORM_WHOLE_FILE_H_
