// KeptState: the graph of a journal kept on this machine between processes,
// so that a fresh process reads and parses only what was appended since the
// last one kept it.
//
// A kept file holds the graph of the journal's first `offset` bytes (whole
// lines) as this very build replayed them: its state in the form of
// graph_codec.h, and the events behind it in the form of binary_events.h. It
// also holds the number of lines those bytes span and of events a replay
// passed over, and the extras derived from the graph. The build's identity is
// recorded and a kept file of another build is not read: another build may
// apply events differently. It also holds what proves which bytes the graph
// came from: the journal's path and identity (device and inode), keyed
// digests of those bytes in consecutive pieces under a key drawn for the
// prefix and kept with it (taken of the bytes as they were read and
// replayed, never read again from the file for the purpose; the key is
// secret as the file is, so nobody who writes the journal alone can match
// them with other bytes),
// and, when it could be proven, the status the journal had while it held
// exactly those bytes (size, modification and change times; the change time
// cannot be set back by any call). A status is recorded only once settled:
// its change time lay further than the time stamps' granularity in the past
// when the file was seen to hold the digested bytes under it, so that any
// later write shows in the status, even a rewrite of the same length within
// one tick of a coarse clock. A settled status is taken as proof that the
// bytes are unchanged, as a version-control index takes a file's status, and
// with the same blind spot: a process that writes the journal through a
// shared mapping can change its bytes without moving its times (a second
// write to a page already dirty), and the kept graph and the beside forms
// then show the old bytes. The system's own writers append with write(2).
// Each part of the file has a checksum against damage, checked whenever the
// part is read.
//
// The graph is restored from its state and its events are only checked:
// they are read again (through the descriptor opened then, which the graph
// keeps) when its history is asked for (event_prefix.h). The lines that
// follow the kept bytes are the reader's to replay on it; the extras stay
// those of the kept graph, whose events remain the first ones of the graph
// grown from it. The Env a KeptState uses must outlive the graphs it reads.
//
// It is derived, local and disposable: kept files live under the user's cache
// home, never beside the journal (the shared folder is synced to other
// devices), and a kept file is used only when the journal still starts with the
// bytes it reflects: the same path and identity, at least `offset` bytes, and
// either the very status recorded (nothing was written since; the system's
// writers only ever append whole lines) or matching digests of the journal's
// first bytes. Anything else (another format version or build, a wrong digest,
// damage, a journal that is shorter, replaced or rewritten, a folder or file
// another user could write: not this user's, or with write permission for
// its group or others) and the kept file is ignored, never trusted, and
// replaced by the next write.
//
// The folder is opened once per read or write, and so is the folder holding
// it ("ovra" in the cache home): each relative to the one above, without
// following a link, and checked on its descriptor (this user's, nobody else
// may write into it); only the path to the folder above them (the cache
// home) may lead through links. The kept file, the temporary file, the
// rename and the clean-up all happen relative to the kept folder's
// descriptor, never by a path that may lead elsewhere by then.
//
// Writes replace the file atomically (a temporary file renamed over it; a
// kept file's bytes are flushed before the rename, a beside form's are not,
// and a damaged file is caught by its checksum; readable by the owner
// alone, as it holds its digests' key), take no journal lock and block no
// writer. Writers racing each other each land whole and the last one
// wins; a writer killed midway leaves the earlier file and at most a
// temporary one, which a later kept file's write removes once it is an hour
// old. Keepers take turns through two lock files of their own in the folder
// (awaitKeepingTurn).
//
// Beside forms: an upper layer may keep small forms of its own next to a
// kept file (a summary a quick command answers from without the graph), each
// in its own file ("<kept file>.<name>") with its own prefix proof, so that
// the form and the kept file may reflect different prefixes of the journal.
// A beside file holds its magic and version, a checksum over the rest, the
// build and the journal's path and the form's name, the prefix (as a kept
// file's head holds it, with up to kMaxBesidePieces pieces: a writer that
// appends adds one for the bytes it appended) and the form. It is read and
// written in the checked folder like a kept file; reading it proves nothing
// about the journal until holdsExactly() says the journal holds exactly the
// prefix's bytes.
//
// Nothing here throws; every failure reads as "no kept state".
#ifndef OVRA_JOURNAL_KEPT_STATE_H_
#define OVRA_JOURNAL_KEPT_STATE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/file_descriptor.h"
#include "platform/keyed_hash.h"

