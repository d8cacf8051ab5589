// FlowProjection: the graph history of one scope read as board events.
//
// A scope (a board, a space or "workspace") stands for a set of boards; a
// task takes part in it while at least one containment edge from one of
// those boards points to it (a membership). The projection is fed the
// graph's events in journal order (consume) and emits, in replay order, the
// journal events that rebuild the scope's board: a task joining adds (or, on
// a later return, restores) it; stage patches move it; other user values
// patch it; "_startedAt" and "_keptUntil" become started and kept; a rank on
// a membership edge ranks it; comment and note nodes contained by a shown
// task or a scope board become commented and noted (with their current text,
// once, and never when they are deleted now); deletion and restore of the
// task node remove and restore it; patches of the scope node's "_limits"
// change the limits.
//
// Leaving the scope is deferred: a task that loses its last membership is
// removed only once an event with another moment arrives (flushRemovals), so
// a move between two boards of the scope in one batch (one moment) never
// takes it off the board. Removals flushed together go out by moment, ties
// by task identifier text. The start a task carries on the board is kept in
// step with its "_startedAt" value to within one second, because that value
// is stored to whole seconds while board moments carry milliseconds.
//
// Lookups of roles, types and relations read the graph as it is now (after
// all its events), as do note and comment texts: consume() expects the
// events of the graph the projection was made with, in their order. Tasks whose identifier does
// not read as a UUID never produce an event. Nothing here fails: events that
// name missing elements or carry odd values emit nothing.
//
// A projection lives for one walk; it holds the graph (an O(1) copy).
//
// Taking a walk up: after consumeAll(), keep() writes what the walk of later
// events reads of the one made so far (the tracks of the tasks the scope's
// boards ever held, those boards' edges, the comment and note nodes told,
// the removals that were pending at the end). A later projection of the same
// scope over the graph grown by events since (a graph whose first events are
// the walked ones) starts from those bytes and the board the walk made, and
// consumeRest() walks only the events after them. Because lookups read the
// graph as it is now, that holds only while the later events change nothing
// the earlier walk read: consumeRest() says when it cannot stand for a whole
// walk, and the caller walks the whole graph instead.
#ifndef OVRA_BOARD_FLOW_PROJECTION_H_
#define OVRA_BOARD_FLOW_PROJECTION_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/journal_event.h"
#include "graph/date.h"
#include "graph/graph_event.h"
#include "graph/graph_id.h"
#include "json/json_value.h"
#include "model/ovra_graph.h"
#include "model/stage.h"
#include "platform/uuid.h"

namespace ovra {

class Board;
class BinaryReader;

class FlowProjection {
 public:
  using BoardSet = std::unordered_set<GraphID, GraphIDHash>;

  // A projection of the scope `board` whose boards are `boards`; nothing
  // consumed yet. Events are collected in out().
  FlowProjection(OvraGraph graph, GraphID board, BoardSet boards);
  // The same, every event applied in order to `into` as it is produced
  // (out() stays empty): value patches reach its reducer without a copy of
  // their values.
  FlowProjection(OvraGraph graph, GraphID board, BoardSet boards, Board& into);
  // The same, taking up the walk that keep() wrote as `kept` (bytes that
  // must outlive the projection) for the scope `board` over the graph's
  // first events: `into` is the board that walk made (or one equal to it)
  // and receives what consumeRest() produces.
  FlowProjection(OvraGraph graph, GraphID board, BoardSet boards, Board& into, std::string_view kept);

  // Reads one graph event: first flushes the removals due before its moment,
  // then appends the board events it stands for to out().
  void consume(const GraphEvent& event) { consume(event, false); }
  // Consumes every event of the graph the projection was made with, then
  // flushes what is still pending.
  void consumeAll();
  // Emits the pending removals, earliest moment first (ties by task
  // identifier); with a moment, those recorded at exactly that moment stay
  // pending.
  void flushRemovals(std::optional<Date> before);

  // After consumeAll() (or a consumeRest() that returned true): appends
  // what a projection resumed from it needs (see the top).
  void keep(std::string& out);
  // For a projection made from kept bytes: consumes the events after those
  // the kept walk consumed, then flushes what is pending. False when the
  // result would not equal a walk of the whole graph: the kept bytes do not
  // decode, are of another set of boards or of more events than the graph
  // holds, or a later event changes what the earlier walk read of the graph
  // (a type or relation definition, a comment's or note's node, a retype,
  // a limits value other than the board scope's own, a task of the earlier
  // part that joins the scope only now, a removal left pending at the same
  // moment). `into` is then half-done, to be thrown away. Throws
  // GraphError::storage only when the graph's history must be read and
  // cannot be.
  bool consumeRest();

  // The node's identifier read as a UUID (read once when the node was met as
  // a task, else read now).
  std::optional<UUID> uuidOf(const GraphID& node) const;

  // Whether the replay puts a task's stored start `stored` (its "_startedAt"
  // read as a moment) on the board in place of the start `held` there, when
  // the task leaves the queue or the value changes: only a second or more
  // away, for the value is stored to whole seconds.
  static bool takesStoredStart(Date held, Date stored);

