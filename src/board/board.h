// Board: the task board of one scope (a board, a space or the whole
// workspace) as a value, rebuilt by replaying journal events in order through
// one reducer, apply(). Never stored.
//
// The reducer never fails and never refuses: a change that does not fit (a task
// that is not live, an add of a live identifier, a move to the current stage)
// has no effect. It tests no limits and validates no values.
//
// The operations (add, move, place, ..., patch, retype, revert) check a request
// against the board first; a failed check throws OvraCoreError, and only that,
// and leaves the board exactly as it was. Otherwise they build the event(s),
// apply them with the same reducer and return them; an optional result is
// absent when nothing would change (the board is then untouched).
//
// The live tasks (`items()`) and the removed ones kept for restoring are owned
// by the reducer and read through accessors; the other fields are plain data
// that the scope board fills before or after replaying. The reducer also
// files the live tasks by stage, so the per-stage queries (counts, orders,
// limits) walk the tasks of that stage only.
//
// Orders never depend on hash-map iteration: where the sort keys of two tasks
// are equal, the lower UUID comes first.
//
// Facets: reducer (board.cpp), queries (board_queries.cpp), operations
// (board_operations.cpp), edits and undo (board_edits.cpp).
#ifndef OVRA_BOARD_BOARD_H_
#define OVRA_BOARD_BOARD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/item.h"
#include "board/journal_event.h"
#include "board/percentile_windows.h"
#include "board/stage_index.h"
#include "json/json_value.h"
#include "model/change.h"
#include "model/limits.h"
#include "model/record_kind.h"
#include "model/record_schema.h"
#include "model/stage.h"
#include "model/type_set.h"
#include "platform/date.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace ovra {

class Board {
 public:
  using Items = std::unordered_map<UUID, Item, UUIDHash, UUIDEqual>;
  // Identifiers of the records that exist in the workspace, by kind.
  using Known = std::map<RecordKind, NameSet>;
  // A value edit: key to new value; absent asks for the key to be removed.
  using Patch = std::map<std::string, std::optional<JSONValue>>;

  // One move made past a limit.
  struct Override {
    UUID itemID;
    Stage stage = Stage::queue;  // the stage moved to
    Date at = 0;                 // the moment of the moved event
    std::string reason;
    friend bool operator==(const Override&, const Override&) = default;
  };

  // A task that names another through one of its link properties.
  struct Backlink {
    Item item;
    RecordSchema::Property property;
    friend bool operator==(const Backlink&, const Backlink&) = default;
  };

  // ---- Fields ----
  // The work-in-progress limits; replaced as they are by limitsChanged.
  Limits limits = Limits::standard();
  // The start of the current limits epoch: the first replayed event's moment,
  // replaced by the moment of every limitsChanged.
  std::optional<Date> epochStart;
  // Moves that carried an override reason, in event order.
  std::vector<Override> overrides;
  // The record types the board's tasks may have.
  TypeSet types;
  // The identifier of the default task type within `types`.
  std::optional<std::string> defaultType;
  // When present, reference values must name records listed here (per kind
  // that has an entry).
  std::optional<Known> known;
  // For a scope over several boards: each board's own limits by board id.
  std::map<std::string, Limits> boardLimits;
  // For a scope over several boards: the board that holds each task.
  std::map<UUID, std::string> homes;
  // Each task's unfinished blockers (filled by the board of a scope); a
  // blocker moved to done leaves every list, and a task left with none,
  // the map.
  std::map<UUID, std::vector<UUID>> blockers;

  // What an open part (openPart()) knows of the whole board it was cut from
  // beyond the tasks it holds, kept up by the reducer as the tasks it holds
  // change.
  struct Cut {
    // The done tasks that started within the epoch (FlowMetrics::finished):
    // their number and cycle times.
    struct Finished {
      std::int64_t count = 0;
      PercentileWindows cycleTimes;
      friend bool operator==(const Finished&, const Finished&) = default;
    };
    // The queue tasks it does not hold; count(Stage::queue) adds them.
    std::int64_t queueLeftOut = 0;
    // Absent once an event left them unknown: a new limits epoch, or a done
    // task leaving done, removed, restored or started anew.
    std::optional<Finished> finished;
    // Whether the flow metrics of the open part tell the finished tasks'
    // number and cycle times as the whole board's do.
    bool knowsFinished() const { return finished && finished->cycleTimes.answers(); }
    friend bool operator==(const Cut&, const Cut&) = default;
  };

  // ---- Construction ----
  // The empty board: no tasks, standard limits, no epoch, the task types of
  // the standard workspace schema's first space type, no default type.
  Board();
  // The empty board with `types`, `defaultType` only when `types` holds a
  // type with exactly that identifier, and `known`; then every event applied
  // in order.
  Board(const std::vector<JournalEvent>& events, TypeSet types,
        std::optional<std::string> defaultType = std::nullopt,
        std::optional<Known> known = std::nullopt);
  // The events replayed on a board with one task type "task" of `schema`
  // (its kind set to task).
  Board(const std::vector<JournalEvent>& events, const RecordSchema& schema);
  // A copy indexes its own tasks; a move keeps the index it takes over.
  Board(const Board& other);
  Board& operator=(const Board& other);
  Board(Board&&) noexcept = default;
  Board& operator=(Board&&) noexcept = default;