namespace ovra {

class KeptState {
 public:
  // The digest of the journal's bytes from the end of the previous piece (or
  // 0) up to `end`, under its prefix's key.
  struct Piece {
    std::uint64_t end = 0;
    KeyedHash::Digest digest{};
    friend bool operator==(const Piece&, const Piece&) = default;
  };

  // The journal as a kept file reflects it.
  struct Prefix {
    std::uint64_t offset = 0;  // bytes, just after a "\n"
    std::int64_t lines = 0;    // lines in those bytes, blank ones included
    std::int64_t skipped = 0;  // events a replay of them passed over
    // The journal's status while it held exactly `offset` bytes; absent
    // when none was seen (the digests then decide). Files keep its identity,
    // size and times (what is compared), and read back nothing else.
    std::optional<FileStatus> status;
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::vector<Piece> pieces;  // cover [0, offset) in order
    KeyedHash::Key key{};       // of the pieces' digests
    friend bool operator==(const Prefix&, const Prefix&) = default;
  };

  // A small form an upper layer keeps beside a journal's kept file, with a
  // prefix of its own: what it reflects of the journal.
  struct Beside {
    Prefix prefix;
    std::string form;  // opaque here
    friend bool operator==(const Beside&, const Beside&) = default;
  };

  // Named forms that upper layers derive from the graph of the prefix (the
  // boards of scopes) and keep along with it; opaque here.
  using Extras = std::map<std::string, std::string>;

  // Extras as read: views into the kept file's bytes, which `bytes` holds.
  struct ReadExtras {
    std::shared_ptr<const void> bytes;
    std::map<std::string, std::string_view, std::less<>> forms;
  };

  struct Contents {
    Prefix prefix;
    Graph graph;  // as a replay of the prefix built it, skipped() aside
    ReadExtras extras;
  };

  // Kept files hold at most this many pieces; a write that would need more
  // digests the whole prefix as one.
  static constexpr std::size_t kMaxPieces = 256;
  // Beside forms hold at most this many pieces (a quick writer adds one per
  // append).
  static constexpr std::size_t kMaxBesidePieces = 1024;

  // The folder for kept files: "ovra/kept" in the user's cache home
  // (AppFolders::cacheHome); absent when there is none.
  static std::optional<std::string> defaultFolder(const EnvironmentLookup& environment);

  // Touches no file. Every call on the kept files goes through `env`. The
  // last two names of `folder` are the folders reached without a link (see
  // above): "<cache home>/ovra/kept" for the default one.
  explicit KeptState(std::string folder, Env& env = Env::posix());

  const std::string& folder() const { return folder_; }

  // The kept file of the journal at `journalPath`.
  std::string fileFor(const std::string& journalPath) const;

  // The kept contents of the journal at `journalPath`, open at `fd` through
  // `journalEnv` and held under its lock, once every check above holds;
  // absent otherwise.
  std::optional<Contents> read(const std::string& journalPath, Env& journalEnv, int fd) const;

  // Replaces the kept file of `journalPath` with `graph` as the prefix's
  // (reading its history), its bytes on disk before it takes the name (so
  // the next journal flush does not carry them). False when it could not be
  // written (the old file, if any, stays).
  bool write(const std::string& journalPath, const Prefix& prefix, const Graph& graph,
             const Extras& extras = {}) const;

