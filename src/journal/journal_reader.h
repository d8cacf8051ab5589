// JournalReader: the one reader of journal lines, shared by every path that
// reads "graph.jsonl" (records, load, the graph cache's full and tail reads,
// the blob store's reference scan).
//
// It hands out the complete lines of an open journal one at a time, each
// exactly as one append wrote it (without its "\n"), in bounded memory: a
// buffer of about one block plus the longest line, whatever the file's size.
// Blank lines are handed out too (readers skip them, but they count in line
// numbers). An unterminated last line is never handed out: it is a write in
// progress or one a writer died in, and the next append cuts it away;
// tornBytes() tells how long it was.
//
// Caller's guarantee: while the reader is in use, no writer may cut or write
// the file. Hold the journal's lock for the whole read: JournalReader::open
// takes the shared one (writers hold the exclusive one while they cut and
// write), and a GraphStore::Session already holds the exclusive one. Reading
// the same bytes in several calls without it could join the head of a dead
// line to the lines an append wrote in its place.
//
// Reads go through the Env seam: one seek to the starting offset, then read
// calls in order, so nothing else may use the descriptor's offset while the
// reader is in use (appends in O_APPEND mode do not mind). Throws GraphError::storage for a failed read, with
// the platform's description of it.
#ifndef OVRA_JOURNAL_JOURNAL_READER_H_
#define OVRA_JOURNAL_JOURNAL_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/graph_event.h"
#include "graph/graph_id_pool.h"
#include "json/json_value.h"
#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"

namespace ovra {

class PieceDigest;

class GraphStore;

class JournalReader {
 public:
  // A journal opened for reading and held under its shared lock; the lock is
  // released before the descriptor is closed.
  struct SharedFile {
    FileDescriptor fd;
    FileLock lock;  // after fd: released first
  };

  // Opens the journal at `path` without blocking on what it finds there and
  // waits for its shared lock. Absent when nothing exists at the path.
  // Throws GraphError::storage: a failed open or lock, a folder, or an entry
  // that is not a regular file (a FIFO, a device).
  static std::optional<SharedFile> open(const GraphStore& store);

  // Reads `fd` from `offset`, which must be 0 or just after a "\n";
  // `linesBefore` lines precede it (for line numbers). `path` names the file
  // in error texts. The Env and the descriptor must outlive the reader.
  JournalReader(Env& env, int fd, std::string path, std::uint64_t offset = 0,
                std::int64_t linesBefore = 0);

  // The next complete line without its "\n", or absent at the end. The view
  // stays valid until the next call.
  std::optional<std::string_view> next();

  // The next `count` bytes as they are, line feeds or not, or absent when the
  // file ends first: for a caller that starts before a line boundary to check
  // the bytes up to it. Valid until the next call.
  std::optional<std::string_view> raw(std::size_t count);

  // The last bytes before offset() as read, at most `count` and at most
  // kRecent of them (fewer when fewer were read). Valid until the next call.
  static constexpr std::size_t kRecent = 256;
  std::string_view recent(std::size_t count) const;

  // Reads the remaining complete lines the way GraphStore::load() does and
  // hands each event to `sink` in file order (blank lines and records of other
  // kinds are passed over). Stops at the first line that is not a record and
  // gives its number; absent when every line was read.
  template <typename Sink>
  std::optional<std::int64_t> forEachEvent(Sink&& sink);

  // The events of the remaining complete lines, in file order, as
  // GraphStore::load() gives them. Throws GraphError::corruptJournal(line) for
  // the first line that is not a record.
  std::vector<GraphEvent> events();

  // From here on every line handed out is also fed, with its "\n", to
  // `sink`, in file order; all of them by the time next() gives absent (for
  // a digest of exactly the bytes that were read, never of what the file
  // holds later). `sink` must outlive the reader's use.
  void digestInto(PieceDigest& sink);

  // The 1-based number of the line next() handed out last.
  std::int64_t line() const { return line_; }
  // The file offset just after the last line handed out.
  std::uint64_t offset() const { return offset_; }
  // Once next() gave absent: the length of the unterminated last line (0 when
  // the file ends with "\n" or is empty).
  std::uint64_t tornBytes() const { return end_ - begin_; }

 private:
  // Reads start small (a cache's tail read is often a few hundred bytes) and
  // double up to the largest block.
  static constexpr std::size_t kFirstBlock = 1 << 12;
  static constexpr std::size_t kLargestBlock = 1 << 20;
  static constexpr std::size_t kTypicalLine = 128;  // bytes, for reserving room

  // Reads the next block after the buffered bytes; false at end of file.
  bool fill();
  // Feeds the lines handed out since the last call to the digest sink.
  void digestHandedOut();

  Env* env_;
  int fd_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;  // not initialised: only read bytes are used
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;      // first byte of buffer_ not yet handed out
  std::size_t end_ = 0;        // end of the bytes read into buffer_
  std::size_t scanned_ = 0;    // bytes from begin_ known to hold no "\n"
  std::uint64_t start_ = 0;    // file offset of the first read
  bool seeked_ = false;
  std::uint64_t offset_ = 0;   // file offset of begin_
  std::int64_t line_ = 0;
  std::size_t block_ = kFirstBlock;
  bool atEnd_ = false;
  PieceDigest* sink_ = nullptr;
  std::size_t digested_ = 0;   // end of the bytes of buffer_ fed to sink_
  // The identifiers of the lines read so far: each text is stored once.
  GraphIDPool identifiers_;
};

// What one complete journal line holds, read the way load() reads it.
struct JournalLine {
  enum class Kind {
    blank,    // no bytes at all: skipped, though counted
    event,    // a record whose change is one of the nine kinds: `event` holds it
    other,    // a record of another kind, or with an unreadable payload
    corrupt,  // not JSON, or JSON that is not a record
  };
  Kind kind = Kind::blank;
  std::optional<GraphEvent> event;

  // Parses `line` once and turns it straight into its event. With a pool,
  // identifiers written plainly share the pool's storage.
  static JournalLine read(std::string_view line, GraphIDPool* identifiers = nullptr);
};

template <typename Sink>
std::optional<std::int64_t> JournalReader::forEachEvent(Sink&& sink) {
  while (std::optional<std::string_view> piece = next()) {
    JournalLine line = JournalLine::read(*piece, &identifiers_);
    if (line.kind == JournalLine::Kind::corrupt) return line_;
    if (line.event) sink(std::move(*line.event));
  }
  identifiers_ = GraphIDPool();  // read to the end: its memory serves what comes next
  return std::nullopt;
}

}  // namespace ovra

#endif  // OVRA_JOURNAL_JOURNAL_READER_H_
