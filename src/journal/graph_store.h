// GraphStore: the handle of one journal file ("graph.jsonl"), the append-only
// list of a workspace's GraphEvents, one compact JSON object per line.
//
// A value holding the file's location (and the Env its calls go through);
// nothing is held open between calls, so any copy may be used from any thread
// or process at any time. Several processes share one journal:
//  - Writers serialise on an exclusive advisory lock (flock) of the file; every
//    writer of a journal must go through append(). Under the lock an append
//    first cuts an unterminated last line left by a writer that died, then
//    writes the whole batch with one write call, rolls back a failed or short
//    write, and flushes the file to disk before the lock is released.
//  - A new journal becomes visible whole or not at all: create() writes and
//    flushes a hidden temporary file beside it and hard-links it into place.
//  - Readers hold a shared lock of the file while they read and ignore an
//    unterminated last line (a writer died there), so a reader sees each
//    complete line exactly as one append wrote it, and never the head of a
//    dead line joined to the lines an append wrote in its place.
//  - A Session (openSession()) holds the exclusive lock across several reads
//    and appends: what a process reads in it stays the journal's content until
//    its own appends, so a batch validated against it can be appended safely.
//    Inside a session, read only through the session: the store's own readers
//    (and those of the graph cache taking a GraphStore) would wait for the
//    shared lock, and so on the session itself.
//  - Whatever is at the journal's path, opening it never blocks: a FIFO, a
//    device or a folder there fails with storage. A symbolic link there is
//    never followed (storage, "not a regular file"): appends would otherwise
//    cut and fill whatever file it leads to.
//  - A store anchored to its folder (anchoredTo(): the folder opened and
//    checked by the caller) reaches the journal and its temporary file by
//    name inside that open folder, never by path again: a folder renamed or
//    swapped for a link at the path afterwards cannot redirect its reads and
//    appends. Error texts still name the path.
//
// Errors: every operation throws GraphError only: storage(text) for a failed
// file operation (the text is the system's error text, never "Success"; a
// write that stops short without an error says so), corruptJournal(line) for
// an unreadable complete line (1-based physical line number, blank lines
// counted), invalidValues(id, {"число должно быть конечным"}) for an event
// holding a number that is not finite (nothing is written then).
#ifndef OVRA_JOURNAL_GRAPH_STORE_H_
#define OVRA_JOURNAL_GRAPH_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph_event.h"
#include "json/json_value.h"
#include "platform/env.h"
#include "platform/file_descriptor.h"
#include "platform/file_lock.h"

namespace ovra {

class GraphStore {
 public:
  // The journal's default file name.
  static constexpr std::string_view fileName = "graph.jsonl";

  struct Options {
    // Every platform call goes through this Env; it must outlive the store.
    Env* env = &Env::posix();
    // Flush to disk: create() syncs the temporary file before linking it and
    // the folder after; append() syncs the file's data before it unlocks.
    // Turning it off is for measuring what the flush costs, never for use:
    // without it a power loss can leave an empty journal or a torn line.
    bool flush = true;
  };

  // The store of `folder`/`name`. Nothing is touched on disk.
  explicit GraphStore(const std::string& folder, std::string_view name = fileName);
  GraphStore(const std::string& folder, std::string_view name, Options options);

  // This store anchored to `folder`, the journal's folder opened by the
  // caller (O_DIRECTORY) once it checked it: the journal and its temporary
  // file are then reached by name inside that open folder. The store and its
  // copies keep the folder open.
  GraphStore anchoredTo(std::shared_ptr<const FileDescriptor> folder) const;

  // The journal's path.
  const std::string& fileURL() const { return path_; }
  Env& env() const { return *options_.env; }
  const Options& options() const { return options_; }

  // True when an entry exists at the journal's path (symbolic links followed).
  bool exists() const;

  // stat(2) of the journal (lstat(2) when `follow` is false), by name inside
  // the anchored folder when there is one.
  SysResult status(FileStatus& status, bool follow = true) const;

  // Opens the journal file itself with `flags` | O_NOFOLLOW (and `mode` when
  // they create), by name inside the anchored folder when there is one; the
  // open never blocks. Absent when nothing is there. Throws FileError as
  // openRegularFile does.
  std::optional<FileDescriptor> openFile(int flags, mode_t mode = 0) const;

