#include "blob/blob_digest.h"

#include <cerrno>
#include <fcntl.h>

#include <memory>
#include <utility>

#include "blob/blob_error.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/sha256.h"
#include "platform/whole_file.h"

namespace ovra {

BlobDigest BlobDigest::stream(int source, std::optional<int> destination, Env& env,
                              const CancelCheck& cancelled) {
  SHA256 hasher;
  std::int64_t count = 0;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]());
  for (;;) {
    if (cancelled && cancelled()) throw BlobError::cancelled();
    SysResult r = env.read(source, buffer.get(), kBufferSize);
    // An interrupted read is tried again, after another cancellation check.
    if (!r.ok() && r.error == EINTR) continue;
    if (!r.ok()) throw BlobError::storage(systemErrorText(r.error));
    if (r.value == 0) return BlobDigest{BlobHash::fromDigest(hasher.finish()), count};
    std::size_t got = static_cast<std::size_t>(r.value);
    hasher.update(buffer.get(), got);
    if (destination) {
      std::size_t written = 0;
      while (written < got) {
        SysResult w = env.write(*destination, buffer.get() + written, got - written);
        if (!w.ok() && w.error == EINTR) continue;
        if (!w.ok()) throw BlobError::storage(systemErrorText(w.error));
        // A write that reports nothing written would loop for ever; regular
        // files never do it, so it is reported as the failure it is.
        if (w.value <= 0) throw BlobError::storage(systemErrorText(EIO));
        written += static_cast<std::size_t>(w.value);
      }
      // Let the disk start on this piece while the next one is read and
      // hashed, so that the caller's flush at the end waits for little. A
      // hint only: the flush reports every write-back error, so a failure
      // here is not one.
      env.syncFileRange(*destination, count, static_cast<std::int64_t>(got),
                        SYNC_FILE_RANGE_WRITE);
    }
    count += static_cast<std::int64_t>(got);
  }
}

FileDescriptor BlobDigest::openSource(const std::string& path, Env& env, int flags) {
  try {
    std::optional<FileDescriptor> fd = openRegularFile(path, O_RDONLY | flags, 0, env);
    if (!fd) throw BlobError::storageAt(path, ENOENT);
    return std::move(*fd);
  } catch (const FileError& e) {
    // An error number is the open's own failure (a folder reads EISDIR);
    // none means something is there that is not a regular file.
    if (e.error() != 0) throw BlobError::storageAt(path, e.error());
    throw BlobError::storage(path + ": not a regular file");
  }
}

BlobDigest BlobDigest::file(const std::string& path, Env& env, const CancelCheck& cancelled) {
  FileDescriptor fd = openSource(path, env);
  return stream(fd.get(), std::nullopt, env, cancelled);
}

}  // namespace ovra
