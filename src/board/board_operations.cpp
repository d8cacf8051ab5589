// The board operations: each checks its request against the board, builds one
// event, applies it with the reducer and returns it. A failed check throws
// OvraCoreError before anything changes.
#include <algorithm>

#include "board/board.h"
#include "model/ovra_core_error.h"
#include "model/task_field.h"
#include "platform/text.h"

namespace ovra {

namespace {

std::string trimmed(std::string_view text) {
  return std::string(text::trimWhitespaceAndNewlines(text));
}

}  // namespace

// Also used for comments and notes, so a blank one of those throws the same empty title error.
std::string Board::cleanTitle(std::string_view text) {
  std::string clean = trimmed(text);
  if (clean.empty()) throw OvraCoreError::emptyTitle();
  return clean;
}

// Finds live tasks only: the identifier of a removed task throws as unknown. Several operations
// call it just for that throw and ignore the result.
const Item& Board::liveItem(const UUID& id) const {
  auto found = items_.find(id);
  if (found == items_.end()) throw OvraCoreError::unknownItem(id);
  return found->second;
}

// Throws at the first rule broken, in a fixed order: unknown property, read-only, null, type of
// value, links, references. The task being edited comes in as "of"; add() has no identifier yet
// and passes none.
void Board::check(std::string_view key, const JSONValue& value, const RecordSchema& schema,
                  const std::optional<UUID>& of) const {
  const RecordSchema::Property* property = schema.property(key);
  if (property == nullptr) throw OvraCoreError::unknownProperty(std::string(key));
  // The stage is refused whatever the schema says of it, since it changes through move().
  if (property->readOnly || key == TaskField::stage) {
    throw OvraCoreError::readOnlyProperty(std::string(key));
  }
  // Null means clearing, which only a required property forbids. The checks below need a real
  // value.
  if (value.isNull()) {
    if (schema.isRequired(key)) throw OvraCoreError::requiredProperty(std::string(key));
    return;
  }
  if (!property->accepts(value)) throw OvraCoreError::invalidValue(std::string(key));
  // A task links only to other live tasks of this board.
  for (const UUID& target : property->targets(&value)) {
    if ((of && target == *of) || !items_.contains(target)) {
      throw OvraCoreError::invalidValue(std::string(key));
    }
  }
  std::optional<RecordKind> referenced = property->referenceKind();
  // References to other records are checked only when the known records are given, and a kind with
  // no entry among them is accepted unchecked.
  if (referenced && *referenced != RecordKind::task && known) {
    auto entry = known->find(*referenced);
    if (entry == known->end()) return;
    for (const std::string& record : property->referenceIDs(&value)) {
      if (!entry->second.contains(record)) throw OvraCoreError::invalidValue(std::string(key));
    }
  }
}

// Starts from the schema's defaults, lays the given values over them, and then looks for required
// properties still without a value.
JournalEvent Board::add(std::string_view title, const Item::Values& values,
                        const std::optional<std::string>& type, Date at) {
  std::string clean = cleanTitle(title);
  const RecordType* given = nullptr;
  if (type) {
    given = types.find(*type);
    if (given == nullptr) throw OvraCoreError::unknownType(*type);
  }
  const RecordType* fallback = defaultRecordType();
  // No record type at all: there is no schema to check a new task against.
  if (fallback == nullptr) throw OvraCoreError::unknownType(defaultType.value_or(std::string()));
  std::optional<std::string> eventType;
  // Naming the default type outright gives the same event as naming none: the type stays absent.
  if (given != nullptr && given->id != fallback->id) eventType = given->id;
  const RecordSchema& schema = eventType ? given->schema : fallback->schema;

  Item::Values stored = schema.defaults();
  for (const auto& [key, value] : values) {
    check(key, value, schema, std::nullopt);
    // A null takes away the schema's default too. check() has already refused null for a required
    // property.
    if (value.isNull()) {
      stored.erase(key);
    } else {
      stored.insert_or_assign(key, value);
    }
  }
  // The title is skipped because it arrives as its own argument and was checked by cleanTitle().
  for (const RecordSchema::Property& property : schema.editable()) {
    if (property.name == TaskField::title || !schema.isRequired(property.name)) continue;
    if (!stored.contains(property.name)) throw OvraCoreError::requiredProperty(property.name);
  }
  // The event carries the title separately. A title among the values is checked like the rest,
  // then dropped in favour of the argument.
  stored.erase(std::string(TaskField::title));

  // Drawn again while a live or removed task has it, since a removed task can come back under its
  // identifier.
  UUID id = UUID::random();
  while (items_.contains(id) || removedItems_.contains(id)) id = UUID::random();
  std::optional<Item::Values> eventValues;
  if (!stored.empty()) eventValues = std::move(stored);
  return applied(at, Change::Added{id, std::move(clean), std::move(eventValues), eventType});
}

// With a limit of 3 reached, a move without a reason, or with a blank one, throws; with the reason
// "urgent" it goes through and the event records it.
JournalEvent Board::move(const UUID& id, Stage to, const std::optional<std::string>& reason,
                         Date at) {
  const Item& item = liveItem(id);
  if (item.stage == to) throw OvraCoreError::alreadyThere(id, to);
  std::optional<std::string> given;
  if (reason) {
    std::string clean = trimmed(*reason);
    if (!clean.empty()) given = std::move(clean);
  }
  std::optional<std::int64_t> limit = reachedLimit(id, to);
  if (limit && !given) throw OvraCoreError::limitReached(to, *limit);
  // A reason is kept only where it overrides a limit.
  if (!limit) given.reset();
  return applied(at, Change::Moved{id, to, std::move(given)});
}

// Changes only this task's rank, so no other task needs an event. Without a "before", or with one
// that is not in the queue, the task goes to the end.
std::optional<JournalEvent> Board::place(const UUID& id, const std::optional<UUID>& before,
                                         Date at) {
  auto found = items_.find(id);
  if (found == items_.end() || found->second.stage != Stage::queue) {
    throw OvraCoreError::unknownItem(id);
  }
  if (before && *before == id) return std::nullopt;
  std::vector<const Item*> others = ordered(Stage::queue);
  // The task itself must not count as a neighbour, or the new rank would be measured against its
  // own old one.
  std::erase_if(others, [&](const Item* other) { return other->id == id; });

  double rank = 1.0;
  auto target = others.end();
  if (before) {
    target = std::find_if(others.begin(), others.end(),
                          [&](const Item* other) { return other->id == *before; });
  }
  if (target != others.end()) {
    const double next = (*target)->rank;
    // Ahead of the head, a previous rank two lower is assumed, which puts the midpoint one below
    // the head: 4 gives (2 + 4) / 2 = 3. Between ranks 1 and 2 the result is 1.5.
    const double previous = target == others.begin() ? next - 2.0 : (*(target - 1))->rank;
    rank = (previous + next) * 0.5;
  } else if (!others.empty()) {
    rank = others.back()->rank + 1.0;
  }
  // The task may already sit at the computed rank. With ranks 1, 2 and 3, placing the second
  // before the third gives (1 + 3) / 2 = 2, so no event is made.
  if (rank == found->second.rank) return std::nullopt;
  return applied(at, Change::Ranked{id, rank});
}

// Absent if the task is already first. A task outside the queue is not caught here: place() throws
// for it, also when the queue is empty and there is no head.
std::optional<JournalEvent> Board::toTop(const UUID& id, Date at) {
  std::vector<const Item*> queue = ordered(Stage::queue);
  std::optional<UUID> head;
  if (!queue.empty()) {
    if (queue.front()->id == id) return std::nullopt;
    head = queue.front()->id;
  }
  return place(id, head, at);
}

JournalEvent Board::comment(const UUID& id, std::string_view text, Date at) {
  liveItem(id);
  std::string clean = cleanTitle(text);
  return applied(at, Change::Commented{id, std::move(clean)});
}

JournalEvent Board::keep(const UUID& id, Date until, Date at) {
  liveItem(id);
  return applied(at, Change::Kept{id, until});
}

JournalEvent Board::note(std::string_view text, Date at) {
  return applied(at, Change::Noted{cleanTitle(text)});
}

JournalEvent Board::remove(const UUID& id, Date at) {
  liveItem(id);
  return applied(at, Change::Removed{id});
}

// Limits equal to the present ones give no event, so setting the same limits twice records one
// change.
std::optional<JournalEvent> Board::setLimits(const Limits& newLimits, Date at) {
  if (newLimits == limits) return std::nullopt;
  return applied(at, Change::LimitsChanged{newLimits});
}

}  // namespace ovra