  // ---- Reducer ----
  // Applies one event in place. Never fails.
  void apply(const JournalEvent& event);
  // The same, taking the event's texts and values over instead of copying
  // them (for a caller that drops the event afterwards).
  void apply(JournalEvent&& event);

  // The live tasks by identifier. Iteration order is unspecified: sort (or use
  // the ordered queries below) wherever an order shows.
  const Items& items() const { return items_; }
  // Removed tasks as they were at removal: the source of restored.
  const Items& removedItems() const { return removedItems_; }

  // ---- Queries (never change the board, never fail) ----
  // The live tasks in `stage`, in display order: queue by rank then createdAt;
  // active and waiting by enteredStageAt; done by enteredStageAt, latest first.
  std::vector<Item> items(Stage stage) const;
  // The first `limit` of those (fewer when the stage holds fewer), without
  // copying or fully ordering the rest.
  std::vector<Item> items(Stage stage, std::size_t limit) const;
  // The active and waiting tasks, by startedAt (else enteredStageAt).
  std::vector<Item> inProgress() const;
  // This board with only its open part: the active and waiting tasks and
  // the first `queued` tasks of the queue (queue order), with the facts about
  // them (their homes, blockers and overrides); the limits, types and board
  // facts as they are; and its cut(). What a question about the tasks in
  // progress, the queue's head and length, an addition or the cycle times
  // needs of a large board: it answers those as the whole board does (the
  // limits count active and waiting tasks only). Events about tasks it does
  // not hold leave it as it was: apply only those of the tasks it holds.
  Board openPart(std::size_t queued) const;
  // Absent on a whole board; what an open part knows of its whole board.
  const std::optional<Cut>& cut() const { return cut_; }
  // The number of live tasks in `stage` (an open part's queue counts those
  // it left out).
  std::int64_t count(Stage stage) const;
  // The number of those the board holds: count() without the queue tasks an
  // open part left out.
  std::int64_t countHeld(Stage stage) const;
  // The stage holds at least (isFull) / more than (isOverLimit) its limit;
  // false for queue, done and an unlimited waiting stage.
  bool isFull(Stage stage) const;
  bool isOverLimit(Stage stage) const;
  // The limit that moving the task into `to` would break: the board's limit
  // first, then the limit of the task's home board among that board's tasks.
  std::optional<std::int64_t> reachedLimit(const UUID& moving, Stage to) const;
  // The default record type's identifier and schema. With an empty type set:
  // the empty text and the empty task schema.
  std::string defaultTypeID() const;
  const RecordSchema& schema() const;
  // A task's record type: its own when the type set holds it, else the default.
  std::string typeID(const Item& item) const;
  const RecordSchema& schema(const Item& item) const;
  // The schema of the live task with that id; the default schema otherwise.
  const RecordSchema& schema(const UUID& id) const;

  // ---- Operations (throw OvraCoreError only; nothing changes on failure) ----
  // A new queue task at the end of the queue: emptyTitle, unknownType, the
  // value check per given key, requiredProperty for a missing required one.
  JournalEvent add(std::string_view title, const Item::Values& values,
                   const std::optional<std::string>& type, Date at);
  // unknownItem, alreadyThere, limitReached (a reached limit and no reason
  // after trimming). The event keeps the trimmed reason only when a limit was
  // reached.
  JournalEvent move(const UUID& id, Stage to, const std::optional<std::string>& reason, Date at);
  // A new queue rank before `before` (or at the end); unknownItem for a task
  // that is not live in the queue.
  std::optional<JournalEvent> place(const UUID& id, const std::optional<UUID>& before, Date at);
  // place() before the head of the queue; none when the task is the head.
  std::optional<JournalEvent> toTop(const UUID& id, Date at);
  // unknownItem, emptyTitle; the trimmed text.
  JournalEvent comment(const UUID& id, std::string_view text, Date at);
  // unknownItem.
  JournalEvent keep(const UUID& id, Date until, Date at);
  // emptyTitle; the trimmed text.
  JournalEvent note(std::string_view text, Date at);
  // unknownItem.
  JournalEvent remove(const UUID& id, Date at);
  // None when the limits are the board's already. Never fails.
  std::optional<JournalEvent> setLimits(const Limits& limits, Date at);
  // The text without leading and trailing white space and line breaks;
  // emptyTitle when nothing is left.
  static std::string cleanTitle(std::string_view text);

