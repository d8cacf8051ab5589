/*
 * Gathers blob references by one recursive walk over JSON, fed by a single value, a list of events
 * or a journal's records. All of them add to one set, so repeats merge.
 */
#include "blob/blob_references.h"

#include <cerrno>
#include <functional>

#include "blob/blob_error.h"
#include "graph/graph_error.h"
#include "platform/file_error.h"

namespace ovra {

void BlobReferences::collect(const JSONValue& value, std::unordered_set<BlobRef>& into) {
  if (const JSONValue::Array* array = value.array()) {
    for (const JSONValue& element : *array) collect(element, into);
  } else if (const JSONObject* object = value.object()) {
    // Tried before descending; an object that fails even one check is searched like any other.
    if (std::optional<BlobRef> ref = BlobRef::readJSON(value)) {
      into.insert(std::move(*ref));
      return;
    }
    for (const auto& entry : object->entries()) collect(entry.value, into);
  }
}

std::unordered_set<BlobRef> BlobReferences::refsIn(const JSONValue& value) {
  std::unordered_set<BlobRef> found;
  collect(value, found);
  return found;
}

BlobReferences::BlobReferences(const std::vector<GraphEvent>& events) {
  for (const GraphEvent& event : events) collect(event.change().json(), refs);
}

BlobReferences::BlobReferences(const GraphStore& store, const BlobDigest::CancelCheck& cancelled) {
  try {
    // A missing journal is no empty one: collecting against an empty keep
    // set would delete every old blob.
    const bool found = store.forEachRecord([&](JSONValue&& record) {
      // Throwing abandons the scan and the constructor with it, so no half-filled set can pass for
      // a complete one.
      if (cancelled && cancelled()) throw BlobError::cancelled();
      collect(record, refs);
    });
    // Thrown inside the try so that the handler below wraps it as a journal error, like a failed
    // read.
    if (!found) throw GraphError::storage(FileError("open", store.fileURL(), ENOENT).description());
  } catch (const GraphError& e) {
    throw BlobError::journal(e);
  }
}

// References to one hash as "image/png" and "image/gif" are two entries in refs but one here.
std::unordered_set<BlobHash> BlobReferences::hashes() const {
  std::unordered_set<BlobHash> out;
  for (const BlobRef& ref : refs) out.insert(ref.hash());
  return out;
}

}  // namespace ovra
