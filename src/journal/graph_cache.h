// GraphCache: the process-wide cache of graphs replayed from journal files.
//
// Per journal path it keeps the graph replayed from the file together with
// the file's stamp (device, inode, size, modification time) and the last few
// bytes it read. graph() then costs:
//  - one stat and no read when the file is unchanged;
//  - one stat, a re-read of at most 256 already-known bytes (to prove the
//    cached part was not rewritten) plus the new bytes, and the replay of the
//    new events only, when the file has only grown by whole lines (appends of
//    this or another process);
//  - a full read and replay otherwise: the file was replaced, shrank, changed
//    without growing, was rewritten before the cached offset, or its new tail
//    is torn or unreadable. An entry is kept only from a full read of a stable
//    file ending with "\n", so a torn or changing journal is read whole at
//    every call until it settles.
//
// One lock guards the cache and is held while a call looks at its entry, reads
// the file and replays: threads take turns. Reads of the file hold the
// journal's shared lock (or, for a session, its exclusive one), so no append
// can cut or write the bytes being read; the cache's own lock is never held
// while waiting for the file's. The returned Graph is the caller's own copy
// (O(1) to make); what the caller does with it never reaches the cache.
// Only graph() can fail, and only with the GraphError of a full read
// (corruptJournal or storage); refresh failures silently lead to a full read.
// Entries are never evicted; the cache lives as long as the process.
//
// Across processes (keepIn): a full read first looks for the journal's kept
// state (kept_state.h) and, when it is usable, restores its graph and
// replays only the journal's lines after it (the forms kept with it then
// describe the graph's first events: extraOfOrigin()); keep() writes the
// kept state of every journal the process read, once the process has
// answered, and with it the small form an upper layer keeps beside it
// (keepBeside), which a quick command reads without the graph;
// settleBeside() later proves such a form with the journal's settled status.
// Without a kept-state folder nothing is kept or looked for.
#ifndef OVRA_JOURNAL_GRAPH_CACHE_H_
#define OVRA_JOURNAL_GRAPH_CACHE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"
#include "journal/graph_store.h"
#include "journal/journal_reader.h"
#include "journal/kept_state.h"
#include "platform/env.h"

namespace ovra {

class PieceDigest;

class GraphCache {
 public:
  // A file's identity and version: equal when all five fields are equal.
  struct Stamp {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  // How many full and tail reads this cache has done; `kept` counts the full
  // reads that started from a kept state.
  struct Reads {
    std::int64_t full = 0;
    std::int64_t tail = 0;
    std::int64_t kept = 0;
    friend bool operator==(const Reads&, const Reads&) = default;
  };

  // The process-wide instance, created on first use.
  static GraphCache& shared();

  GraphCache() = default;
  GraphCache(const GraphCache&) = delete;
  GraphCache& operator=(const GraphCache&) = delete;

  // The graph of the store's journal (bootstrap items only when the journal is
  // missing). Throws GraphError (corruptJournal, storage) of a full read.
  // Never call it for a journal this thread holds a session of (it would wait
  // for the session's lock): use the session's form.
  Graph graph(const GraphStore& store);

  // The graph of the journal as it stands inside the session, read through
  // the session's descriptor, from the same entry as the store's form: an
  // unchanged journal costs one fstat, a grown one its tail. Throws GraphError
  // as graph(store).
  Graph graph(const GraphStore::Session& session);

  // Forgets the store's entry: the next graph() for it reads in full.
  void invalidate(const GraphStore& store);

  Reads reads() const;

  // Journals of at least this many bytes are kept; smaller ones read faster
  // than a kept state would.
  static constexpr std::uint64_t kKeptFrom = 256 * 1024;
  // Keeps journals from `bytes` on instead (kKeptFrom unless set): for tests,
  // which check kept states of small journals.
  void keepFrom(std::uint64_t bytes);

  // Where kept states are read and written from now on; absent: nowhere.
  void keepIn(std::optional<KeptState> kept);
  // Where kept states are read and written (set once, at the start of a
  // process); null: nowhere.
  const KeptState* keptIn() const;

  // Writes the kept state of every journal read since the last keep() whose
  // kept state is behind (by more than kTailShare allows): the journal is
  // brought up to date under its shared lock (a tail read), and the kept file
  // written after the lock is released. Its digests are those of the bytes
  // as this cache read and replayed them. The journal's status goes with them
  // only once settled (kept_state.h): keep() waits, at most settleWithin()
  // and without any lock, until the status's change time lies further in the
  // past than the time stamps' granularity, then checks the journal's bytes
  // against the digests under that status (without any lock either: a write
  // meanwhile shows in the status, and no writer waits for the check);
  // otherwise the kept file holds the digests alone. A beside form
  // (keepBeside()) is written after each kept file written, with the same
  // prefix, and with the journal's prefix when the kept file is left behind
  // and the form is not of the journal as it stands. Never fails; a journal
  // it cannot read or write for is passed over. Does nothing without
  // keepIn().
  void keep();

