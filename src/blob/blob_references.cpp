#include "blob/blob_references.h"

#include <cerrno>
#include <functional>

#include "blob/blob_error.h"
#include "graph/graph_error.h"
#include "platform/file_error.h"

namespace ovra {

namespace {

// Hands every record of the journal to `visit`, in file order. Throws
// GraphError, storage when no journal exists.
void forEachRecord(const GraphStore& store, const std::function<void(const JSONValue&)>& visit) {
  FileStatus status;
  if (SysResult r = store.env().stat(store.fileURL(), status); !r.ok() && r.error == ENOENT) {
    throw GraphError::storage(FileError("open", store.fileURL(), ENOENT).description());
  }
  for (const JSONValue& record : store.records()) visit(record);
}

}  // namespace

void BlobReferences::collect(const JSONValue& value, std::unordered_set<BlobRef>& into) {
  if (const JSONValue::Array* array = value.array()) {
    for (const JSONValue& element : *array) collect(element, into);
  } else if (const JSONObject* object = value.object()) {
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
    forEachRecord(store, [&](const JSONValue& record) {
      if (cancelled && cancelled()) throw BlobError::cancelled();
      collect(record, refs);
    });
  } catch (const GraphError& e) {
    throw BlobError::journal(e);
  }
}

std::unordered_set<BlobHash> BlobReferences::hashes() const {
  std::unordered_set<BlobHash> out;
  for (const BlobRef& ref : refs) out.insert(ref.hash());
  return out;
}

}  // namespace ovra
