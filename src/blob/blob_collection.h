// BlobCollection: what one collection of a blob folder removed (or, in a dry
// run, would remove), and the collection itself, BlobStore::collect.
//
// collect(keeping, olderThan, dryRun, now) removes every stored file whose
// hash is not in `keeping` and every temporary ".put-" entry (of any kind: a
// folder goes with its contents, a symbolic link as a link), both only when
// old: modified strictly before `now` - `olderThan` seconds. A dry run removes
// nothing and reports exactly what a real run over the same folder would.
// Nothing else is touched: the quarantine folder, stray files, shard entries
// whose stem is no hash of their shard, and empty shard folders stay. A
// missing blob folder gives an empty result.
//
// A real run holds the store's exclusive lock, so no put runs meanwhile; a
// dry run takes no lock. Statuses are read without following symbolic links,
// and an entry whose status cannot be read (it vanished) is skipped; one that
// vanished before its unlink counts as removed. Throws BlobError: storage
// ("<path>: <error>" for a folder that cannot be listed or an unlink that
// fails), cancelled (checked before every entry). A failed collection keeps
// what it removed before the failure.
#ifndef OVRA_BLOB_BLOB_COLLECTION_H_
#define OVRA_BLOB_BLOB_COLLECTION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "blob/blob_hash.h"

namespace ovra {

struct BlobCollection {
  bool dryRun = false;
  // The hash of every stored file removed, ascending; a hash stands once per
  // file (twice for two files of one hash under different extensions).
  std::vector<BlobHash> removed;
  // The names of the temporary entries removed, ascending.
  std::vector<std::string> temporary;
  // The sizes of everything in both lists, as lstat reports them.
  std::int64_t bytes = 0;

  friend bool operator==(const BlobCollection&, const BlobCollection&) = default;
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_COLLECTION_H_