  // After consumeAll(): appends, for every live task node that one of the
  // scope's boards holds, its UUID and the identifier of that board, in no
  // particular order. False (and nothing appended) when some task was at
  // any time held by two of the scope's boards at once: then which board
  // counts as its home is a question for the graph.
  bool homes(std::vector<std::pair<UUID, const GraphID*>>& out);

  // The events emitted so far.
  const std::vector<JournalEvent>& out() const { return out_; }
  std::vector<JournalEvent> takeOut() { return std::move(out_); }

 private:
  // Identifiers are held by address: an identifier of the projection's own
  // graph lies in its events, which outlive the projection; one from a
  // passing event is copied into kept_ first. Lookups take either form.
  struct IDRefHash {
    using is_transparent = void;
    std::size_t operator()(const GraphID* id) const { return id->hash(); }
    std::size_t operator()(const GraphID& id) const { return id.hash(); }
  };
  struct IDRefEqual {
    using is_transparent = void;
    static const GraphID& of(const GraphID* id) { return *id; }
    static const GraphID& of(const GraphID& id) { return id; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return of(a) == of(b);
    }
  };
  // The tables live in the projection's arena: one walk fills them, and
  // they all go at once when it ends.
  template <typename Value>
  using IDMap = std::pmr::unordered_map<const GraphID*, Value, IDRefHash, IDRefEqual>;
  using IDSet = std::pmr::unordered_set<const GraphID*, IDRefHash, IDRefEqual>;

  // What the projection knows of one task node, from its creation event on.
  struct Track {
    // As of the replay point, kept only until the task is first shown:
    // afterwards only its stored start is read, kept in storedStart.
    // Until the first patch these are the created values, read in place
    // (createdValues) when the creation event lies in the projection's own
    // graph, whose events outlive the projection.
    JSONObject values;
    const JSONObject* createdValues = nullptr;
    const JSONObject& currentValues() const { return createdValues ? *createdValues : values; }
    const GraphID* id = nullptr;           // the task node
    const GraphID* type = nullptr;         // as of the replay point
    std::optional<UUID> uuid;              // the identifier read as a UUID
    // Live membership edges: nearly always one, held without a list.
    const GraphID* membership = nullptr;
    const GraphID* home = nullptr;         // the board `membership` leaves
    std::vector<const GraphID*> moreMemberships;
    bool hasMembership() const { return membership != nullptr || !moreMemberships.empty(); }
    bool holds(const GraphID& edge) const;
    std::optional<Date> began;             // start moment held by the board
    std::optional<Date> storedStart;       // its "_startedAt" read as a moment
    std::optional<Date> pendingSince;      // moment it lost its last membership
    bool shown = false;
    bool everShown = false;
    bool removed = false;                  // the node is deleted
  };
  // An edge from one of the scope's boards to a task node (a membership
  // when it is a containment edge): every later patch, removal and restore
  // of the edge reads this instead of the graph.
  struct BoardEdge {
    Track* task = nullptr;
    const GraphID* board = nullptr;
    bool containment = false;
  };
  struct Roles {
    bool task = false;
    bool comment = false;
    bool note = false;
  };
  // Pending removals in flush order: moment, then identifier text.
  struct PendingOrder {
    using is_transparent = void;
    bool operator()(const std::pair<Date, GraphID>& a, const std::pair<Date, GraphID>& b) const {
      if (a.first != b.first) return a.first < b.first;
      return a.second.rawValue() < b.second.rawValue();
    }
    bool operator()(const std::pair<Date, GraphID>& a, Date b) const { return a.first < b; }
    bool operator()(Date a, const std::pair<Date, GraphID>& b) const { return a < b.first; }
  };

