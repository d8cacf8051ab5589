// The writer: the older format's files into a temporary sibling, the first
// load's import, the five passes, then the exchange with the target.
#include <fcntl.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "model/task_date.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"
#include "workspace/journal_store.h"
#include "workspace/json_lines.h"
#include "workspace/records.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

constexpr double kDay = 86400;

OvraCoreError storageError(const std::string& path, int error) {
  return OvraCoreError::storage(path + ": " + systemErrorText(error));
}

// The sample boards' identifiers, in catalogue order.
struct Boards {
  std::string health, home, work, money;
};

Boards writeCatalog(const std::string& folder, Env& env, BoardCatalog& catalog) {
  catalog = BoardCatalog::standard();
  catalog.renameSpace("main", "Личное");
  catalog.rename("main", "Личное");
  auto spaceWithBoard = [&](const char* space, const char* board,
                            std::optional<std::string> type) {
    SpaceInfo added = catalog.addSpace(space, type);
    return catalog.add(board, added.id).id;
  };
  Boards boards;
  boards.health = spaceWithBoard("Здоровье", "Здоровье", std::nullopt);
  boards.home = spaceWithBoard("Семья", "Дом", "home");
  boards.work = spaceWithBoard("Работа", "Работа", std::nullopt);
  boards.money = spaceWithBoard("Финансы", "Финансы", std::nullopt);
  catalog.select("main");
  catalog.save(folder, env);
  return boards;
}

// The space of the catalogue named `name`.
std::string spaceNamed(const BoardCatalog& catalog, std::string_view name) {
  for (const SpaceInfo& space : catalog.spaces) {
    if (space.name == name) return space.id;
  }
  return std::string(SpaceInfo::mainID);
}

JSONValue ids(const std::string& id) { return JSONValue(JSONValue::Array{JSONValue(id)}); }

DemoData::Refs writeRecords(const std::string& folder, Env& env, const BoardCatalog& catalog,
                            const Boards& boards, Date now, const Calendar& calendar) {
  Records records({}, DemoData::schema(), catalog);
  const Date t0 = now - 40 * kDay;
  std::vector<RecordEvent> events;
  auto create = [&](RecordKind kind, std::optional<std::string> space, std::string_view title,
                    std::map<std::string, JSONValue> values) {
    events.push_back(records.create(kind, std::nullopt, space, title, values, t0));
    const auto* created = events.back().change.as<RecordChange::Created>();
    return created ? std::optional<std::string>(created->id) : std::nullopt;
  };
  auto space = [&](std::string_view name) { return spaceNamed(catalog, name); };
  const std::string team = create(RecordKind::group, std::nullopt, "Команда", {}).value_or("");
  const std::string family = create(RecordKind::group, std::nullopt, "Семья", {}).value_or("");
  DemoData::Refs refs;
  refs.nivi = create(RecordKind::person, std::nullopt, "Ниви",
                     {{"email", JSONValue("nivi@ovra.example")}, {"groups", ids(team)}});
  refs.loso = create(RecordKind::person, std::nullopt, "Лосо", {{"groups", ids(team)}});
  refs.accountant = create(RecordKind::person, std::nullopt, "Мелса, бухгалтер",
                           {{"phone", JSONValue("+7 900 123-45-67")}});
  create(RecordKind::person, std::nullopt, "Мама", {{"groups", ids(family)}});
  refs.doctor = create(RecordKind::person, std::nullopt, "Доктор Кальвер",
                       {{"phone", JSONValue("+7 900 765-43-21")}});
  refs.site = create(RecordKind::project, space("Работа"), DemoData::siteProjectTitle(),
                     {{"owner", JSONValue(refs.nivi.value_or(""))},
                      {"dueAt", JSONValue(TaskDate::dayString(now + 9 * kDay,
                                                              calendar.timeZone()))}});
  refs.report = create(RecordKind::project, space("Работа"), "Отчёт за III квартал", {});
  refs.kitchen = create(RecordKind::project, space("Семья"), "Ремонт кухни", {});
  refs.english = create(RecordKind::project, "main", "Английский до B2", {});
  refs.checkup = create(RecordKind::project, space("Здоровье"), "Осенний чекап", {});
  refs.deduction = create(RecordKind::project, space("Финансы"), "Налоговый вычет",
                          {{"owner", JSONValue(refs.accountant.value_or(""))}});
  if (auto patched = records.patch(boards.home, RecordKind::board,
                                   {{"project", JSONValue(refs.kitchen.value_or(""))}}, t0)) {
    events.push_back(std::move(*patched));
  }
  JSONLines::append(events, RecordStore(folder).fileURL, env);
  return refs;
}

