/*
 * Reads whole files and replaces them atomically, with every system call on a file's contents
 * going through Env. Reads open the path, check the open descriptor with fstat and only then loop
 * to the end of file. Both public writers build a Place and share one sequence: create a temporary
 * file, write, flush, close, rename, flush the folder. That order must hold, since the rename is
 * the moment readers see the new contents. The low-level loops return error numbers, and their
 * callers here turn these into FileError.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/file_descriptor.h"

namespace ovra {

namespace {

std::string randomSuffix() {
  std::uint64_t bits = 0;
  // GRND_NONBLOCK makes the call fail rather than wait when the kernel's random pool is not ready
  // yet; two 32-bit draws then fill the 64 bits instead.
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    std::random_device device;
    bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Sixteen digits of four bits use up all 64 bits, lowest first: 0x2f gives "f2" and then
  // fourteen zeros.
  for (char& c : text) {
    c = digits[bits & 15];
    bits >>= 4;
  }
  return text;
}

// Folder flushes that the file system does not support are not failures.
bool folderSyncFailed(const SysResult& r) {
  // These three errors count as success; any other, such as EIO, is reported.
  return !r.ok() && r.error != EINVAL && r.error != ENOTSUP && r.error != EROFS;
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path;
  if (!folder.empty() && folder != ".") {
    path.append(folder);
    // A folder that already ends in a slash keeps just that one, so "/" and "b" give "/b".
    if (path.back() != '/') path.push_back('/');
  }
  path.append(name);
  return path;
}

std::string parentFolder(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "a/b/" names "b"
  // For "a/b/" `end` is 3, so the search starts at "b" and finds the slash at 1, giving "a". For
  // an empty path `end - 1` wraps to the largest value, which rfind takes as the whole string, and
  // the result is ".".
  std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  // The substring before a slash at 0 would be empty, which joinPath treats as the current folder
  // and not the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  std::size_t slash = path.rfind('/', end - 1);
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  // "a/b/" gives start 2 and end 3, hence "b"; "/" alone gives an empty name.
  return path.substr(start, end - start);
}

std::optional<std::string> descriptorPath(int fd) {
  // Looked up once per process, on the first call.
  static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
  if (!shown || fd < 0) return std::nullopt;
  return "/proc/self/fd/" + std::to_string(fd);
}

int readToEnd(Env& env, int fd, std::string& into) {
  char buffer[1 << 16];
  for (;;) {
    SysResult r = env.read(fd, buffer, sizeof buffer);
    if (!r.ok()) return r.error;
    if (r.value == 0) return 0;
    // Appends, so what `into` held before stays in front, and after a failed read it still holds
    // the bytes that arrived earlier.
    into.append(buffer, static_cast<std::size_t>(r.value));
  }
}

int readExactly(Env& env, int fd, char* into, std::size_t count, std::optional<std::int64_t> at) {
  std::size_t got = 0;
  while (got < count) {
    // Both the target and the explicit offset move on by what has arrived: for 10 bytes at 100, a
    // first call that gives 4 is followed by one for 6 bytes at 104.
    const SysResult r = at ? env.pread(fd, into + got, count - got,
                                       *at + static_cast<std::int64_t>(got))
                           : env.read(fd, into + got, count - got);
    if (!r.ok()) return r.error;
    if (r.value <= 0) return -1;
    got += static_cast<std::size_t>(r.value);
  }
  return 0;
}

int writeAll(Env& env, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    SysResult r = env.write(fd, bytes.data(), bytes.size());
    if (!r.ok()) return r.error;
    if (r.value <= 0) return -1;
    // A write may take only part of the bytes; the next call continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(r.value));
  }
  return 0;
}

namespace {

// Checks what `opened` (an open of `flags | O_NONBLOCK`) gave for a routine
// that reads or appends to a regular file; `path` names it in errors. Also
// hands back the status it checked, so that a reader sizing its buffer does
// not ask for it again.
std::optional<FileDescriptor> checkedRegularFile(SysResult opened, const std::string& path,
                                                 int flags, Env& env, FileStatus& status) {
  if (!opened.ok()) {
    if (opened.error == ENOENT) return std::nullopt;
    // Without O_NOFOLLOW, ELOOP means too many links while resolving the path, so that case keeps
    // its plain error number below.
    if (opened.error == ELOOP && (flags & O_NOFOLLOW) != 0) {
      throw FileError("open", path, 0, std::string(kLinkNotFile));
    }
    throw FileError("open", path, opened.error);
  }
  FileDescriptor fd(env, static_cast<int>(opened.value));
  // Asks about the open descriptor, not the path, so the entry checked is the very one that will
  // be read even if the path is renamed meanwhile.
  if (SysResult r = env.fstat(fd.get(), status); !r.ok()) throw FileError("stat", path, r.error);
  if (status.isDirectory()) throw FileError("read", path, EISDIR);
  if (!status.isRegularFile()) throw FileError("open", path, 0, "not a regular file");
  return fd;
}

std::optional<FileDescriptor> openRegularFile(const std::string& path, int flags, mode_t mode,
                                              Env& env, FileStatus& status) {
  return checkedRegularFile(env.open(path, flags | O_NONBLOCK, mode), path, flags, env, status);
}

}  // namespace

std::optional<FileDescriptor> openRegularFile(const std::string& path, int flags, mode_t mode,
                                              Env& env) {
  FileStatus status;
  return openRegularFile(path, flags, mode, env, status);
}

std::optional<FileDescriptor> openRegularFileAt(int folder, const std::string& name,
                                                const std::string& path, int flags, mode_t mode,
                                                Env& env) {
  FileStatus status;
  return checkedRegularFile(env.openAt(folder, name, flags | O_NONBLOCK, mode), path, flags, env,
                            status);
}

std::optional<std::string> readFile(const std::string& path, Env& env) {
  FileStatus status;
  std::optional<FileDescriptor> fd = openRegularFile(path, O_RDONLY, 0, env, status);
  if (!fd) return std::nullopt;
  std::string bytes;
  // The size only saves reallocations. The loop reads to the end of file, so a file that grows
  // after the fstat is still read whole.
  bytes.reserve(status.size);
  if (int e = readToEnd(env, fd->get(), bytes); e != 0) throw FileError("read", path, e);
  return bytes;
}

namespace {

// Where an atomic write lands: `name` in the folder open at `folder`, or
// (with `folder` negative) in the folder at `folderPath`. `path` names the
// target in errors.
struct Place {
  int folder;
  std::string folderPath;
  std::string name;
  std::string path;

  SysResult open(Env& env, const std::string& file, int flags, mode_t mode) const {
    // The same test on `folder` picks the branch in all four operations, so one write never mixes
    // descriptor-relative and path-based steps.
    return folder >= 0 ? env.openAt(folder, file, flags, mode)
                       : env.open(joinPath(folderPath, file), flags, mode);
  }
  SysResult rename(Env& env, const std::string& from) const {
    return folder >= 0 ? env.renameAt(folder, from, name)
                       : env.rename(joinPath(folderPath, from), path);
  }
  void unlink(Env& env, const std::string& file) const {
    if (folder >= 0) {
      env.unlinkAt(folder, file);
    } else {
      env.unlink(joinPath(folderPath, file));
    }
  }
  SysResult syncFolder(Env& env) const {
    return folder >= 0 ? env.fsync(folder) : env.syncDirectory(folderPath);
  }
};

void writeAtomically(const Place& place, std::string_view bytes, Env& env, bool durable,
                     mode_t mode) {
  std::string temporary;
  FileDescriptor fd;
  for (int attempt = 0;; ++attempt) {
    temporary = "." + place.name + "." + randomSuffix() + ".tmp";
    // O_EXCL refuses a name that already exists, so two writers never share a temporary file; a
    // clash shows as EEXIST and gets a fresh suffix.
    const SysResult opened =
        place.open(env, temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (opened.ok()) {
      fd = FileDescriptor(env, static_cast<int>(opened.value));
      break;
    }
    // Attempts run from 0 to 8, so the ninth clash in a row gives up. Any other error ends the
    // loop at once.
    if (opened.error != EEXIST || attempt == 8) {
      throw FileError("create", joinPath(place.folderPath, temporary), opened.error);
    }
  }
  // From here on the temporary file exists and must go on every failure.
  auto fail = [&](const char* operation, int error, std::string reason = {}) {
    fd.close();
    place.unlink(env, temporary);
    throw FileError(operation, place.path, error, std::move(reason));
  };
  // A negative result carries no error number, so it is reported with 0 and a reason in words.
  // `fail` throws, so the second call is reached only for a real error number.
  if (int e = writeAll(env, fd.get(), bytes); e != 0) {
    if (e < 0) fail("write", 0, "the write stopped short without an error");
    fail("write", e);
  }
  // The data must reach the disk before the rename does, or a power loss could leave the new name
  // on incomplete contents.
  if (durable) {
    if (SysResult r = env.fsync(fd.get()); !r.ok()) fail("sync", r.error);
  }
  // Some file systems report a delayed write error only at close, so it is checked while the old
  // file is still in place. The descriptor has been closed by then, so this path and the rename's
  // only unlink.
  if (SysResult r = fd.close(); !r.ok()) {
    place.unlink(env, temporary);
    throw FileError("close", place.path, r.error);
  }
  if (SysResult r = place.rename(env, temporary); !r.ok()) {
    place.unlink(env, temporary);
    throw FileError("rename", place.path, r.error);
  }
  // The new contents are in place; only the durability of the name is left.
  if (!durable) return;
  // No unlink here: the rename has already used up the temporary name.
  if (SysResult r = place.syncFolder(env); folderSyncFailed(r)) {
    throw FileError("sync folder", place.folderPath, r.error);
  }
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, Env& env,
                         bool durable) {
  // The -1 selects the path-based branch of each Place operation.
  writeAtomically(Place{-1, parentFolder(path), lastComponent(path), path}, bytes, env, durable,
                  0666);
}

void writeFileAtomicallyAt(int folder, const std::string& name, const std::string& path,
                           std::string_view bytes, Env& env, bool durable, mode_t mode) {
  // With an open folder, the parent taken from `path` serves only the error messages.
  writeAtomically(Place{folder, parentFolder(path), name, path}, bytes, env, durable, mode);
}

}  // namespace ovra
