#include "platform/trusted_way.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/whole_file.h"

namespace ovra {

std::string UntrustedWay::entryOfAnotherUser(const std::string& name) {
  std::string cause = "other users may write into the folder, and \"";
  cause.append(name).append("\" in it belongs to another user");
  return cause;
}

namespace {

// Root may change anything anyway; only another user's entry is a risk.
bool isTrustedOwner(std::uint32_t owner) { return owner == ::geteuid() || owner == 0; }

// Whether another user may write into a folder of the way. Its owner may,
// when that is another user, whatever its bits say now: an owner may change
// them.
bool othersMayWrite(const FileStatus& folder, Env& env) {
  return folder.othersMayWrite(env) || !isTrustedOwner(folder.owner);
}

// In a sticky folder only an entry's owner, or the folder's owner, may rename
// or remove it: it keeps others out only when the folder is the user's or
// root's.
bool isSticky(const FileStatus& folder) {
  return (folder.mode & S_ISVTX) != 0 && isTrustedOwner(folder.owner);
}

// The working folder's absolute path, or the errno of getcwd.
std::variant<std::string, int> workingFolder() {
  std::string path(256, '\0');
  for (;;) {
    if (::getcwd(path.data(), path.size()) != nullptr) {
      path.resize(path.find('\0'));
      return path;
    }
    if (errno != ERANGE) return errno;
    path.assign(path.size() * 2, '\0');
  }
}

using Stop = std::variant<UntrustedWay, WayError>;

// One walk. Folders open on the way are kept as a stack, so that ".." goes
// back to the folder the walk came from, as the kernel's ".." does, rather
// than to whatever a path text above it names now.
class Walk {
 public:
  explicit Walk(Env& env) : env_(env) {}

  // `given` as the system call would take it: up to a NUL, at most PATH_MAX
  // bytes with its NUL.
  TrustedWay run(const std::string& given) {
    const std::string path = given.substr(0, given.find('\0'));
    if (path.empty()) return WayError{ENOENT};
    if (path.size() >= PATH_MAX) return WayError{ENAMETOOLONG};
    if (std::optional<Stop> stop = start()) return asWay(std::move(*stop));
    if (path.front() != '/') {
      std::variant<std::string, int> working = workingFolder();
      if (const int* error = std::get_if<int>(&working)) return WayError{*error};
      schedule(path);
      schedule(std::get<std::string>(working));
    } else {
      schedule(path);
    }
    while (!pending_.empty()) {
      const std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (std::optional<Stop> stop = step(name)) return asWay(std::move(*stop));
    }
    const SysResult opened = env_.openAt(here().fd.get(), ".", O_RDONLY | O_DIRECTORY);
    if (!opened.ok()) return WayError{opened.error};
    return FileDescriptor(env_, static_cast<int>(opened.value));
  }

 private:
  // A folder open on the way, the path it was reached by, its status, and
  // whether others may write into it, once asked (see hereIsOpen()).
  struct Folder {
    FileDescriptor fd;
    std::string path;
    FileStatus status;
    std::optional<bool> open;
  };

  static TrustedWay asWay(Stop stop) {
    if (auto* untrusted = std::get_if<UntrustedWay>(&stop)) return std::move(*untrusted);
    return std::get<WayError>(stop);
  }

  const Folder& here() const { return folders_.back(); }

  // Whether others may write into the current folder: judged once a folder,
  // as the judgement may read the group database, and only for a folder an
  // entry is taken from (the folder reached is the caller's to judge).
  bool hereIsOpen() {
    Folder& folder = folders_.back();
    if (!folder.open) folder.open = othersMayWrite(folder.status, env_);
    return *folder.open;
  }

  // The way starts at "/", which no link can stand in for.
  std::optional<Stop> start() {
    const SysResult opened = env_.open("/", O_PATH | O_DIRECTORY);
    if (!opened.ok()) return WayError{opened.error};
    Folder root{FileDescriptor(env_, static_cast<int>(opened.value)), "/", {}, std::nullopt};
    if (const SysResult r = env_.fstat(root.fd.get(), root.status); !r.ok()) {
      return WayError{r.error};
    }
    folders_.push_back(std::move(root));
    return std::nullopt;
  }

  // Puts the names of `text` before the names still pending (the next one last).
  void schedule(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
      const std::size_t slash = text.rfind('/', end - 1);
      const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
      if (end > begin) pending_.push_back(text.substr(begin, end - begin));
      if (slash == std::string::npos) break;
      end = slash;
    }
  }

  std::optional<Stop> step(const std::string& name) {
    if (name == ".") return std::nullopt;
    if (name == "..") {
      if (folders_.size() > 1) folders_.pop_back();
      return std::nullopt;
    }
    if (hereIsOpen() && !isSticky(here().status)) {
      const bool owned = isTrustedOwner(here().status.owner);
      const std::string_view cause = owned ? UntrustedWay::notSticky : UntrustedWay::anotherUsers;
      return UntrustedWay{here().path, std::string(cause)};
    }
    const SysResult opened =
        env_.openAt(here().fd.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (opened.ok()) {
      return enter(FileDescriptor(env_, static_cast<int>(opened.value)), name);
    }
    // A link opened without following it, and as a folder, fails as not one.
    if (opened.error != ENOTDIR && opened.error != ELOOP) return WayError{opened.error};
    return follow(name, opened.error);
  }

  // The folder `name` of the current folder, open at `fd`, becomes the
  // current folder, once its owner is judged on that very descriptor.
  std::optional<Stop> enter(FileDescriptor fd, const std::string& name) {
    Folder entered{std::move(fd), joinPath(here().path, name), {}, std::nullopt};
    if (const SysResult r = env_.fstat(entered.fd.get(), entered.status); !r.ok()) {
      return WayError{r.error};
    }
    if (std::optional<Stop> refused = judgeEntry(name, entered.status.owner)) return refused;
    folders_.push_back(std::move(entered));
    return std::nullopt;
  }

  // `name` in the current folder, which is no folder: walked in its place
  // when it is a link, else the open's failure stands.
  std::optional<Stop> follow(const std::string& name, int openError) {
    FileStatus status;
    const SysResult stated = env_.statAt(here().fd.get(), name, status, AT_SYMLINK_NOFOLLOW);
    if (!stated.ok()) return WayError{stated.error};
    if (!status.isSymbolicLink()) return WayError{openError};
    if (std::optional<Stop> refused = judgeEntry(name, status.owner)) return refused;
    if (++linksFollowed_ > kMostLinks) return WayError{ELOOP};
    std::string text;
    if (const SysResult r = env_.readlinkAt(here().fd.get(), name, text); !r.ok()) {
      return WayError{r.error};
    }
    if (text.empty()) return WayError{ENOENT};
    if (text.front() == '/') folders_.erase(folders_.begin() + 1, folders_.end());
    schedule(text);
    return std::nullopt;
  }

  // An entry taken from a folder others may write (a sticky one: see step)
  // must be this user's or root's, or another user could have put it there.
  std::optional<Stop> judgeEntry(const std::string& name, std::uint32_t owner) {
    if (!hereIsOpen() || isTrustedOwner(owner)) return std::nullopt;
    return UntrustedWay{here().path, UntrustedWay::entryOfAnotherUser(name)};
  }

  Env& env_;
  std::vector<Folder> folders_;        // "/" first, the current folder last
  std::vector<std::string> pending_;   // the names still to walk, the next one last
  int linksFollowed_ = 0;
};

}  // namespace

TrustedWay openByTrustedWay(const std::string& path, Env& env) {
  return Walk(env).run(path);
}

}  // namespace ovra
