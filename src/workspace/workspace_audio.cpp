// The workspace's recordings and blobs: the blob store beside the journal,
// adding a recording as one append, saving a transcript with its timing
// document, reading timings back and collecting unreferenced blobs.
#include <utility>

#include "blob/blob_digest.h"
#include "blob/blob_error.h"
#include "blob/blob_references.h"
#include "blob/blob_store.h"
#include "notes/audio_timing.h"
#include "notes/ovra_graph_audio.h"
#include "platform/file_error.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

// Runs a blob store call, mapping its BlobError to storage.
template <typename Call>
auto blobMapped(Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const BlobError& e) {
    throw OvraCoreError::storage(e.description());
  }
}

// The changes of one recording: `before`, then the audio node and its edges.
std::vector<GraphChange> recordingChanges(const Graph& graph, const GraphID& id, const BlobRef& blob,
                                          double duration, Date recordedAt,
                                          const std::vector<GraphID>& owners, bool transcribe,
                                          const std::vector<GraphChange>& before) {
  std::vector<GraphChange> changes = before;
  for (GraphChange& change :
       addAudio(OvraGraph(graph), id, blob, duration, recordedAt, owners, transcribe)) {
    changes.push_back(std::move(change));
  }
  return changes;
}

// Puts a moved recording back at `source` from its stored file, unless
// something is there already. A second link to the stored file comes first:
// it needs no room, which the failed append may just have lacked (a full
// disk, a file size limit), and a copy of the whole recording would fail for
// the same reason. The copy is left for where no link can be made (the store
// on another volume). Best effort: the stored file stays either way.
void restoreSource(const BlobStore& store, const BlobRef& stored, const std::string& source,
                   Env& env) {
  FileStatus status;
  if (env.lstat(source, status).ok()) return;
  const std::optional<std::string> file = store.url(stored);
  if (!file) return;
  if (env.link(*file, source).ok()) return;
  try {
    if (const std::optional<std::string> bytes = readFile(*file, env)) {
      writeFileAtomically(source, *bytes, env);
    }
  } catch (const FileError&) {
    // The recording is still in the store, where the collector leaves it for
    // a day; the operation's own error is what the caller hears of.
  }
}

}  // namespace

BlobStore Workspace::blobs() const { return BlobStore(folder_, env()); }

BlobRef Workspace::putBlob(const std::string& file, const std::string& type, bool move) const {
  return blobMapped([&] { return blobs().put(file, type, move); });
}

BlobRef Workspace::putBlob(std::string_view data, const std::string& type) const {
  return blobMapped([&] { return blobs().put(data, type); });
}

Workspace::AddedAudio Workspace::addAudio(const std::string& file, const std::string& type,
                                          double duration, Date recordedAt,
                                          const std::vector<GraphID>& owners, bool transcribe,
                                          bool move, const std::vector<GraphChange>& before) const {
  // Hashed before the journal is locked: a long recording keeps no other
  // process waiting.
  const BlobRef planned = blobMapped([&] {
    const BlobDigest digest = BlobDigest::file(file, env());
    return BlobRef(digest.hash, type, digest.count);
  });
  const GraphID id(UUID::random().uuidString());
  Held held = hold();
  const Date at = now();
  std::vector<GraphChange> changes =
      recordingChanges(held.graph, id, planned, duration, recordedAt, owners, transcribe, before);
  Graph checked = held.graph;
  mapped([&] { return checked.perform(changes, at); });

  const BlobStore store = blobs();
  const BlobRef stored = blobMapped([&] { return store.put(file, type, move); });
  try {
    if (stored != planned) {  // the file changed after it was hashed
      changes = recordingChanges(held.graph, id, stored, duration, recordedAt, owners, transcribe,
                                 before);
    }
    GraphTransaction transaction = mapped([&] { return held.graph.perform(changes, at); });
    mapped([&] { held.session.append(transaction.events); });
    return AddedAudio{id, std::move(transaction)};
  } catch (const OvraCoreError&) {
    if (move) restoreSource(store, stored, file, env());
    throw;
  }
}

std::optional<GraphTransaction> Workspace::saveTranscript(
    const GraphID& audio, std::string_view text, const std::optional<std::string>& language,
    const std::string& engine, const std::optional<std::string>& model,
    const std::optional<AudioTiming>& timing) const {
  std::optional<BlobRef> timingRef;
  if (timing) {
    const std::string bytes = timing->encoded();
    timingRef = putBlob(std::string_view(bytes), std::string(AudioTiming::mimeType));
  }
  Held held = hold();
  const std::vector<GraphChange> changes =
      setTranscript(OvraGraph(held.graph), audio, text, language, engine, model, timingRef);
  if (changes.empty()) return std::nullopt;
  GraphTransaction transaction = mapped([&] { return held.graph.perform(changes, now()); });
  mapped([&] { held.session.append(transaction.events); });
  return transaction;
}

std::optional<AudioTiming> Workspace::timing(const AudioClip& clip) const {
  if (!clip.timing) return std::nullopt;
  try {
    const std::optional<std::string> file = url(*clip.timing);
    if (!file) return std::nullopt;
    const std::optional<std::string> bytes = readFile(*file, env());
    if (!bytes) return std::nullopt;
    AudioTiming document = AudioTiming::decode(*bytes);
    if (!document.belongs(clip.blob)) return std::nullopt;
    return document;
  } catch (const FileError&) {
    return std::nullopt;
  } catch (const OvraCoreError&) {
    return std::nullopt;
  }
}

std::optional<std::string> Workspace::url(const BlobRef& ref) const {
  try {
    return blobs().url(ref);
  } catch (const BlobError&) {
    return std::nullopt;
  }
}

BlobCollection Workspace::collectBlobs(bool dryRun, double olderThan, Date now) const {
  return blobMapped([&] {
    const BlobReferences references(store());
    return blobs().collect(references.hashes(), olderThan, dryRun, now);
  });
}

}  // namespace ovra
