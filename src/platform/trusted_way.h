// openByTrustedWay: opens a folder by its path only when no other user can
// have chosen where that path leads.
//
// A path is a chain of names, each looked up in the folder above it, and
// whoever may write into one of those folders may rename the entry there away
// and put a link to somewhere else at its name; in a sticky folder (/tmp)
// only the owner of an entry may rename it, but anyone may create a name
// first. So the path is walked one name at a time over descriptors, never by
// handing the text to the system: "/" is opened, then each name relative to
// the folder open above it without following a link; a link met on the way
// is read in that folder and its text walked in its place, from "/" again
// when the text is absolute. Names mean what the kernel makes of them: "."
// stays, ".." goes back to the folder walked before (after a link, the
// parent of the folder the link led to; "/" stays "/"), empty names between
// slashes are skipped, and after kMostLinks links the walk fails with ELOOP.
// A relative path is walked as the working folder's absolute path followed
// by the path. As the system call would, the walk takes the path up to a
// NUL, and fails with ENAMETOOLONG when it has PATH_MAX bytes or more.
//
// The rule, for every folder an entry (a folder or a link) is taken from on
// the way: when other users may write into it, it must be sticky, and the
// entry taken must belong to this user or to root (a folder judged on the
// descriptor opened, a link on its own status). A folder of another user's
// (not root's) is refused whatever its bits: its owner may change them, and
// may rename any entry of a sticky folder. The folder reached at the end
// is not judged: what it must be is the caller's rule.
//
// Outcome: the folder, opened for reading (O_RDONLY | O_DIRECTORY); or
// UntrustedWay naming the folder on the way that broke the rule, by the path
// walked to it (links resolved), with one of the causes below, "<name>" being
// the entry taken from it; or WayError with the errno of the call that failed
// (ENOENT, ENOTDIR, EACCES, ELOOP, ...). Every call goes through `env`; no
// error is thrown, and every descriptor of the way is closed before the
// return.
#ifndef OVRA_PLATFORM_TRUSTED_WAY_H_
#define OVRA_PLATFORM_TRUSTED_WAY_H_

#include <string>
#include <string_view>
#include <variant>

#include "platform/env.h"
#include "platform/file_descriptor.h"

namespace ovra {

// A folder on the way that another user could change the way through.
struct UntrustedWay {
  // Others may write into the folder and it is not sticky.
  static constexpr std::string_view notSticky =
      "other users may write into the folder, and it is not sticky";
  // The folder is another user's, who may write into it.
  static constexpr std::string_view anotherUsers = "the folder belongs to another user";

  std::string folder;  // the path walked to it
  std::string cause;   // notSticky, anotherUsers, or the text of entryOfAnotherUser
  friend bool operator==(const UntrustedWay&, const UntrustedWay&) = default;

  // Others may write into the (sticky) folder and `name` in it is neither
  // this user's nor root's: "other users may write into the folder, and
  // \"<name>\" in it belongs to another user".
  static std::string entryOfAnotherUser(const std::string& name);
};

// A call on the way failed with this errno.
struct WayError {
  int error = 0;
  friend bool operator==(const WayError&, const WayError&) = default;
};

using TrustedWay = std::variant<FileDescriptor, UntrustedWay, WayError>;

// The most links one walk follows, as the kernel's own bound.
inline constexpr int kMostLinks = 40;

TrustedWay openByTrustedWay(const std::string& path, Env& env = Env::posix());

}  // namespace ovra

#endif  // OVRA_PLATFORM_TRUSTED_WAY_H_
