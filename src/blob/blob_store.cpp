#include "blob/blob_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "blob/blob_error.h"
#include "blob/blob_file_extension.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

constexpr mode_t kReadOnly = 0444;

// Whether two statuses are of one file, whatever its names.
bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

BlobStore::BlobStore(const std::string& folder, Env& env)
    : root_(joinPath(folder, folderName)), env_(&env) {}

std::string BlobStore::fileURL(const BlobHash& hash, std::string_view type) const {
  std::string name = hash.rawValue();
  if (std::optional<std::string> extension = BlobFileExtension::forType(type)) {
    name += "." + *extension;
  }
  return joinPath(joinPath(root_, hash.shard()), name);
}

std::vector<std::string> BlobStore::storedFiles(const BlobHash& hash) const {
  const std::string shard = joinPath(root_, hash.shard());
  std::vector<std::string> entries;
  if (!env_->listDirectory(shard, entries).ok()) return {};
  std::sort(entries.begin(), entries.end());
  const std::string& digits = hash.rawValue();
  std::vector<std::string> found;
  for (const std::string& name : entries) {
    if (name.compare(0, digits.size(), digits) != 0) continue;
    if (name.size() == digits.size() || name[digits.size()] == '.') {
      found.push_back(joinPath(shard, name));
    }
  }
  return found;
}

