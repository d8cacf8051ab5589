// BlobReferences: every distinct blob reference found in JSON values, the
// values of graph changes or every record of a workspace journal.
//
// The walk goes through arrays and objects; an object that reads as a
// reference (BlobRef::fromJSON succeeds) is taken whole and not searched any
// deeper, any other object is searched value by value. So a reference counts
// wherever it stands, and a reference nested inside another reference's extra
// members does not.
//
// Scanning a journal walks every complete line, so the result holds every
// reference any change ever recorded, also those of removed nodes and of
// values later replaced. The journal is read line by line in bounded memory.
// A missing journal is an error, not an empty result: a collection that keeps
// nothing would remove every old blob.
#ifndef OVRA_BLOB_BLOB_REFERENCES_H_
#define OVRA_BLOB_BLOB_REFERENCES_H_

#include <unordered_set>
#include <vector>

#include "blob/blob_digest.h"
#include "blob/blob_hash.h"
#include "blob/blob_ref.h"
#include "graph/graph_event.h"
#include "journal/graph_store.h"
#include "json/json_value.h"

namespace ovra {

struct BlobReferences {
  std::unordered_set<BlobRef> refs;

  BlobReferences() = default;
  explicit BlobReferences(std::unordered_set<BlobRef> found) : refs(std::move(found)) {}
  // The references in the JSON form of every event's change. Never fails.
  explicit BlobReferences(const std::vector<GraphEvent>& events);
  // The references in every record of the journal, in file order. Throws
  // BlobError: journal (the graph store's error; storage naming the file when
  // the journal is missing), cancelled (checked before every record).
  explicit BlobReferences(const GraphStore& store,
                          const BlobDigest::CancelCheck& cancelled = {});

  // The references found in one value.
  static std::unordered_set<BlobRef> refsIn(const JSONValue& value);
  // Adds the references found in `value` to `into`.
  static void collect(const JSONValue& value, std::unordered_set<BlobRef>& into);

  // One entry per distinct hash, whatever types and sizes refer to it.
  std::unordered_set<BlobHash> hashes() const;

  friend bool operator==(const BlobReferences&, const BlobReferences&) = default;
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_REFERENCES_H_
