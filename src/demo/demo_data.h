// DemoData: the generator of the sample workspace, a complete workspace whose
// every date lies relative to a moment `now` the caller passes.
//
// write() builds the sample in a temporary sibling of the target (the older
// format's files: the schema documents, "boards.json", "records.jsonl" and one
// journal per board; then the workspace's first load imports them into
// "graph.jsonl"; then five graph passes, each performed and appended as one
// batch; then "current.json" naming "workspace") and puts the finished folder
// in the target's place.
//
// The target may be missing, an empty folder, or a folder this generator
// wrote before (known by its hidden marker ".ovra-demo", never by file names,
// which a real workspace shares); anything else is refused with
// OvraCoreError::storage "<target>: something other than a demo workspace is
// there; move it away or choose another folder", and left untouched. The swap
// is one renameat2(RENAME_EXCHANGE) (a missing target: one rename), after
// which the tree taken out is judged again by the same rule: when something
// was saved into the target during the build, the exchange is undone and the
// write refused the same way. Only then is the old tree removed and the parent
// folder flushed; until that exchange the target is untouched, and a failure
// removes the temporary folder.
//
// Every step after the target's folder is opened (the judgement, the build
// folder's creation, the exchange, the removals) is taken relative to that
// open folder, and the build itself goes through a path that leads to the
// open build folder (descriptorPath): a link swapped in at the path of the
// target's folder meanwhile, or at any folder above it, cannot lead the
// sample elsewhere. The target itself is never followed when it is a link.
//
// The temporary folder is the target's hidden sibling "." + the target's name
// + "-" + a fresh UUID, and it holds the marker from the start, locked (flock)
// while its write runs. A write first removes the temporary folders of its
// target that earlier writes left when they were killed: those holding the
// marker whose lock it can take, each step relative to a folder already open
// and never through a link. Journal appends are flushed as the workspace
// flushes them.
//
// The board scripts, the event pass and the graph passes only plan: they read
// their inputs and return journal events or graph changes, and never fail (a
// step that cannot be planned is left out). Texts are Russian, byte for byte.
//
// Reproducibility: every day question goes through the calendar the caller
// passes, every new identifier through UUID::random() (pin them with a
// UUIDSource), every file call through the Env of the options, and the
// workspace's clock is `now`. Errors: OvraCoreError only.
#ifndef OVRA_DEMO_DEMO_DATA_H_
#define OVRA_DEMO_DEMO_DATA_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/journal_event.h"
#include "graph/graph_change.h"
#include "model/record_schema.h"
#include "model/workspace_schema.h"
#include "platform/calendar.h"
#include "platform/date.h"
#include "platform/env.h"

namespace ovra {

class OpenFolder;
class OvraGraph;

struct DemoData {
  DemoData() = delete;

  // The identifiers of the sample records the board scripts refer to; each
  // absent until its record was created.
  struct Refs {
    std::optional<std::string> nivi;
    std::optional<std::string> loso;
    std::optional<std::string> accountant;
    std::optional<std::string> doctor;
    std::optional<std::string> site;
    std::optional<std::string> report;
    std::optional<std::string> kitchen;
    std::optional<std::string> english;
    std::optional<std::string> checkup;
    std::optional<std::string> deduction;
  };

  struct Options {
    // Days, hours and day keys of every step and pass.
    Calendar calendar = Calendar::current();
    // Every file call; must outlive the call.
    Env* env = &Env::posix();
  };

  // The hidden file by which the writer knows a folder it wrote before.
  static constexpr std::string_view markerName = ".ovra-demo";
  // The web-site domain of the site project and the site task.
  static constexpr std::string_view siteDomain = "ovra.example";
  // "Сайт " + domain: the title the weekdays schedule template budgets.
  static const std::string& siteProjectTitle();
  static const std::string& siteTaskTitle();     // "Обновить сайт " + domain
  // The clinic of the places, the links and the events.
  static constexpr std::string_view clinicTitle = "Клиника «Парус»";

  // ---- Writer ----
  // Builds the sample workspace and puts it at `target` (see above); the
  // first form with the default options.
  static void write(const std::string& target, Date now);
  static void write(const std::string& target, Date now, const Options& options);
  // The same into the folder `folder` (one the caller has checked), the
  // target being the item `name` in it.
  static void write(const OpenFolder& folder, const std::string& name, Date now,
                    const Options& options);
  // Fills an existing empty folder with the complete workspace.
  static void build(const std::string& folder, Date now, const Options& options);

  // ---- Schema ----
  // The standard task schema with "place" and "budget" after "notes".
  static const RecordSchema& homeTask();
  // The task type "purchase": no assignee, waiting or related values.
  static const RecordSchema& purchase();
  // The standard workspace schema with the space type "home" ("Семья") whose
  // task types are homeTask() and purchase().
  static const WorkspaceSchema& schema();

  // ---- Board scripts: each board's journal ----
  static std::vector<JournalEvent> personal(Date now, const Refs& refs, const Calendar& calendar);
  static std::vector<JournalEvent> healthBoard(Date now, const Refs& refs, const Calendar& calendar);
  static std::vector<JournalEvent> homeBoard(Date now, const Refs& refs, const Calendar& calendar);
  // The work board "Работа" (not the board whose id is "main").
  static std::vector<JournalEvent> main(Date now, const Refs& refs, const Calendar& calendar);
  static std::vector<JournalEvent> moneyBoard(Date now, const Refs& refs, const Calendar& calendar);

  // ---- Graph passes ----
  // Five places in the workspace, place links of sample tasks, people and
  // projects, and twelve events over the next twelve days.
  static std::vector<GraphChange> events(const OvraGraph& graph, Date now, const Calendar& calendar);
  // The colours of the sample spaces, projects, people, groups and tasks.
  static std::vector<GraphChange> colors(const OvraGraph& graph);
  // Plan dates of nine tasks and three waits-for dependencies.
  static std::vector<GraphChange> timeline(const OvraGraph& graph, Date now, const Calendar& calendar);
  // Four schedules with their windows.
  static std::vector<GraphChange> schedules(const OvraGraph& graph, Date now, const Calendar& calendar);
  // Two tasks bound to the windows "Витамины" and "Тренировка".
  static std::vector<GraphChange> zoneTasks(const OvraGraph& graph, Date now);
  // Done facts of the bound tasks' past window instances of two weeks.
  static std::vector<GraphChange> zoneFacts(const OvraGraph& graph, Date now, const Calendar& calendar);
};

}  // namespace ovra

#endif  // OVRA_DEMO_DEMO_DATA_H_
