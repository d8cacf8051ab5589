#include "journal/graph_cache.h"

#include <fcntl.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "graph/event_prefix.h"
#include "graph/graph_error.h"
#include "journal/journal_reader.h"
#include "journal/kept_fields.h"
#include "journal/piece_digest.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

GraphCache& GraphCache::shared() {
  static GraphCache* cache = new GraphCache();  // never destroyed: usable during exit
  return *cache;
}

Graph GraphCache::graph(const GraphStore& store) {
  std::unique_lock<std::mutex> guard(lock_);
  const std::string& path = store.fileURL();
  // An unchanged journal is answered from one stat, with no file lock.
  if (auto found = entries_.find(path); found != entries_.end()) {
    const std::optional<Stamp> now = stamp(store);
    if (now && unchanged(found->second, *now)) return found->second.graph;
  }
  // Waiting for the journal's shared lock must not hold the cache's lock: a
  // thread of this process may hold the journal's exclusive lock in a session
  // and be about to ask the cache for its graph.
  guard.unlock();
  std::optional<JournalReader::SharedFile> file;
  try {
    file = JournalReader::open(store);
  } catch (const GraphError&) {
    guard.lock();
    entries_.erase(path);
    throw;
  }
  guard.lock();
  return graphOf(store, file ? file->fd.get() : -1);
}

Graph GraphCache::graph(const GraphStore::Session& session) {
  std::lock_guard<std::mutex> guard(lock_);
  return graphOf(session.store(), session.descriptor());
}

void GraphCache::invalidate(const GraphStore& store) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.erase(store.fileURL());
}

GraphCache::Reads GraphCache::reads() const {
  std::lock_guard<std::mutex> guard(lock_);
  return Reads{fullReadCount_, tailReadCount_, keptReadCount_};
}

const KeptState* GraphCache::keptIn() const {
  std::lock_guard<std::mutex> guard(lock_);
  return kept_ ? &*kept_ : nullptr;
}

void GraphCache::keepIn(std::optional<KeptState> kept) {
  std::lock_guard<std::mutex> guard(lock_);
  kept_ = std::move(kept);
}

void GraphCache::keepFrom(std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  keptFrom_ = bytes;
}

void GraphCache::settleWithin(std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> guard(lock_);
  settleWithin_ = wait;
}

Graph GraphCache::graphOf(const GraphStore& store, int fd) {
  const std::string& path = store.fileURL();
  auto found = entries_.find(path);
  if (found != entries_.end()) {
    if (fd >= 0) {
      if (std::optional<Entry> entry = refreshed(found->second, store, fd)) {
        found->second = std::move(*entry);
        return found->second.graph;
      }
    }
    entries_.erase(found);
  }
  return fullRead(store, fd);
}

bool GraphCache::unchanged(const Entry& entry, const Stamp& now) {
  return now == entry.stamp;
}

Graph GraphCache::fullRead(const GraphStore& store, int fd) {
  if (fd < 0) {
    ++fullReadCount_;
    return Graph(std::vector<GraphEvent>());
  }
  if (kept_) {
    if (std::optional<Graph> graph = keptRead(store, fd)) return std::move(*graph);
  }
  Env& env = store.env();
  const std::optional<Stamp> before = stamp(env, fd);
  JournalReader reader(env, fd, store.fileURL());
  // A journal that will be kept is digested as it is read: the kept file
  // must describe the bytes this graph came from, whatever the file holds by
  // the time it is written. The key is drawn for it: digests are proof
  // only against whoever cannot read them and their key.
  std::shared_ptr<PieceDigest> digest;
  if (kept_ && before && before->size >= keptFrom_) {
    if (const std::optional<KeyedHash::Key> key = KeyedHash::randomKey()) {
      digest = std::make_shared<PieceDigest>(*key, 0, PieceDigest::pieceBytesFor(before->size));
      reader.digestInto(*digest);
    }
  }
  Graph graph(reader.events());
  ++fullReadCount_;
  enter(store, fd, graph, before, reader, {}, 0, std::move(digest));
  return graph;
}

