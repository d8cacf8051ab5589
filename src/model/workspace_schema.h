// WorkspaceSchema: the schema of every record type of a workspace in the older
// file format. Person and group have one type set each; spaces come in space
// types, and each space type carries its own space record schema and one type
// set per space-level kind (task, board, project).
//
// A plain value: copies are independent and compare field by field. The model
// (workspace_schema.cpp) touches no file and only addType / removeType fail,
// with OvraCoreError::invalidValue carrying the type identifier; a failed edit
// leaves the schema unchanged. Look-ups that fall back to "the first" entry
// rely on non-empty lists, which every schema read from a document or derived
// from the standard one through these edits has.
//
// The documents (workspace_schema_document.cpp): "workspace.schema.json" with
// the meta-schema files beside it, the reader that collects every problem of a
// document, and the built-in standard schema and workspace meta-schema.
#ifndef OVRA_MODEL_WORKSPACE_SCHEMA_H_
#define OVRA_MODEL_WORKSPACE_SCHEMA_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record_kind.h"
#include "model/record_schema.h"
#include "model/schema_problem.h"
#include "model/type_set.h"
#include "platform/env.h"

namespace ovra {

class JSONObject;
class JSONValue;

struct SpaceType {
  std::string id;
  RecordSchema schema;  // of kind space
  TypeSet task;
  TypeSet board;
  TypeSet project;

  // task, board or project for those kinds; absent for person, group, space.
  std::optional<TypeSet> types(RecordKind kind) const;

  friend bool operator==(const SpaceType&, const SpaceType&) = default;
};

// The address of one record type. `spaceType` is kept only for the
// space-level kinds (task, board, project).
struct SchemaPath {
  RecordKind kind;
  std::string type;
  std::optional<std::string> spaceType;

  SchemaPath(RecordKind kind, std::string type, std::optional<std::string> spaceType = std::nullopt);

  friend bool operator==(const SchemaPath&, const SchemaPath&) = default;
};

struct SchemaPathHash {
  std::size_t operator()(const SchemaPath& path) const;
};

class WorkspaceSchema {
 public:
  static constexpr std::string_view fileName = "workspace.schema.json";
  static constexpr std::string_view metaFileName = "workspace.meta.json";

  WorkspaceSchema(TypeSet person, TypeSet group, std::vector<SpaceType> space,
                  std::optional<std::string> id = std::nullopt,
                  std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> description = std::nullopt);

  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  TypeSet person;
  TypeSet group;
  std::vector<SpaceType> space;

  // True when the whole text is a lower-case ASCII letter followed by ASCII
  // letters and digits.
  static bool isTypeID(std::string_view text);

  // --- Look-ups (none fails) ---

  // The first space type with that identifier when given and found; else the
  // first space type.
  const SpaceType& spaceType(const std::optional<std::string>& id) const;
  // The type set of a kind: person / group directly (the space type ignored);
  // space as one record type per space type (no title or description); task,
  // board and project from spaceType(spaceTypeID).
  TypeSet types(RecordKind kind, const std::optional<std::string>& spaceTypeID = std::nullopt) const;
  // types(), or absent for a space-level kind (task, board, project) when the
  // schema has no space type to take the set from.
  std::optional<TypeSet> findTypes(RecordKind kind, const std::optional<std::string>& spaceTypeID) const;
  // The schema of the addressed type, else of its set's first type.
  RecordSchema schema(const SchemaPath& path) const;
  // Whether the addressed type exists (a space-level path naming an unknown
  // space type does not).
  bool contains(const SchemaPath& path) const;
  // `base` when free in the set of that kind and space type, else the first
  // free of base + "2", base + "3", ...
  std::string freeTypeID(std::string_view base, RecordKind kind,
                         const std::optional<std::string>& spaceTypeID = std::nullopt) const;

  // --- Edits (throw OvraCoreError::invalidValue; unchanged on failure) ---

