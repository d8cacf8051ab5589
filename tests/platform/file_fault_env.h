// Test support for file code: a scratch folder that removes itself, and an Env
// that forwards to the real one but fails, or stops short, on the calls a test
// names. Header-only so that every test binary can include it.
#ifndef OVRA_TESTS_PLATFORM_FILE_FAULT_ENV_H_
#define OVRA_TESTS_PLATFORM_FILE_FAULT_ENV_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/open_folder.h"

namespace ovra::testing {

// A user that is neither this process's nor root.
inline std::uint32_t anotherUser() { return ::geteuid() == 65534 ? 65533 : 65534; }

// A fresh folder under the temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovra-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? std::string(made) : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The folder (or the folder `name` in it) held open, its files reached
  // through `env`.
  OpenFolder open(Env& env = Env::posix()) const { return openAt(path_, env); }
  OpenFolder open(const std::string& name, Env& env = Env::posix()) const {
    return openAt(file(name), env);
  }

  // Names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static OpenFolder openAt(const std::string& path, Env& env) {
    int error = 0;
    FileDescriptor fd = FileDescriptor::open(env, path, O_RDONLY | O_DIRECTORY, 0, &error);
    if (!fd.valid()) throw std::runtime_error(path + ": " + systemErrorText(error));
    return OpenFolder(std::move(fd), path);
  }

  std::string path_;
};

// A shared folder kept behind a link (a synced folder), and a folder all may
// write into that another user could point the link at instead: in `temp`,
// "synced" (0700), "open" (0777) and the link `name` leading to "synced".
// Fails with std::runtime_error naming the step that failed.
struct SyncedLink {
  SyncedLink(const TempFolder& temp, const std::string& name)
      : synced(temp.file("synced")), open(temp.file("open")), link(temp.file(name)) {
    made(::mkdir(synced.c_str(), 0700), synced);
    made(::mkdir(open.c_str(), 0700), open);
    made(::chmod(open.c_str(), 0777), open);
    pointAt(synced);
  }

  // The link leads to `open`, as another user who may write the folder
  // above it could make it; restore() leads it back to `synced`.
  void repoint() const { pointAt(open); }
  void restore() const { pointAt(synced); }

  std::string synced, open, link;

 private:
  static void made(int result, const std::string& path) {
    if (result != 0) throw std::runtime_error(path + ": " + systemErrorText(errno));
  }
  void pointAt(const std::string& target) const {
    if (::unlink(link.c_str()) != 0 && errno != ENOENT) made(-1, link);
    made(::symlink(target.c_str(), link.c_str()), link);
  }
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void appendBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

enum class Op {
  open, close, read, pread, write, lseek, flock, ftruncate, fsync, fdatasync, syncFileRange, fstat,
  stat, lstat, link, rename, renameExchange, unlink, mkdir, rmdir, listDirectory, kCount
};

// What happens to a call of one kind: after `skip` calls pass untouched, the
// next `times` calls (all of them when negative) fail with `error`, or, for
// writes and reads with `shortTo` set, go through with at most that many
// bytes and report success. Faults injected for one kind of call are used in
// order: the next takes over when the one before has run out.
struct Fault {
  int error = EIO;
  int skip = 0;
  int times = -1;
  std::optional<std::size_t> shortTo;
  // When set, only calls whose path contains this text are affected (calls
  // that take a path).
  std::string pathContains;

  static Fault fail(int error, int skip = 0, int times = -1) {
    Fault f;
    f.error = error;
    f.skip = skip;
    f.times = times;
    return f;
  }
  static Fault shortBy(std::size_t at_most, int skip = 0, int times = -1) {
    Fault f;
    f.shortTo = at_most;
    f.skip = skip;
    f.times = times;
    return f;
  }
  Fault on(std::string path_part) const {
    Fault f = *this;
    f.pathContains = std::move(path_part);
    return f;
  }
};

class FaultyEnv : public EnvWrapper {
 public:
  FaultyEnv() : EnvWrapper(Env::posix()) {}

