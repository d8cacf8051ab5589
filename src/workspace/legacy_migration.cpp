// The import entry and the folding of the per-board task schemas.
#include "workspace/legacy_migration.h"

#include <algorithm>
#include <utility>

#include "model/ovra_core_error.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"
#include "workspace/journal_store.h"

namespace ovra {

// One existing name from the list is enough. lstat looks at the entry itself, so a symbolic link
// counts even when its target is gone. A failed status call counts as absent.
bool LegacyMigration::hasLegacy(const std::string& folder, Env& env) {
  for (std::string_view name : legacyFiles) {
    FileStatus status;
    if (env.lstat(joinPath(folder, name), status).ok()) return true;
  }
  return false;
}

namespace {

// Whether the file exists but cannot be read (an I/O or permission error, a
// folder in its place): a missing file is no failure.
bool unreadable(const std::string& folder, std::string_view name, Env& env) {
  try {
    readFile(joinPath(folder, name), env);
    return false;
  } catch (const FileError&) {
    return true;
  }
}

}  // namespace

// Turns an older board schema into a task schema that has "project" and "assignee", copying either
// from `base` when it is missing. They go right after "notes", or to the front when there is no
// "notes": [title, notes, due] becomes [title, notes, project, assignee, due]. Properties already
// present keep their place and definition.
RecordSchema LegacyMigration::upgrade(const RecordSchema& schema, const RecordSchema& base) {
  RecordSchema result = schema;
  result.kind = RecordKind::task;
  std::size_t position = 0;
  for (std::size_t i = 0; i < result.properties.size(); ++i) {
    if (result.properties[i].name == "notes") {
      position = i + 1;
      break;
    }
  }
  for (std::string_view name : {std::string_view("project"), std::string_view("assignee")}) {
    if (result.has(name)) continue;
    const RecordSchema::Property* carried = base.property(name);
    if (carried == nullptr) continue;
    position = std::min(position, result.properties.size());
    result.properties.insert(result.properties.begin() + static_cast<std::ptrdiff_t>(position), *carried);
    ++position;
  }
  return result;
}

// Folds the older per-board task schemas into the types of the first standard space type. It
// returns false without touching anything when a schema file already exists, so a folder that has
// been folded is not folded again.
bool LegacyMigration::upgradeTaskSchemas(const std::string& folder, Env& env) {
  // Only a missing schema file is folded into: one that exists but cannot be
  // read must not be overwritten, and neither may the folding run on the
  // standard catalogue in place of an unreadable "boards.json".
  try {
    if (readFile(WorkspaceSchema::url(folder), env)) return false;
  } catch (const FileError&) {
    return false;
  }
  if (unreadable(folder, BoardCatalog::fileName, env)) return false;

  BoardCatalog catalog = BoardCatalog::load(folder, env);
  WorkspaceSchema built = WorkspaceSchema::standard();
  if (built.space.empty() || built.space.front().task.types.empty()) return false;
  const std::string spaceTypeID = built.space.front().id;
  // A copy is needed, because setSchema() below may replace this very type in `built`, while
  // `base` must keep supplying the standard "project" and "assignee" for the remaining boards.
  const RecordType baseType = built.space.front().task.types.front();
  const RecordSchema& base = baseType.schema;

  if (std::optional<RecordSchema> main = RecordSchema::legacy(folder, BoardInfo::mainID)) {
    built.setSchema(upgrade(*main, base), SchemaPath(RecordKind::task, baseType.id, spaceTypeID));
  }
  bool catalogChanged = false;
  // The loop walks a copy of the boards, since setTaskTypeOfBoard() works on the catalogue itself.
  for (const BoardInfo& board : std::vector<BoardInfo>(catalog.boards)) {
    if (board.id == BoardInfo::mainID) continue;
    std::optional<RecordSchema> older = RecordSchema::legacy(folder, board.id);
    if (!older) continue;
    RecordSchema amended = upgrade(*older, base);
    const std::vector<RecordType>& types = built.space.front().task.types;
    // Only the properties are compared, so boards whose schemas differ just in title share one
    // type.
    auto same = std::find_if(types.begin(), types.end(), [&](const RecordType& type) {
      return type.schema.properties == amended.properties;
    });
    // A match with the first type needs no entry in the catalogue, since a task without a type
    // resolves to the first one anyway.
    if (same == types.begin()) continue;
    std::string typeID;
    if (same != types.end()) {
      typeID = same->id;
    } else {
      amended.title = board.name;
      typeID = built.freeTypeID("task", RecordKind::task, spaceTypeID);
      try {
        built.addType(typeID, RecordKind::task, spaceTypeID, amended);
      } catch (const OvraCoreError&) {
      }
    }
    try {
      catalog.setTaskTypeOfBoard(typeID, board.id);
    } catch (const OvraCoreError&) {
    }
    catalogChanged = true;
  }
  try {
    built.save(folder, env);
  } catch (const OvraCoreError&) {
  }
  if (catalogChanged) {
    try {
      catalog.save(folder, env);
    } catch (const OvraCoreError&) {
    }
  }
  return true;
}

// Loads every older source, then replays them through a Builder. A source that exists but cannot
// be read stops the import with legacyUnreadable and its file name, so no graph is returned with
// part of the data silently left out.
Graph LegacyMigration::graph(const std::string& folder, Date now, Env& env) {
  for (std::string_view name : {BoardCatalog::fileName, WorkspaceSchema::fileName}) {
    if (unreadable(folder, name, env)) throw OvraCoreError::legacyUnreadable(std::string(name));
  }
  // This may write both the schema and the catalogue, so it has to run before either is loaded
  // below, and after the check that both can be read.
  upgradeTaskSchemas(folder, env);

  WorkspaceSchema schema = WorkspaceSchema::standard();
  if (std::optional<WorkspaceSchema::ReadResult> read = WorkspaceSchema::read(folder, env)) {
    schema = std::move(read->schema);
  }
  BoardCatalog catalog = BoardCatalog::load(folder, env);

  std::vector<RecordEvent> records;
  try {
    records = RecordStore(folder).load(env);
  } catch (const OvraCoreError&) {
    throw OvraCoreError::legacyUnreadable(std::string(RecordStore::fileName));
  }
  // Journals are loaded only for boards in the catalogue and are keyed by board id, which is how
  // build() finds them again.
  std::map<std::string, std::vector<JournalEvent>> journals;
  for (const BoardInfo& board : catalog.boards) {
    const JournalStore store(folder, board.id);
    try {
      journals[board.id] = store.load(env);
    } catch (const OvraCoreError&) {
      throw OvraCoreError::legacyUnreadable(lastComponent(*store.fileURL));
    }
  }
  Builder builder(std::move(schema), std::move(catalog));
  return builder.build(records, journals, now);
}

}  // namespace ovra
