// The record set: replay and queries.
#include "workspace/records.h"

#include <algorithm>
#include <utility>

#include "platform/iso8601.h"

namespace ovra {

// A value under "title" that is not a string, such as a number, counts as absent: string() gives a
// null pointer for it, which is tested before it is dereferenced.
std::optional<std::string> Record::title() const {
  auto found = values.find("title");
  if (found == values.end() || found->second.string() == nullptr) return std::nullopt;
  return *found->second.string();
}

std::optional<std::string> Record::notes() const {
  auto found = values.find("notes");
  if (found == values.end() || found->second.string() == nullptr) return std::nullopt;
  return *found->second.string();
}

// The two fixed names are tested before the map, so an entry stored under "id" or "createdAt"
// cannot shadow the record's own fields.
std::optional<JSONValue> Record::value(std::string_view name) const {
  if (name == "id") return JSONValue(id);
  if (name == "createdAt") return JSONValue(iso8601::formatDateTime(createdAt));
  auto found = values.find(std::string(name));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

Records::Records(const std::vector<RecordEvent>& events, WorkspaceSchema schema, BoardCatalog catalog)
    : schema_(std::move(schema)), catalog_(std::move(catalog)) {
  for (const RecordEvent& event : events) apply(event);
}

// Replays one event by moving records between two maps: all_ holds the live ones, removed_ the
// last removed copy of each identifier. An event that does not fit the current state returns
// without a change, so replay depends on the order of the events.
void Records::apply(const RecordEvent& event) {
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, RecordChange::Created>) {
          // Only a live record blocks a second creation. After a removal the same identifier can
          // be created anew, and the old copy stays in removed_.
          if (all_.contains(c.id)) return;
          // The event's moment becomes createdAt; patching, retyping, removing and restoring leave
          // it as it is, so the sort order by creation is stable.
          Record record{c.id, c.kind, c.type, c.space, {}, event.at};
          for (const auto& [key, value] : c.values) {
            // Nulls are dropped here and erase the key in a patch, which keeps the rule that a
            // record's values never hold a null.
            if (!value.isNull()) record.values.emplace(key, value);
          }
          all_.emplace(c.id, std::move(record));
        } else if constexpr (std::is_same_v<T, RecordChange::Patched>) {
          auto live = all_.find(c.id);
          if (live == all_.end()) return;
          for (const auto& [key, value] : c.values) {
            if (value.isNull()) {
              live->second.values.erase(key);
            } else {
              live->second.values.insert_or_assign(key, value);
            }
          }
        } else if constexpr (std::is_same_v<T, RecordChange::Retyped>) {
          auto live = all_.find(c.id);
          if (live != all_.end()) live->second.type = c.type;
        } else if constexpr (std::is_same_v<T, RecordChange::Removed>) {
          auto live = all_.find(c.id);
          if (live == all_.end()) return;
          // Overwrites an older removed copy: after created, removed, created, removed of "a", a
          // restore brings back the second "a". The record is moved out before the erase, which
          // invalidates the iterator.
          removed_.insert_or_assign(c.id, std::move(live->second));
          all_.erase(live);
        } else {
          // A live record wins over a restore, and its removed copy is kept for a later one.
          if (all_.contains(c.id)) return;
          auto removed = removed_.find(c.id);
          if (removed == removed_.end()) return;
          all_.emplace(c.id, std::move(removed->second));
          removed_.erase(removed);
        }
      },
      event.change.value());
}

const Record* Records::operator[](std::string_view id) const {
  auto found = all_.find(std::string(id));
  return found == all_.end() ? nullptr : &found->second;
}

namespace {

// The identifier breaks ties, as std::sort keeps no order among equals: "b" and "a", both created
// at 100, come out as "a", "b".
bool byCreation(const Record& a, const Record& b) {
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  return a.id < b.id;
}

}  // namespace

std::vector<Record> Records::list(RecordKind kind, const std::optional<std::string>& space) const {
  std::vector<Record> result;
  for (const auto& [id, record] : all_) {
    if (record.kind != kind) continue;
    // Compares two optionals, so a record without a space differs from any given space and is
    // skipped.
    if (space && record.space != space) continue;
    result.push_back(record);
  }
  std::sort(result.begin(), result.end(), byCreation);
  return result;
}