  void inject(Op op, Fault fault) { faults_[index(op)].push_back(std::move(fault)); }
  void clear() { faults_ = {}; }
  int calls(Op op) const { return calls_[index(op)]; }
  void resetCounts() { calls_ = {}; }

  SysResult open(const std::string& path, int flags, mode_t mode = 0) override {
    if (auto f = take(Op::open, &path)) return SysResult::failure(f->error);
    return EnvWrapper::open(path, flags, mode);
  }
  SysResult close(int fd) override {
    if (auto f = take(Op::close)) {
      EnvWrapper::close(fd);  // the descriptor is gone either way
      return SysResult::failure(f->error);
    }
    return EnvWrapper::close(fd);
  }
  SysResult read(int fd, void* buffer, std::size_t count) override {
    if (auto f = take(Op::read)) {
      if (!f->shortTo) return SysResult::failure(f->error);
      count = std::min(count, *f->shortTo);
    }
    return EnvWrapper::read(fd, buffer, count);
  }
  SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    if (auto f = take(Op::pread)) {
      if (!f->shortTo) return SysResult::failure(f->error);
      count = std::min(count, *f->shortTo);
    }
    return EnvWrapper::pread(fd, buffer, count, offset);
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    if (auto f = take(Op::write)) {
      if (!f->shortTo) return SysResult::failure(f->error);
      count = std::min(count, *f->shortTo);
      if (count == 0) return SysResult::success(0);
    }
    return EnvWrapper::write(fd, buffer, count);
  }
  SysResult lseek(int fd, std::int64_t offset, int whence) override {
    if (auto f = take(Op::lseek)) return SysResult::failure(f->error);
    return EnvWrapper::lseek(fd, offset, whence);
  }
  SysResult flock(int fd, int operation) override {
    if (auto f = take(Op::flock)) return SysResult::failure(f->error);
    return EnvWrapper::flock(fd, operation);
  }
  SysResult ftruncate(int fd, std::int64_t length) override {
    if (auto f = take(Op::ftruncate)) return SysResult::failure(f->error);
    return EnvWrapper::ftruncate(fd, length);
  }
  SysResult fsync(int fd) override {
    if (auto f = take(Op::fsync)) return SysResult::failure(f->error);
    return EnvWrapper::fsync(fd);
  }
  SysResult fdatasync(int fd) override {
    if (auto f = take(Op::fdatasync)) return SysResult::failure(f->error);
    return EnvWrapper::fdatasync(fd);
  }
  SysResult syncFileRange(int fd, std::int64_t offset, std::int64_t length,
                          unsigned flags) override {
    if (auto f = take(Op::syncFileRange)) return SysResult::failure(f->error);
    return EnvWrapper::syncFileRange(fd, offset, length, flags);
  }
  SysResult fstat(int fd, FileStatus& status) override {
    if (auto f = take(Op::fstat)) return SysResult::failure(f->error);
    return EnvWrapper::fstat(fd, status);
  }
  SysResult stat(const std::string& path, FileStatus& status) override {
    if (auto f = take(Op::stat, &path)) return SysResult::failure(f->error);
    return EnvWrapper::stat(path, status);
  }
  SysResult lstat(const std::string& path, FileStatus& status) override {
    if (auto f = take(Op::lstat, &path)) return SysResult::failure(f->error);
    return EnvWrapper::lstat(path, status);
  }
  SysResult link(const std::string& from, const std::string& to) override {
    if (auto f = take(Op::link, &to)) return SysResult::failure(f->error);
    return EnvWrapper::link(from, to);
  }
  SysResult rename(const std::string& from, const std::string& to) override {
    if (auto f = take(Op::rename, &to)) return SysResult::failure(f->error);
    return EnvWrapper::rename(from, to);
  }
  SysResult unlink(const std::string& path) override {
    if (auto f = take(Op::unlink, &path)) return SysResult::failure(f->error);
    return EnvWrapper::unlink(path);
  }
  SysResult mkdir(const std::string& path, mode_t mode) override {
    if (auto f = take(Op::mkdir, &path)) return SysResult::failure(f->error);
    return EnvWrapper::mkdir(path, mode);
  }
  SysResult rmdir(const std::string& path) override {
    if (auto f = take(Op::rmdir, &path)) return SysResult::failure(f->error);
    return EnvWrapper::rmdir(path);
  }
  SysResult listDirectory(const std::string& path, std::vector<std::string>& names) override {
    if (auto f = take(Op::listDirectory, &path)) return SysResult::failure(f->error);
    return EnvWrapper::listDirectory(path, names);
  }
  // A name inside an open folder meets the faults of the path form of its call
  // (an open fault applies to openAt, stat or lstat to statAt by its flag),
  // matched on the name.
  SysResult openAt(int folder, const std::string& name, int flags, mode_t mode = 0) override {
    if (auto f = take(Op::open, &name)) return SysResult::failure(f->error);
    return EnvWrapper::openAt(folder, name, flags, mode);
  }
  SysResult statAt(int folder, const std::string& name, FileStatus& status, int flags) override {
    if (auto f = take((flags & AT_SYMLINK_NOFOLLOW) != 0 ? Op::lstat : Op::stat, &name)) {
      return SysResult::failure(f->error);
    }
    return EnvWrapper::statAt(folder, name, status, flags);
  }
  SysResult linkAt(int folder, const std::string& from, const std::string& to) override {
    if (auto f = take(Op::link, &to)) return SysResult::failure(f->error);
    return EnvWrapper::linkAt(folder, from, to);
  }
  SysResult mkdirAt(int folder, const std::string& name, mode_t mode) override {
    if (auto f = take(Op::mkdir, &name)) return SysResult::failure(f->error);
    return EnvWrapper::mkdirAt(folder, name, mode);
  }
  SysResult rmdirAt(int folder, const std::string& name) override {
    if (auto f = take(Op::rmdir, &name)) return SysResult::failure(f->error);
    return EnvWrapper::rmdirAt(folder, name);
  }
  SysResult unlinkAt(int folder, const std::string& name) override {
    if (auto f = take(Op::unlink, &name)) return SysResult::failure(f->error);
    return EnvWrapper::unlinkAt(folder, name);
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    if (auto f = take(Op::rename, &to)) return SysResult::failure(f->error);
    return EnvWrapper::renameAt(folder, from, to);
  }
  SysResult renameExchangeAt(int folder, const std::string& first,
                             const std::string& second) override {
    if (auto f = take(Op::renameExchange, &second)) return SysResult::failure(f->error);
    return EnvWrapper::renameExchangeAt(folder, first, second);
  }
  SysResult listDirectoryAt(int folder, std::vector<std::string>& names) override {
    if (auto f = take(Op::listDirectory)) return SysResult::failure(f->error);
    return EnvWrapper::listDirectoryAt(folder, names);
  }

 private:
  static std::size_t index(Op op) { return static_cast<std::size_t>(op); }

  std::optional<Fault> take(Op op, const std::string* path = nullptr) {
    ++calls_[index(op)];
    std::vector<Fault>& queue = faults_[index(op)];
    if (queue.empty()) return std::nullopt;
    Fault& front = queue.front();
    if (!front.pathContains.empty() &&
        (path == nullptr || path->find(front.pathContains) == std::string::npos)) {
      return std::nullopt;
    }
    if (front.skip > 0) {
      --front.skip;
      return std::nullopt;
    }
    Fault taken = front;
    if (front.times > 0 && --front.times == 0) queue.erase(queue.begin());
    return taken;
  }

  std::array<std::vector<Fault>, static_cast<std::size_t>(Op::kCount)> faults_{};
  std::array<int, static_cast<std::size_t>(Op::kCount)> calls_{};
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_PLATFORM_FILE_FAULT_ENV_H_
