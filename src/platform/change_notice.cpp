#include "platform/change_notice.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/app_folders.h"
#include "platform/env.h"
#include "platform/file_error.h"
#include "platform/sha256.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

constexpr char kFolderName[] = "ovra-notices";

// An open folder descriptor, closed on every way out.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Folder& operator=(Folder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Opens `name` in the folder `at` (or the path itself with AT_FDCWD) without
// following a link, and requires a folder of this user that nobody else may
// write into. Returns 0 and the folder, or an errno.
int openPrivateFolder(int at, const std::string& name, Folder& folder) {
  int fd;
  do {
    fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? ENOTDIR : errno;
  Folder opened(fd);
  Env& env = Env::posix();
  FileStatus status;
  if (SysResult r = env.fstat(fd, status); !r.ok()) return r.error;
  if (!status.isDirectory()) return ENOTDIR;
  if (!status.isPrivate(env)) return EPERM;
  folder = std::move(opened);
  return 0;
}

// Creates `name` in `at` as a private folder when missing, then opens it as above.
int makePrivateFolder(int at, const std::string& name, Folder& folder) {
  if (SysResult made = Env::posix().mkdirAt(at, name, 0700); !made.ok() && made.error != EEXIST) {
    return made.error;
  }
  return openPrivateFolder(at, name, folder);
}

// The folder name of one notice name: 16 hexadecimal digits of its digest.
std::string nameKey(std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  const SHA256::Digest digest = SHA256::hash(name);
  std::string key;
  for (std::size_t i = 0; i < 8; ++i) {
    key += hex[digest[i] >> 4];
    key += hex[digest[i] & 0xF];
  }
  return key;
}

// The address of `entry` in the open folder `folder`: reached through the
// descriptor itself where the process's descriptors are visible as paths,
// so it names the checked folder (whatever happens to the path meanwhile)
// and stays short; else the folder's path.
std::optional<sockaddr_un> socketAddress(int folder, const std::string& folderPath,
                                         const std::string& entry) {
  const std::string path = joinPath(descriptorPath(folder).value_or(folderPath), entry);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int datagramSocket() {
  return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// The names in an open folder, read through a descriptor of its own.
std::vector<std::string> entries(int folder) {
  std::vector<std::string> names;
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

bool isSocket(int folder, const std::string& entry) {
  struct stat st {};
  return ::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode);
}

// Sends the one-byte notice; true when the listener has one waiting. A
// listener that is gone has its socket removed.
bool notify(int sender, int folder, const std::string& folderPath, const std::string& entry) {
  const std::optional<sockaddr_un> address = socketAddress(folder, folderPath, entry);
  if (!address) return false;
  const char mark = 0;  // the datagram's one byte means nothing
  ssize_t sent;
  do {
    sent = ::sendto(sender, &mark, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  } while (sent < 0 && errno == EINTR);
  if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
    return true;  // a full queue already holds a notice for that listener
  }
  if (errno == ECONNREFUSED && isSocket(folder, entry)) ::unlinkat(folder, entry.c_str(), 0);
  return false;
}

std::string absolute(const EnvironmentLookup& environment, const std::string& name) {
  std::optional<std::string> value = environment(name);
  return value && value->starts_with('/') ? *value : std::string();
}

}  // namespace

std::string ChangeNotice::defaultFolder(const EnvironmentLookup& environment) {
  if (std::string runtime = absolute(environment, "XDG_RUNTIME_DIR"); !runtime.empty()) {
    return joinPath(runtime, kFolderName);
  }
  if (std::string cache = absolute(environment, "XDG_CACHE_HOME"); !cache.empty()) {
    return joinPath(cache, kFolderName);
  }
  if (std::string home = absolute(environment, "HOME"); !home.empty()) {
    return joinPath(joinPath(home, ".cache"), kFolderName);
  }
  return {};
}

std::size_t ChangeNotice::post(std::string_view name, const std::string& folder) {
  if (folder.empty()) return 0;
  Folder notices, here;
  if (openPrivateFolder(AT_FDCWD, folder, notices) != 0) return 0;
  const std::string key = nameKey(name);
  if (openPrivateFolder(notices.get(), key, here) != 0) return 0;
  const int sender = datagramSocket();
  if (sender < 0) return 0;
  const std::string herePath = joinPath(folder, key);
  std::size_t reached = 0;
  for (const std::string& entry : entries(here.get())) {
    if (isSocket(here.get(), entry) && notify(sender, here.get(), herePath, entry)) ++reached;
  }
  ::close(sender);
  return reached;
}

ChangeListener::ChangeListener(std::string_view name)
    : ChangeListener(name, [] {
        std::string folder = ChangeNotice::defaultFolder();
        if (folder.empty()) throw FileError("locate", "XDG_RUNTIME_DIR", ENOENT);
        AppFolders::createFolders(parentFolder(folder));
        return folder;
      }()) {}

ChangeListener::ChangeListener(std::string_view name, const std::string& folder) {
  Folder notices, here;
  if (int error = makePrivateFolder(AT_FDCWD, folder, notices); error != 0) {
    throw FileError("mkdir", folder, error);
  }
  const std::string key = nameKey(name);
  const std::string herePath = joinPath(folder, key);
  if (int error = makePrivateFolder(notices.get(), key, here); error != 0) {
    throw FileError("mkdir", herePath, error);
  }
  const std::string id = UUID::random().uuidString();
  entry_ = std::to_string(::getpid()) + "-" + id.substr(0, 8);
  const std::string path = joinPath(herePath, entry_);
  const std::optional<sockaddr_un> address = socketAddress(here.get(), herePath, entry_);
  if (!address) throw FileError("bind", path, ENAMETOOLONG);
  fd_ = datagramSocket();
  if (fd_ < 0) throw FileError("socket", path, errno);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    const int error = errno;
    ::close(std::exchange(fd_, -1));
    throw FileError("bind", path, error);
  }
  // bind makes the socket's file with the umask alone; it lies in a private
  // folder, but nothing the system makes is writable by others.
  struct stat st {};
  if (::fstatat(here.get(), entry_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    ::fchmodat(here.get(), entry_.c_str(), creationMode(st.st_mode & 07777), 0);
  }
  folder_ = here.release();
}

ChangeListener::ChangeListener(ChangeListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::exchange(other.folder_, -1)),
      entry_(std::move(other.entry_)) {}

ChangeListener& ChangeListener::operator=(ChangeListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::exchange(other.folder_, -1);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

ChangeListener::~ChangeListener() { close(); }

void ChangeListener::close() {
  if (fd_ < 0) return;
  ::unlinkat(folder_, entry_.c_str(), 0);
  ::close(std::exchange(folder_, -1));
  ::close(std::exchange(fd_, -1));
}

std::size_t ChangeListener::take() {
  std::size_t taken = 0;
  char byte;
  for (;;) {
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    if (got >= 0) {
      ++taken;
    } else if (errno != EINTR) {
      return taken;
    }
  }
}

std::size_t ChangeListener::wait(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + timeout;
  for (;;) {
    if (std::size_t taken = take(); taken > 0) return taken;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return 0;
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return 0;
  }
}

}  // namespace ovra
