// Env: the one seam through which every file-system call of the system goes.
//
// The methods are thin, POSIX-shaped wrappers: one method is one system call
// (except `listDirectory`, `syncDirectory` and `groupMembers`, which are
// small compositions), with the same arguments and meaning as the call it
// names. None of them throws; each reports its outcome as a SysResult holding
// either the call's value (a descriptor, a byte count, an offset) or the
// `errno` it failed with.
// A call interrupted by a signal (EINTR) is retried inside the POSIX
// implementation and never reported.
//
// `Env::posix()` is the real implementation, shared by the whole process and
// safe to use from any thread. Tests derive from EnvWrapper, forward to the
// real implementation and override the calls they want to make fail, stop
// short or misbehave (short writes, ENOSPC, EIO): every file routine of the
// system takes an `Env&` (defaulting to `Env::posix()`) so that it can be
// proven against such faults without touching a failing disk.
//
// Contract for implementers: a failing call returns a SysResult with a
// non-zero `error`; a successful one returns `error == 0`. A write may succeed
// with fewer bytes than asked (a short write): that is not an error here, the
// caller decides.
//
// The system's rule for what it creates: nothing is writable by group or
// others, whatever the umask. The POSIX implementation applies it to every
// call that creates (open and openAt with O_CREAT or O_TMPFILE, mkdir,
// mkdirAt, and so makeFolders): the mode asked for loses its group and other
// write bits (creationMode) before the umask takes what it takes, so a
// stricter umask (077) still narrows it further. Callers ask for the mode
// they mean (0600 for what only the owner may read) and need not repeat the
// rule.
//
// Who may write a file is judged by one rule as well (FileStatus::
// othersMayWrite): a group write bit counts as the owner's own when the
// owner is the group's one member (a user private group, as a umask of 002
// expects), which is read from the user and group databases through
// `groupMembers`, so that tests can put a database of their own in.
#ifndef OVRA_PLATFORM_ENV_H_
#define OVRA_PLATFORM_ENV_H_

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovra {

class Env;

// The mode a call of the POSIX Env creates with when asked for `requested`:
// without the group and other write bits (the umask then applies as usual).
constexpr mode_t creationMode(mode_t requested) { return requested & ~static_cast<mode_t>(022); }

// The outcome of one system call.
struct SysResult {
  std::int64_t value = 0;  // the call's result (fd, byte count, offset); 0 when it has none
  int error = 0;           // the errno the call failed with; 0 on success

  bool ok() const { return error == 0; }
  static SysResult success(std::int64_t v = 0) { return {v, 0}; }
  static SysResult failure(int e) { return {-1, e}; }
};

// The part of a file's status the system uses (from stat/fstat/lstat).
struct FileStatus {
  std::int64_t device = 0;          // st_dev, widened
  std::uint64_t inode = 0;          // st_ino
  std::uint64_t size = 0;           // st_size
  std::int64_t modifiedSeconds = 0;      // st_mtim.tv_sec
  std::int64_t modifiedNanoseconds = 0;  // st_mtim.tv_nsec
  std::int64_t changedSeconds = 0;       // st_ctim.tv_sec: no call can set it back
  std::int64_t changedNanoseconds = 0;   // st_ctim.tv_nsec
  std::uint32_t mode = 0;           // st_mode: type bits and permission bits
  std::uint64_t linkCount = 0;      // st_nlink
  std::uint32_t owner = 0;          // st_uid
  std::uint32_t group = 0;          // st_gid

  bool isRegularFile() const;
  bool isDirectory() const;
  bool isSymbolicLink() const;
  std::uint32_t permissions() const { return mode & 07777; }
  // Whether users other than the owner may write it: the other write bit, or
  // the group write bit of a group with any member but the owner, with no
  // member at all, or whose members `env` cannot tell (Env::groupMembers).
  // A group whose one member is the owner (a user private group) is the
  // owner's own. The one judgement of the system: no caller reads the write
  // bits itself.
  bool othersMayWrite(Env& env) const;
  // Whether it is this process's user's and nobody else may write it (as
  // othersMayWrite judges).
  bool isPrivate(Env& env) const;
  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env();

  // The real POSIX implementation; lives as long as the process.
  static Env& posix();

  // open(2). O_CLOEXEC is always added; a file it creates gets
  // creationMode(mode) (see above). value: the new descriptor.
  virtual SysResult open(const std::string& path, int flags, mode_t mode = 0) = 0;
  // close(2). Not retried on EINTR (the descriptor is gone either way).
  virtual SysResult close(int fd) = 0;
  // read(2) / pread(2). value: bytes read, 0 at end of file.
  virtual SysResult read(int fd, void* buffer, std::size_t count) = 0;
  virtual SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) = 0;
  // write(2): one call, no loop. value: bytes written, possibly fewer than count.
  virtual SysResult write(int fd, const void* buffer, std::size_t count) = 0;
  // lseek(2). value: the resulting offset.
  virtual SysResult lseek(int fd, std::int64_t offset, int whence) = 0;
  // flock(2) with LOCK_SH, LOCK_EX, LOCK_UN, optionally | LOCK_NB.
  virtual SysResult flock(int fd, int operation) = 0;
  virtual SysResult ftruncate(int fd, std::int64_t length) = 0;
  virtual SysResult fsync(int fd) = 0;
  virtual SysResult fdatasync(int fd) = 0;
  // sync_file_range(2) (Linux): with SYNC_FILE_RANGE_WRITE it starts writing
  // the dirty pages of [offset, offset + length) back to the disk (to the end
  // of the file when `length` is 0) without waiting for them, so that a later
  // fsync waits less; it never makes anything durable by itself.
  virtual SysResult syncFileRange(int fd, std::int64_t offset, std::int64_t length,
                                  unsigned flags) = 0;
  virtual SysResult fstat(int fd, FileStatus& status) = 0;
  // stat(2) follows symbolic links; lstat(2) does not.
  virtual SysResult stat(const std::string& path, FileStatus& status) = 0;
  virtual SysResult lstat(const std::string& path, FileStatus& status) = 0;
  // link(2): fails with EEXIST when `to` exists.
  virtual SysResult link(const std::string& from, const std::string& to) = 0;
  // rename(2): replaces `to` atomically.
  virtual SysResult rename(const std::string& from, const std::string& to) = 0;
  virtual SysResult unlink(const std::string& path) = 0;
  // readlink(2): the text a symbolic link holds, in `target`.
  virtual SysResult readlink(const std::string& path, std::string& target) = 0;
  // mkdir(2) with creationMode(mode).
  virtual SysResult mkdir(const std::string& path, mode_t mode) = 0;
  virtual SysResult rmdir(const std::string& path) = 0;
  // fchmod(2): the permission bits of an open file.
  virtual SysResult fchmod(int fd, mode_t mode) = 0;
  // futimens(2) / utimensat(2) (relative to the working folder): a null
  // `times` sets access and modification times to now; `flags` is 0 or
  // AT_SYMLINK_NOFOLLOW.
  virtual SysResult futimens(int fd, const struct timespec* times) = 0;
  virtual SysResult utimensat(const std::string& path, const struct timespec* times,
                              int flags) = 0;
  // The names in a folder, without "." and "..", in no particular order.
  virtual SysResult listDirectory(const std::string& path, std::vector<std::string>& names) = 0;

  // openat(2), fstatat(2), linkat(2) and unlinkat(2) of a `name` inside the
  // folder open at `folder`: the name is looked up in that very folder, not
  // by a path that may lead elsewhere by the time it is used. `name` holds no
  // "/". openAt adds O_CLOEXEC and creates with creationMode(mode); statAt's
  // `flags` is 0 or AT_SYMLINK_NOFOLLOW; linkAt links `from` to `to`, both in
  // the folder (EEXIST when `to` exists).
  virtual SysResult openAt(int folder, const std::string& name, int flags, mode_t mode = 0) = 0;
  virtual SysResult statAt(int folder, const std::string& name, FileStatus& status,
                           int flags) = 0;
  virtual SysResult linkAt(int folder, const std::string& from, const std::string& to) = 0;
  virtual SysResult unlinkAt(int folder, const std::string& name) = 0;
  // readlinkat(2): the text the symbolic link `name` in the folder open at
  // `folder` holds, in `target` (EINVAL when it is no link).
  virtual SysResult readlinkAt(int folder, const std::string& name, std::string& target) = 0;
  // renameat(2) of `from` to `to`, both in the folder open at `folder`
  // (replaces `to` atomically), and the names in that very folder, as
  // listDirectory gives them.
  virtual SysResult renameAt(int folder, const std::string& from, const std::string& to) = 0;
  // renameat2(2) with RENAME_EXCHANGE (Linux) of `first` and `second`, both
  // in the folder open at `folder`: swaps the two existing items atomically,
  // folders included (there is no call that replaces a folder with another
  // in one step). Fails with ENOENT when either is missing.
  virtual SysResult renameExchangeAt(int folder, const std::string& first,
                                     const std::string& second) = 0;
  virtual SysResult listDirectoryAt(int folder, std::vector<std::string>& names) = 0;
  // mkdirat(2) (with creationMode) and unlinkat(2) with AT_REMOVEDIR (an
  // empty folder) of `name` in the folder open at `folder`.
  virtual SysResult mkdirAt(int folder, const std::string& name, mode_t mode) = 0;
  virtual SysResult rmdirAt(int folder, const std::string& name) = 0;

  // The users who belong to the group `group`, by user number, each once, in
  // no particular order: every user whose primary group it is (the user
  // database) and every member the group database lists by name. Fails with
  // ENOENT when the group is unknown, with EINVAL when a listed member is no
  // known user, and with a lookup's own error. A composition of lookups
  // (getgrgid_r, getpwnam_r and a walk of the user database), not one call.
  virtual SysResult groupMembers(std::uint32_t group, std::vector<std::uint32_t>& users) = 0;

  // Flushes a folder's entries (names created, renamed or removed in it) to
  // disk: open read-only, fsync, close, all through this Env.
  SysResult syncDirectory(const std::string& path);
  // Creates the folder and any missing parents (mkdir -p) with `mode` (as
  // mkdir narrows it); an existing folder is success, an existing item of
  // another kind EEXIST.
  SysResult makeFolders(const std::string& path, mode_t mode = 0777);
  // Removes the item and, for a folder, everything in it (symbolic links are
  // removed, never followed); a missing item is success. Stops at the first
  // failure, leaving the rest. The path up to the item's folder is followed
  // as given; from there on it is removeTreeAt.
  SysResult removeTree(const std::string& path);
  // The same for `name` inside the folder open at `folder` ("." and ".."
  // fail with EINVAL). Every folder of the tree is opened relative to the
  // one above it without following a link and emptied through that
  // descriptor, so a link found anywhere in the tree, or put there during
  // the walk, is removed and never leads the walk elsewhere.
  SysResult removeTreeAt(int folder, const std::string& name);
};