std::optional<std::string> BlobStore::existingFile(const BlobHash& hash) const {
  std::vector<std::string> found = storedFiles(hash);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::optional<std::string> BlobStore::url(const BlobRef& ref) const {
  std::string canonical = fileURL(ref.hash(), ref.type());
  FileStatus status;
  if (env_->stat(canonical, status).ok()) return canonical;
  return existingFile(ref.hash());
}

bool BlobStore::contains(const BlobHash& hash) const { return existingFile(hash).has_value(); }

std::optional<std::int64_t> BlobStore::size(const BlobHash& hash) const {
  std::optional<std::string> file = existingFile(hash);
  FileStatus status;
  if (!file || !env_->stat(*file, status).ok()) return std::nullopt;
  return static_cast<std::int64_t>(status.size);
}

void BlobStore::prepare(const std::string& folder) const {
  if (SysResult made = env_->makeFolders(folder); !made.ok()) {
    throw BlobError::storageAt(folder, made.error);
  }
}

BlobStore::Lock BlobStore::lock(bool exclusive) const {
  const std::string path = joinPath(root_, lockFileName);
  Lock held;
  int error = 0;
  held.fd = FileDescriptor::open(*env_, path, O_RDONLY | O_CREAT, 0644, &error);
  if (!held.fd.valid()) throw BlobError::storageAt(path, error);
  const auto mode = exclusive ? FileLock::Mode::exclusive : FileLock::Mode::shared;
  if (int e = FileLock::acquire(*env_, held.fd.get(), mode, held.lock); e != 0) {
    throw BlobError::storageAt(path, e);
  }
  return held;
}

void BlobStore::touch(const std::string& path) const { env_->utimensat(path, nullptr, 0); }

bool BlobStore::place(const std::string& file, const BlobRef& ref) const {
  const std::string shard = joinPath(root_, ref.hash().shard());
  prepare(shard);
  const std::string destination = fileURL(ref.hash(), ref.type());
  SysResult renamed = env_->rename(file, destination);
  if (renamed.ok()) {
    env_->syncDirectory(shard);  // durability of the new name; best effort
    return true;
  }
  if (renamed.error == EXDEV) return false;
  throw BlobError::storageAt(destination, renamed.error);
}

BlobRef BlobStore::persist(const std::string& type,
                           const std::function<BlobDigest(int)>& writer) const {
  const std::string temporary =
      joinPath(root_, std::string(temporaryPrefix) + UUID::random().uuidString());
  int error = 0;
  FileDescriptor fd =
      FileDescriptor::open(*env_, temporary, O_WRONLY | O_CREAT | O_EXCL, 0600, &error);
  if (!fd.valid()) throw BlobError::storageAt(temporary, error);
  // From here on every way out but a placement removes the temporary file.
  auto discard = [&] {
    fd.close();
    env_->unlink(temporary);
  };
  std::optional<BlobDigest> digest;
  try {
    digest = writer(fd.get());
  } catch (...) {
    discard();
    throw;
  }
  SysResult flushed = env_->fsync(fd.get());
  if (flushed.ok()) flushed = env_->fchmod(fd.get(), kReadOnly);
  if (!flushed.ok()) {
    discard();
    throw BlobError::storageAt(temporary, flushed.error);
  }
  // A failed close may be a failed write reported late: not a stored blob.
  if (SysResult closed = fd.close(); !closed.ok()) {
    discard();
    throw BlobError::storageAt(temporary, closed.error);
  }
  std::optional<BlobRef> ref;
  try {
    ref.emplace(digest->hash, type, digest->count);
    if (std::optional<std::string> existing = existingFile(digest->hash)) {
      // Stored already. The new bytes are whole and flushed, the stored file
      // may have been damaged on disk since: one rename puts the new file in
      // its place (the same bytes when nothing happened to it), fresh for the
      // collector either way.
      if (SysResult r = env_->rename(temporary, *existing); !r.ok()) {
        throw BlobError::storageAt(*existing, r.error);
      }
      env_->syncDirectory(parentFolder(*existing));  // durability; best effort
      return std::move(*ref);
    }
    if (!place(temporary, *ref)) {
      throw BlobError::storage(root_ + ": подпапка на другом томе");
    }
  } catch (...) {
    discard();
    throw;
  }
  return std::move(*ref);
}

BlobRef BlobStore::put(std::string_view data, const std::string& type) const {
  prepare(root_);
  Lock held = lock(false);
  return persist(type, [&](int fd) {
    if (int e = writeAll(*env_, fd, data); e != 0) {
      // A write that reports nothing written is taken as the failure it is.
      throw BlobError::storage(systemErrorText(e > 0 ? e : EIO));
    }
    // The disk writes while the bytes are hashed; the flush afterwards waits
    // for what is left. A hint: the flush reports any error.
    env_->syncFileRange(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return BlobDigest{BlobHash::of(data), static_cast<std::int64_t>(data.size())};
  });
}

BlobRef BlobStore::put(const std::string& file, const std::string& type, bool move,
                       const CancelCheck& cancelled) const {
  prepare(root_);
  Lock held = lock(false);
  return move ? take(file, type, cancelled) : copyIn(file, type, cancelled);
}

BlobRef BlobStore::copyIn(const std::string& source, const std::string& type,
                          const CancelCheck& cancelled) const {
  FileDescriptor in = BlobDigest::openSource(source, *env_);
  return copyFrom(in.get(), type, cancelled);
}

BlobRef BlobStore::copyFrom(int source, const std::string& type,
                            const CancelCheck& cancelled) const {
  return persist(type, [&](int out) { return BlobDigest::stream(source, out, *env_, cancelled); });
}

void BlobStore::dropSource(const std::string& source, const BlobHash& hash,
                           const FileStatus& taken) const {
  FileStatus status;
  if (!env_->lstat(source, status).ok() || !sameFile(status, taken)) {
    return;  // another file has the name now: not the caller's to lose
  }
  for (const std::string& stored : storedFiles(hash)) {
    FileStatus other;
    if (env_->lstat(stored, other).ok() && sameFile(other, status)) {
      return;  // the source is a name of the stored file itself
    }
  }
  env_->unlink(source);
}

BlobRef BlobStore::take(const std::string& source, const std::string& type,
                        const CancelCheck& cancelled) const {
  FileStatus named;
  if (env_->lstat(source, named).ok() && named.isSymbolicLink()) {
    // The store keeps a copy of what the link leads to; only the link goes.
    BlobRef ref = copyIn(source, type, cancelled);
    dropSource(source, ref.hash(), named);
    return ref;
  }
  // One descriptor serves hashing, flushing, the mode change and any copy, so
  // they all act on the file that was hashed; a name is used only to place it.
  FileDescriptor fd = BlobDigest::openSource(source, *env_, O_NOFOLLOW);
  FileStatus status;
  if (SysResult r = env_->fstat(fd.get(), status); !r.ok()) {
    throw BlobError::storageAt(source, r.error);
  }
  if (status.linkCount != 1) {
    // Bytes someone else can still reach and change: the store keeps a copy
    // of its own, and only the source's name goes.
    BlobRef ref = copyFrom(fd.get(), type, cancelled);
    dropSource(source, ref.hash(), status);
    return ref;
  }
  BlobDigest digest = BlobDigest::stream(fd.get(), std::nullopt, *env_, cancelled);
  BlobRef ref(digest.hash, type, digest.count);
  if (std::optional<std::string> existing = existingFile(digest.hash)) {
    // The source is the only sure copy until the stored file is known whole.
    if (storedIntact(*existing, digest.hash, cancelled)) {
      touch(*existing);
      fd.close();
      dropSource(source, digest.hash, status);
      return ref;
    }
  }
  if (SysResult r = env_->fsync(fd.get()); !r.ok()) throw BlobError::storageAt(source, r.error);
  if (SysResult r = env_->fchmod(fd.get(), kReadOnly); !r.ok()) {
    throw BlobError::storageAt(source, r.error);
  }
  env_->futimens(fd.get(), nullptr);  // a fresh time for the collector; best effort
  if (!place(source, ref)) {
    // The shard is on another volume: copy, then let the source go.
    BlobRef copied = copyFrom(rewound(fd.get()), type, cancelled);
    dropSource(source, copied.hash(), status);
    return copied;
  }
  if (placedFile(ref, status)) return ref;
  return replaceMisplaced(source, ref, fd.get(), type, cancelled);
}

bool BlobStore::placedFile(const BlobRef& ref, const FileStatus& hashed) const {
  FileStatus placed;
  return env_->lstat(fileURL(ref.hash(), ref.type()), placed).ok() && sameFile(placed, hashed);
}

BlobRef BlobStore::replaceMisplaced(const std::string& source, const BlobRef& ref, int hashed,
                                    const std::string& type, const CancelCheck& cancelled) const {
  // A file renamed over the source after it was hashed went in under a hash
  // that is not its own. It goes back to the source's name (to quarantine
  // when something new is there), and the bytes that were hashed, still open
  // here, go in as a copy.
  const std::string placed = fileURL(ref.hash(), ref.type());
  if (env_->link(placed, source).ok()) {
    env_->unlink(placed);
  } else {
    quarantine(placed);
  }
  return copyFrom(rewound(hashed), type, cancelled);
}

int BlobStore::rewound(int fd) const {
  if (SysResult r = env_->lseek(fd, 0, SEEK_SET); !r.ok()) {
    throw BlobError::storage(systemErrorText(r.error));
  }
  return fd;
}

void BlobStore::quarantine(const std::string& file) const {
  const std::string folder = joinPath(root_, corruptFolderName);
  prepare(folder);
  const std::string destination =
      joinPath(folder, lastComponent(file) + "." + UUID::random().uuidString());
  if (SysResult r = env_->rename(file, destination); !r.ok()) {
    throw BlobError::storageAt(file, r.error);
  }
}

bool BlobStore::storedIntact(const std::string& file, const BlobHash& hash,
                             const CancelCheck& cancelled) const {
  if (BlobDigest::file(file, *env_, cancelled).hash == hash) return true;
  quarantine(file);
  return false;
}

void BlobStore::verify(const BlobRef& ref, const CancelCheck& cancelled) const {
  std::optional<std::string> file = url(ref);
  if (!file) throw BlobError::notFound(ref.hash());
  BlobDigest digest = BlobDigest::file(*file, *env_, cancelled);
  if (digest.hash == ref.hash()) return;
  quarantine(*file);
  throw BlobError::corrupt(ref.hash(), digest.hash);
}

}  // namespace ovra
