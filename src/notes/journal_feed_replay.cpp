// The replay that turns a board's journal events into feed entries: one
// handler per kind of change, over a state keyed by task.
#include <map>

#include "model/task_date.h"
#include "model/task_field.h"
#include "notes/journal_feed.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

// Notes edits of one task closer together than this fold into the newest.
constexpr double kNotesFoldSeconds = 600;

// What a restore needs to bring a task back under its last title and in its last stage.
struct RemovedTask {
  std::string title;
  Stage stage = Stage::queue;
};

struct WaitingState {
  std::string what;
  std::optional<Date> checkAt;
};

// Writes straight into the vector it is given, which must outlive it. Each event is judged against
// the state left by those before it, so apply() has to be called in journal order.
class Replay {
 public:
  explicit Replay(std::vector<JournalFeed::Entry>& entries) : entries_(entries) {}

  void apply(const JournalEvent& event) {
    // Set before the dispatch, because append() stamps new entries with it and describe() measures
    // its time gap from it.
    at_ = event.at;
    std::visit([this](const auto& change) { on(change); }, event.change.value());
  }

 private:
  using Feed = JournalFeed;

  // Having a title is what makes a task tracked; there is no separate flag.
  bool tracked(const UUID& id) const { return titles_.contains(id); }

  void append(std::optional<UUID> item, std::string title, Feed::Kind kind) {
    entries_.push_back(Feed::Entry{next_++, at_, item, std::move(title), std::move(kind)});
  }
  // The title is read at the time of the call, so handlers update titles_ first. The id must be
  // tracked: operator[] would insert an empty title for an unknown one and thereby start tracking
  // it.
  void appendAbout(const UUID& id, Feed::Kind kind) { append(id, titles_[id], std::move(kind)); }

  void on(const Change::Added& c) {
    if (tracked(c.id)) return;
    titles_[c.id] = c.title;
    stages_[c.id] = Stage::queue;
    appendAbout(c.id, Feed::Added{});
  }
  void on(const Change::Retyped& c) {
    if (tracked(c.id)) appendAbout(c.id, Feed::Retyped{c.type});
  }
  void on(const Change::Patched& c) {
    if (!tracked(c.id)) return;
    if (const auto found = c.values.find(std::string(TaskField::title)); found != c.values.end()) {
      // A title that is not a string is ignored, while notes that are not a string count as
      // emptied below.
      if (const std::string* title = found->second.string()) rename(c.id, *title);
    }
    if (const auto found = c.values.find(std::string(TaskField::notes)); found != c.values.end()) {
      const std::string* notes = found->second.string();
      describe(c.id, notes == nullptr || notes->empty());
    }
    patchWaiting(c.id, c.values);
    for (const auto& [key, value] : c.values) {
      if (!TaskField::known().contains(key)) appendAbout(c.id, Feed::Changed{key, value});
    }
  }
  void on(const Change::Renamed& c) {
    if (tracked(c.id)) rename(c.id, c.title);
  }
  void on(const Change::Described& c) {
    if (tracked(c.id)) describe(c.id, c.notes.empty());
  }
  void on(const Change::Moved& c) {
    if (!tracked(c.id)) return;
    const auto stage = stages_.find(c.id);
    if (stage == stages_.end() || stage->second == c.to) return;
    const Stage from = stage->second;
    stage->second = c.to;
    // Leaving the waiting stage forgets the text and check date, so a later patch with only a
    // check date starts from an empty text.
    if (c.to != Stage::waiting) waiting_.erase(c.id);
    appendAbout(c.id, Feed::Moved{from, c.to, c.reason});
  }
  // No entry comes from these two, but std::visit needs an overload for every alternative.
  void on(const Change::Started&) {}
  void on(const Change::Ranked&) {}
  void on(const Change::Removed& c) {
    if (!tracked(c.id)) return;
    const auto stage = stages_.find(c.id);
    // Taken before the erases below. The entry then goes through append() with this title, since
    // appendAbout() would track the task again.
    RemovedTask removed{titles_[c.id], stage == stages_.end() ? Stage::queue : stage->second};
    titles_.erase(c.id);
    stages_.erase(c.id);
    append(c.id, removed.title, Feed::Removed{});
    removed_[c.id] = std::move(removed);
  }
  void on(const Change::Restored& c) {
    const auto found = removed_.find(c.id);
    // A restore counts only for a task that was removed and has not been added again since.
    if (tracked(c.id) || found == removed_.end()) return;
    titles_[c.id] = found->second.title;
    stages_[c.id] = found->second.stage;
    removed_.erase(found);
    appendAbout(c.id, Feed::Restored{});
  }
  void on(const Change::Waiting& c) {
    if (!tracked(c.id)) return;
    waiting_[c.id] = WaitingState{c.what, c.checkAt};
    appendAbout(c.id, Feed::Waiting{c.what, c.checkAt});
  }
  void on(const Change::Commented& c) {
    if (tracked(c.id)) appendAbout(c.id, Feed::Commented{c.text});
  }
  void on(const Change::Noted& c) { append(std::nullopt, "", Feed::Noted{c.text}); }
  void on(const Change::Kept& c) {
    if (tracked(c.id)) appendAbout(c.id, Feed::Kept{c.until});
  }
  void on(const Change::LimitsChanged& c) { append(std::nullopt, "", Feed::LimitsChanged{c.limits}); }

