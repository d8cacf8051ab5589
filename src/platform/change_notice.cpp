#include "platform/change_notice.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/sha256.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

constexpr char kFolderName[] = "ovra-notices";

// Requires `path` to be a real folder of this user that nobody else may write
// into. Returns 0 or an errno.
int checkPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return EPERM;
  return 0;
}

// Creates `path` as a private folder when missing, then checks it as above.
int ensurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return checkPrivateFolder(path);
}

// The folder of one name: 16 hexadecimal digits of the name's digest.
std::string nameFolder(const std::string& folder, std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  const SHA256::Digest digest = SHA256::hash(name);
  std::string key;
  for (std::size_t i = 0; i < 8; ++i) {
    key += hex[digest[i] >> 4];
    key += hex[digest[i] & 0xF];
  }
  return joinPath(folder, key);
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int datagramSocket() {
  return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

}  // namespace

std::string ChangeNotice::defaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return joinPath(runtime, kFolderName);
  return "/tmp/" + std::string(kFolderName) + "-" + std::to_string(::geteuid());
}

std::size_t ChangeNotice::post(std::string_view name, const std::string& folder) {
  const std::string here = nameFolder(folder, name);
  if (checkPrivateFolder(here) != 0) return 0;
  std::vector<std::string> entries;
  if (!Env::posix().listDirectory(here, entries).ok()) return 0;
  FileDescriptor sender(Env::posix(), datagramSocket());
  if (!sender.valid()) return 0;
  std::size_t reached = 0;
  const char mark = 0;  // the datagram's one byte means nothing
  for (const std::string& entry : entries) {
    const std::string path = joinPath(here, entry);
    const std::optional<sockaddr_un> address = socketAddress(path);
    if (!address) continue;
    ssize_t sent;
    do {
      sent = ::sendto(sender.get(), &mark, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      ++reached;  // a full queue already holds a notice for that listener
    } else if (errno == ECONNREFUSED) {
      ::unlink(path.c_str());  // its listener is gone
    }
  }
  return reached;
}

ChangeListener::ChangeListener(std::string_view name, const std::string& folder) {
  if (int error = ensurePrivateFolder(folder); error != 0) throw FileError("mkdir", folder, error);
  const std::string here = nameFolder(folder, name);
  if (int error = ensurePrivateFolder(here); error != 0) throw FileError("mkdir", here, error);
  const std::string id = UUID::random().uuidString();
  path_ = joinPath(here, std::to_string(::getpid()) + "-" + id.substr(0, 8));
  const std::optional<sockaddr_un> address = socketAddress(path_);
  if (!address) throw FileError("bind", path_, ENAMETOOLONG);
  fd_ = datagramSocket();
  if (fd_ < 0) throw FileError("socket", path_, errno);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    const int error = errno;
    ::close(std::exchange(fd_, -1));
    throw FileError("bind", path_, error);
  }
}

ChangeListener::ChangeListener(ChangeListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ChangeListener& ChangeListener::operator=(ChangeListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

ChangeListener::~ChangeListener() { close(); }

void ChangeListener::close() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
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
