// The cross-process change notice: a post under a name reaches, at once,
// every process of this user that listens under that name. A notice carries
// nothing but its arrival; listeners that were busy when several posts came
// may see them as one.
//
// How it works: each listener binds a Unix datagram socket in a folder of its
// own name inside the notice folder; a post sends one datagram to every socket
// found there and removes the sockets of listeners that have gone away. The
// name never becomes part of a path as written: its folder is named by a
// digest of it, so any name is safe.
//
// The notice folder is the user's own, never a fixed name in a folder others
// share: "ovra-notices" in $XDG_RUNTIME_DIR, else in $XDG_CACHE_HOME, else in
// $HOME/.cache (each only when an absolute path). Both folders are opened
// without following a link and checked on the opened descriptor: a folder of
// this user that nobody else may write into (created 0700), else it is
// refused (a post then reaches nobody, a listener throws). A post lists,
// checks and removes entries relative to the name folder's descriptor and
// touches sockets only; sockets are addressed through that descriptor too,
// so a socket address stays short however deep the folder lies.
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

#include "platform/environment.h"

namespace ovra {

class ChangeNotice {
 public:
  // The notice folder of this process's user (see above); empty when the
  // environment names none.
  static std::string defaultFolder(const EnvironmentLookup& environment = processEnvironment);

  // Posts `name` to every listener under it in `folder`. Returns how many
  // listeners were reached (none when nobody listens or the folder is
  // unusable). Never throws.
  static std::size_t post(std::string_view name, const std::string& folder = defaultFolder());
};

class ChangeListener {
 public:
  // Starts listening under `name` in the default folder, creating it and its
  // missing parents (0700). Throws FileError as below.
  explicit ChangeListener(std::string_view name);
  // Starts listening under `name` in `folder`, creating `folder` (not its
  // parents) and the name's folder when missing. Throws FileError when the
  // socket cannot be made or bound (a missing or refused folder).
  ChangeListener(std::string_view name, const std::string& folder);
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
  int folder_ = -1;  // the name's folder, where the socket lives
  std::string entry_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_CHANGE_NOTICE_H_
