// Workspace: the facade over one data folder, through which the extension,
// the intents and the application open and change a workspace.
//
// It opens the journal "graph.jsonl" (creating it on first use, from the older
// format's files when there are any, else from the fresh base graph) and keeps
// it up to the base markup; performs graph changes as one validated batch and
// one append; runs a board action as one append; and keeps the folder's state
// files "current.json" (the current scope) and "focus.json" (FocusTask).
//
// A value holding the folder (and the seams it calls through); it caches
// nothing. Graphs survive between calls only in GraphCache::shared(). Make
// one per request; it may be used from any thread.
//
// Concurrency. Processes share the folder through the journal's exclusive
// lock. perform() holds that lock from loading the graph through validating
// and appending the batch, so a batch is always validated against the
// journal as it stands when it is appended: a board action checked against a
// work-in-progress limit cannot be overtaken by another process's move.
// "focus.json" is refreshed after the lock is released (its replacement is
// atomic on its own; the last writer wins). load() takes the lock only when
// it has upgrades or seed events to append, and then reads the journal again
// under it. A body passed to perform() runs under the lock: it must not call
// this folder's Workspace or journal operations (they would wait for the lock
// it holds).
//
// Trust. The folder is used only while it belongs to this user and nobody
// else may write into it (and so is the shared root above a sample folder),
// and the journal only as a file of its own (never through a link). Every
// file of the folder (the journal, "current.json", "focus.json",
// "boards.json", the older format's files) is reached inside the very
// folder that was checked (openFolder()), never by a path through its name.
//
// Errors: every throwing operation throws OvraCoreError only (a body's own
// exception passes through unchanged). Graph store failures are mapped by
// coreError(). A failed operation writes nothing to the journal: a batch
// lands whole in one append or not at all. State files are written
// atomically; an unreadable state file reads as absent. After a successful
// append, a failure to refresh "focus.json" never fails the operation.
#ifndef OVRA_WORKSPACE_WORKSPACE_H_
#define OVRA_WORKSPACE_WORKSPACE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "blob/blob_collection.h"
#include "blob/blob_ref.h"
#include "board/board.h"
#include "board/journal_event.h"
#include "graph/graph_change.h"
#include "graph/graph_error.h"
#include "graph/graph_id.h"
#include "graph/graph_transaction.h"
#include "journal/graph_store.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "model/ovra_graph.h"
#include "platform/date.h"
#include "platform/env.h"
#include "platform/open_folder.h"

namespace ovra {

class BlobStore;
struct AudioClip;
struct AudioTiming;

class Workspace {
 public:
  struct Options {
    // Every file call goes through this Env; it must outlive the workspace.
    Env* env = &Env::posix();
    // Flush journal appends and creations to disk (see GraphStore::Options).
    bool flush = true;
    // The current moment; the system clock when empty.
    std::function<Date()> clock;
    // The folder is a sub-folder of the shared root (the sample's, see
    // SharedFolder::dataFolder): the root, the folder above it, must pass
    // the folder rule too, and the folder is reached from the root's
    // descriptor by its name, never through a link.
    bool inSharedRoot = false;
    // The folder, already opened and checked by the caller (as openFolder()
    // would): every operation works in it instead of opening the folder
    // again, so that a command walks the way to its folder once. Absent,
    // each operation opens and checks the folder itself.
    std::optional<OpenFolder> opened;
  };

  static constexpr std::string_view currentFileName = "current.json";

  // Touches no file.
  explicit Workspace(std::string folder);
  Workspace(std::string folder, Options options);

  // The folder's path: it names the folder in messages and keys; no file is
  // reached through it.
  const std::string& folder() const { return folder_; }
  // The folder opened (a link to it followed), once it is known to be this
  // user's with nobody else allowed to write into it: another user could read
  // the titles or plant a link at the journal's name. In the shared root
  // (Options::inSharedRoot), the root is opened and checked so first, and the
  // folder opened from it without following a link. Throws storage
  // "<folder>: <cause>" (the root's path for the root) otherwise. The folder
  // of Options::opened when there is one.
  OpenFolder openFolder() const;
  // The store of the folder's "graph.jsonl", reached by path (touches no file).
  GraphStore store() const;
  // The same store anchored to the folder: the folder is opened and checked
  // (openFolder()), or the one given, and the journal is then reached by name
  // inside it, whatever is put at the folder's path afterwards. The way to
  // read or append the journal. Throws storage as load() does.
  GraphStore journal() const;
  GraphStore journal(const OpenFolder& folder) const;

