// Edits of an existing task (values, title, notes, waiting, record type), the
// tasks that link to a task, and undo: the changes that take the board back
// from a list of events, computed before the events are applied.
#include <algorithm>
#include <array>

#include "board/board.h"
#include "model/ovra_core_error.h"
#include "model/task_date.h"
#include "model/task_field.h"
#include "platform/text.h"

namespace ovra {

namespace {

// The moment a "kept" undo falls back to when the task was not kept: the
// start of year 1 (UTC), long before any real moment.
constexpr Date kDistantPast = -62135769600.0;

std::string trimmed(std::string_view text) {
  return std::string(text::trimWhitespaceAndNewlines(text));
}

}  // namespace

// Checks each key before the single event is applied at the end, so a bad value throws with the
// board untouched, even when earlier keys were good. The event carries only the keys whose value
// differs; when none does, nothing is applied and the result is absent.
std::optional<JournalEvent> Board::patch(const UUID& id, const Patch& values, Date at) {
  const Item& item = liveItem(id);
  const RecordSchema& itemSchema = schema(item);
  Item::Values changed;
  for (const auto& [key, given] : values) {
    // An absent value becomes null, the form that clears a property. check() then refuses it where
    // the schema requires the property.
    JSONValue value = given.value_or(JSONValue::null());
    if (key == TaskField::title) {
      if (const std::string* title = value.string()) value = JSONValue(cleanTitle(*title));
    }
    // Runs even for a value the task already holds. The id is passed so that a link from the task
    // to itself is refused.
    check(key, value, itemSchema, id);
    auto current = item.values.find(key);
    // A property the task does not hold equals null: clearing what is already clear is no change.
    const bool same = current == item.values.end() ? value.isNull() : current->second == value;
    if (!same) changed.insert_or_assign(key, std::move(value));
  }
  if (changed.empty()) return std::nullopt;
  return applied(at, Change::Patched{id, std::move(changed)});
}

// Goes through patch(), which trims the title and throws on an empty one. A title that differs
// from the held one only in surrounding whitespace gives no event.
std::optional<JournalEvent> Board::rename(const UUID& id, std::string_view title, Date at) {
  return patch(id, Patch{{std::string(TaskField::title), JSONValue(title)}}, at);
}

// Absent for a type without notes, where patch() would throw for an unknown property. Blank notes
// clear the property: the value stays absent and patch() turns it into null.
std::optional<JournalEvent> Board::describe(const UUID& id, std::string_view notes, Date at) {
  if (!schema(id).has(TaskField::notes)) return std::nullopt;
  std::string clean = trimmed(notes);
  std::optional<JSONValue> value;
  if (!clean.empty()) value = JSONValue(std::move(clean));
  return patch(id, Patch{{std::string(TaskField::notes), std::move(value)}}, at);
}

// Writes only the parts the type has a property for and the caller gave. A blank text is left out
// rather than written as null, so unlike in describe() it leaves a held value alone.
std::optional<JournalEvent> Board::wait(const UUID& id, std::string_view what,
                                        std::optional<Date> checkAt, Date at,
                                        const TimeZone& zone) {
  const RecordSchema& itemSchema = schema(liveItem(id));
  Patch values;
  std::string clean = trimmed(what);
  if (itemSchema.has(TaskField::waitingFor) && !clean.empty()) {
    values.emplace(std::string(TaskField::waitingFor), JSONValue(std::move(clean)));
  }
  const RecordSchema::Property* checkProperty = itemSchema.property(TaskField::checkAt);
  // The property's kind decides the form the date is stored in, so the pointer must be tested
  // before the kind is read.
  if (checkProperty != nullptr && checkAt) {
    values.emplace(std::string(TaskField::checkAt),
                   TaskDate::value(*checkAt, checkProperty->kind, zone));
  }
  // Both parts fell away, so there is nothing to write. patch() can still return absent below,
  // when the task already holds the same values.
  if (values.empty()) return std::nullopt;
  return patch(id, values, at);
}

// Gives no event when the task already has the type, otherwise one for the type and, if needed, a
// second that fills in required values. For example, if the new type requires "size" with default
// 1, a task without a size gets a patch with 1, while a task holding 5 keeps it and gets no second
// event.
std::vector<JournalEvent> Board::retype(const UUID& id, std::string_view type, Date at) {
  const Item& item = liveItem(id);
  const RecordType* target = types.find(type);
  if (target == nullptr) throw OvraCoreError::unknownType(std::string(type));
  if (target->id == typeID(item)) return {};

  // The task's values before retyping; the retyped event leaves them as they are.
  const Item::Values held = item.values;
  std::optional<std::string> eventType;
  // The default type is written as an absent type, the same form add() uses.
  if (target->id != defaultTypeID()) eventType = target->id;
  std::vector<JournalEvent> events;
  events.push_back(applied(at, Change::Retyped{id, std::move(eventType)}));

  Item::Values missing;
  for (const auto& [key, value] : target->schema.defaults()) {
    // Defaults of optional properties are not added: only a required one the task lacks is filled
    // in.
    if (!held.contains(key) && target->schema.isRequired(key)) missing.emplace(key, value);
  }
  if (!missing.empty()) events.push_back(applied(at, Change::Patched{id, std::move(missing)}));
  return events;
}

// One entry for each linking property, so a task that links through two properties appears twice,
// while a target repeated within one property counts once. Oldest tasks come first.
std::vector<Board::Backlink> Board::backlinks(const UUID& to) const {
  std::vector<const Item*> live;
  live.reserve(items_.size());
  for (const auto& [id, item] : items_) live.push_back(&item);
  std::sort(live.begin(), live.end(), [](const Item* a, const Item* b) {
    const RankLess earlier;
    // Compared both ways, so that equal creation times fall through to the identifier and the
    // result does not depend on the map's iteration order.
    if (earlier(a->createdAt, b->createdAt)) return true;
    if (earlier(b->createdAt, a->createdAt)) return false;
    return a->id < b->id;
  });
  std::vector<Backlink> links;
  for (const Item* item : live) {
    for (const RecordSchema::Property& property : schema(*item).links()) {
      auto value = item->values.find(property.name);
      const JSONValue* held = value == item->values.end() ? nullptr : &value->second;
      std::vector<UUID> targets = property.targets(held);
      if (std::find(targets.begin(), targets.end(), to) != targets.end()) {
        links.push_back(Backlink{*item, property});
      }
    }
  }
  return links;
}

// Builds one patch that puts the given keys back to what the task holds now, so it must run before
// the change is applied. A key the task lacks gets null, which clears whatever the change puts
// there. Absent if the task is not live.
std::optional<std::vector<Change>> Board::restore(const UUID& id,
                                                  std::span<const std::string_view> keys) const {
  auto found = items_.find(id);
  if (found == items_.end()) return std::nullopt;
  Item::Values values;
  for (std::string_view key : keys) {
    auto held = found->second.values.find(std::string(key));
    values.insert_or_assign(std::string(key), held == found->second.values.end()
                                                  ? JSONValue::null()
                                                  : held->second);
  }
  return std::vector<Change>{Change::Patched{id, std::move(values)}};
}

// Reads the old state from this board, which must therefore not have had the change applied yet.
// An absent result means the change cannot be undone; an empty list means there is nothing to
// undo. The list overload treats the two differently.
std::optional<std::vector<Change>> Board::inverse(const Change& change) const {
  using Undo = std::optional<std::vector<Change>>;
  return std::visit(
      [&](const auto& c) -> Undo {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Change::Noted> || std::is_same_v<T, Change::Commented> ||
                      std::is_same_v<T, Change::LimitsChanged>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Change::Added> ||
                             std::is_same_v<T, Change::Restored>) {
          // Adding or restoring a task that is live already changes nothing, so
          // nothing is to be undone: removing it would take away a task the
          // change never brought.
          if (items_.contains(c.id)) return std::vector<Change>{};
          return std::vector<Change>{Change::Removed{c.id}};
        } else if constexpr (std::is_same_v<T, Change::Patched>) {
          // The views point into the change's own keys, which outlive the call; restore() copies
          // them into strings.
          std::vector<std::string_view> keys;
          for (const auto& [key, value] : c.values) keys.push_back(key);
          return restore(c.id, keys);
        } else if constexpr (std::is_same_v<T, Change::Renamed>) {
          const std::array<std::string_view, 1> keys{TaskField::title};
          return restore(c.id, keys);
        } else if constexpr (std::is_same_v<T, Change::Described>) {
          const std::array<std::string_view, 1> keys{TaskField::notes};
          return restore(c.id, keys);
        } else if constexpr (std::is_same_v<T, Change::Waiting>) {
          const std::array<std::string_view, 2> keys{TaskField::waitingFor, TaskField::checkAt};
          return restore(c.id, keys);
        } else {
          // The remaining kinds all name a task, and their undo needs its present facts, so a task
          // that is not live makes the undo absent.
          auto found = items_.find(c.id);
          if (found == items_.end()) return std::nullopt;
          const Item& item = found->second;
          std::vector<Change> undo;
          if constexpr (std::is_same_v<T, Change::Retyped>) {
            undo.push_back(Change::Retyped{c.id, item.type});
          } else if constexpr (std::is_same_v<T, Change::Moved>) {
            // The move back comes first and the facts of the old stage follow it. For a task moved
            // out of the queue at rank 3, the undo is a move to the queue, then a rank of 3. The
            // move back carries no reason.
            undo.push_back(Change::Moved{c.id, item.stage, std::nullopt});
            if (item.stage == Stage::queue) undo.push_back(Change::Ranked{c.id, item.rank});
            if (item.startedAt) undo.push_back(Change::Started{c.id, *item.startedAt});
            Item::Values waiting;
            for (std::string_view key : {TaskField::waitingFor, TaskField::checkAt}) {
              auto held = item.values.find(std::string(key));
              if (held != item.values.end()) waiting.emplace(held->first, held->second);
            }
            if (!waiting.empty()) undo.push_back(Change::Patched{c.id, std::move(waiting)});
            if (item.keptUntil) undo.push_back(Change::Kept{c.id, *item.keptUntil});
          } else if constexpr (std::is_same_v<T, Change::Started>) {
            if (item.startedAt) undo.push_back(Change::Started{c.id, *item.startedAt});
          } else if constexpr (std::is_same_v<T, Change::Removed>) {
            undo.push_back(Change::Restored{c.id});
          } else if constexpr (std::is_same_v<T, Change::Ranked>) {
            undo.push_back(Change::Ranked{c.id, item.rank});
          } else {
            // A new kind of change that reaches this branch stops the build here until its undo is
            // written.
            static_assert(std::is_same_v<T, Change::Kept>);
            undo.push_back(Change::Kept{c.id, item.keptUntil.value_or(kDistantPast)});
          }
          return undo;
        }
      },
      change.value());
}