  // The raw records (objects with a number "at" and a one-member object
  // "change", extra members kept), in file order. A missing file gives none.
  std::vector<JSONValue> records() const;

  // records() one at a time, in bounded memory whatever the journal's size
  // (for scans of every stored value): each record is handed to `visit` in
  // file order, under the file's shared lock, so `visit` must not append to
  // this journal. Throws as records() (and whatever `visit` throws), once the
  // records before the bad line were visited. False when no journal exists
  // (nothing was visited), so a scan can tell a missing journal from an empty one.
  bool forEachRecord(const std::function<void(JSONValue&& record)>& visit) const;

  // The file's events in file order; records whose change is not one of the
  // nine kinds, or unreadable, are skipped. Lines in the writer's own form
  // are read straight into their events; any other line is parsed whole, so
  // the result is always that of reading each record.
  std::vector<GraphEvent> load() const;

  // Appends the events as one write under the file's lock, creating the file
  // (permissions 0644) when missing. An empty list touches nothing. On failure
  // the journal is left exactly as it was before the call.
  void append(const std::vector<GraphEvent>& events) const;

  class Session;

  // Opens the journal for reading and appending (creating it empty, 0644, when
  // missing) and waits for its exclusive lock, which the session holds until
  // it is destroyed. Throws GraphError::storage.
  Session openSession() const;
  // As openSession(), but absent when no journal is there: nothing is
  // created. For a road that may only go on with a journal as it was, and
  // leaves a missing one to the caller that knows how to create it. Throws
  // GraphError::storage.
  std::optional<Session> openExistingSession() const;

  // Creates the journal holding exactly `events` unless an entry already
  // exists at its path: true when this call created it, false when it existed
  // (left untouched). No temporary file is left behind.
  bool create(const std::vector<GraphEvent>& events) const;

  // The journal bytes of `events`: each event's compact JSON and "\n".
  static std::string lines(const std::vector<GraphEvent>& events);

  // Whether a parsed line is a record: an object whose "at" is a number and
  // whose "change" is an object with exactly one member.
  static bool isRecord(const JSONValue& value);

 private:
  // Flushes the names of the journal's folder (best effort where the file
  // system cannot).
  SysResult syncFolder() const;
  int anchor() const { return anchor_ ? anchor_->get() : -1; }

  std::string path_;
  std::string folder_;  // the folder the journal itself lies in
  std::string name_;    // the journal's name in it
  Options options_;
  std::shared_ptr<const FileDescriptor> anchor_;  // the open folder; null: by path
};

// A journal held open under its exclusive lock, for a read, validate and append
// sequence that no other writer may interleave with (every writer of the
// journal takes the lock; readers of other processes wait for it too).
//
// Reads and appends go through the descriptor that holds the lock: a second
// lock of the same file from this process would wait for this one. The lock is
// released (after the appends' flushes) and the file closed on destruction.
// Move-only; use it from one thread at a time. The store's Env must outlive it.
class GraphStore::Session {
 public:
  Session(Session&& other) noexcept = default;
  Session& operator=(Session&&) = delete;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  const GraphStore& store() const { return store_; }
  // The open, locked journal, for readers that take no lock of their own
  // (JournalReader, the graph cache).
  int descriptor() const { return fd_.get(); }

  // As GraphStore::records(), forEachRecord() and load(), read through the
  // session.
  std::vector<JSONValue> records() const;
  void forEachRecord(const std::function<void(JSONValue&& record)>& visit) const;
  std::vector<GraphEvent> load() const;

  // As GraphStore::append(): the unterminated tail cut, one write, a failed or
  // short write rolled back, the data flushed; the lock stays held.
  void append(const std::vector<GraphEvent>& events);

 private:
  friend class GraphStore;
  Session(const GraphStore& store, FileDescriptor fd, bool created);
  // Appends journal bytes of whole lines as one write.
  void write(const std::string& bytes);

  GraphStore store_;
  FileDescriptor fd_;
  FileLock lock_;         // after fd_: released before the file is closed
  bool created_ = false;  // this session created the file
  bool appended_ = false;
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_GRAPH_STORE_H_
