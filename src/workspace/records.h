// Records: the older format's record set (people, groups, spaces, boards and
// projects) replayed from the RecordEvents of "records.jsonl", with the
// questions asked of it and the validated operations that make new events.
//
// Spaces and boards are defined by the board catalogue; their records only
// carry extra values, and their schemas are found through the catalogue. A
// record is live while `all()` holds it; a removed record waits in an internal
// list for a restored event. Every query looks at live records only.
//
// A plain value with no shared state: copies are independent. It reads and
// writes no file; callers append the returned events to "records.jsonl".
//
// Replay (apply) never fails: an event that does not fit is ignored. The
// operations (create, patch, retype, remove) throw OvraCoreError only and
// leave the set unchanged when they throw; otherwise they apply every event
// they return, each carrying exactly the moment given. A type set without
// types never fails a query (its schema is the empty one); an operation that
// needs a type from such a set throws unknownType.
#ifndef OVRA_WORKSPACE_RECORDS_H_
#define OVRA_WORKSPACE_RECORDS_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "model/board_catalog.h"
#include "model/record_kind.h"
#include "model/record_schema.h"
#include "model/workspace_schema.h"
#include "platform/date.h"
#include "workspace/records_log.h"

namespace ovra {

struct Record {
  std::string id;
  RecordKind kind = RecordKind::person;
  // The type within its kind's type set; empty for a space or board record
  // first made by a patch.
  std::string type;
  std::optional<std::string> space;
  // Never holds a JSON null (a null removes the key instead).
  std::map<std::string, JSONValue> values;
  Date createdAt = 0;

  // The string under "title" / "notes", else absent.
  std::optional<std::string> title() const;
  std::optional<std::string> notes() const;
  // "id" gives the identifier, "createdAt" the creation moment as an ISO 8601
  // text in UTC to whole seconds ("2024-05-01T07:30:00Z"); any other name its
  // entry of `values`. "id" and "createdAt" win over values of those names.
  std::optional<JSONValue> value(std::string_view name) const;

  friend bool operator==(const Record&, const Record&) = default;
};

class Records {
 public:
  // Identifiers a space may refer to, by kind (no entry for task).
  using Known = std::map<RecordKind, NameSet>;
  // A record that names another through one of its reference properties.
  struct Backlink {
    Record record;
    RecordSchema::Property property;
    friend bool operator==(const Backlink&, const Backlink&) = default;
  };
  // A value edit: absent or JSON null removes the key.
  using Patch = std::map<std::string, std::optional<JSONValue>>;

  // The set replayed from `events` in order.
  Records(const std::vector<RecordEvent>& events, WorkspaceSchema schema, BoardCatalog catalog);

  // ---- Fields ----
  // The live records by identifier.
  const std::map<std::string, Record>& all() const { return all_; }
  const WorkspaceSchema& schema() const { return schema_; }
  void setSchema(WorkspaceSchema schema) { schema_ = std::move(schema); }
  const BoardCatalog& catalog() const { return catalog_; }
  void setCatalog(BoardCatalog catalog) { catalog_ = std::move(catalog); }

  // ---- Replay ----
  void apply(const RecordEvent& event);

  // ---- Queries (never fail) ----
  // The live record, or null (valid until the set next changes).
  const Record* operator[](std::string_view id) const;
  // The live records of a kind (of one space when given; records without a
  // space are then left out), by creation moment, then identifier.
  std::vector<Record> list(RecordKind kind, const std::optional<std::string>& space = std::nullopt) const;
  // person, group: every live one; project: the live ones of the space;
  // board: the catalogue's boards of the space; space: every catalogue space.
  Known known(std::string_view space) const;
  // The live records (by creation moment, then identifier) whose reference
  // property names `id`, one pair per property.
  std::vector<Backlink> backlinks(std::string_view id) const;
  // The schema governing such a record (the catalogue decides for spaces
  // and boards).
  RecordSchema schema(RecordKind kind, std::string_view id, const std::optional<std::string>& type,
                      const std::optional<std::string>& space) const;
  RecordSchema schema(const Record& record) const;
  // The catalogue type of the space, else absent.
  std::optional<std::string> spaceType(std::string_view spaceID) const;
  // The space a record of the kind belongs to: a space itself, the given
  // space of a task or project, the catalogue space of a board, none for
  // people and groups.
  std::optional<std::string> spaceID(RecordKind kind, std::string_view id,
                                     const std::optional<std::string>& space) const;

  // ---- Operations (throw OvraCoreError only) ----
  // A new person, group or project with a lower-case UUID identifier, the
  // type's defaults, the cleaned title and the checked values.
  RecordEvent create(RecordKind kind, const std::optional<std::string>& type,
                     const std::optional<std::string>& space, std::string_view title,
                     const std::map<std::string, JSONValue>& values, Date at);
  // The changed values of a live record (patched), or the first values of a
  // catalogue space or board without a record (created); none when nothing
  // changes.
  std::optional<RecordEvent> patch(const std::string& id, std::optional<RecordKind> kind,
                                   const Patch& values, Date at);
  // retyped, and patched with the new type's missing required defaults; empty
  // when the record has the type already.
  std::vector<RecordEvent> retype(const std::string& id, const std::string& type, Date at);
  RecordEvent remove(const std::string& id, Date at);
  // The changes that take the events back when applied after them, the last
  // event's undo first; absent when any has none. Changes nothing.
  std::optional<std::vector<RecordChange>> inverse(const std::vector<RecordEvent>& events) const;
  // Each change applied as an event at `at`. Never fails.
  std::vector<RecordEvent> revert(const std::vector<RecordChange>& changes, Date at);

  // Throws requiredProperty for the first editable required property that
  // `values` has no entry for.
  static void requireFilled(const RecordSchema& schema, const std::map<std::string, JSONValue>& values);

 private:
  // The check of one value entry of `create` or `patch`.
  void check(const std::string& key, const JSONValue& value, const RecordSchema& schema,
             std::string_view self, const std::optional<std::string>& space) const;
  // The inverse of one change against this set; absent when there is none.
  std::optional<RecordChange> inverse(const RecordChange& change) const;
  RecordEvent applied(Date at, RecordChange change);

  std::map<std::string, Record> all_;
  std::map<std::string, Record> removed_;
  WorkspaceSchema schema_;
  BoardCatalog catalog_;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_RECORDS_H_