  // Keepers of one journal take turns: at most one keeps while at most one
  // more waits to keep after it, each holding an exclusive lock on a file of
  // its own in the folder (released when its descriptor closes). Returns
  // absent at once when another keeper already waits: that one reads the
  // journal only once its turn comes, so it keeps whatever this one would.
  // Otherwise waits for the keeper at work, if any, and returns the turn.
  // Absent also when the folder cannot be used. Never throws. Keepers that
  // each redid the whole work side by side would compete with each other and
  // with the commands that follow them.
  std::optional<FileDescriptor> awaitKeepingTurn(const std::string& journalPath) const;

  // The beside form `name` (letters, digits, '-' only; anything else reads
  // absent / writes false) of the journal at `journalPath`, as this build
  // wrote it for that very path; absent when missing, damaged (checksum), of
  // another build or path, not this user's, or the folder is unsafe. Not
  // checked against the journal: see holdsExactly(). Never throws.
  std::optional<Beside> readBeside(const std::string& journalPath, std::string_view name) const;
  // Replaces that form atomically (temporary file renamed over it, inside
  // the checked folder, like write()); false when it could not be written or
  // the prefix is not one readBeside() would take back (pieces that do not
  // cover it exactly or exceed kMaxBesidePieces, more lines than bytes, more
  // events passed over than lines), or the form is larger than a beside file
  // may be (kMaxBesideBytes).
  bool writeBeside(const std::string& journalPath, std::string_view name,
                   const Beside& beside) const;
  // Removes that form; false when it could not be removed (missing is
  // removed).
  bool removeBeside(const std::string& journalPath, std::string_view name) const;
  // Beside files larger than this are never read nor written.
  static constexpr std::uint64_t kMaxBesideBytes = 64 << 20;

  // Whether the journal open at `fd` (through `env`) holds exactly the
  // prefix's bytes and nothing more: same device and inode, size == offset
  // (offset 0 or the byte before it a "\n"), and either the recorded status
  // equals the journal's (same size, modification and change times) or the
  // pieces' digests match.
  static bool holdsExactly(const Prefix& prefix, Env& env, int fd);

  // Whether the file open at `fd` starts with bytes of the pieces' digests
  // under `key` (each piece hashed on its own; a long prefix on several
  // threads).
  static bool matches(Env& env, int fd, const KeyedHash::Key& key,
                      const std::vector<Piece>& pieces);
  // The same; and when they match, `pieces` become at most `maxPieces` that
  // cover the same bytes, with digests of the bytes checked: each run of
  // pieces shorter than PieceDigest::kPieceBytes merges into one (long ones
  // stay, for matches() to check on threads of their own), and all merge
  // into one when that leaves too many. Left as they were when they do not
  // match. On one thread: it is the work of settling, in the background.
  static bool matchesMerging(Env& env, int fd, const KeyedHash::Key& key,
                             std::vector<Piece>& pieces, std::size_t maxPieces);

  // The coarsest step the time stamps of a file with `status` may take: a
  // status is proof of the bytes seen under it only once its change time
  // lies further than this in the past.
  static std::chrono::nanoseconds timestampGranularity(const FileStatus& status);

 private:
  // The name of the kept file of `journalPath` inside the folder.
  static std::string nameFor(const std::string& journalPath);
  // The name of its beside form `name`; absent when `name` may not name one.
  static std::optional<std::string> besideNameFor(const std::string& journalPath,
                                                  std::string_view name);
  // The folder, open, when it and the folder holding it are this user's and
  // nobody else may write into them, each reached without a link (with
  // `create`, those missing made private, and the cache home when it is
  // missing); absent otherwise.
  std::optional<FileDescriptor> openFolder(bool create) const;
  // The file `name` in the folder open at `folder`, open, with its
  // `status`, when it is a regular file of this user's that nobody else may
  // write. Throws FileError.
  std::optional<FileDescriptor> openOwn(int folder, const std::string& name,
                                        FileStatus& status) const;
  // Removes temporary files of killed writers, an hour or more old, from the
  // folder open at `folder`.
  void sweep(int folder) const;

  std::string folder_;
  Env* env_;
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_KEPT_STATE_H_