  // consume(), told whether the event is one of the projection's own graph.
  void consume(const GraphEvent& event, bool ownEvent);
  // For the kept form's constructor: reads the kept bytes whole, takes the
  // small tables and indexes the tracks' records; sets keptEvents_ last, only
  // when the bytes read as that form of this scope's boards.
  void restore(std::string_view kept);
  // Ends a walk: notes the removals pending now (pendingAtEnd_), then
  // flushes them.
  void endWalk();
  // The track of a task the kept walk's boards held, made from its kept
  // record the first time it is named; null when there is none.
  Track* restoreTrack(const GraphID& id);
  // Makes the track of the kept edge `id`; false when there is none.
  bool restoreEdge(const GraphID& id);
  // Makes every kept track not made yet (for questions about all of them).
  void restoreAll();
  // The track of the record at `at`, made from it.
  Track* restoreRecord(std::size_t at);
  // The rest of a track's record after its identifier, at `r`: into `into`
  // (its board edges into boardEdges_) when given; else only checked, its
  // edges noted as records of `at`. False when it does not read as one.
  bool readRecord(BinaryReader& r, std::size_t at, Track* into);
  // The edge from one of the scope's boards, or null.
  BoardEdge* boardEdge(const GraphID& id);
  // Whether a later event leaves what the kept walk read of the graph as it
  // was (see consumeRest()); checked just before the event is consumed.
  bool admits(const GraphEvent& event);
  // Whether the scope is a board (its boards are itself alone).
  bool isBoardScope() const;
  // The address to hold `id` by: its own when `own`, else a kept copy.
  const GraphID* hold(const GraphID& id, bool own);
  // True the first time a comment or note node is asked about: it is told
  // once, however many edges hold it. A node of the projection's graph is
  // one object, so its address stands for it.
  bool tellOnce(const Node* node);
  // The scope board with that identifier (as the projection holds it), or
  // null.
  const GraphID* scopeBoard(const GraphID& id) const;
  // The number of edges the scope's boards ever made: a bound on the tasks
  // they held.
  std::size_t edgesFromBoards() const;
  // A moment stored as a value: only a text reading as an internet
  // date-time (with or without fractional seconds) counts.
  std::optional<Date> momentOf(const JSONValue* value);
  Roles rolesOfType(const GraphID& type);
  Roles rolesOf(const Node* node);  // a missing node has no role
  bool isContainment(const GraphID& relation);
  Track* track(const GraphID& id);
  // Hands one change case on: straight to the board's reducer, else as an
  // event to out().
  template <typename Case>
  void emit(Date at, Case&& change);

  void nodeCreated(const GraphChange::NodeCreated& change, bool own);
  void nodePatched(Date at, const GraphChange::NodePatched& change);
  void nodeRetyped(const GraphChange::NodeRetyped& change, bool own, Date at);
  void edgeCreated(Date at, const GraphChange::EdgeCreated& change, bool own);
  void edgePatched(Date at, const GraphChange::EdgePatched& change);
  void edgeRemoved(Date at, const GraphChange::EdgeRemoved& change);
  void edgeRestored(Date at, const GraphChange::EdgeRestored& change, bool own);

  void join(const GraphID* edge, const GraphID* board, Track& t, Date at, std::optional<double> rank);
  void show(Track& t, Date at, std::optional<double> rank);
  void resume(Track& t, Stage stage, Date at);
  void setPending(Track& t, Date at);
  void clearPending(Track& t);
  std::optional<std::string> typeKey(const GraphID& type);

  OvraGraph graph_;
  GraphID board_;
  // The scope's boards in order of identifier hash: a handful, searched on
  // every edge created.
  struct ScopeBoard {
    std::size_t hash;
    GraphID id;
  };
  // The scope's boards in order of identifier hash, and of identifier text
  // (the kept form's order).
  static std::vector<ScopeBoard> byHash(const BoardSet& boards);
  std::vector<const GraphID*> boardsByText() const;
  std::vector<ScopeBoard> boards_;
  bool heldTwice_ = false;  // some task had two memberships at once
  // The moments of the removals pending when consumeAll() came to its last
  // flush: a later event at one of them would have kept them pending.
  std::vector<Date> pendingAtEnd_;
  // The events the kept walk consumed: absent unless made from kept bytes
  // that read whole.
  std::optional<std::size_t> keptEvents_;
  // Where the kept tracks' records lie in the kept bytes (which outlive the
  // projection), by the hash of the task's identifier text, and the records
  // of the tracks of the kept edges, by the edge's; sorted by hash.
  struct KeptRecord {
    std::uint64_t hash = 0;
    std::size_t at = 0;
    bool restored = false;
    bool operator<(const KeptRecord& other) const { return hash < other.hash; }
  };
  std::string_view keptBytes_;
  std::vector<KeptRecord> keptRecords_;
  std::vector<KeptRecord> keptEdges_;
  std::vector<const GraphID*> keptTypes_;
  std::vector<const GraphID*> keptBoards_;  // in the kept form's order
  Board* into_ = nullptr;
  std::vector<JournalEvent> out_;
  std::deque<GraphID> kept_;
  std::pmr::monotonic_buffer_resource arena_;
  IDMap<Track> tracks_{&arena_};
  Track* lastTrack_ = nullptr;  // track() found it last: runs of events name one task
  IDMap<BoardEdge> boardEdges_{&arena_};
  std::set<std::pair<Date, GraphID>, PendingOrder> pending_;
  std::pmr::unordered_set<const Node*> told_{&arena_};
  IDSet retyped_{&arena_};
  std::unordered_map<std::string, std::optional<Date>> dayCache_;
  struct RecentDay {
    std::string text;  // "yyyy-MM-dd"; empty matches no day read
    std::optional<Date> start;
  };
  RecentDay recentDays_[2];
  int nextRecentDay_ = 0;
  std::unordered_map<GraphID, Roles, GraphIDHash> roleCache_;
  std::unordered_map<GraphID, bool, GraphIDHash> containmentCache_;
  std::unordered_map<GraphID, std::optional<std::string>, GraphIDHash> typeKeyCache_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_FLOW_PROJECTION_H_