  void rename(const UUID& id, const std::string& title) {
    std::string& current = titles_[id];
    if (current == title) return;
    std::string from = std::move(current);
    current = title;
    // Comes after the update, so the entry carries the new title and its payload the old one.
    appendAbout(id, Feed::Renamed{std::move(from)});
  }

  void describe(const UUID& id, bool isEmpty) {
    if (!entries_.empty()) {
      const Feed::Entry& last = entries_.back();
      // Only the very last entry can fold, so any entry in between keeps two edits apart. The gap
      // is measured from the latest edit, not the first: edits at 0, 500 and 1000 seconds leave
      // one entry at 1000, and one at 1600 starts another because 600 is not below the limit. The
      // popped number stays unused, as next_ never goes back.
      if (std::holds_alternative<Feed::Described>(last.kind) && last.itemID == id &&
          at_ - last.at < kNotesFoldSeconds) {
        entries_.pop_back();
      }
    }
    appendAbout(id, Feed::Described{isEmpty});
  }

  void patchWaiting(const UUID& id, const Change::Values& values) {
    const auto what = values.find(std::string(TaskField::waitingFor));
    const auto checkAt = values.find(std::string(TaskField::checkAt));
    if (what == values.end() && checkAt == values.end()) return;
    // A patch may carry just one of the two fields, so the other is taken from the known state:
    // with "reply" stored, a patch of the check date alone gives an entry with "reply" and the new
    // date.
    WaitingState state = waiting_.contains(id) ? waiting_[id] : WaitingState{};
    if (what != values.end()) {
      const std::string* text = what->second.string();
      state.what = text != nullptr ? *text : std::string();
    }
    if (checkAt != values.end()) state.checkAt = TaskDate::date(&checkAt->second, TimeZone::current());
    waiting_[id] = state;
    appendAbout(id, Feed::Waiting{state.what, state.checkAt});
  }

  std::vector<JournalFeed::Entry>& entries_;
  std::int64_t next_ = 0;
  Date at_ = 0;
  // This map and stages_ gain and lose their keys together, on add, remove and restore.
  std::map<UUID, std::string> titles_;
  std::map<UUID, Stage> stages_;
  std::map<UUID, RemovedTask> removed_;
  // A removal leaves this alone, so a restored task still has its waiting text and date.
  std::map<UUID, WaitingState> waiting_;
};

}  // namespace

JournalFeed::JournalFeed(const std::vector<JournalEvent>& events) {
  Replay replay(entries);
  for (const JournalEvent& event : events) replay.apply(event);
}

}  // namespace ovra
