/*
 * Keeps one parsed graph per store path and brings it up to date from the bytes appended since, so
 * a growing file need not be parsed again from the start. A call compares the file's current stat
 * result with the one kept beside the graph: an unchanged file gives the kept graph, a grown one
 * has its tail replayed onto a copy, and anything doubtful drops the entry and leads to a full
 * read. The last bytes already read serve as a signature that the old content still ends as it
 * did. One mutex guards the entries and both counters.
 */
#include "graph/graph_cache.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "graph/graph_error.h"
#include "platform/file_descriptor.h"
#include "platform/whole_file.h"

namespace ovra {

GraphCache& GraphCache::shared() {
  static GraphCache* cache = new GraphCache();  // never destroyed: usable during exit
  return *cache;
}

Graph GraphCache::graph(const GraphStore& store) {
  // Held through the file reads and the replay too, so concurrent callers wait and find the
  // refreshed entry instead of parsing the same bytes again.
  std::lock_guard<std::mutex> guard(lock_);
  const std::string& path = store.fileURL();
  auto found = entries_.find(path);
  if (found != entries_.end()) {
    if (std::optional<Entry> entry = refreshed(found->second, store)) {
      found->second = std::move(*entry);
      // Returns a copy that shares storage with the entry, so what a caller applies to it never
      // reaches the cache.
      return found->second.graph;
    }
    entries_.erase(found);
  }
  return fullRead(store, path);
}

void GraphCache::invalidate(const GraphStore& store) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.erase(store.fileURL());
}

GraphCache::Reads GraphCache::reads() const {
  std::lock_guard<std::mutex> guard(lock_);
  return Reads{fullReadCount_, tailReadCount_};
}

Graph GraphCache::fullRead(const GraphStore& store, const std::string& path) {
  Env& env = store.env();
  // The file is stamped on both sides of the load. If a writer changes size or time in between,
  // the graph is still returned but not kept, since no offset could be trusted to match what was
  // loaded.
  const std::optional<Stamp> before = stamp(env, path);
  std::vector<GraphEvent> loaded = store.load();
  const std::optional<Stamp> after = stamp(env, path);
  ++fullReadCount_;
  Graph graph(std::move(loaded));
  if (before && after && *before == *after && before->size > 0) {
    const std::uint64_t size = before->size;
    const std::uint64_t n = std::min<std::uint64_t>(size, kSignatureLength);
    std::optional<std::string> last = read(env, path, size - n, n);
    // The offset must lie just after a newline; otherwise a later tail would begin in the middle
    // of a record.
    if (last && last->size() == n && last->back() == '\n') {
      entries_[path] = Entry{graph, *before, size, std::move(*last)};
    }
  }
  return graph;
}

std::optional<GraphCache::Entry> GraphCache::refreshed(const Entry& entry,
                                                       const GraphStore& store) {
  Env& env = store.env();
  const std::string& path = store.fileURL();
  const std::optional<Stamp> now = stamp(env, path);
  if (!now) return std::nullopt;
  if (now->device != entry.stamp.device || now->inode != entry.stamp.inode) return std::nullopt;
  if (now->size < entry.offset) return std::nullopt;
  // The stamp's size always equals the offset, so this means nothing was added. Past it, an equal
  // size with another time means a rewrite in place, which a tail read cannot follow.
  if (now->size == entry.stamp.size && now->seconds == entry.stamp.seconds &&
      now->nanoseconds == entry.stamp.nanoseconds) {
    return entry;
  }
  if (entry.offset >= now->size) return std::nullopt;  // changed without growing

  const std::uint64_t k = entry.signature.size();
  // Cannot underflow, as a signature is never longer than the offset it ends at. With offset 1000,
  // a 10-byte signature and a file of 1200 bytes, reading starts at 990 and yields 210 bytes: 10
  // to compare, 200 of tail, and a new offset of 1200.
  const std::uint64_t from = entry.offset - k;
  std::optional<std::string> data = read(env, path, from, std::nullopt);
  if (!data || data->size() <= k) return std::nullopt;
  if (std::string_view(*data).substr(0, k) != entry.signature) return std::nullopt;
  const std::string_view tail = std::string_view(*data).substr(k);
  // A last line without its newline may still be being written, so it is left to the full read.
  if (tail.back() != '\n') return std::nullopt;
  std::optional<std::vector<GraphEvent>> added = events(tail);
  if (!added) return std::nullopt;

  ++tailReadCount_;
  // Works on a copy, leaving the old entry whole until graph() replaces it. Events that fail to
  // apply are added to the copy's skipped().
  Entry next{entry.graph, {}, 0, {}};
  next.graph.replay(std::move(*added));
  next.offset = from + data->size();
  next.stamp.device = now->device;
  next.stamp.inode = now->inode;
  next.stamp.size = next.offset;
  if (next.offset == now->size) {
    next.stamp.seconds = now->seconds;
    next.stamp.nanoseconds = now->nanoseconds;
  } else {
    // The file grew while it was read: a modification time no file has, so
    // that the next call never takes it for unchanged.
    next.stamp.seconds = 0;
    next.stamp.nanoseconds = -1;
  }
  const std::size_t keep = std::min<std::size_t>(kSignatureLength, data->size());
  next.signature = data->substr(data->size() - keep);
  return next;
}

std::optional<GraphCache::Stamp> GraphCache::stamp(Env& env, const std::string& path) {
  FileStatus status;
  if (!env.stat(path, status).ok()) return std::nullopt;
  return Stamp{status.device, status.inode, status.size, status.modifiedSeconds,
               status.modifiedNanoseconds};
}

// Reads `count` bytes from `offset`, or up to the end of the file when no count is given. A file
// that ends early gives a shorter string, not a failure, so callers check the length.
std::optional<std::string> GraphCache::read(Env& env, const std::string& path,
                                            std::uint64_t offset,
                                            std::optional<std::uint64_t> count) {
  int error = 0;
  FileDescriptor fd = FileDescriptor::open(env, path, O_RDONLY, 0, &error);
  if (!fd.valid()) return std::nullopt;
  if (!env.lseek(fd.get(), static_cast<std::int64_t>(offset), SEEK_SET).ok()) return std::nullopt;
  std::string bytes;
  if (!count) {
    if (readToEnd(env, fd.get(), bytes) != 0) return std::nullopt;
    return bytes;
  }
  bytes.resize(*count);
  std::size_t got = 0;
  while (got < *count) {
    const SysResult r = env.read(fd.get(), bytes.data() + got, *count - got);
    if (!r.ok()) return std::nullopt;
    if (r.value == 0) break;
    got += static_cast<std::size_t>(r.value);
  }
  bytes.resize(got);
  return bytes;
}

// Parses one JSON value per line, skipping empty lines. A value that is no event is passed over if
// GraphStore::isRecord accepts it; any other, or a parse error, rejects the whole batch, so a
// partial tail is never replayed.
std::optional<std::vector<GraphEvent>> GraphCache::events(std::string_view lines) {
  std::vector<GraphEvent> out;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view piece = lines.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    JSONValue value;
    try {
      value = JSONValue::parse(piece);
    } catch (const JSONParseError&) {
      return std::nullopt;
    }
    if (std::optional<GraphEvent> event = GraphEvent::fromJSON(value)) {
      out.push_back(std::move(*event));
    } else if (!GraphStore::isRecord(value)) {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace ovra