std::optional<Graph> GraphCache::keptRead(const GraphStore& store, int fd) {
  Env& env = store.env();
  const std::optional<Stamp> before = stamp(env, fd);
  std::optional<KeptState::Contents> contents = kept_->read(store.fileURL(), env, fd);
  if (!contents) return std::nullopt;
  Graph graph = std::move(contents->graph);
  KeptState::Prefix& prefix = contents->prefix;
  graph.countSkipped(prefix.skipped);
  JournalReader reader(env, fd, store.fileURL(), prefix.offset, prefix.lines);
  auto digest = std::make_shared<PieceDigest>(prefix.key, prefix.offset,
                                              PieceDigest::pieceBytesFor(before ? before->size : 0));
  reader.digestInto(*digest);
  try {
    graph.replay(reader.events());
  } catch (const GraphError&) {
    // A line after the kept prefix that cannot be read: the full read
    // reports it, counted from the journal's own start.
    return std::nullopt;
  }
  ++fullReadCount_;
  ++keptReadCount_;
  // Forms derived from the kept graph are for its events, which stay the
  // first events of this graph whatever follows them (extra(),
  // extraOfOrigin()).
  std::shared_ptr<const KeptState::ReadExtras> extras;
  if (!contents->extras.forms.empty()) {
    extras = std::make_shared<const KeptState::ReadExtras>(std::move(contents->extras));
  }
  enter(store, fd, graph, before, reader, std::move(prefix.pieces), prefix.offset,
        std::move(digest), std::move(extras));
  return graph;
}

void GraphCache::enter(const GraphStore& store, int fd, const Graph& graph,
                       const std::optional<Stamp>& before, const JournalReader& reader,
                       std::vector<KeptState::Piece> pieces, std::uint64_t keptOffset,
                       std::shared_ptr<PieceDigest> digest,
                       std::shared_ptr<const KeptState::ReadExtras> extras) {
  Env& env = store.env();
  const std::optional<Stamp> after = stamp(env, fd);
  // Kept only from a stable file that ends with "\n".
  if (before && after && *before == *after && before->size > 0 && reader.tornBytes() == 0 &&
      reader.offset() == before->size) {
    if (std::optional<std::string> last = signature(env, fd, before->size)) {
      entries_.insert_or_assign(store.fileURL(),
                                Entry{graph, *before, before->size, std::move(*last),
                                      reader.line(), std::move(pieces), keptOffset, store,
                                      std::move(extras), std::move(digest)});
    }
  }
}

void GraphCache::keepExtras(std::function<KeptState::Extras(const Graph&)> derive,
                            std::function<bool()> takenUp) {
  std::lock_guard<std::mutex> guard(lock_);
  deriveExtras_ = std::move(derive);
  extrasTakenUp_ = std::move(takenUp);
}

std::shared_ptr<const std::string_view> GraphCache::extra(const Graph& graph,
                                                         const std::string& name) const {
  // Copies of one kept graph share its history: the same history and no
  // event applied since mean the same graph.
  const EventPrefix* origin = graph.restoredFrom();
  if (origin == nullptr || graph.eventCount() != origin->size()) return nullptr;
  return extraOfOrigin(graph, name);
}

std::shared_ptr<const std::string_view> GraphCache::extraOfOrigin(const Graph& graph,
                                                                 const std::string& name) const {
  // Graphs restored from one kept state share it as their origin, and a
  // graph only ever grows by events: its first events are the kept ones.
  const EventPrefix* origin = graph.restoredFrom();
  if (origin == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [path, entry] : entries_) {
    if (!entry.extras || entry.graph.restoredFrom() != origin) continue;
    const auto found = entry.extras->forms.find(name);
    if (found == entry.extras->forms.end()) return nullptr;
    return std::shared_ptr<const std::string_view>(entry.extras, &found->second);
  }
  return nullptr;
}

