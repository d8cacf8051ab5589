// The record set's validated operations and their undo.
#include <algorithm>
#include <cctype>
#include <utility>

#include "board/board.h"
#include "model/ovra_core_error.h"
#include "platform/uuid.h"
#include "workspace/records.h"

namespace ovra {

// Turns requests to create, patch, retype or remove records into events, judging them by the
// schema, the catalogue and the records already held. Each of these operations does its own checks
// first and reaches applied() last, so a refused request throws before this set is touched.
// applied() changes the set and hands back the event, which the caller gets as the record of what
// was done. Undo runs in two steps: inverse() works out the opposite changes while the set is
// still in its earlier state, and revert() later applies them as ordinary events.
RecordEvent Records::applied(Date at, RecordChange change) {
  RecordEvent event(at, std::move(change));
  apply(event);
  return event;
}

// Tests only that the key is present, so a null stored under it would pass; create() erases null
// entries before calling this.
void Records::requireFilled(const RecordSchema& schema,
                            const std::map<std::string, JSONValue>& values) {
  for (const RecordSchema::Property& property : schema.editable()) {
    if (schema.isRequired(property.name) && !values.contains(property.name)) {
      throw OvraCoreError::requiredProperty(property.name);
    }
  }
}

// The checks run from the key to the value: known, writable, removable if null, of an accepted
// form, and last that every referenced id exists with the right kind. `space` narrows board and
// project references to that space; when it is absent, one from any space passes. Person and group
// references are not narrowed.
void Records::check(const std::string& key, const JSONValue& value, const RecordSchema& schema,
                    std::string_view self, const std::optional<std::string>& space) const {
  const RecordSchema::Property* property = schema.property(key);
  if (property == nullptr) throw OvraCoreError::unknownProperty(key);
  if (property->readOnly) throw OvraCoreError::readOnlyProperty(key);
  if (value.isNull()) {
    if (schema.isRequired(key)) throw OvraCoreError::requiredProperty(key);
    return;  // a removal
  }
  if (!property->accepts(value)) throw OvraCoreError::invalidValue(key);
  std::optional<RecordKind> target = property->kind.target();
  if (!target) return;
  for (const std::string& id : property->referenceIDs(&value)) {
    bool found = false;
    // A record may not refer to itself: its own id skips the lookup, stays not found and is
    // refused as an invalid value.
    if (id != self) {
      switch (*target) {
        case RecordKind::person:
        case RecordKind::group: {
          const Record* record = (*this)[id];
          found = record != nullptr && record->kind == *target;
          break;
        }
        case RecordKind::space:
          found = catalog_.space(id).has_value();
          break;
        case RecordKind::task:
          found = false;  // the record set holds no tasks
          break;
        case RecordKind::board: {
          std::optional<BoardInfo> board = catalog_.board(id);
          found = board && (!space || catalog_.space(*board).id == *space);
          break;
        }
        case RecordKind::project: {
          const Record* record = (*this)[id];
          found = record != nullptr && record->kind == RecordKind::project &&
                  (!space || record->space == space);
          break;
        }
      }
    }
    if (!found) throw OvraCoreError::invalidValue(key);
  }
}

// `space` matters only for a project, which must name a catalogued one; for other kinds it is
// ignored and the record gets none. The values start from the type's defaults and the caller's
// entries are laid over them.
RecordEvent Records::create(RecordKind kind, const std::optional<std::string>& type,
                            const std::optional<std::string>& space, std::string_view title,
                            const std::map<std::string, JSONValue>& values, Date at) {
  if (kind == RecordKind::space || kind == RecordKind::task || kind == RecordKind::board) {
    throw OvraCoreError::unknownType(std::string(record_kind::rawValue(kind)));
  }
  std::optional<std::string> recordSpace;
  std::optional<std::string> spaceTypeID;
  if (kind == RecordKind::project) {
    if (!space) throw OvraCoreError::unknownSpace("");
    std::optional<SpaceInfo> info = catalog_.space(*space);
    if (!info) throw OvraCoreError::unknownSpace(*space);
    recordSpace = space;
    spaceTypeID = info->type;
  }
  std::optional<TypeSet> set = schema_.findTypes(kind, spaceTypeID);
  const RecordType* chosen = nullptr;
  // Without a requested type the first of the set is taken. An empty set or a type it lacks leaves
  // the pointer null, which is refused below.
  if (set) chosen = type ? set->find(*type) : (set->types.empty() ? nullptr : &set->types.front());
  if (chosen == nullptr) {
    throw OvraCoreError::unknownType(type ? *type : std::string(record_kind::rawValue(kind)));
  }
  const RecordSchema& recordSchema = chosen->schema;

  std::string id = UUID::random().uuidString();
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  std::map<std::string, JSONValue> start = recordSchema.defaults();
  start.insert_or_assign("title", JSONValue(Board::cleanTitle(title)));
  for (const auto& [key, value] : values) {
    check(key, value, recordSchema, id, recordSpace);
    if (value.isNull()) {
      // A null takes away a default. This reaches optional properties only, as check() has already
      // thrown for a null on a required one.
      start.erase(key);
    } else {
      start.insert_or_assign(key, value);
    }
  }
  // Catches required properties that have neither a default nor a value from the caller, which the
  // loop never sees.
  requireFilled(recordSchema, start);
  return applied(at, RecordChange::Created{std::move(id), kind, chosen->id, recordSpace, std::move(start)});
}

// Returns nothing when every entry equals what is held. The kind of a held record overrides the
// `kind` argument, which counts only for an id without a record.
std::optional<RecordEvent> Records::patch(const std::string& id, std::optional<RecordKind> kind,
                                          const Patch& values, Date at) {
  const Record* live = (*this)[id];
  if (live != nullptr) kind = live->kind;
  if (!kind) throw OvraCoreError::unknownRecord(id);
  if (live == nullptr) {
    // A board or space can be in the catalogue before it has a record here; its first patch then
    // makes one, through the Created change at the end.
    const bool catalogued = (*kind == RecordKind::board && catalog_.board(id)) ||
                            (*kind == RecordKind::space && catalog_.space(id));
    if (!catalogued) throw OvraCoreError::unknownRecord(id);
  }
  const std::optional<std::string> type = live ? std::optional<std::string>(live->type) : std::nullopt;
  const std::optional<std::string> ownSpace = live ? live->space : std::nullopt;
  const RecordSchema recordSchema = schema(*kind, id, type, ownSpace);
  const std::optional<std::string> space = spaceID(*kind, id, ownSpace);

  std::map<std::string, JSONValue> changes;
  for (const auto& [key, entry] : values) {
    JSONValue value = entry.value_or(JSONValue::null());
    if ((*kind == RecordKind::space || *kind == RecordKind::board) && key == "title") {
      throw OvraCoreError::readOnlyProperty("title");
    }
    // Cleaned before the comparison below, so a title that differs only in what cleaning alters
    // yields no change.
    if (key == "title" && value.string() != nullptr) value = JSONValue(Board::cleanTitle(*value.string()));
    check(key, value, recordSchema, id, space);
    JSONValue current;
    if (live != nullptr) {
      if (auto held = live->values.find(key); held != live->values.end()) current = held->second;
    }
    if (current == value) continue;
    changes.insert_or_assign(key, std::move(value));
  }
  if (changes.empty()) return std::nullopt;
  if (live != nullptr) return applied(at, RecordChange::Patched{id, std::move(changes)});
  return applied(at, RecordChange::Created{id, *kind, "", std::nullopt, std::move(changes)});
}

std::vector<RecordEvent> Records::retype(const std::string& id, const std::string& type, Date at) {
  const Record* live = (*this)[id];
  if (live == nullptr || live->kind == RecordKind::space || live->kind == RecordKind::task ||
      live->kind == RecordKind::board) {
    throw OvraCoreError::unknownRecord(id);
  }
  std::optional<std::string> spaceTypeID;
  if (live->space) spaceTypeID = spaceType(*live->space);
  std::optional<TypeSet> set = schema_.findTypes(live->kind, spaceTypeID);
  const RecordType* chosen = set ? set->find(type) : nullptr;
  if (chosen == nullptr) throw OvraCoreError::unknownType(type);
  if (live->type == type) return {};

  // Collected while the record still has its old state. If the new type defaults a to 1 and b to
  // 2, only a is required and the record holds neither, the follow-up patch is just a = 1.
  std::map<std::string, JSONValue> missing;
  for (const auto& [name, value] : chosen->schema.defaults()) {
    if (chosen->schema.isRequired(name) && !live->values.contains(name)) missing.emplace(name, value);
  }
  std::vector<RecordEvent> events;
  events.push_back(applied(at, RecordChange::Retyped{id, type}));
  if (!missing.empty()) events.push_back(applied(at, RecordChange::Patched{id, std::move(missing)}));
  return events;
}

RecordEvent Records::remove(const std::string& id, Date at) {
  if ((*this)[id] == nullptr) throw OvraCoreError::unknownRecord(id);
  return applied(at, RecordChange::Removed{id});
}

// Must be asked before `change` is applied, since the old values and type are read from the live
// record. Restored carries only the id, not the values.
std::optional<RecordChange> Records::inverse(const RecordChange& change) const {
  const Record* live = (*this)[change.id()];
  switch (change.kind()) {
    case RecordChange::Kind::created:
      return RecordChange::Removed{change.id()};
    case RecordChange::Kind::patched: {
      if (live == nullptr) return std::nullopt;
      RecordChange::Values old;
      for (const auto& [key, value] : change.as<RecordChange::Patched>()->values) {
        auto held = live->values.find(key);
        // A key not held yet is undone by a null, meaning removal: with a = 1 held, patching a = 2
        // and b = 3 gives back a = 1 and b = null.
        old.emplace(key, held == live->values.end() ? JSONValue::null() : held->second);
      }
      return RecordChange::Patched{change.id(), std::move(old)};
    }
    case RecordChange::Kind::retyped:
      if (live == nullptr) return std::nullopt;
      return RecordChange::Retyped{change.id(), live->type};
    case RecordChange::Kind::removed:
      if (live == nullptr) return std::nullopt;
      return RecordChange::Restored{change.id()};
    case RecordChange::Kind::restored:
      return RecordChange::Removed{change.id()};
  }
  return std::nullopt;
}

// Each event is inverted against the state it met, by replaying the batch on a copy; this set must
// therefore not contain the events yet. With a = 1, the events a = 2 and a = 3 give a = 1 and a =
// 2, reversed so that undoing ends at 1. One event without an inverse voids the whole batch.
std::optional<std::vector<RecordChange>> Records::inverse(const std::vector<RecordEvent>& events) const {
  Records copy = *this;
  std::vector<RecordChange> undo;
  for (const RecordEvent& event : events) {
    std::optional<RecordChange> back = copy.inverse(event.change);
    if (!back) return std::nullopt;
    undo.push_back(std::move(*back));
    copy.apply(event);
  }
  std::reverse(undo.begin(), undo.end());
  return undo;
}

// Applies the changes in the order given, without check(), so they should come straight from
// inverse(), which has already put the latest first.
std::vector<RecordEvent> Records::revert(const std::vector<RecordChange>& changes, Date at) {
  std::vector<RecordEvent> events;
  for (const RecordChange& change : changes) events.push_back(applied(at, change));
  return events;
}

}  // namespace ovra