// Forwards every call to a target Env. Derive from it and override the calls a
// test wants to change. *target must outlive the wrapper.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(&target) {}
  Env& target() const { return *target_; }

  SysResult open(const std::string& path, int flags, mode_t mode = 0) override {
    return target_->open(path, flags, mode);
  }
  SysResult close(int fd) override { return target_->close(fd); }
  SysResult read(int fd, void* buffer, std::size_t count) override {
    return target_->read(fd, buffer, count);
  }
  SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    return target_->pread(fd, buffer, count, offset);
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    return target_->write(fd, buffer, count);
  }
  SysResult lseek(int fd, std::int64_t offset, int whence) override {
    return target_->lseek(fd, offset, whence);
  }
  SysResult flock(int fd, int operation) override { return target_->flock(fd, operation); }
  SysResult ftruncate(int fd, std::int64_t length) override {
    return target_->ftruncate(fd, length);
  }
  SysResult fsync(int fd) override { return target_->fsync(fd); }
  SysResult fdatasync(int fd) override { return target_->fdatasync(fd); }
  SysResult syncFileRange(int fd, std::int64_t offset, std::int64_t length,
                          unsigned flags) override {
    return target_->syncFileRange(fd, offset, length, flags);
  }
  SysResult fstat(int fd, FileStatus& status) override { return target_->fstat(fd, status); }
  SysResult stat(const std::string& path, FileStatus& status) override {
    return target_->stat(path, status);
  }
  SysResult lstat(const std::string& path, FileStatus& status) override {
    return target_->lstat(path, status);
  }
  SysResult link(const std::string& from, const std::string& to) override {
    return target_->link(from, to);
  }
  SysResult rename(const std::string& from, const std::string& to) override {
    return target_->rename(from, to);
  }
  SysResult unlink(const std::string& path) override { return target_->unlink(path); }
  SysResult readlink(const std::string& path, std::string& target) override {
    return target_->readlink(path, target);
  }
  SysResult mkdir(const std::string& path, mode_t mode) override {
    return target_->mkdir(path, mode);
  }
  SysResult rmdir(const std::string& path) override { return target_->rmdir(path); }
  SysResult fchmod(int fd, mode_t mode) override { return target_->fchmod(fd, mode); }
  SysResult futimens(int fd, const struct timespec* times) override {
    return target_->futimens(fd, times);
  }
  SysResult utimensat(const std::string& path, const struct timespec* times,
                      int flags) override {
    return target_->utimensat(path, times, flags);
  }
  SysResult listDirectory(const std::string& path, std::vector<std::string>& names) override {
    return target_->listDirectory(path, names);
  }
  SysResult openAt(int folder, const std::string& name, int flags, mode_t mode = 0) override {
    return target_->openAt(folder, name, flags, mode);
  }
  SysResult statAt(int folder, const std::string& name, FileStatus& status,
                   int flags) override {
    return target_->statAt(folder, name, status, flags);
  }
  SysResult linkAt(int folder, const std::string& from, const std::string& to) override {
    return target_->linkAt(folder, from, to);
  }
  SysResult unlinkAt(int folder, const std::string& name) override {
    return target_->unlinkAt(folder, name);
  }
  SysResult readlinkAt(int folder, const std::string& name, std::string& target) override {
    return target_->readlinkAt(folder, name, target);
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    return target_->renameAt(folder, from, to);
  }
  SysResult renameExchangeAt(int folder, const std::string& first,
                             const std::string& second) override {
    return target_->renameExchangeAt(folder, first, second);
  }
  SysResult listDirectoryAt(int folder, std::vector<std::string>& names) override {
    return target_->listDirectoryAt(folder, names);
  }
  SysResult mkdirAt(int folder, const std::string& name, mode_t mode) override {
    return target_->mkdirAt(folder, name, mode);
  }
  SysResult rmdirAt(int folder, const std::string& name) override {
    return target_->rmdirAt(folder, name);
  }
  SysResult groupMembers(std::uint32_t group, std::vector<std::uint32_t>& users) override {
    return target_->groupMembers(group, users);
  }

 private:
  Env* target_;
};

// The system's text for an error number (strerror). Never "Success": 0 reads
// "no error number was set".
std::string systemErrorText(int error);

}  // namespace ovra

#endif  // OVRA_PLATFORM_ENV_H_
