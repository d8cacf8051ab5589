// BlobDigest: the SHA-256 hash and byte count of a stream, computed in one
// pass through a single 1 MiB buffer; the contents are never held whole.
//
// stream() reads a descriptor to its end and may copy every byte it reads to
// a second descriptor from the same buffer, starting the write-back of each
// piece as soon as it is written (a hint; its failure is ignored). The caller
// owns both descriptors: nothing here opens or closes them, and nothing
// written is rolled back on failure. `cancelled`, when given, is polled
// before every read.
#ifndef OVRA_BLOB_BLOB_DIGEST_H_
#define OVRA_BLOB_BLOB_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "blob/blob_hash.h"
#include "platform/env.h"
#include "platform/file_descriptor.h"

namespace ovra {

struct BlobDigest {
  static constexpr std::size_t kBufferSize = 1 << 20;

  BlobHash hash;
  std::int64_t count = 0;

  using CancelCheck = std::function<bool()>;

  // Throws BlobError: cancelled (checked before each read), storage with the
  // system's error text (no path) when a read or write fails.
  static BlobDigest stream(int source, std::optional<int> destination, Env& env = Env::posix(),
                           const CancelCheck& cancelled = {});
  // Opens `path` read-only and streams it; throws BlobError storage as
  // openSource() does when it cannot be opened, else as stream().
  static BlobDigest file(const std::string& path, Env& env = Env::posix(),
                         const CancelCheck& cancelled = {});

  // Opens the file at `path` read-only, with `flags` added, for hashing or
  // copying. The open never waits (a FIFO without a writer opens at once) and
  // it must give a regular file: a FIFO, a device or a folder has no end, or
  // no bytes that stay the same, so it is refused before anything is read.
  // Throws BlobError: storage "<path>: <error text>" when the open fails
  // (nothing there included), storage "<path>: not a regular file" for
  // anything else there (a symbolic link too, with O_NOFOLLOW in `flags`).
  static FileDescriptor openSource(const std::string& path, Env& env, int flags = 0);

  friend bool operator==(const BlobDigest&, const BlobDigest&) = default;
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_DIGEST_H_
