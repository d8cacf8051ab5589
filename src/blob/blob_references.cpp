#include "blob/blob_references.h"

#include <cerrno>
#include <functional>

#include "blob/blob_error.h"
#include "graph/graph_error.h"
#include "graph/journal_reader.h"
#include "platform/file_error.h"

namespace ovra {

namespace {

// Hands every record of the journal to `visit`, in file order, reading line
// by line under the journal's shared lock, so memory stays bounded whatever
// the journal's size. Throws GraphError as GraphStore::records() does, and
// storage when no journal exists.
void forEachRecord(const GraphStore& store, const std::function<void(const JSONValue&)>& visit) {
  Env& env = store.env();
  std::optional<JournalReader::SharedFile> file = JournalReader::open(env, store.fileURL());
  if (!file) throw GraphError::storage(FileError("open", store.fileURL(), ENOENT).description());
  JournalReader reader(env, file->fd.get(), store.fileURL());
  while (std::optional<std::string_view> line = reader.next()) {
    if (line->empty()) continue;
    std::optional<JSONValue> record;
    try {
      record = JSONValue::parse(*line);
    } catch (const JSONParseError&) {
      throw GraphError::corruptJournal(reader.line());
    }
    if (!GraphStore::isRecord(*record)) throw GraphError::corruptJournal(reader.line());
    visit(*record);
  }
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
