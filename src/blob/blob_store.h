// BlobStore: the content-addressed, write-once file store of one workspace, a
// folder "blobs" beside the journal. Every stored file is named by the SHA-256
// of its bytes and never changes once placed:
//
//   blobs/<shard>/<64 hex digits>[.<extension>]   a stored blob, mode 0444;
//                                                 shard = the first 2 digits,
//                                                 extension from the media type
//   blobs/.put-<UUID>                             a put being written, 0600
//   blobs/.corrupt/<name>.<UUID>                  a quarantined file
//   blobs/.lock                                   puts and collection meet here
//
// A value holding the folder's path and the Env every call goes through;
// nothing is held open between calls, and several processes may use one folder
// at once. A file gets its hash name only through one rename after it is
// complete and flushed, so readers never see a partial blob and a failed put
// never leaves one; every put removes its temporary file on failure.
//
// Puts take a shared advisory lock on "blobs/.lock" and a collection (see
// blob_collection.h) the exclusive one, so a put that finds its contents
// already stored never loses them to a collection running at the same moment.
//
// Long operations (hashing or copying a file, verifying, collecting) poll the
// caller's CancelCheck before every 1 MiB read and every entry they visit and
// then fail with BlobError::cancelled; storing bytes from memory never does.
//
// Errors: every operation throws BlobError only. A file-system failure is
// `storage` with a text of the path concerned, ": " and the system's error
// text (or the error text alone where the failing call has no path of its
// own, a read or a write); see each operation.
#ifndef OVRA_BLOB_BLOB_STORE_H_
#define OVRA_BLOB_BLOB_STORE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "blob/blob_collection.h"
#include "blob/blob_digest.h"
#include "blob/blob_hash.h"
#include "blob/blob_ref.h"
#include "platform/date.h"
#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"

namespace ovra {

class BlobStore {
 public:
  using CancelCheck = BlobDigest::CancelCheck;

  static constexpr std::string_view folderName = "blobs";
  static constexpr std::string_view corruptFolderName = ".corrupt";
  static constexpr std::string_view temporaryPrefix = ".put-";
  static constexpr std::string_view lockFileName = ".lock";

  // The store of `folder`/"blobs". Nothing is touched on disk. `env` must
  // outlive the store.
  explicit BlobStore(const std::string& folder, Env& env = Env::posix());

  const std::string& root() const { return root_; }
  Env& env() const { return *env_; }

  // The canonical place of a blob of this hash and media type, whether or not
  // anything is there.
  std::string fileURL(const BlobHash& hash, std::string_view type) const;
  // The stored file of the hash under any extension (the first in name
  // order), or absent. A name that merely begins with the digits and goes on
  // with anything but "." is not the hash's file.
  std::optional<std::string> existingFile(const BlobHash& hash) const;
  // The canonical place when something exists there, else existingFile().
  std::optional<std::string> url(const BlobRef& ref) const;
  bool contains(const BlobHash& hash) const;
  // The size of existingFile() (symbolic links followed), or absent.
  std::optional<std::int64_t> size(const BlobHash& hash) const;

  // Every put returns a reference to a whole blob. When the hash is stored
  // already, a put of bytes or of a copy renames its freshly written file
  // over the stored one (so a stored file damaged on disk is mended for the
  // cost of a rename; the name and extension stay the stored file's), and a
  // put by move hashes the stored file before its source goes: a damaged one
  // is quarantined as verify() does and the source placed instead.
  //
  // Stores bytes from memory under `type` (kept exactly as given). Throws
  // BlobError: storage (a folder, the temporary file, a write, the flush),
  // invalidReference "type: пустой" (checked once the bytes are written).
  BlobRef put(std::string_view data, const std::string& type) const;