// Each undo is computed on a scratch copy in the state just before its event, and the event is
// then applied to the copy for the next one. This board stays unchanged. One event that cannot be
// undone makes the whole result absent.
std::optional<std::vector<Change>> Board::inverse(const std::vector<JournalEvent>& events) const {
  Board scratch = *this;
  std::vector<std::vector<Change>> undos;
  undos.reserve(events.size());
  for (const JournalEvent& event : events) {
    std::optional<std::vector<Change>> undo = scratch.inverse(event.change);
    if (!undo) return std::nullopt;
    undos.push_back(std::move(*undo));
    scratch.apply(event);
  }
  std::vector<Change> gathered;
  // Events are undone last to first, but the changes within one undo keep their order. With rank 1
  // changed to 2 and then to 5, the undos are "rank 1" and "rank 2"; reversed, they give 2 and
  // then 1, which ends at the start.
  for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo) {
    for (Change& change : *undo) gathered.push_back(std::move(change));
  }
  return gathered;
}

// Applies the changes in the order given, all at the same moment, and returns their events. They
// do not pass through move() or patch(), so neither a reached limit nor a property check is raised
// here.
std::vector<JournalEvent> Board::revert(const std::vector<Change>& changes, Date at) {
  std::vector<JournalEvent> events;
  events.reserve(changes.size());
  for (const Change& change : changes) events.push_back(applied(at, change));
  return events;
}

}  // namespace ovra
