// The real Env: each method is the POSIX call of its name, retried on EINTR.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/env.h"

namespace ovra {

namespace {

// Turns a raw return value into a SysResult: negative means failure with the errno of the moment,
// so nothing may touch errno between the call and this. A negative value with errno still 0
// becomes EIO, because a failure carrying error 0 would read as ok().
SysResult outcome(std::int64_t r) {
  if (r < 0) return SysResult::failure(errno != 0 ? errno : EIO);
  return SysResult::success(r);
}

// Runs the call until it ends in something other than EINTR. The callable may run several times,
// so it must do nothing but the one system call.
template <typename Call>
SysResult retrying(Call call) {
  for (;;) {
    // Cleared before each try so that a stale EINTR from earlier work cannot cause a retry, nor
    // another old number be reported as this call's error.
    errno = 0;
    std::int64_t r = call();
    if (r < 0 && errno == EINTR) continue;
    return outcome(r);
  }
}

// Widens the kernel's fields to the fixed-size ones of FileStatus. Callers run it only after a
// successful call, so a failed stat leaves the caller's status as it was.
void fill(const struct stat& st, FileStatus& status) {
  status.device = static_cast<std::int64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  // A negative size would wrap to a huge unsigned number, so it is taken as 0.
  status.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  status.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  status.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  status.changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  status.mode = static_cast<std::uint32_t>(st.st_mode);
  status.linkCount = static_cast<std::uint64_t>(st.st_nlink);
  status.owner = static_cast<std::uint32_t>(st.st_uid);
  status.group = static_cast<std::uint32_t>(st.st_gid);
}

// Calls a reentrant database lookup (getgrgid_r and its kin) with a buffer
// that grows until the entry fits. Returns the lookup's error number.
template <typename Lookup>
int withRoom(std::vector<char>& buffer, Lookup lookup) {
  // 16 MiB. A buffer starting at 4096 bytes reaches it after 12 doublings; if the entry still does
  // not fit, ERANGE goes back to the caller and the loop ends.
  constexpr std::size_t kMostRoom = std::size_t{1} << 24;  // a sane entry is far smaller
  for (;;) {
    // These lookups return their error number instead of setting errno, so `retrying` does not
    // suit them and EINTR is handled here.
    int error;
    do {
      error = lookup(buffer.data(), buffer.size());
    } while (error == EINTR);
    if (error != ERANGE || buffer.size() >= kMostRoom) return error;
    // The buffer must not start empty, since doubling 0 would never make room. Resizing may move
    // it, which is why the lookup is handed data() and size() afresh on each try.
    buffer.resize(buffer.size() * 2);
  }
}

// The members the group database lists for the group, as user numbers.
int listedMembers(const struct group& entry, std::vector<std::uint32_t>& users) {
  // A buffer of its own: the strings `entry` points to, gr_mem among them, live in the caller's
  // buffer and must stay intact during this loop.
  std::vector<char> buffer(4096);
  for (char** name = entry.gr_mem; name != nullptr && *name != nullptr; ++name) {
    struct passwd user {};
    struct passwd* found = nullptr;
    const int error = withRoom(buffer, [&](char* room, std::size_t size) {
      return ::getpwnam_r(*name, &user, room, size, &found);
    });
    if (error != 0) return error;
    // getpwnam_r reports an unknown name as error 0 with a null result, so the pointer has to be
    // checked separately from the error.
    if (found == nullptr) return EINVAL;  // a member no user database knows
    users.push_back(static_cast<std::uint32_t>(user.pw_uid));
  }
  return 0;
}

// The users whose primary group is `group`: a walk of the whole user
// database. The walk's position is one per process (setpwent, getpwent_r,
// endpwent), so walks are taken one at a time; nothing else in the system
// walks the database.
int primaryMembers(gid_t group, std::vector<std::uint32_t>& users) {
  static std::mutex walking;
  // Held from setpwent to endpwent, as a second walk starting in between would reset the position
  // and make this one repeat or miss users.
  const std::lock_guard<std::mutex> lock(walking);
  std::vector<char> buffer(16384);
  ::setpwent();
  int error = 0;
  for (;;) {
    struct passwd user {};
    struct passwd* next = nullptr;
    error = withRoom(buffer, [&](char* room, std::size_t size) {
      return ::getpwent_r(&user, room, size, &next);
    });
    // Leaves the loop instead of returning, so that endpwent closes the database on failure as
    // well.
    if (error != 0 || next == nullptr) break;
    if (user.pw_gid == group) users.push_back(static_cast<std::uint32_t>(user.pw_uid));
  }
  ::endpwent();
  return error == ENOENT ? 0 : error;  // ENOENT: the walk's end
}

// Joins both sources of membership: names listed in the group entry and users whose primary group
// it is. `users` is emptied first and again on any failure, so a caller never sees a partial list.
SysResult membersOf(gid_t group, std::vector<std::uint32_t>& users) {
  users.clear();
  struct group entry {};
  struct group* found = nullptr;
  std::vector<char> buffer(4096);
  int error = withRoom(buffer, [&](char* room, std::size_t size) {
    return ::getgrgid_r(group, &entry, room, size, &found);
  });
  // An unknown group also comes back as error 0 with a null result; it must be caught before
  // `entry` is read.
  if (error == 0 && found == nullptr) error = ENOENT;
  if (error == 0) error = listedMembers(entry, users);
  if (error == 0) error = primaryMembers(group, users);
  if (error != 0) {
    users.clear();
    return SysResult::failure(error);
  }
  // A user may be listed as well as have the group as primary one.
  std::sort(users.begin(), users.end());
  // unique drops only neighbouring duplicates, hence the sort before it: 1001, 1000, 1001 becomes
  // 1000, 1001, 1001 and then 1000, 1001, giving a value of 2.
  users.erase(std::unique(users.begin(), users.end()), users.end());
  return SysResult::success(static_cast<std::int64_t>(users.size()));
}

// Has no fields, and errno is per thread, so one instance can serve all threads; the only shared
// state, the user database walk, is guarded in primaryMembers.
class PosixEnv final : public Env {
 public:
  SysResult open(const std::string& path, int flags, mode_t mode) override {
    // The mode matters only when the flags create a file: 0666 becomes 0644 here, before the umask
    // applies.
    return retrying([&] { return ::open(path.c_str(), flags | O_CLOEXEC, creationMode(mode)); });
  }
  SysResult close(int fd) override {
    errno = 0;
    int r = ::close(fd);
    // Does not go through `retrying`: by then the number may belong to a file another thread has
    // just opened, and a second close would hit that one.
    if (r < 0 && errno == EINTR) return SysResult::success();  // closed on Linux
    return outcome(r);
  }
  SysResult read(int fd, void* buffer, std::size_t count) override {
    return retrying([&] { return ::read(fd, buffer, count); });
  }
  SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    return retrying([&] { return ::pread(fd, buffer, count, static_cast<off_t>(offset)); });
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    // Retrying cannot write bytes twice: a write interrupted after some bytes returns their count,
    // and EINTR means none were written.
    return retrying([&] { return ::write(fd, buffer, count); });
  }
  SysResult lseek(int fd, std::int64_t offset, int whence) override {
    return retrying([&] { return ::lseek(fd, static_cast<off_t>(offset), whence); });
  }
  SysResult flock(int fd, int operation) override {
    // A blocking lock goes back to waiting after a signal, so a signal handler cannot break the
    // wait. With LOCK_NB a held lock is reported at once as EWOULDBLOCK.
    return retrying([&] { return ::flock(fd, operation); });
  }
  SysResult ftruncate(int fd, std::int64_t length) override {
    return retrying([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
  }
  SysResult fsync(int fd) override {
    return retrying([&] { return ::fsync(fd); });
  }
  SysResult fdatasync(int fd) override {
    return retrying([&] { return ::fdatasync(fd); });
  }
  SysResult syncFileRange(int fd, std::int64_t offset, std::int64_t length,
                          unsigned flags) override {
    return retrying([&] {
      return ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), flags);
    });
  }
  SysResult fstat(int fd, FileStatus& status) override {
    struct stat st {};
    SysResult r = retrying([&] { return ::fstat(fd, &st); });
    if (r.ok()) fill(st, status);
    return r;
  }
  SysResult stat(const std::string& path, FileStatus& status) override {
    struct stat st {};
    SysResult r = retrying([&] { return ::stat(path.c_str(), &st); });
    if (r.ok()) fill(st, status);
    return r;
  }
  SysResult lstat(const std::string& path, FileStatus& status) override {
    struct stat st {};
    SysResult r = retrying([&] { return ::lstat(path.c_str(), &st); });
    if (r.ok()) fill(st, status);
    return r;
  }
  SysResult link(const std::string& from, const std::string& to) override {
    return retrying([&] { return ::link(from.c_str(), to.c_str()); });
  }
  SysResult rename(const std::string& from, const std::string& to) override {
    return retrying([&] { return ::rename(from.c_str(), to.c_str()); });
  }
  SysResult unlink(const std::string& path) override {
    return retrying([&] { return ::unlink(path.c_str()); });
  }
  SysResult openAt(int folder, const std::string& name, int flags, mode_t mode) override {
    return retrying([&] {
      return ::openat(folder, name.c_str(), flags | O_CLOEXEC, creationMode(mode));
    });
  }
  SysResult statAt(int folder, const std::string& name, FileStatus& status,
                   int flags) override {
    struct stat st {};
    SysResult r = retrying([&] { return ::fstatat(folder, name.c_str(), &st, flags); });
    if (r.ok()) fill(st, status);
    return r;
  }
  SysResult linkAt(int folder, const std::string& from, const std::string& to) override {
    // With flags 0 a symbolic link at `from` is itself linked, not the file it leads to.
    return retrying([&] { return ::linkat(folder, from.c_str(), folder, to.c_str(), 0); });
  }
  SysResult unlinkAt(int folder, const std::string& name) override {
    // Flags 0 makes the call refuse folders, which removeTreeAt relies on; rmdirAt is the
    // counterpart for them.
    return retrying([&] { return ::unlinkat(folder, name.c_str(), 0); });
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    return retrying([&] { return ::renameat(folder, from.c_str(), folder, to.c_str()); });
  }
  SysResult renameExchangeAt(int folder, const std::string& first,
                             const std::string& second) override {
    return retrying([&] {
      return ::renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE);
    });
  }
  SysResult mkdirAt(int folder, const std::string& name, mode_t mode) override {
    return retrying([&] { return ::mkdirat(folder, name.c_str(), creationMode(mode)); });
  }
  SysResult rmdirAt(int folder, const std::string& name) override {
    return retrying([&] { return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR); });
  }
  SysResult groupMembers(std::uint32_t group, std::vector<std::uint32_t>& users) override {
    return membersOf(static_cast<gid_t>(group), users);
  }
  // Reads through a duplicate descriptor that `listed` closes along with the stream, so `folder`
  // stays open for the caller. Duplicates share one read position, so two listings of the same
  // descriptor must not run at once.
  SysResult listDirectoryAt(int folder, std::vector<std::string>& names) override {
    // fdopendir takes the descriptor it is given: hand it a copy.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return SysResult::failure(errno);
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      // Saved before close, which may overwrite errno. When fdopendir fails it has not taken the
      // copy, so it is closed here.
      const int error = errno;
      ::close(copy);
      return SysResult::failure(error);
    }
    // The copy shares the folder's read position: start from its beginning.
    ::rewinddir(dir);
    return listed(dir, names);
  }
  SysResult mkdir(const std::string& path, mode_t mode) override {
    return retrying([&] { return ::mkdir(path.c_str(), creationMode(mode)); });
  }
  SysResult rmdir(const std::string& path) override {
    return retrying([&] { return ::rmdir(path.c_str()); });
  }
  SysResult fchmod(int fd, mode_t mode) override {
    // The mode is passed on unchanged: neither creationMode nor the umask narrows it.
    return retrying([&] { return ::fchmod(fd, mode); });
  }
  SysResult futimens(int fd, const struct timespec* times) override {
    return retrying([&] { return ::futimens(fd, times); });
  }
  SysResult utimensat(const std::string& path, const struct timespec* times,
                      int flags) override {
    return retrying([&] { return ::utimensat(AT_FDCWD, path.c_str(), times, flags); });
  }
  SysResult readlink(const std::string& path, std::string& target) override {
    // AT_FDCWD makes a relative path start at the working folder, as readlink(2) does.
    return readlinkAt(AT_FDCWD, path, target);
  }
  SysResult readlinkAt(int folder, const std::string& name, std::string& target) override {
    target.assign(256, '\0');
    for (;;) {
      SysResult r = retrying(
          [&] { return ::readlinkat(folder, name.c_str(), target.data(), target.size()); });
      if (!r.ok()) return r;
      // readlinkat cuts long text silently and adds no terminator, so only a count below the
      // buffer size proves the text whole. A 255-byte target fits the first 256 bytes; one of
      // exactly 256 fills them and is read again with 512.
      if (static_cast<std::size_t>(r.value) < target.size()) {
        target.resize(static_cast<std::size_t>(r.value));
        return r;
      }
      target.assign(target.size() * 2, '\0');  // it may not have fitted
    }
  }
  SysResult listDirectory(const std::string& path, std::vector<std::string>& names) override {
    errno = 0;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return SysResult::failure(errno != 0 ? errno : EIO);
    return listed(dir, names);
  }

 private:
  // The names `dir` holds, without "." and ".."; closes it.
  static SysResult listed(DIR* dir, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
      // readdir returns null both at the end and on failure; only errno tells them apart, so it is
      // cleared before each call.
      errno = 0;
      struct dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        int error = errno;
        ::closedir(dir);
        if (error != 0) return SysResult::failure(error);
        return SysResult::success(static_cast<std::int64_t>(names.size()));
      }
      // removeTreeAt passes each listed name to itself and fails on these two with EINVAL.
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names.emplace_back(entry->d_name);
    }
  }
};

}  // namespace