  // Stores the file at `file`. With `move` false the source is copied, hashed
  // in the same pass, and left as it was. With `move` true it is hashed, then
  // flushed, made read-only and renamed into place itself (copied and then
  // unlinked when the shard lies on another volume), or unlinked when the
  // store already holds its contents. A symbolic link, or a file with more
  // than one link, is copied, never renamed, and only the name given is
  // unlinked afterwards; a source that is itself a stored file is never
  // unlinked. A failed put never unlinks its source.
  //
  // What is stored is always the file that was hashed, through the one
  // descriptor that hashed it: when another file is renamed over the source
  // while it is moved in, that file is put back at the source's name (or
  // quarantined when something new took the name) and the hashed bytes are
  // copied in; a name that no longer leads to the hashed file is never
  // unlinked.
  //
  // The source must be a regular file (a symbolic link to one is followed
  // when copying): its open never waits, and a FIFO, a device or a folder is
  // refused, touching nothing, with storage "<file>: not a regular file" (a
  // folder: "<file>: <EISDIR text>"). Throws BlobError: storage,
  // invalidReference, cancelled.
  BlobRef put(const std::string& file, const std::string& type, bool move,
              const CancelCheck& cancelled = {}) const;

  // Succeeds when the stored bytes of `ref` hash to its hash (the size is not
  // compared). Otherwise moves the file to ".corrupt" under its name, "." and
  // a fresh UUID and throws corrupt(expected, actual). Throws BlobError:
  // notFound (nothing stored), corrupt, storage, cancelled.
  void verify(const BlobRef& ref, const CancelCheck& cancelled = {}) const;

  // Removes unreferenced, old files; see blob_collection.h.
  BlobCollection collect(const std::unordered_set<BlobHash>& keeping, double olderThan,
                         bool dryRun, Date now, const CancelCheck& cancelled = {}) const;

 private:
  // The open lock file and the lock held on it (released first).
  struct Lock {
    FileDescriptor fd;
    FileLock lock;
  };

  // Takes the store's lock, creating the lock file when missing. Throws
  // storage "<lock path>: <error>".
  Lock lock(bool exclusive) const;
  // Creates a folder and its missing parents; an existing folder is success.
  void prepare(const std::string& folder) const;
  // Every stored file of the hash, in name order.
  std::vector<std::string> storedFiles(const BlobHash& hash) const;
  // Sets a file's times to now; failures are ignored.
  void touch(const std::string& path) const;

  // Writes a new blob through a temporary file: `writer` fills the open
  // descriptor and returns the digest of what it wrote.
  BlobRef persist(const std::string& type, const std::function<BlobDigest(int)>& writer) const;
  // A copy of the file at `source`.
  BlobRef copyIn(const std::string& source, const std::string& type,
                 const CancelCheck& cancelled) const;
  // Moves the file at `source` in.
  BlobRef take(const std::string& source, const std::string& type,
               const CancelCheck& cancelled) const;
  // Moves a stored file whose bytes no longer match its name to ".corrupt"
  // under its name, "." and a fresh UUID. Throws storage "<file>: <error>".
  void quarantine(const std::string& file) const;
  // Whether the stored `file` hashes to `hash`; a damaged one is quarantined
  // (and false returned). Throws as hashing and quarantine() do.
  bool storedIntact(const std::string& file, const BlobHash& hash,
                    const CancelCheck& cancelled) const;
  // A copy of what the open `source` holds from its offset on.
  BlobRef copyFrom(int source, const std::string& type, const CancelCheck& cancelled) const;
  // Unlinks a moved-in source after its bytes were stored, unless the name
  // leads to another file than `taken` by now or is a name of a stored file.
  void dropSource(const std::string& source, const BlobHash& hash, const FileStatus& taken) const;
  // Whether the canonical place of `ref` holds the file of `hashed`.
  bool placedFile(const BlobRef& ref, const FileStatus& hashed) const;
  // Undoes the placing of a file renamed over `source` after the open file
  // `hashed` was hashed as `ref`, and stores a copy of `hashed` instead.
  BlobRef replaceMisplaced(const std::string& source, const BlobRef& ref, int hashed,
                           const std::string& type, const CancelCheck& cancelled) const;
  // `fd`, its offset set back to the start. Throws storage "<error>".
  int rewound(int fd) const;
  // Renames a finished file to its canonical place and flushes the shard.
  // False, with nothing changed, when the shard is on another volume.
  bool place(const std::string& file, const BlobRef& ref) const;

  // A folder's entry names, ascending; none for a missing folder. Throws
  // storage "<folder>: <error>" for any other failure.
  std::vector<std::string> names(const std::string& folder) const;
  // Unlinks a file unless `dryRun`; a file already gone counts as removed.
  void remove(const std::string& path, bool dryRun) const;

  std::string root_;
  Env* env_;
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_STORE_H_