bool GraphCache::keepDue() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!kept_) return false;
  for (const auto& [path, entry] : entries_) {
    if (due(entry)) return true;
  }
  return false;
}

bool GraphCache::due(const Entry& entry) const {
  if (!entry.store) return false;
  const std::optional<Stamp> now = stamp(*entry.store);
  if (!now || now->size < keptFrom_) return false;
  return entry.offset != entry.keptOffset || entry.besideDue || !unchanged(entry, *now);
}

void GraphCache::renewBeside(const GraphStore& store) {
  std::lock_guard<std::mutex> guard(lock_);
  if (auto found = entries_.find(store.fileURL()); found != entries_.end()) found->second.besideDue = true;
}

void GraphCache::keep() {
  std::vector<GraphStore> stores;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!kept_) return;
    for (const auto& [path, entry] : entries_) {
      if (entry.store) stores.push_back(*entry.store);
    }
  }
  for (const GraphStore& store : stores) {
    // Taken before the journal is read: a keeper that waited for its turn
    // keeps the journal as it stands then.
    std::optional<KeptState> kept;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const auto found = entries_.find(store.fileURL());
      if (found == entries_.end() || !due(found->second)) continue;
      kept = kept_;
    }
    const std::optional<FileDescriptor> turn = kept->awaitKeepingTurn(store.fileURL());
    if (!turn) continue;
    // As in graph(): the journal's lock is never awaited under the cache's.
    std::optional<JournalReader::SharedFile> file;
    try {
      file = JournalReader::open(store);
    } catch (const GraphError&) {
      continue;
    }
    if (!file) continue;
    std::unique_lock<std::mutex> guard(lock_);
    auto found = entries_.find(store.fileURL());
    if (found == entries_.end()) continue;
    std::optional<Entry> current = refreshed(found->second, store, file->fd.get());
    if (!current) continue;
    found->second = std::move(*current);
    keepEntry(found->second, file, guard);
  }
}

bool GraphCache::behindWithinShare(const Entry& entry) const {
  return entry.keptOffset > 0 && entry.offset > entry.keptOffset &&
         entry.offset - entry.keptOffset <= entry.keptOffset / kTailShare &&
         (!extrasTakenUp_ || extrasTakenUp_());
}

void GraphCache::keepEntry(Entry& entry, std::optional<JournalReader::SharedFile>& file,
                           std::unique_lock<std::mutex>& guard) {
  // The kept file is written when it is behind, unless by few enough lines;
  // the beside form with it, alone when asked to be renewed, or when the
  // kept file stays behind and the form is not of the journal as it stands.
  const bool behind = entry.offset != entry.keptOffset;
  const bool keepsFile = behind && !behindWithinShare(entry);
  const bool renews = std::exchange(entry.besideDue, false);
  if (entry.offset < keptFrom_ || (!behind && !renews)) return;
  Env& env = entry.store->env();
  // The entry must be the file as it stands, so that the status recorded
  // belongs to exactly the bytes kept.
  if (const std::optional<Stamp> now = stamp(env, file->fd.get()); !now || *now != entry.stamp) {
    return;
  }
  std::optional<KeptState::Prefix> read = prefixOf(entry);
  if (!read) return;
  KeptState::Prefix prefix = std::move(*read);
  const Stamp seen = entry.stamp;
  const Graph graph = entry.graph;
  const GraphStore store = *entry.store;
  const KeptState kept = *kept_;
  const std::function<KeptState::Extras(const Graph&)> derive = deriveExtras_;
  const std::string besideName = besideName_;
  const std::function<std::optional<std::string>(const Graph&)> deriveBeside = deriveBeside_;
  const std::chrono::milliseconds wait = settleWithin_;
  // Settling, deriving, encoding and writing need neither lock.
  file.reset();
  guard.unlock();
  if (!keepsFile && !renews &&
      (!deriveBeside || besideCurrent(kept, store.fileURL(), besideName, seen))) {
    guard.lock();
    return;
  }
  prefix.status = settledStatus(store, seen, prefix.key, prefix.pieces, wait);
  const bool written = prefix.pieces.size() <= KeptState::kMaxPieces &&
                       (!keepsFile || kept.write(store.fileURL(), prefix, graph, extrasOf(derive, graph)));
  if (written && deriveBeside) writeBeside(kept, store, besideName, deriveBeside, prefix, graph);
  guard.lock();
  if (!written || !keepsFile) return;
  if (auto found = entries_.find(store.fileURL());
      found != entries_.end() && found->second.offset == prefix.offset) {
    found->second.keptOffset = prefix.offset;
    found->second.pieces = std::move(prefix.pieces);
    found->second.digest = std::make_shared<PieceDigest>(prefix.key, prefix.offset,
                                                         PieceDigest::pieceBytesFor(prefix.offset));
  }
}