  // ---- Edits and undo ----
  // Value edits as one patched event: unknownItem; per key emptyTitle,
  // unknownProperty, readOnlyProperty, requiredProperty, invalidValue. Keys
  // whose value is already held are left out; none left gives no event.
  std::optional<JournalEvent> patch(const UUID& id, const Patch& values, Date at);
  std::optional<JournalEvent> rename(const UUID& id, std::string_view title, Date at);
  // No event when the task's schema has no "notes"; blank notes remove them.
  std::optional<JournalEvent> describe(const UUID& id, std::string_view notes, Date at);
  // Sets "waitingFor" (trimmed, when not blank) and "checkAt" (when given: a
  // day in `zone` for a date property, else an ISO 8601 moment in UTC), each
  // only when the task's schema has it. Does not move the task.
  std::optional<JournalEvent> wait(const UUID& id, std::string_view what,
                                   std::optional<Date> checkAt, Date at, const TimeZone& zone);
  // retyped (and patched with the new type's missing required defaults);
  // empty when the task already has the type. unknownItem, unknownType.
  std::vector<JournalEvent> retype(const UUID& id, std::string_view type, Date at);
  // The live tasks that link to `to`, by creation moment, each with the
  // property that links; properties in schema order.
  std::vector<Backlink> backlinks(const UUID& to) const;
  // The changes that undo `change` applied to this board as it is now; absent
  // when it cannot be undone (a comment, a board note, a limits change, or a
  // change of a task that is not live). Adding or restoring a task that is
  // live already changed nothing, so its undo is empty.
  std::optional<std::vector<Change>> inverse(const Change& change) const;
  // The changes that undo the events applied in order to this board as it is
  // now, the last event's undo first; absent when any cannot be undone.
  std::optional<std::vector<Change>> inverse(const std::vector<JournalEvent>& events) const;
  // Applies each change as an event at `at` and returns the events. Never fails.
  std::vector<JournalEvent> revert(const std::vector<Change>& changes, Date at);

  // ---- Facets defined in their own files ----
  // The active tasks, in inProgress() order, whose age at `at` reached the
  // rhythm's stuck days (age_signal.cpp). Rhythm is declared in rhythm.h.
  std::vector<Item> stuck(Date at, const struct Rhythm& rhythm) const;
  // Queue pick (queue_pick.h, which callers of nextPick include).
  // True when `blockers` holds a non-empty list for the task.
  bool isBlocked(const UUID& id) const;
  // The first queue task (queue order) that is not blocked, with the blocked
  // ones passed over; allBlocked or empty otherwise.
  class QueuePick nextPick() const;

  friend bool operator==(const Board& a, const Board& b);

 private:
  // A strict total order on ranks and moments (NaN after every number), so
  // that maps and sorts stay sound whatever doubles an event carried.
  struct RankLess {
    bool operator()(double a, double b) const;
  };
  // Three-way by RankLess: negative when a goes first, positive when b does.
  static int order(double a, double b);
  // Queue ranks of live queue tasks with their counts.
  using RankCounts = std::map<double, std::int64_t, RankLess>;

  // The live tasks of a stage in display order, as pointers into items_.
  std::vector<const Item*> ordered(Stage stage, std::size_t limit = SIZE_MAX) const;
  // The value check of one key of an add or an edit of task `of`.
  void check(std::string_view key, const JSONValue& value, const RecordSchema& schema,
             const std::optional<UUID>& of) const;
  // One patched change bringing back the task's current values of `keys`.
  std::optional<std::vector<Change>> restore(const UUID& id,
                                             std::span<const std::string_view> keys) const;
  const Item& liveItem(const UUID& id) const;  // throws unknownItem
  const RecordType* defaultRecordType() const;
  JournalEvent applied(Date at, Change change);
  // What applying a patched event of the node patch's user values (keys
  // other than "stage" and those beginning with "_") does, read from the
  // patch in place: the flow projection's direct replay.
  void applyPatched(Date at, const UUID& id, const JSONObject& patch);
  friend class FlowProjection;
  friend class BoardCodec;  // writes and restores the reducer's own state
  // The reducer over the change's case, read from (const) or taken over.
  template <typename Cases>
  void reduce(Date at, Cases&& change);
  // The reducer over one case, taken over: what reduce() does once it knows
  // the case (the flow projection's direct replay).
  template <typename Case>
  void reduceCase(Date at, Case&& change);

  void addRank(double rank);
  // A task moved to done, or an event that an open part's count of finished
  // tasks cannot follow.
  void noteFinished(const Item& item);
  void forgetFinished();
  // A task finished: it blocks nothing any more.
  void dropBlocker(const UUID& id);
  void dropRank(double rank);

  // The live task with that id, or null: replay applies runs of events to
  // one task, so the task found last is asked first.
  Item* liveTask(const UUID& id);

  // The task liveTask() found last. It points into this board's own map, so
  // a copied, moved or assigned board, and a board moved from, start without
  // one.
  struct LastTask {
    Item* item = nullptr;
    LastTask() = default;
    LastTask(const LastTask&) {}
    LastTask(LastTask&& other) noexcept { other.item = nullptr; }
    LastTask& operator=(const LastTask&) {
      item = nullptr;
      return *this;
    }
    LastTask& operator=(LastTask&& other) noexcept {
      item = nullptr;
      other.item = nullptr;
      return *this;
    }
  };

  Items items_;
  // The live tasks by stage; follows from items_ and is left out of equality.
  StageIndex byStage_;
  Items removedItems_;
  RankCounts queueRanks_;
  std::optional<Cut> cut_;
  LastTask lastTask_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_BOARD_H_