  // How long keep() may wait for a journal's status to settle (kSettleWithin
  // unless set; zero: never waits, for tests).
  static constexpr std::chrono::milliseconds kSettleWithin{3000};
  void settleWithin(std::chrono::milliseconds wait);

  // Forms derived from a graph that keep() writes along with it (for
  // instance the boards of scopes): `derive` is called, without any lock, on
  // the graph about to be kept. Absent: none. A `derive` throws nothing but
  // GraphError, which keeps the graph without them (as does the beside
  // form's `derive` below, which then keeps no form). `takenUp` says whether every
  // form this process asked of a kept state's graph was taken up from what
  // was kept with it (none had to be made afresh): only then may keep()
  // leave a kept state a few lines behind (kTailShare). Absent: always.
  void keepExtras(std::function<KeptState::Extras(const Graph&)> derive,
                  std::function<bool()> takenUp = nullptr);

  // keep() leaves a kept state as it is while the journal has grown past it
  // by at most 1/kTailShare of its bytes and the forms kept with it served
  // this process (keepExtras): the next process replays those lines after
  // it, much as this one did, at a cost that grows with them, whereas
  // rewriting the kept state costs as much as its whole history. A kept
  // state is thus rewritten once per so many appended bytes, a work per
  // appended byte that does not grow with the history. The beside form
  // (keepBeside) is still written when it is not of the journal as it stands.
  static constexpr std::uint64_t kTailShare = 128;

  // A form kept beside each kept state keep() writes (KeptState::Beside
  // under `name`), derived by `derive` from the graph kept, without any lock
  // held, and with exactly the prefix the kept file holds; derive returning
  // nothing: no beside form is written for that journal (and any older one
  // is removed). The form is written (or removed) only while, under the
  // journal's shared lock, the journal still ends where that prefix does: a
  // quick writer may meanwhile have appended and kept the form of the
  // journal as it now stands, which an older form must not replace. One
  // name; set again replaces.
  void keepBeside(std::string name,
                  std::function<std::optional<std::string>(const Graph&)> derive);

  // Has the next keep() write the beside form of the store's journal anew,
  // from the graph this cache read, also when its kept state is current: for
  // a form that depends on more than the journal (the scope a workspace
  // chooses) once that changed. The form goes with the journal's settled
  // status, as after a kept file. Nothing for a journal not read here.
  void renewBeside(const GraphStore& store);

  // Settles the beside form `name` of the store's journal (after a quick
  // writer appended and wrote it with pieces but no status): when the form's
  // prefix has no status and the journal holds exactly its bytes, waits
  // without any lock (at most `wait`) until the journal's status has settled
  // (as keep() does for kept states: change time older than
  // KeptState::timestampGranularity), checks the journal's bytes against the
  // pieces under that status, and rewrites the form with that status and the
  // pieces merged (KeptState::matchesMerging: a quick writer's short ones
  // into one), but only if, under the journal's shared lock, the
  // journal status is still that status and the beside file still holds the
  // prefix it started from. Never fails; returns whether it rewrote. Does
  // nothing without keepIn().
  bool settleBeside(const GraphStore& store, std::string_view name,
                    std::chrono::milliseconds wait);

  // The form `name` kept along with exactly this graph: present only when
  // `graph` is (a copy of) a graph this cache restored from a kept state with
  // nothing after it, and that state holds the form. Cheap; never fails.
  std::shared_ptr<const std::string_view> extra(const Graph& graph,
                                                const std::string& name) const;
  // The form `name` kept along with the graph `graph` was restored from:
  // present when `graph` is (a copy of) a graph this cache restored from a
  // kept state, with any events applied to it since (its first events are
  // the kept graph's), and that state holds the form. Cheap; never fails.
  std::shared_ptr<const std::string_view> extraOfOrigin(const Graph& graph,
                                                        const std::string& name) const;

  // What proves the bytes of the journal open in `session` as this cache
  // last read them, as keep() would write it but with no status: present
  // when the cache's entry is the journal as it now stands (one fstat) and
  // every byte of it was digested as it was read (journals from kKeptFrom
  // on, with keepIn()). A writer that appends under the session and keeps a
  // form of its own beside adds a piece for its bytes. Never fails.
  std::optional<KeptState::Prefix> prefix(const GraphStore::Session& session) const;

  // Whether keep() would find something to write: a journal read, at least
  // kKeptFrom (or keepFrom()) long, whose kept state is behind it or which
  // grew since it was read (one stat per journal). Never fails; false without
  // keepIn().
  bool keepDue() const;

 private:
  struct Entry {
    Graph graph;
    Stamp stamp;
    std::uint64_t offset = 0;  // bytes of the file `graph` reflects; just after a "\n"
    std::string signature;     // the last (at most 256) bytes before `offset`
    std::int64_t lines = 0;    // lines before `offset`
    // Digests of the bytes before `offset` as far as they are known, and the
    // offset the kept file holds (0: none).
    std::vector<KeptState::Piece> pieces;
    std::uint64_t keptOffset = 0;
    std::optional<GraphStore> store;  // to reach the journal again in keep()
    // The kept forms derived from the kept state's graph, which `graph` was
    // restored from (it may have grown since).
    std::shared_ptr<const KeptState::ReadExtras> extras;
    // The digests, so far, of the bytes from the end of `pieces` up to
    // `offset`, fed as they were read, under the key of `pieces`; absent
    // when they were not digested (nothing is then kept). Copies of the
    // entry share it: a refresh continues a branch of its own.
    std::shared_ptr<PieceDigest> digest;
    // keep() is to write the beside form anew (renewBeside()).
    bool besideDue = false;
  };