KeptState::Extras GraphCache::extrasOf(const std::function<KeptState::Extras(const Graph&)>& derive,
                                       const Graph& graph) {
  if (!derive) return {};
  try {
    return derive(graph);
  } catch (const GraphError&) {
    return {};  // kept without them: the next process makes them afresh
  }
}

std::optional<KeptState::Prefix> GraphCache::prefixOf(const Entry& entry) {
  // The digest holds the key of the pieces known before it too.
  if (!entry.digest) return std::nullopt;
  KeptState::Prefix prefix;
  prefix.key = entry.digest->key();
  prefix.pieces = entry.pieces;
  const std::uint64_t known = prefix.pieces.empty() ? 0 : prefix.pieces.back().end;
  if (known < entry.offset) {
    for (KeptState::Piece& piece : entry.digest->pieces()) prefix.pieces.push_back(std::move(piece));
  }
  prefix.offset = entry.offset;
  prefix.lines = entry.lines;
  prefix.skipped = entry.graph.skipped();
  prefix.device = entry.stamp.device;
  prefix.inode = entry.stamp.inode;
  return prefix;
}

std::optional<KeptState::Prefix> GraphCache::prefix(const GraphStore::Session& session) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = entries_.find(session.store().fileURL());
  if (found == entries_.end() || !found->second.store) return std::nullopt;
  const std::optional<Stamp> now = stamp(session.store().env(), session.descriptor());
  if (!now || !unchanged(found->second, *now) || found->second.offset != now->size) return std::nullopt;
  return prefixOf(found->second);
}

namespace {

GraphCache::Stamp stampOf(const FileStatus& status) {
  return GraphCache::Stamp{status.device,           status.inode,
                           status.size,             status.modifiedSeconds,
                           status.modifiedNanoseconds, status.changedSeconds,
                           status.changedNanoseconds};
}

FileStatus statusOf(const GraphCache::Stamp& stamp) {
  FileStatus status;
  status.device = stamp.device;
  status.inode = stamp.inode;
  status.size = stamp.size;
  status.modifiedSeconds = stamp.seconds;
  status.modifiedNanoseconds = stamp.nanoseconds;
  status.changedSeconds = stamp.changedSeconds;
  status.changedNanoseconds = stamp.changedNanoseconds;
  return status;
}

}  // namespace

std::optional<FileStatus> GraphCache::settledStatus(const GraphStore& store, const Stamp& seen,
                                                    const KeyedHash::Key& key,
                                                    std::vector<KeptState::Piece>& pieces,
                                                    std::chrono::milliseconds wait) {
  using Clock = std::chrono::system_clock;
  const FileStatus status = statusOf(seen);
  const auto granularity = KeptState::timestampGranularity(status);
  const Clock::time_point changed(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(status.changedSeconds) +
      std::chrono::nanoseconds(status.changedNanoseconds)));
  // A write later than the status would show in its change time only once
  // that time lies a whole step of the clock behind.
  if (const auto left = changed + granularity - Clock::now(); left >= Clock::duration::zero()) {
    if (left > wait) return std::nullopt;
    std::this_thread::sleep_for(left + std::chrono::milliseconds(1));
  }
  // No lock is taken: a writer never waits for this check, and whatever it
  // (or anybody else) writes meanwhile shows in the status compared after.
  std::optional<FileDescriptor> file;
  try {
    file = store.openFile(O_RDONLY);
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (!file) return std::nullopt;
  Env& env = store.env();
  const int fd = file->get();
  const Clock::time_point moment = Clock::now();
  if (stamp(env, fd) != seen || moment - changed <= granularity) return std::nullopt;
  // Checked while the status holds: what the digests describe is what the
  // file holds under it, and any write after this shows in the status.
  std::vector<KeptState::Piece> checked = pieces;
  if (!KeptState::matchesMerging(env, fd, key, checked, KeptState::kMaxPieces)) return std::nullopt;
  if (stamp(env, fd) != seen) return std::nullopt;
  pieces = std::move(checked);
  return status;
}

