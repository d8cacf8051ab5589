// LegacyMigration: the one-way import of a workspace kept in the older
// JSON-lines format ("boards.json", "workspace.schema.json", "records.jsonl",
// the board journals and the per-board task schemas) into a new graph.
//
// Workspace::load() asks hasLegacy() when a folder has no "graph.jsonl" yet;
// when it is true, graph() folds the per-board task schemas into the
// workspace schema and the catalogue (upgradeTaskSchemas(), the older
// format's own upgrade, rewriting those files atomically), reads the logs
// and hands everything to the Builder, whose graph becomes the new journal.
// The older logs and task schemas are never changed or removed.
//
// Safety: a board identifier from "boards.json" names a file ("journal-<id>
// .jsonl", "task-<id>.schema.json") only when it is a safe file name
// component; otherwise that board's files count as absent. A file that exists
// but cannot be read ("boards.json", "workspace.schema.json", "records.jsonl"
// or a board journal) stops the import with legacyUnreadable(file) before
// anything is written, so the next load tries again instead of importing a
// workspace without its boards and overwriting its schema.
//
// Stateless; errors are OvraCoreError only, and only from graph().
#ifndef OVRA_WORKSPACE_LEGACY_MIGRATION_H_
#define OVRA_WORKSPACE_LEGACY_MIGRATION_H_

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/journal_event.h"
#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "json/json_value.h"
#include "model/board_catalog.h"
#include "model/change.h"
#include "model/record_kind.h"
#include "model/record_schema.h"
#include "model/workspace_schema.h"
#include "platform/date.h"
#include "platform/env.h"
#include "workspace/records_log.h"

namespace ovra {

struct LegacyMigration {
  LegacyMigration() = delete;

  // The names whose presence marks a folder as holding the older format, in
  // the order they are tried.
  static constexpr std::array<std::string_view, 5> legacyFiles = {
      "journal.jsonl", "boards.json", "records.jsonl", "workspace.schema.json",
      "task.schema.json"};

  // True when an entry of any of legacyFiles exists in the folder.
  static bool hasLegacy(const std::string& folder, Env& env = Env::posix());

  // The graph imported from the folder's older files at `now`. Throws
  // OvraCoreError::legacyUnreadable(file name) for an older file that exists
  // but cannot be read, or a log with a corrupt line; nothing is written then
  // (not even the folding).
  static Graph graph(const std::string& folder, Date now, Env& env = Env::posix());

  // Folds the per-board task schemas into the workspace schema and the
  // catalogue when "workspace.schema.json" is missing; true when it wrote the
  // schema. A schema file that exists (readable or not) is left alone. Never
  // fails: failed writes and edits are ignored.
  static bool upgradeTaskSchemas(const std::string& folder, Env& env = Env::posix());

  // An older task schema amended by the base task schema: kind task, and the
  // base's "project" and "assignee" inserted after "notes" (else first) when
  // missing. Pure.
  static RecordSchema upgrade(const RecordSchema& schema, const RecordSchema& base);

  // A graph key from an older identifier: ASCII letters and digits kept,
  // leading digits dropped, the first letter lowered; "type" when nothing is
  // left.
  static std::string sanitize(std::string_view text);

  // The title of a type whose schema has none and whose identifier is its
  // kind's name ("Person", "Task", ...).
  static std::string_view typeTitle(RecordKind kind);

  // The titles of the relation an older reference property becomes.
  struct RelationTitles {
    std::string_view title;
    std::string_view inverseTitle;
  };
  static std::optional<RelationTitles> relationTitles(std::string_view property);

  class Builder;
};

// The builder of one import: the older schema's types as a type document
// (markup(), with the key registry `keys` / `used`), then the seed from the
// catalogue, the records and board journals merged into one timeline, and the
// held-back reference values as edges (build()).
//
// A value working on values only: it reads no file and throws nothing. Every
// change goes through the structural Graph::apply one event at a time; one
// that the graph rejects is dropped and the build goes on. A type set with no
// types (or a schema with no space types) never fails: its look-ups give no
// key, so what needs one is skipped.
class LegacyMigration::Builder {
 public:
  Builder(WorkspaceSchema schema, BoardCatalog catalog);

  WorkspaceSchema schema;
  BoardCatalog catalog;
  // Type path -> graph key, and the keys given out.
  std::unordered_map<std::string, std::string> keys;
  std::set<std::string, std::less<>> used;
  Graph graph;
  // Per node, the relation-valued values held back for the last step.
  std::map<GraphID, std::map<std::string, JSONValue>> references;
  // Older record identifier -> the kind its created event gave.
  std::unordered_map<std::string, RecordKind> kinds;

  // ---- Markup ----
  // "kind/spaceType/type" for space-level kinds, "kind//type" otherwise.
  static std::string path(RecordKind kind, std::string_view type,
                          const std::optional<std::string>& spaceType);
  // Claims a new unique key for the type and maps its path to it.
  std::string claim(RecordKind kind, const std::string& type,
                    const std::optional<std::string>& spaceType);
  // The key of the resolved type (the named one, else its set's first), or
  // absent when it was never claimed or the set is empty.
  std::optional<std::string> key(RecordKind kind, const std::optional<std::string>& type,
                                 const std::optional<std::string>& spaceType) const;
  // The type document {"types", "relations"}; claims a key for every type.
  JSONValue markup();

  // ---- Build ----
  // The imported graph. Called once per builder.
  Graph build(const std::vector<RecordEvent>& records,
              const std::map<std::string, std::vector<JournalEvent>>& journals, Date now);

  // Steps of build(), exposed for their own checks.
  void seed(Date at);
  void record(const RecordEvent& event);
  Change map(const Change& change, const std::string& board);
  std::optional<GraphChange> contain(const GraphID& from, const GraphID& to,
                                     std::string_view key) const;
  std::map<std::string, JSONValue> split(const std::map<std::string, JSONValue>& values,
                                         const GraphID& node, const std::optional<GraphID>& type);
  void patch(const GraphID& node, const std::map<std::string, JSONValue>& values, Date at);
  static JSONObject object(const std::map<std::string, JSONValue>& values);
  GraphID nodeID(const std::string& id, std::optional<RecordKind> kind) const;

 private:
  // What split() needs of a type: its schema's property names and the keys
  // of its relations. Types change only while markup is applied, so this is
  // filled on first use per type during the timeline.
  struct TypeShape {
    std::set<std::string, std::less<>> properties;
    std::set<std::string, std::less<>> relations;
  };
  const TypeShape* shape(const GraphID& type);
  // Applies one change dated `at`; a rejected change is dropped.
  void apply(GraphChange change, Date at);

  std::unordered_map<GraphID, std::optional<TypeShape>, GraphIDHash> shapes_;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_LEGACY_MIGRATION_H_