  static constexpr std::size_t kSignatureLength = 256;

  // The graph of the journal open (and locked) at `fd`, or missing when `fd`
  // is negative; called with lock_ held.
  Graph graphOf(const GraphStore& store, int fd);
  std::optional<Entry> refreshed(const Entry& entry, const GraphStore& store, int fd);
  Graph fullRead(const GraphStore& store, int fd);
  // The graph from the journal's kept state and the lines after it, entered
  // like a full read's; absent when there is no usable kept state.
  std::optional<Graph> keptRead(const GraphStore& store, int fd);
  // Enters a graph read from the start of a file (whole or through a kept
  // state) when the file was stable and ends with "\n" at `offset`.
  void enter(const GraphStore& store, int fd, const Graph& graph, const std::optional<Stamp>& before,
             const JournalReader& reader, std::vector<KeptState::Piece> pieces,
             std::uint64_t keptOffset, std::shared_ptr<PieceDigest> digest,
             std::shared_ptr<const KeptState::ReadExtras> extras = nullptr);
  // Whether the entry's journal is large enough to keep and its kept state
  // behind (what keepDue() asks of every entry); lock_ held.
  bool due(const Entry& entry) const;
  // Whether the entry's kept state may stay a few lines behind (kTailShare);
  // lock_ held.
  bool behindWithinShare(const Entry& entry) const;
  // Whether the beside form `name` of the journal at `path` is of the journal
  // as it stands (`journal`): it ends where the journal does, and was proven
  // under the journal's very status or awaits its settling.
  static bool besideCurrent(const KeptState& kept, const std::string& path, const std::string& name,
                            const Stamp& journal);
  // keep() for one entry, the journal held open under its shared lock in
  // `file` and lock_ held by `guard`; both are released while it writes
  // (lock_ is taken again after; `entry` is not touched then).
  void keepEntry(Entry& entry, std::optional<JournalReader::SharedFile>& file,
                 std::unique_lock<std::mutex>& guard);

  // The status to keep with `pieces` (under `key`), a prefix of the journal `store` had
  // under `seen`: present once settled and the journal's bytes match the
  // pieces under it (see keep()); the pieces are then merged as
  // KeptState::matchesMerging does, to at most KeptState::kMaxPieces.
  // Called without any lock; may wait up to `wait`.
  static std::optional<FileStatus> settledStatus(const GraphStore& store, const Stamp& seen,
                                                 const KeyedHash::Key& key,
                                                 std::vector<KeptState::Piece>& pieces,
                                                 std::chrono::milliseconds wait);
  // Whether the journal with status `journal` is the file `prefix` describes
  // and ends where it does (its bytes unchecked).
  static bool endsAt(const std::optional<Stamp>& journal, const KeptState::Prefix& prefix);
  // Writes (or, when `derive` gives nothing or fails with GraphError,
  // removes) the beside form of the journal `store` with `prefix`, unless
  // the journal no longer ends where `prefix` does. Called without any lock;
  // derives without any.
  static void writeBeside(const KeptState& kept, const GraphStore& store, const std::string& name,
                          const std::function<std::optional<std::string>(const Graph&)>& derive,
                          const KeptState::Prefix& prefix, const Graph& graph);
  // The extras `derive` makes of `graph`; none when there is no `derive` or
  // it fails with GraphError.
  static KeptState::Extras extrasOf(const std::function<KeptState::Extras(const Graph&)>& derive,
                                    const Graph& graph);

  // The prefix of the bytes `entry` reflects, from the digests taken as they
  // were read (never of the file as it stands now, which may have been
  // rewritten since), with no status; absent when they were not digested.
  static std::optional<KeptState::Prefix> prefixOf(const Entry& entry);

  static bool unchanged(const Entry& entry, const Stamp& now);
  static std::optional<Stamp> stamp(const GraphStore& store);
  static std::optional<Stamp> stamp(Env& env, int fd);
  // The last min(offset, kSignatureLength) bytes before `offset`; absent when
  // they cannot all be read.
  static std::optional<std::string> signature(Env& env, int fd, std::uint64_t offset);

  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::int64_t fullReadCount_ = 0;
  std::int64_t tailReadCount_ = 0;
  std::int64_t keptReadCount_ = 0;
  std::optional<KeptState> kept_;
  std::function<KeptState::Extras(const Graph&)> deriveExtras_;
  std::function<bool()> extrasTakenUp_;
  std::string besideName_;
  std::function<std::optional<std::string>(const Graph&)> deriveBeside_;
  std::uint64_t keptFrom_ = kKeptFrom;
  std::chrono::milliseconds settleWithin_ = kSettleWithin;
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_GRAPH_CACHE_H_