void GraphCache::keepBeside(std::string name,
                            std::function<std::optional<std::string>(const Graph&)> derive) {
  std::lock_guard<std::mutex> guard(lock_);
  besideName_ = std::move(name);
  deriveBeside_ = std::move(derive);
}

bool GraphCache::endsAt(const std::optional<Stamp>& journal, const KeptState::Prefix& prefix) {
  return journal && journal->device == prefix.device && journal->inode == prefix.inode &&
         journal->size == prefix.offset;
}

bool GraphCache::besideCurrent(const KeptState& kept, const std::string& path,
                               const std::string& name, const Stamp& journal) {
  const std::optional<KeptState::Beside> beside = kept.readBeside(path, name);
  if (!beside || !endsAt(journal, beside->prefix)) return false;
  // Without a status, the quick writer that wrote it has it settled.
  return !beside->prefix.status || kept::sameStatus(*beside->prefix.status, statusOf(journal));
}

void GraphCache::writeBeside(const KeptState& kept, const GraphStore& store, const std::string& name,
                             const std::function<std::optional<std::string>(const Graph&)>& derive,
                             const KeptState::Prefix& prefix, const Graph& graph) {
  // A form that cannot be derived is not kept, as one derived as none.
  std::optional<std::string> form;
  try {
    form = derive(graph);
  } catch (const GraphError&) {
  }
  // Quick writers append and rewrite the form under the journal's exclusive
  // lock: under its shared one, a journal that still ends at the prefix has
  // no later form beside it to lose.
  try {
    const std::optional<JournalReader::SharedFile> file = JournalReader::open(store);
    if (!file) return;
    if (!endsAt(stamp(store.env(), file->fd.get()), prefix)) return;
    if (form) {
      kept.writeBeside(store.fileURL(), name, KeptState::Beside{prefix, std::move(*form)});
    } else {
      // An older form would describe a graph this journal no longer gives.
      kept.removeBeside(store.fileURL(), name);
    }
  } catch (const GraphError&) {
    return;
  }
}

bool GraphCache::settleBeside(const GraphStore& store, std::string_view name,
                              std::chrono::milliseconds wait) {
  std::optional<KeptState> kept;
  {
    std::lock_guard<std::mutex> guard(lock_);
    kept = kept_;
  }
  if (!kept) return false;
  const std::optional<KeptState::Beside> start = kept->readBeside(store.fileURL(), name);
  if (!start || start->prefix.status) return false;
  // Only its identity and size are checked here: the bytes are checked once,
  // under the settled status, by settledStatus().
  std::optional<Stamp> seen;
  try {
    std::optional<JournalReader::SharedFile> file = JournalReader::open(store);
    if (!file) return false;
    seen = stamp(store.env(), file->fd.get());
  } catch (const GraphError&) {
    return false;
  }
  if (!endsAt(seen, start->prefix)) return false;
  KeptState::Beside settled = *start;
  settled.prefix.status =
      settledStatus(store, *seen, settled.prefix.key, settled.prefix.pieces, wait);
  if (!settled.prefix.status) return false;
  // Under the shared lock no writer appends, and one that rewrote the form
  // since it was read shows in the form.
  try {
    std::optional<JournalReader::SharedFile> file = JournalReader::open(store);
    if (!file || stamp(store.env(), file->fd.get()) != seen ||
        kept->readBeside(store.fileURL(), name) != start) {
      return false;
    }
    return kept->writeBeside(store.fileURL(), name, settled);
  } catch (const GraphError&) {
    return false;
  }
}

