// The writer: the older format's files into a temporary sibling, the first
// load's import, the five passes, then the exchange with the target.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "model/task_date.h"
#include "platform/file_descriptor.h"
#include "platform/open_folder.h"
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

// The target's folder, open, and the names in it: every step of the write
// after the build is taken relative to that very folder, never by a path
// that may lead elsewhere by then. `path` names the target in errors.
struct Place {
  int folder;
  std::string name;
  std::string path;
  // `other`, a name in the same folder, as a path for errors.
  std::string pathOf(const std::string& other) const { return joinPath(parentFolder(path), other); }
};

// What is at a name, judged for replacing: nothing, an empty folder or a
// folder holding the writer's marker may go; anything else must stay. A link
// is never followed: it is something else.
enum class Judgement { missing, replaceable, foreign };

Judgement judge(const Place& place, const std::string& name, Env& env) {
  FileStatus status;
  SysResult found = env.statAt(place.folder, name, status, AT_SYMLINK_NOFOLLOW);
  if (!found.ok() && found.error == ENOENT) return Judgement::missing;
  if (!found.ok()) throw storageError(place.pathOf(name), found.error);
  if (!status.isDirectory()) return Judgement::foreign;
  SysResult opened = env.openAt(place.folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened.ok()) throw storageError(place.pathOf(name), opened.error);
  const FileDescriptor folder(env, static_cast<int>(opened.value));
  std::vector<std::string> names;
  SysResult listed = env.listDirectoryAt(folder.get(), names);
  if (!listed.ok()) throw storageError(place.pathOf(name), listed.error);
  if (names.empty()) return Judgement::replaceable;
  for (const std::string& entry : names) {
    if (entry == DemoData::markerName) return Judgement::replaceable;
  }
  return Judgement::foreign;
}

OvraCoreError refusal(const std::string& target) {
  return OvraCoreError::storage(target +
                                ": something other than a demo workspace is there; "
                                "move it away or choose another folder");
}

// Whether the target is there to be replaced; refuses what must stay.
bool checkTarget(const Place& place, Env& env) {
  const Judgement judged = judge(place, place.name, env);
  if (judged == Judgement::foreign) throw refusal(place.path);
  return judged == Judgement::replaceable;
}

// The build folder of a write to `target`: a hidden sibling named by the
// target and a fresh UUID, so that it lies on the target's volume.
std::string buildPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix += name;
  prefix += '-';
  return prefix;
}

// Creates the writer's marker in the fresh build folder and locks it for as
// long as the returned descriptor is open: a later write knows the folder as
// one of its own by the marker, and leaves it alone while the lock shows its
// write still running (the lock of a killed write goes with its process).
FileDescriptor claimFolder(int folder, const std::string& folderPath, Env& env) {
  const std::string name(DemoData::markerName);
  SysResult opened = env.openAt(folder, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!opened.ok()) throw storageError(joinPath(folderPath, name), opened.error);
  FileDescriptor marker(env, static_cast<int>(opened.value));
  if (SysResult locked = env.flock(marker.get(), LOCK_EX | LOCK_NB); !locked.ok()) {
    throw storageError(joinPath(folderPath, name), locked.error);
  }
  return marker;
}

// Removes the build folders that earlier writes to the target left when they
// were killed: siblings named as a build folder, holding the marker, whose
// lock no running write holds. Each step is taken relative to a folder
// already open, and none follows a link: whoever else may write beside the
// target cannot lead the removal out of it, not even by swapping a link in
// while it runs. Best effort: what cannot be judged or removed stays for the
// next write.
void removeLeftovers(const Place& place, Env& env) {
  const std::string prefix = buildPrefix(place.name);
  std::vector<std::string> names;
  if (!env.listDirectoryAt(place.folder, names).ok()) return;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix) || !UUID::parse(std::string_view(name).substr(prefix.size()))) {
      continue;
    }
    SysResult opened = env.openAt(place.folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!opened.ok()) continue;  // gone, or no folder
    const FileDescriptor folder(env, static_cast<int>(opened.value));
    opened = env.openAt(folder.get(), std::string(DemoData::markerName),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!opened.ok()) continue;  // no marker: not this writer's folder
    FileDescriptor marker(env, static_cast<int>(opened.value));
    if (!env.flock(marker.get(), LOCK_EX | LOCK_NB).ok()) continue;  // a write still at work
    env.removeTreeAt(place.folder, name);
  }
}