  // The workspace graph: the journal created when missing, then read through
  // the graph cache; base-markup upgrades (dated at the origin) and missing
  // seed nodes and edges (dated now) are performed and appended when there
  // are any. An upgrade batch that fails to perform is skipped (tried again
  // next time); seed events that cannot be applied are neither applied nor
  // appended. Fails with legacyUnreadable, corruptJournal, storage or graph.
  OvraGraph load() const;

  // Performs `changes` on the loaded graph as one validated batch at `at` and
  // appends its events (none for an empty batch). Fails as load() does, with
  // the batch's validation failure, or the append's storage failure.
  GraphTransaction perform(const std::vector<GraphChange>& changes, Date at) const;

  // Runs a board action. `body` receives the current scope's Board to change
  // and returns the JournalEvents it applied together with its result (a
  // std::pair of the events and the result), or the events alone (then
  // perform returns nothing). The events are translated into graph changes
  // for the scope with its default target, performed as one batch at one
  // moment and appended in one write; then "focus.json" is re-resolved from
  // the board as the body left it. Where the process keeps state for the
  // next (GraphCache::keptIn()), the quick road's summary is kept for the
  // journal as it now stands (SummaryRoad::keepAfterWholeRoad), still under
  // the lock. A body that throws leaves the journal and "focus.json"
  // untouched. Fails as perform(changes) does, with the translation's
  // failure, or with whatever the body throws.
  template <typename Body>
  auto perform(Body&& body) const;

  // The current scope: "current.json"'s "board" member, else the current board
  // of "boards.json" (or "main"), kept when it names a node of the graph; else
  // the graph's first board; else "main". Never fails. The second form reads
  // the state files in `folder`, this workspace's folder as opened.
  GraphID current(const OvraGraph& graph) const;
  GraphID current(const OvraGraph& graph, const OpenFolder& folder) const;
  // The scope the state files choose, unchecked: current() when the graph
  // holds a node of that name. Never fails (a folder that cannot be opened
  // holds no state files).
  std::string chosenScope() const;
  std::string chosenScope(const OpenFolder& folder) const;

  // Writes "current.json" = {"board": id} atomically, whatever the id names.
  // Fails with storage (the earlier file stays).
  void setCurrent(std::string_view id) const;

  // Makes a live node of the graph the current scope and re-resolves the
  // focus for it. When that changes the scope, and the process keeps state
  // for the next (GraphCache::keptIn()), the quick road's summary of the new
  // scope is kept at once, still under the journal's lock
  // (SummaryRoad::keepChosen), and the keeper after the command renews it
  // (GraphCache::renewBeside). Fails as load() does, with unknownBoard
  // (nothing written), or with storage from setCurrent (the focus and the
  // summary are left alone).
  void select(std::string_view id) const;

  // The graph's catalogue with the current scope; the standard catalogue when
  // the graph cannot be loaded. Never fails.
  BoardCatalog catalog() const;

  // The board of a scope, and of the current scope. Fail as load() does.
  Board board(const GraphID& scope) const;
  Board currentBoard() const;

  // ---- Recordings and blobs (workspace_audio.cpp) ----
  // The store, its files and the collection go through this workspace's Env.
  // Blob errors become OvraCoreError::storage with the error's description;
  // graph store failures are mapped by coreError(); domain errors pass.

  // The age the application passes to collectBlobs: one day.
  static constexpr double blobCollectAge = 86400;

  // The blob store of the folder ("blobs" beside the journal), made anew.
  BlobStore blobs() const;
  // Stores a file (moved into the store when `move`) or bytes. Fail with
  // storage.
  BlobRef putBlob(const std::string& file, const std::string& type, bool move) const;
  BlobRef putBlob(std::string_view data, const std::string& type) const;