Records::Known Records::known(std::string_view space) const {
  // Each of these kinds gets an entry up front, so a kind with nothing to name yields an empty set
  // instead of a missing key.
  Known result{{RecordKind::person, {}},
               {RecordKind::group, {}},
               {RecordKind::project, {}},
               {RecordKind::board, {}},
               {RecordKind::space, {}}};
  for (const auto& [id, record] : all_) {
    if (record.kind == RecordKind::person || record.kind == RecordKind::group) {
      result[record.kind].insert(id);
    } else if (record.kind == RecordKind::project && record.space && *record.space == space) {
      result[RecordKind::project].insert(id);
    }
  }
  for (const BoardInfo& board : catalog_.boardsIn(space)) result[RecordKind::board].insert(board.id);
  for (const SpaceInfo& s : catalog_.spaces) result[RecordKind::space].insert(s.id);
  return result;
}

std::vector<Records::Backlink> Records::backlinks(std::string_view id) const {
  std::vector<const Record*> records;
  records.reserve(all_.size());
  // Sorts pointers rather than copies of the records; they stay valid because nothing here changes
  // all_.
  for (const auto& [key, record] : all_) records.push_back(&record);
  std::sort(records.begin(), records.end(),
            [](const Record* a, const Record* b) { return byCreation(*a, *b); });
  std::vector<Backlink> result;
  for (const Record* record : records) {
    const RecordSchema governing = schema(*record);
    for (const RecordSchema::Property& property : governing.properties) {
      auto value = record->values.find(property.name);
      const std::vector<std::string> ids =
          property.referenceIDs(value == record->values.end() ? nullptr : &value->second);
      // The search stops at the first match, so a property listing the identifier twice gives one
      // backlink, while two properties naming it give two.
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
        result.push_back(Backlink{*record, property});
      }
    }
  }
  return result;
}

// Works in two steps: the switch settles the space type and the type name, then the type set found
// for them gives the schema. For spaces and boards the passed type and space are ignored in favour
// of the catalogue.
RecordSchema Records::schema(RecordKind kind, std::string_view id,
                             const std::optional<std::string>& type,
                             const std::optional<std::string>& space) const {
  std::optional<std::string> chosen = type;
  std::optional<std::string> spaceTypeID;
  switch (kind) {
    case RecordKind::person:
    case RecordKind::group:
      break;
    case RecordKind::space:
      chosen = spaceType(id);
      break;
    case RecordKind::task:
    case RecordKind::project:
      if (space) spaceTypeID = spaceType(*space);
      break;
    case RecordKind::board: {
      std::optional<BoardInfo> board = catalog_.board(id);
      // A board missing from the catalogue is treated as one of the main space, taken from the
      // catalogue or else from the built-in SpaceInfo::main(), and with no type chosen.
      const SpaceInfo home = board ? catalog_.space(*board)
                                   : catalog_.space(SpaceInfo::mainID).value_or(SpaceInfo::main());
      spaceTypeID = home.type;
      chosen = board ? board->type : std::nullopt;
      break;
    }
  }
  std::optional<TypeSet> set = schema_.findTypes(kind, spaceTypeID);
  if (!set) {
    RecordSchema empty;
    empty.kind = kind;
    return empty;
  }
  RecordSchema result = set->schema(chosen);
  // Sets the kind asked for, whatever kind the set's schema carries, just as the empty schema
  // above does.
  result.kind = kind;
  return result;
}

RecordSchema Records::schema(const Record& record) const {
  return schema(record.kind, record.id, record.type, record.space);
}

std::optional<std::string> Records::spaceType(std::string_view spaceID) const {
  std::optional<SpaceInfo> space = catalog_.space(spaceID);
  if (!space) return std::nullopt;
  return space->type;
}

// Unlike schema(), an unknown board has no fallback to the main space here and gives no space. A
// space's identifier is returned without a look in the catalogue.
std::optional<std::string> Records::spaceID(RecordKind kind, std::string_view id,
                                            const std::optional<std::string>& space) const {
  switch (kind) {
    case RecordKind::space:
      return std::string(id);
    case RecordKind::task:
    case RecordKind::project:
      return space;
    case RecordKind::board: {
      std::optional<BoardInfo> board = catalog_.board(id);
      if (!board) return std::nullopt;
      return catalog_.space(*board).id;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace ovra