  void addType(const std::string& id, RecordKind kind, const std::optional<std::string>& spaceTypeID,
               const RecordSchema& schema);
  // Replaces the schema of the addressed type; nothing when there is none.
  void setSchema(const RecordSchema& schema, const SchemaPath& path);
  void removeType(const SchemaPath& path);
  // Moves the addressed type to `index`, clamped to the list; nothing when
  // there is no such type.
  void moveType(const SchemaPath& path, long long index);

  // --- Documents ---

  // The document as an object value, and as pretty text ending in a line feed.
  JSONValue json() const;
  std::string text() const;

  // The location of "workspace.schema.json" in a folder.
  static std::string url(const std::string& folder);
  // Writes "workspace.schema.json", "record.schema.json" and
  // "workspace.meta.json", each atomically, in that order; stops at the first
  // failure with OvraCoreError::storage (files written before it stay).
  void save(const std::string& folder, Env& env = Env::posix()) const;

  // Reads a document; throws SchemaIssues with every problem found.
  static WorkspaceSchema make(std::string_view text);

  class Reader;
  struct ReadResult;
  // Absent when the file cannot be read; otherwise the schema read, or the
  // standard schema together with the problems of a malformed document.
  static std::optional<ReadResult> read(const std::string& folder, Env& env = Env::posix());
  // read()'s schema, or the standard schema; never fails.
  static WorkspaceSchema load(const std::string& folder, Env& env = Env::posix());

  // The standard workspace schema, read from the built-in text once.
  static const WorkspaceSchema& standard();
  // The built-in texts: the standard document and the workspace meta-schema.
  static const std::string& standardText();
  static const std::string& metaText();
  // The standard task schema: the first task type of the first space type of
  // the standard schema.
  static const RecordSchema& standardTaskSchema();

  friend bool operator==(const WorkspaceSchema&, const WorkspaceSchema&) = default;

 private:
  TypeSet* editableSet(RecordKind kind, const std::optional<std::string>& spaceTypeID);
};

// The reader of workspace schema documents, as make() uses it. It walks as
// much of a document as it can and appends every problem it finds to
// `problems`, in the order found; a step that cannot give its part returns
// absent (or nullptr). Paths join with "." (a key alone at the root path "").
// Results that point into the document are valid while the document lives.
class WorkspaceSchema::Reader {
 public:
  std::vector<SchemaProblem> problems;

  // A kind object and its entries (type identifier, value), in document order.
  struct Entries {
    const JSONObject* kind = nullptr;
    std::vector<std::pair<std::string, const JSONValue*>> entries;
  };

  // The whole document at the root path.
  std::optional<WorkspaceSchema> root(const JSONValue& value);
  // The "$defs" object of `object` (at `path`), checked against the expected
  // keys: unknown keys, then missing ones, are recorded, and the object is
  // still returned; nullptr when "$defs" is missing or not an object.
  const JSONObject* defs(const JSONObject& object, const std::string& path,
                         const std::vector<std::string>& expected);
  // A kind object read as the type set of `kind`; absent when any type fails.
  std::optional<TypeSet> set(const JSONValue& value, RecordKind kind, const std::string& path);
  // The space kind object read as its space types; absent when any fails.
  std::optional<std::vector<SpaceType>> spaceTypes(const JSONValue& value, const std::string& path);
  // The entries of a kind object; absent when it has no readable "$defs" or
  // an empty one. Badly named entries are recorded and kept.
  std::optional<Entries> entries(const JSONValue& value, const std::string& path);

 private:
  void add(std::string path, SchemaProblem::Kind kind);
  void adopt(const std::string& base, const std::vector<SchemaProblem>& nested);
  std::optional<RecordSchema> typeSchema(const JSONValue& value, RecordKind kind, const std::string& path,
                                         NameSet extra);
};

// What read() found: the schema, and the problems of a document that did not read.
struct WorkspaceSchema::ReadResult {
  WorkspaceSchema schema;
  std::vector<SchemaProblem> problems;
};

}  // namespace ovra

#endif  // OVRA_MODEL_WORKSPACE_SCHEMA_H_