Env::~Env() = default;

Env& Env::posix() {
  // A local static is initialised once even when several threads arrive together.
  static PosixEnv* env = new PosixEnv();  // never destroyed: usable during exit
  return *env;
}

SysResult Env::syncDirectory(const std::string& path) {
  SysResult opened = open(path, O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return opened;
  int fd = static_cast<int>(opened.value);
  SysResult synced = fsync(fd);
  // Closed whether or not the fsync worked, so the descriptor does not leak; the fsync error takes
  // precedence over one from close.
  SysResult closed = close(fd);
  if (!synced.ok()) return synced;
  return closed.ok() ? SysResult::success() : closed;
}

bool FileStatus::isRegularFile() const { return S_ISREG(mode); }
// Checks the cheap bits first and asks the databases only when the group write bit decides. With
// mode 0664 and owner 1000, members {1000} give false and {1000, 1001} give true; 0644 gives false
// without a lookup.
bool FileStatus::othersMayWrite(Env& env) const {
  if ((mode & S_IWOTH) != 0) return true;
  if ((mode & S_IWGRP) == 0) return false;
  // A umask of 002 makes what the user creates writable by the group: safe
  // only where the group is the user's alone. A group with no member at all
  // is not one (such groups serve programs that change their group).
  std::vector<std::uint32_t> members;
  // A failed lookup counts as writable by others, so doubt never makes a file look private.
  if (!env.groupMembers(group, members).ok() || members.empty()) return true;
  return std::any_of(members.begin(), members.end(),
                     [&](std::uint32_t member) { return member != owner; });
}
// Compares with the effective user, and does so first, so another user's file is turned down
// without a group lookup.
bool FileStatus::isPrivate(Env& env) const { return owner == ::geteuid() && !othersMayWrite(env); }
bool FileStatus::isDirectory() const { return S_ISDIR(mode); }
bool FileStatus::isSymbolicLink() const { return S_ISLNK(mode); }

std::string systemErrorText(int error) {
  // Handled apart because strerror's text for 0 is "Success", misleading in a failure message.
  if (error == 0) return "no error number was set";
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not live in `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace ovra
