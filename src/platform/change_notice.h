// The cross-process change notice: a post under a name reaches, at once,
// every process of this user that listens under that name. A notice carries
// nothing but its arrival; listeners that were busy when several posts came
// may see them as one.
//
// How it works: each listener binds a Unix datagram socket in a folder of its
// own name inside the notice folder; a post sends one datagram to every socket
// found there and removes the sockets of listeners that have gone away. The
// notice folder is $XDG_RUNTIME_DIR/ovra-notices when that variable holds an
// absolute path, else /tmp/ovra-notices-<uid>. The name never becomes part of
// a path as written: its folder is named by a digest of it, so any name is
// safe. Folders are created private (0700); a notice folder that is not a
// folder of this user, or that others may write into, is refused (a post then
// reaches nobody, a listener throws).
//
// Posting never fails and never blocks: a listener whose queue is full
// already has a notice waiting. A listener is move-only, owns its socket and
// removes it when destroyed.
#ifndef OVRA_PLATFORM_CHANGE_NOTICE_H_
#define OVRA_PLATFORM_CHANGE_NOTICE_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ovra {

class ChangeNotice {
 public:
  // The notice folder of this process's user (see above).
  static std::string defaultFolder();

  // Posts `name` to every listener under it in `folder`. Returns how many
  // listeners were reached (none when nobody listens or the folder is
  // unusable). Never throws.
  static std::size_t post(std::string_view name, const std::string& folder = defaultFolder());
};

class ChangeListener {
 public:
  // Starts listening under `name`, creating the folders it needs. Throws
  // FileError when the socket cannot be made or bound (an unusable folder, a
  // path too long for a socket address).
  explicit ChangeListener(std::string_view name,
                          const std::string& folder = ChangeNotice::defaultFolder());
  ChangeListener(ChangeListener&& other) noexcept;
  ChangeListener& operator=(ChangeListener&& other) noexcept;
  ChangeListener(const ChangeListener&) = delete;
  ChangeListener& operator=(const ChangeListener&) = delete;
  ~ChangeListener();

  // A descriptor that polls readable while a notice is waiting, for hosts that
  // wait on several things at once. Consume the notices with take().
  int descriptor() const { return fd_; }

  // Waits up to `timeout` for a notice, then takes every waiting notice.
  // Returns how many were taken; 0 means the time ran out.
  std::size_t wait(std::chrono::milliseconds timeout);
  // Takes the waiting notices without waiting; returns how many.
  std::size_t take();

 private:
  void close();

  int fd_ = -1;
  std::string path_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_CHANGE_NOTICE_H_