std::optional<GraphCache::Entry> GraphCache::refreshed(const Entry& entry,
                                                       const GraphStore& store, int fd) {
  Env& env = store.env();
  const std::optional<Stamp> now = stamp(env, fd);
  if (!now) return std::nullopt;
  if (now->device != entry.stamp.device || now->inode != entry.stamp.inode) return std::nullopt;
  if (now->size < entry.offset) return std::nullopt;
  if (unchanged(entry, *now)) return entry;
  if (entry.offset >= now->size) return std::nullopt;  // changed without growing

  std::vector<GraphEvent> added;
  try {
    // The bytes just before the cached offset must still be the ones read
    // then; the tail's lines follow them.
    const std::uint64_t from = entry.offset - entry.signature.size();
    JournalReader reader(env, fd, store.fileURL(), from);
    const std::optional<std::string_view> known = reader.raw(entry.signature.size());
    if (!known || *known != entry.signature) return std::nullopt;
    std::shared_ptr<PieceDigest> digest;
    if (entry.digest) {
      digest = std::make_shared<PieceDigest>(entry.digest->branch());
      reader.digestInto(*digest);
    }
    if (reader.forEachEvent([&](GraphEvent&& event) { added.push_back(std::move(event)); })) {
      return std::nullopt;
    }
    // A torn tail, or nothing new after all: the full read decides.
    if (reader.tornBytes() != 0 || reader.offset() == entry.offset) return std::nullopt;

    ++tailReadCount_;
    Entry next{entry.graph,  {},           reader.offset(),  {},           entry.lines + reader.line(),
               entry.pieces, entry.keptOffset, entry.store, entry.extras, std::move(digest)};
    next.graph.replay(std::move(added));
    next.stamp.device = now->device;
    next.stamp.inode = now->inode;
    next.stamp.size = next.offset;
    if (next.offset == now->size) {
      next.stamp.seconds = now->seconds;
      next.stamp.nanoseconds = now->nanoseconds;
      next.stamp.changedSeconds = now->changedSeconds;
      next.stamp.changedNanoseconds = now->changedNanoseconds;
    } else {
      // The file grew while it was read: a modification time no file has, so
      // that the next call never takes it for unchanged.
      next.stamp.seconds = 0;
      next.stamp.nanoseconds = -1;
    }
    static_assert(JournalReader::kRecent >= kSignatureLength);
    const std::size_t length = std::min<std::uint64_t>(kSignatureLength, next.offset - from);
    if (const std::string_view held = reader.recent(length); held.size() == length) {
      next.signature = std::string(held);
    } else if (std::optional<std::string> last = signature(env, fd, next.offset)) {
      next.signature = std::move(*last);
    } else {
      return std::nullopt;
    }
    return next;
  } catch (const GraphError&) {
    return std::nullopt;  // a failed read: the full read reports it
  }
}

std::optional<GraphCache::Stamp> GraphCache::stamp(const GraphStore& store) {
  FileStatus status;
  if (!store.status(status).ok()) return std::nullopt;
  return stampOf(status);
}

std::optional<GraphCache::Stamp> GraphCache::stamp(Env& env, int fd) {
  FileStatus status;
  if (!env.fstat(fd, status).ok()) return std::nullopt;
  return stampOf(status);
}

std::optional<std::string> GraphCache::signature(Env& env, int fd, std::uint64_t offset) {
  const std::uint64_t n = std::min<std::uint64_t>(offset, kSignatureLength);
  std::string bytes(n, '\0');
  if (readExactly(env, fd, bytes.data(), n, static_cast<std::int64_t>(offset - n)) != 0) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace ovra