// Whether the tree at `name` still passes the rule the target passed before
// the build: the user may have saved into it meanwhile.
bool stillReplaceable(const Place& place, const std::string& name, Env& env) {
  try {
    return judge(place, name, env) != Judgement::foreign;
  } catch (const OvraCoreError&) {
    return false;  // what cannot be judged is kept
  }
}

// Puts the finished build folder `built` at the target; the replaced tree
// goes last, and only once it is judged again. Every failure removes the
// build folder and leaves the target as it was.
void putInPlace(const Place& place, const std::string& built, bool exists, Env& env) {
  bool swapped = exists;
  SysResult placed = swapped ? env.renameExchangeAt(place.folder, built, place.name)
                             : env.renameAt(place.folder, built, place.name);
  if (swapped && !placed.ok() && placed.error == ENOENT) {
    swapped = false;  // the target went away during the build
    placed = env.renameAt(place.folder, built, place.name);
  }
  if (!placed.ok()) {
    // Something may have come to a target that was missing.
    const bool foreign = !stillReplaceable(place, place.name, env);
    env.removeTreeAt(place.folder, built);
    throw foreign ? refusal(place.path) : storageError(place.path, placed.error);
  }
  if (swapped && !stillReplaceable(place, built, env)) {
    if (SysResult back = env.renameExchangeAt(place.folder, built, place.name); !back.ok()) {
      throw OvraCoreError::storage(place.path + ": what was saved there during the build is at " +
                                   place.pathOf(built) + "; " + systemErrorText(back.error));
    }
    env.removeTreeAt(place.folder, built);
    throw refusal(place.path);
  }
  if (swapped) env.removeTreeAt(place.folder, built);  // now the old tree; a leftover harms nothing
  // The new name is in place either way; a folder that cannot be flushed
  // only leaves it less sure to survive a power loss.
  env.fsync(place.folder);
}

// Builds the sample in the build folder `built`, through a path that leads
// to the target's very folder (descriptorPath) where there is one, so that a
// link swapped in at the path of a folder above meanwhile cannot lead any
// file of the build elsewhere. The build folder's name stays in the path:
// the graph cache knows journals by their paths, and a descriptor's number
// is used again. Errors name the folder by its path.
void buildIn(const Place& place, const std::string& built, Date now, const DemoData::Options& options) {
  const std::optional<std::string> through = descriptorPath(place.folder);
  if (!through) return DemoData::build(place.pathOf(built), now, options);
  try {
    DemoData::build(joinPath(*through, built), now, options);
  } catch (const OvraCoreError& error) {
    const auto* storage = error.as<OvraCoreError::Storage>();
    if (storage == nullptr || !storage->description.starts_with(*through + "/")) throw;
    throw OvraCoreError::storage(parentFolder(place.path) + storage->description.substr(through->size()));
  }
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
  const std::string parent = parentFolder(target);
  if (SysResult made = env.makeFolders(parent); !made.ok()) throw storageError(parent, made.error);
  int error = 0;
  FileDescriptor folder = FileDescriptor::open(env, parent, O_RDONLY | O_DIRECTORY, 0, &error);
  if (!folder.valid()) throw storageError(parent, error);
  write(OpenFolder(std::move(folder), parent), lastComponent(target), now, options);
}

void DemoData::write(const OpenFolder& folder, const std::string& name, Date now,
                     const Options& options) {
  Env& env = *options.env;
  const Place place{folder.descriptor(), name, folder.pathOf(name)};
  const bool exists = checkTarget(place, env);
  removeLeftovers(place, env);
  const std::string built = buildPrefix(place.name) + UUID::random().uuidString();
  const std::string builtPath = place.pathOf(built);
  if (SysResult made = env.mkdirAt(place.folder, built, 0700); !made.ok()) {
    throw storageError(builtPath, made.error);
  }
  FileDescriptor marker;
  try {
    SysResult opened = env.openAt(place.folder, built, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!opened.ok()) throw storageError(builtPath, opened.error);
    const FileDescriptor buildFolder(env, static_cast<int>(opened.value));
    marker = claimFolder(buildFolder.get(), builtPath, env);
    buildIn(place, built, now, options);
    env.fsync(buildFolder.get());  // the marker's name; best effort, as the target's folder
  } catch (const OvraCoreError&) {
    marker.close();
    env.removeTreeAt(place.folder, built);
    throw;
  }
  putInPlace(place, built, exists, env);
}

}  // namespace ovra