  struct AddedAudio {
    GraphID id;  // the new audio node, a fresh upper-case UUID text
    GraphTransaction transaction;
  };
  // Adds a recording: `before`, then the new audio node attached to each
  // owner, performed at the present moment as one batch and one append.
  //
  // Nothing is lost on failure. The file is hashed and the whole batch planned
  // and validated against the journal (held under its lock) before the file
  // goes into the store; then the batch is performed and appended. When that
  // fails after a move, the recording is put back at `file` as a second link
  // to the stored file, read-only, which needs no room on a disk the failed
  // append may have found full (a copy only where no link can be made; the
  // stored file stays, unreferenced, for the collector). So an invalid
  // `before` or a graph without audio type or attachment relation stores
  // nothing. A `file` that is not a regular file (a FIFO, a device) is
  // refused before anything is read or stored. Fails with storage (the file,
  // the store, the append), unknownType("audio"), the batch's validation
  // failure, or as load() does.
  AddedAudio addAudio(const std::string& file, const std::string& type, double duration,
                      Date recordedAt, const std::vector<GraphID>& owners, bool transcribe,
                      bool move, const std::vector<GraphChange>& before = {}) const;

  // Stores the timing document (as a JSON blob), then performs and appends
  // the transcript's changes at the present moment; absent, with nothing
  // appended, when they change nothing (a stored timing stays unreferenced).
  // Fails with storage (encoding, the store, the append) or as load() does.
  std::optional<GraphTransaction> saveTranscript(const GraphID& audio, std::string_view text,
                                                 const std::optional<std::string>& language,
                                                 const std::string& engine,
                                                 const std::optional<std::string>& model,
                                                 const std::optional<AudioTiming>& timing) const;

  // The clip's timing document when it is stored, reads, decodes and belongs
  // to the clip's recording; otherwise absent. Never fails.
  std::optional<AudioTiming> timing(const AudioClip& clip) const;
  // The stored file of the reference, absent when there is none. Never fails.
  std::optional<std::string> url(const BlobRef& ref) const;

  // Removes the stored blobs no journal record refers to that are older than
  // `olderThan` seconds at `now` (none in a dry run, which reports the
  // same). Fails with storage (the journal unreadable or missing, the store).
  BlobCollection collectBlobs(bool dryRun, double olderThan, Date now) const;

  // The mapping of graph store failures: corruptJournal and storage keep
  // their case and payload, every other case is wrapped as graph.
  static OvraCoreError coreError(const GraphError& error);

 private:
  using Action = std::function<std::vector<JournalEvent>(Board&)>;
  void performAction(const Action& action) const;

  // The journal held under its lock with the graph read through it, brought
  // up to date: what perform() works on; and the folder it lies in, opened.
  struct Held {
    OpenFolder folder;
    GraphStore::Session session;
    Graph graph;
  };
  Held hold() const;
  // Creates the journal when nothing is at its name in `folder`, from the
  // older format's files there when there are any. A link there, or a status
  // that cannot be read, fails with storage "<journal>: <cause>" and writes
  // nothing.
  void ensureJournal(const GraphStore& journal, const OpenFolder& folder) const;
  // Writes "current.json" into `folder` (see setCurrent()).
  void setCurrent(const OpenFolder& folder, std::string_view id) const;
  // Performs and appends the graph's upgrades and missing seed.
  void upkeep(Graph& graph, GraphStore::Session& session) const;

  // Runs a graph store call, mapping its GraphError by coreError().
  template <typename Call>
  static auto mapped(Call&& call) -> decltype(call()) {
    try {
      return call();
    } catch (const GraphError& e) {
      throw coreError(e);
    }
  }

  Date now() const;
  Env& env() const { return *options_.env; }

  std::string folder_;
  Options options_;
};

template <typename Body>
auto Workspace::perform(Body&& body) const {
  using Outcome = std::invoke_result_t<Body&, Board&>;
  if constexpr (std::is_same_v<std::remove_cvref_t<Outcome>, std::vector<JournalEvent>>) {
    performAction([&](Board& board) { return body(board); });
  } else {
    using Result = typename std::remove_cvref_t<Outcome>::second_type;
    std::optional<Result> result;
    performAction([&](Board& board) {
      Outcome outcome = body(board);
      result.emplace(std::move(outcome.second));
      return std::move(outcome.first);
    });
    return std::move(*result);
  }
}

}  // namespace ovra

#endif  // OVRA_WORKSPACE_WORKSPACE_H_