void appendJournal(const std::string& folder, std::string_view board,
                   const std::vector<JournalEvent>& events, Env& env) {
  JournalStore(folder, board).append(events, env);
}

void writeJournals(const std::string& folder, Env& env, const Boards& boards,
                   const DemoData::Refs& refs, Date now, const Calendar& calendar) {
  appendJournal(folder, "main", DemoData::personal(now, refs, calendar), env);
  appendJournal(folder, boards.health, DemoData::healthBoard(now, refs, calendar), env);
  appendJournal(folder, boards.home, DemoData::homeBoard(now, refs, calendar), env);
  appendJournal(folder, boards.work, DemoData::main(now, refs, calendar), env);
  appendJournal(folder, boards.money, DemoData::moneyBoard(now, refs, calendar), env);
}

void runPasses(const Workspace& workspace, Date now, const Calendar& calendar) {
  {
    OvraGraph graph = workspace.load();
    std::vector<GraphChange> changes = DemoData::events(graph, now, calendar);
    std::vector<GraphChange> colors = DemoData::colors(graph);
    changes.insert(changes.end(), colors.begin(), colors.end());
    workspace.perform(changes, now - 40 * kDay);
  }
  workspace.perform(DemoData::timeline(workspace.load(), now, calendar), now);
  workspace.perform(DemoData::schedules(workspace.load(), now, calendar), now - 14 * kDay);
  workspace.perform(DemoData::zoneTasks(workspace.load(), now), now - 14 * kDay);
  workspace.perform(DemoData::zoneFacts(workspace.load(), now, calendar), now);
}

// Whether the target may be replaced: nothing there, an empty folder, or a
// folder holding the writer's marker. Anything else is refused.
bool checkTarget(const std::string& target, Env& env) {
  FileStatus status;
  SysResult found = env.lstat(target, status);
  if (!found.ok() && found.error == ENOENT) return false;
  if (!found.ok()) throw storageError(target, found.error);
  if (status.isDirectory()) {
    std::vector<std::string> names;
    SysResult listed = env.listDirectory(target, names);
    if (!listed.ok()) throw storageError(target, listed.error);
    if (names.empty()) return true;
    for (const std::string& name : names) {
      if (name == DemoData::markerName) return true;
    }
  }
  throw OvraCoreError::storage(target +
                               ": something other than a demo workspace is there; "
                               "move it away or choose another folder");
}

void writeMarker(const std::string& folder, Env& env) {
  try {
    writeFileAtomically(joinPath(folder, DemoData::markerName), "", env);
  } catch (const FileError& e) {
    throw OvraCoreError::storage(e.description());
  }
}

// Puts the finished folder at the target; the replaced tree goes last.
void putInPlace(const std::string& temporary, const std::string& target, bool exists, Env& env) {
  if (!exists) {
    SysResult moved = env.rename(temporary, target);
    if (!moved.ok()) throw storageError(target, moved.error);
  } else {
    SysResult swapped = env.renameExchange(temporary, target);
    if (!swapped.ok()) throw storageError(target, swapped.error);
    env.removeTree(temporary);  // now the old tree; a leftover harms nothing
  }
  // The new name is in place either way; a folder that cannot be flushed
  // only leaves it less sure to survive a power loss.
  env.syncDirectory(parentFolder(target));
}

}  // namespace

void DemoData::build(const std::string& folder, Date now, const Options& options) {
  Env& env = *options.env;
  schema().save(folder, env);
  BoardCatalog catalog = BoardCatalog::standard();
  const Boards boards = writeCatalog(folder, env, catalog);
  const Refs refs = writeRecords(folder, env, catalog, boards, now, options.calendar);
  writeJournals(folder, env, boards, refs, now, options.calendar);
  Workspace::Options workspaceOptions;
  workspaceOptions.env = &env;
  workspaceOptions.clock = [now] { return now; };
  Workspace workspace(folder, workspaceOptions);
  runPasses(workspace, now, options.calendar);
  workspace.setCurrent(BoardInfo::allID);
}

void DemoData::write(const std::string& target, Date now) { write(target, now, Options()); }

void DemoData::write(const std::string& target, Date now, const Options& options) {
  Env& env = *options.env;
  const bool exists = checkTarget(target, env);
  const std::string temporary = joinPath(
      parentFolder(target), "." + lastComponent(target) + "-" + UUID::random().uuidString());
  if (SysResult made = env.makeFolders(temporary); !made.ok()) {
    throw storageError(temporary, made.error);
  }
  try {
    build(temporary, now, options);
    writeMarker(temporary, env);
    putInPlace(temporary, target, exists, env);
  } catch (const OvraCoreError&) {
    env.removeTree(temporary);
    throw;
  }
}

}  // namespace ovra
