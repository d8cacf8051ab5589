#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "model/ovra_core_error.h"
#include "board/ovra_graph_dependencies.h"
#include "board/timeline_dependency.h"
#include "model/ovra_graph.h"
#include "model/task_date.h"
#include "platform/file_descriptor.h"
#include "platform/file_fault_env.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"
#include "timeline/timeline.h"
#include "workspace/shared_folder.h"
#include "workspace/workspace.h"
#include "zones/schedule_book.h"
#include "zones/zone_binding.h"
#include "zones/zone_facts.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::TempFolder;

// 2025-10-24T08:00:00Z, 10:00 in Berlin; the clocks go back on the 26th, so
// day 2 of the sample's plans has 25 hours.
constexpr Date kNow = 1'761'292'800;
constexpr double kDay = 86400;

DemoData::Options options(Env& env = Env::posix()) {
  DemoData::Options o;
  o.calendar = Calendar(*TimeZone::named("Europe/Berlin"));
  o.env = &env;
  return o;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::set<std::string> names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

// What a folder holds: every file's name and bytes.
std::map<std::string, std::string> contents(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : names(folder)) {
    out[name] = testing::readBytes(folder + "/" + name);
  }
  return out;
}

// One sample generated for the read-only checks.
class DemoWorkspaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder();
    DemoData::write(folder(), kNow, options());
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static std::string folder() { return root_->path() + "/parent/demo"; }
  static OvraGraph graph() { return Workspace(folder()).load(); }
  static std::size_t count(const OvraGraph& g, std::string_view role) {
    return g.nodes(role).size();
  }

  static TempFolder* root_;
};
TempFolder* DemoWorkspaceTest::root_ = nullptr;

TEST_F(DemoWorkspaceTest, FolderHoldsTheOlderFormatTheJournalAndTheCurrentScope) {
  std::set<std::string> files = names(folder());
  for (const char* name : {"workspace.schema.json", "record.schema.json", "workspace.meta.json",
                           "boards.json", "records.jsonl", "journal.jsonl", "graph.jsonl",
                           "current.json", ".ovra-demo"}) {
    EXPECT_TRUE(files.erase(name)) << name;
  }
  std::size_t journals = 0;
  for (const std::string& name : files) {
    if (name.starts_with("journal-") && name.ends_with(".jsonl")) ++journals;
  }
  EXPECT_EQ(journals, 4u);
  EXPECT_EQ(files.size(), journals) << "unexpected files besides the board journals";
  EXPECT_EQ(JSONValue::parse(testing::readBytes(folder() + "/current.json")),
            JSONValue(JSONObject({{"board", JSONValue("workspace")}})));
  // Only the target sits in the parent: no temporary sibling is left.
  EXPECT_EQ(names(root_->path() + "/parent"), (std::set<std::string>{"demo"}));
}

TEST_F(DemoWorkspaceTest, RecordLogHoldsThirteenCreationsAndTheBoardPatchAtFortyDaysBack) {
  auto records = lines(testing::readBytes(folder() + "/records.jsonl"));
  ASSERT_EQ(records.size(), 14u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    JSONValue line = JSONValue::parse(records[i]);
    EXPECT_EQ(*line.object()->get("at"), JSONValue(kNow - 40 * kDay));
    const JSONObject& change = *line.object()->get("change")->object();
    ASSERT_TRUE(change.contains("created")) << records[i];
    const JSONObject& created = *change.get("created")->object();
    EXPECT_EQ(*created.get("kind"), JSONValue(i < 13 ? (i < 2 ? "group" : i < 7 ? "person" : "project")
                                                     : "board"));
  }
  // The board "Дом" has no record of its own: its first values create one.
  const JSONValue last = JSONValue::parse(records[13]);
  const JSONObject& board = *last.object()->get("change")->object()->get("created")->object();
  EXPECT_TRUE(board.get("values")->object()->contains("project"));
  // The site project is due nine days on, by the calendar's day.
  JSONValue site = JSONValue::parse(records[7]);
  const JSONObject& created = *site.object()->get("change")->object()->get("created")->object();
  EXPECT_EQ(*created.get("values")->object()->get("dueAt"), JSONValue("2025-11-02"));
}

TEST_F(DemoWorkspaceTest, GraphHoldsPlacesEventsAndDependencies) {
  OvraGraph g = graph();
  EXPECT_EQ(count(g, "location"), 5u);
  EXPECT_EQ(count(g, "event"), 12u);
  EXPECT_EQ(g.dependencies().size(), 3u);
  EXPECT_EQ(count(g, "space"), 5u);
  EXPECT_EQ(count(g, "board"), 5u);
  // 32 work, 9 personal, 8 health, 9 home and 7 finance tasks, and the
  // events (an event is a task with times).
  EXPECT_EQ(count(g, "task"), 65u + 12u);
}

TEST_F(DemoWorkspaceTest, ColoursFollowTheTableAndLeaveBoardsAlone) {
  OvraGraph g = graph();
  auto colorOf = [&](std::string_view role, std::string_view title) -> std::optional<JSONValue> {
    for (const Node& node : g.nodes(role)) {
      const JSONValue* t = node.values.get("title");
      if (t && t->string() && *t->string() == title) {
        const JSONValue* c = node.values.get("color");
        return c ? std::optional<JSONValue>(*c) : std::nullopt;
      }
    }
    return std::nullopt;
  };
  EXPECT_EQ(colorOf("space", "Работа"), JSONValue("purple"));
  EXPECT_EQ(colorOf("board", "Работа"), std::nullopt);
  EXPECT_EQ(colorOf("space", "Семья"), JSONValue("orange"));
  EXPECT_EQ(colorOf("group", "Семья"), JSONValue("orange"));
  EXPECT_EQ(colorOf("project", DemoData::siteProjectTitle()), JSONValue("indigo"));
  EXPECT_EQ(colorOf("task", "Пост про WIP-лимиты"), JSONValue("yellow"));
  EXPECT_EQ(colorOf("location", "Офис"), JSONValue("purple"));
}

// The node of a role titled `title`.
std::optional<Node> titled(const OvraGraph& g, std::string_view role, std::string_view title) {
  for (const Node& node : g.nodes(role)) {
    const JSONValue* t = node.values.get("title");
    if (t && t->string() && *t->string() == title) return node;
  }
  return std::nullopt;
}

std::string text(const Node& node, std::string_view key) {
  const JSONValue* value = node.values.get(key);
  return value && value->string() ? *value->string() : std::string("(none)");
}

TEST_F(DemoWorkspaceTest, PlansAreLocalHoursOnDaysAfterNow) {
  OvraGraph g = graph();
  struct Row {
    const char* title;
    const char* start;
    const char* end;
  };
  const Row rows[] = {
      {"Позвонить бухгалтеру", "2025-10-25T09:00:00Z", "2025-10-25T10:00:00Z"},
      {"Подготовить отчёт за квартал", "2025-10-24T12:00:00Z", "2025-10-26T17:00:00Z"},
      {"Подготовить план на октябрь", "2025-10-25T13:00:00Z", "2025-10-25T15:00:00Z"},
      {"Выучить 50 неправильных глаголов", "2025-10-26T19:00:00Z", "2025-11-09T20:00:00Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    auto task = titled(g, "task", row.title);
    ASSERT_TRUE(task);
    EXPECT_EQ(text(*task, "_planStart"), row.start);
    EXPECT_EQ(text(*task, "_planEnd"), row.end);
  }
}

TEST_F(DemoWorkspaceTest, OnlyThePlanOfOctoberStartsBeforeItsBlockerEnds) {
  // A dependency of two open tasks is violated when the waiting task's plan
  // starts before the blocker's plan ends. By hand: the October plan starts
  // on day 1 at 15:00 (13:00Z) and the report ends on day 2 at 18:00 (17:00Z,
  // after the clocks went back), 28 hours later; the new hosting starts on
  // day 5, after the site task (day 3); the tap on day 4, after the mixer
  // (day 2).
  OvraGraph g = graph();
  std::vector<std::pair<std::string, double>> violated;
  for (const TimelineDependency& d : g.dependencies()) {
    auto waiting = g.graph().node(d.waiting);
    auto blocker = g.graph().node(d.blocker);
    ASSERT_TRUE(waiting && blocker);
    auto start = TaskDate::moment(text(*waiting, "_planStart"));
    auto end = TaskDate::moment(text(*blocker, "_planEnd"));
    ASSERT_TRUE(start && end);
    if (*start < *end) violated.emplace_back(text(*waiting, "title"), (*end - *start) / 3600);
  }
  EXPECT_EQ(violated, (std::vector<std::pair<std::string, double>>{
                          {"Подготовить план на октябрь", 28}}));

  // The timeline of the whole workspace finds the same single violation.
  const TimelineQuery query(GraphID("workspace"), DateInterval{kNow - 60 * kDay, 120 * kDay},
                            TimelineGrouping::project, std::nullopt, TimelineScale::week, kNow,
                            options().calendar, 200, 1, Rhythm::standard());
  const TimelineModel model = timeline(g, query);
  ASSERT_EQ(model.violations.size(), 1u);
  EXPECT_EQ(text(*g.graph().node(model.violations[0].waiting), "title"),
            "Подготовить план на октябрь");
  EXPECT_EQ(text(*g.graph().node(model.violations[0].blocker), "title"),
            "Подготовить отчёт за квартал");
  EXPECT_EQ(model.violations[0].basis, TimelineViolation::Basis::plan);
  EXPECT_EQ(model.violations[0].overlap(), 28 * 3600.0);
}

TEST_F(DemoWorkspaceTest, EventsLieOnLocalClockTimesAndPlacesAreLinked) {
  OvraGraph g = graph();
  struct Row {
    const char* title;
    const char* start;
    const char* end;
    const char* place;  // the text, or "(none)"
  };
  const Row rows[] = {
      {"Сдать кровь", "2025-10-24T06:30:00Z", "2025-10-24T07:00:00Z", "(none)"},
      {"Урок английского", "2025-10-25T17:00:00Z", "2025-10-25T18:00:00Z", "Zoom"},
      {"Платёж по кредитке", "2025-11-03T08:00:00Z", "2025-11-03T08:15:00Z", "(none)"},
      {"День рождения мамы", "2025-11-05T14:00:00Z", "2025-11-05T18:00:00Z", "(none)"},
      {"Подать 3-НДФЛ", "2025-10-30T11:00:00Z", "2025-10-30T12:00:00Z", "Госуслуги"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    auto event = titled(g, "event", row.title);
    ASSERT_TRUE(event);
    EXPECT_EQ(text(*event, "startAt"), row.start);
    EXPECT_EQ(text(*event, "endAt"), row.end);
    EXPECT_EQ(text(*event, "place"), row.place);
    EXPECT_EQ(text(*event, "stage"), "queue");
  }
  // Seven of the nine link rows, and seven events. The balcony task and the
  // kitchen project belong to the "home" space type, whose imported task and
  // project types declare no place relation, so their rows link nothing.
  std::size_t links = 0, eventLinks = 0;
  for (const Edge& edge : g.graph().liveEdges()) {
    auto relation = g.graph().relation(edge.type);
    if (!relation || relation->key != "location") continue;
    ++links;
    if (titled(g, "event", text(*g.graph().node(edge.from), "title"))) ++eventLinks;
  }
  EXPECT_EQ(links, 14u);
  EXPECT_EQ(eventLinks, 7u);
  // Each event sits on the first board of its space.
  auto board = titled(g, "board", "Дом");
  auto parcel = titled(g, "event", "Забрать посылку");
  ASSERT_TRUE(board && parcel);
  EXPECT_TRUE(g.membershipOn(parcel->id, board->id).has_value());
}

TEST_F(DemoWorkspaceTest, SchedulesWindowsBindingsAndDoneFacts) {
  OvraGraph g = graph();
  const ScheduleBook book(g, std::nullopt);
  std::multiset<std::string> windows;
  for (const Zone& zone : book.zones()) windows.insert(zone.title);
  EXPECT_EQ(windows, (std::multiset<std::string>{"Витамины", "Тренировка", "Глубокая работа",
                                                 "Звонки"}));
  // The vacation runs from 20 to 27 days after now, by the Berlin day.
  auto vacation = titled(g, "schedule", "Отпуск");
  ASSERT_TRUE(vacation);
  EXPECT_EQ(text(*vacation, "from"), "2025-11-13");
  EXPECT_EQ(text(*vacation, "until"), "2025-11-20");

  // Done facts, 20 minutes into each window. Over the two weeks before now
  // (Friday 10 October, 10:00, to Friday 24 October, 10:00) the vitamins
  // window (12:00-15:00 daily) ended 14 times, from the 10th to the 23rd;
  // positions 3 and 9 stay open. The training window (07:00-09:00 Mon, Wed,
  // Fri) ended after the binding's start on the 13th, 15th, 17th, 20th,
  // 22nd and 24th; every other one stays open.
  struct Expected {
    const char* task;
    std::vector<std::string> days;
    const char* firstDone;
  };
  const Expected cases[] = {
      {"Выпить витамины",
       {"2025-10-10", "2025-10-11", "2025-10-12", "2025-10-14", "2025-10-15", "2025-10-16",
        "2025-10-17", "2025-10-18", "2025-10-20", "2025-10-21", "2025-10-22", "2025-10-23"},
       "2025-10-10T10:20:00Z"},
      {"Бегать 3 раза в неделю", {"2025-10-13", "2025-10-17", "2025-10-22"},
       "2025-10-13T05:20:00Z"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.task);
    auto task = titled(g, "task", c.task);
    ASSERT_TRUE(task);
    auto binding = zoneBinding(g, task->id);
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->repeatMode, ZoneRepeat::each);
    EXPECT_EQ(binding->since, kNow - 14 * kDay);
    std::vector<std::string> days;
    std::optional<Date> first;
    for (const auto& [key, fact] : zoneFacts(g, task->id)) {
      EXPECT_EQ(fact.state, ZoneFact::State::done);
      days.push_back(key);
      if (!first) first = fact.at;
    }
    EXPECT_EQ(days, c.days);
    ASSERT_TRUE(first);
    EXPECT_EQ(TaskDate::momentString(*first), c.firstDone);
  }
}

TEST(DemoWriterTest, ReplacesADemoFolderItWroteBeforeAndNothingElse) {
  TempFolder root;
  const std::string target = root.path() + "/demo";
  DemoData::write(target, kNow, options());
  testing::writeBytes(target + "/stale.txt", "old");
  DemoData::write(target, kNow + kDay, options());
  EXPECT_FALSE(std::filesystem::exists(target + "/stale.txt"));
  EXPECT_EQ(names(root.path()), (std::set<std::string>{"demo"}));

  // An empty folder is replaced too.
  const std::string empty = root.path() + "/empty";
  std::filesystem::create_directory(empty);
  DemoData::write(empty, kNow, options());
  EXPECT_TRUE(std::filesystem::exists(empty + "/graph.jsonl"));
}

TEST(DemoWriterTest, RefusesWhatIsNotADemoFolderAndLeavesItUntouched) {
  TempFolder root;
  const std::string workspace = root.path() + "/workspace";
  std::filesystem::create_directory(workspace);
  testing::writeBytes(workspace + "/graph.jsonl", "real data\n");
  const std::string file = root.path() + "/file";
  testing::writeBytes(file, "a file");
  const std::string link = root.path() + "/link";
  std::filesystem::create_directory_symlink(workspace, link);
  for (const std::string& target : {workspace, file, link}) {
    SCOPED_TRACE(target);
    try {
      DemoData::write(target, kNow, options());
      ADD_FAILURE() << "not refused";
    } catch (const OvraCoreError& e) {
      const auto* storage = e.as<OvraCoreError::Storage>();
      ASSERT_NE(storage, nullptr);
      EXPECT_TRUE(storage->description.starts_with(target + ": "));
      EXPECT_NE(storage->description.find("move it away"), std::string::npos);
    }
  }
  EXPECT_EQ(testing::readBytes(workspace + "/graph.jsonl"), "real data\n");
  EXPECT_EQ(testing::readBytes(file), "a file");
  EXPECT_EQ(names(root.path()), (std::set<std::string>{"file", "link", "workspace"}));
}

TEST(DemoWriterTest, AFailureLeavesTheTargetAsItWasAndNoTemporarySibling) {
  struct Case {
    const char* name;
    Op op;
    Fault fault;
  };
  const std::vector<Case> cases = {
      {"record log", Op::open, Fault::fail(ENOSPC).on("records.jsonl")},
      {"import", Op::open, Fault::fail(EIO).on("graph.jsonl")},
      {"a later pass", Op::open, Fault::fail(EIO, 6).on("graph.jsonl")},
      {"exchange", Op::renameExchange, Fault::fail(EXDEV)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const std::string target = root.path() + "/demo";
    DemoData::write(target, kNow, options());
    testing::writeBytes(target + "/mine.txt", "kept");
    const auto before = contents(target);
    FaultyEnv env;
    env.inject(c.op, c.fault);
    EXPECT_THROW(DemoData::write(target, kNow + kDay, options(env)), OvraCoreError);
    EXPECT_EQ(contents(target), before);
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"demo"}));
  }
}

// Records the folders made in a folder open (the build folder, by its name
// in the target's folder), to see the temporary sibling's name.
class MkdirLog : public EnvWrapper {
 public:
  MkdirLog() : EnvWrapper(Env::posix()) {}
  SysResult mkdirAt(int folder, const std::string& name, mode_t mode) override {
    madeAt.push_back(name);
    return EnvWrapper::mkdirAt(folder, name, mode);
  }
  std::vector<std::string> madeAt;
};

TEST(DemoWriterTest, BuildsInAHiddenSiblingAndCreatesAMissingParent) {
  TempFolder root;
  MkdirLog env;
  const std::string target = root.path() + "/a/b/demo";
  DemoData::write(target, kNow, options(env));
  ASSERT_EQ(env.madeAt.size(), 1u);
  const std::string sibling = env.madeAt.back();
  ASSERT_EQ(sibling.size(), 1 + 4 + 1 + 36u);
  EXPECT_TRUE(sibling.starts_with(".demo-"));
  EXPECT_TRUE(UUID::parse(sibling.substr(6)).has_value());
  EXPECT_TRUE(std::filesystem::exists(target + "/graph.jsonl"));
}

// Saves a file into the target just before the writer puts its folder there,
// as a user might while the sample is built: the last call of the build is
// the swap (an exchange, or a rename when the target was missing).
class SaveBeforeSwap : public EnvWrapper {
 public:
  explicit SaveBeforeSwap(std::string target) : EnvWrapper(Env::posix()), target_(std::move(target)) {}
  SysResult renameExchangeAt(int folder, const std::string& first, const std::string& second) override {
    if (second == lastComponent(target_)) save();
    return EnvWrapper::renameExchangeAt(folder, first, second);
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    if (to == lastComponent(target_)) save();
    return EnvWrapper::renameAt(folder, from, to);
  }
  bool saved = false;

 private:
  void save() {
    if (std::exchange(saved, true)) return;
    std::filesystem::create_directories(target_);
    testing::writeBytes(target_ + "/mine.txt", "saved during the build");
  }
  std::string target_;
};

TEST(DemoWriterTest, WhatIsSavedIntoTheTargetDuringTheBuildStaysAndTheWriteIsRefused) {
  for (const bool emptyBefore : {true, false}) {
    SCOPED_TRACE(emptyBefore ? "an empty folder" : "no folder");
    TempFolder root;
    const std::string target = root.path() + "/demo";
    if (emptyBefore) std::filesystem::create_directory(target);
    SaveBeforeSwap env(target);
    try {
      DemoData::write(target, kNow, options(env));
      ADD_FAILURE() << "not refused";
    } catch (const OvraCoreError& e) {
      EXPECT_EQ(e, OvraCoreError::storage(target +
                                          ": something other than a demo workspace is there; "
                                          "move it away or choose another folder"));
    }
    EXPECT_TRUE(env.saved);
    EXPECT_EQ(contents(target),
              (std::map<std::string, std::string>{{"mine.txt", "saved during the build"}}));
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"demo"}));
  }
}

// Tells, at the first open of the record log during the build, whether the
// build folder's marker is there and locked by its write.
class MarkerProbe : public EnvWrapper {
 public:
  MarkerProbe() : EnvWrapper(Env::posix()) {}
  SysResult open(const std::string& path, int flags, mode_t mode) override {
    if (!probed && lastComponent(path) == "records.jsonl") {
      probed = true;
      const std::string marker = joinPath(parentFolder(path), DemoData::markerName);
      const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC);
      markerLocked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (fd >= 0) ::close(fd);
    }
    return EnvWrapper::open(path, flags, mode);
  }
  bool probed = false;
  bool markerLocked = false;
};

// A killed write leaves its build folder behind, marked from the start; the
// next write to the same target removes those whose write is gone, and
// nothing else.
TEST(DemoWriterTest, RemovesTheBuildFoldersThatKilledWritesLeft) {
  TempFolder root;
  auto buildFolder = [&](const std::string& prefix, bool marked) {
    const std::string name = prefix + UUID::random().uuidString();
    std::filesystem::create_directory(root.file(name));
    testing::writeBytes(root.file(name + "/graph.jsonl"), "half written\n");
    if (marked) testing::writeBytes(root.file(name + "/" + std::string(DemoData::markerName)), "");
    return name;
  };
  const std::string killed = buildFolder(".demo-", true);
  const std::string running = buildFolder(".demo-", true);
  const std::string unmarked = buildFolder(".demo-", false);
  const std::string otherTarget = buildFolder(".other-", true);
  const int held = ::open(root.file(running + "/" + std::string(DemoData::markerName)).c_str(),
                          O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  MarkerProbe env;
  DemoData::write(root.file("demo"), kNow, options(env));
  ::close(held);
  EXPECT_EQ(names(root.path()), (std::set<std::string>{"demo", running, unmarked, otherTarget}));
  EXPECT_TRUE(env.probed);
  EXPECT_TRUE(env.markerLocked);
  EXPECT_EQ(testing::readBytes(root.file("demo/" + std::string(DemoData::markerName))), "");
}

// Puts a link to another folder in place of the folder `name` as soon as
// the walk removing a leftover build folder has looked at it, as someone
// else who may write beside the target could.
class LinkSwappedInDuringTheWalk : public EnvWrapper {
 public:
  LinkSwappedInDuringTheWalk(std::string folder, std::string moved, std::string elsewhere)
      : EnvWrapper(Env::posix()),
        folder_(std::move(folder)),
        moved_(std::move(moved)),
        elsewhere_(std::move(elsewhere)) {}
  SysResult lstat(const std::string& path, FileStatus& status) override {
    return swapAfter(path == folder_, EnvWrapper::lstat(path, status));
  }
  SysResult openAt(int folder, const std::string& name, int flags, mode_t mode) override {
    return swapAfter(name == lastComponent(folder_), EnvWrapper::openAt(folder, name, flags, mode));
  }
  bool swapped = false;

 private:
  SysResult swapAfter(bool looked, SysResult r) {
    if (looked && !std::exchange(swapped, true)) {
      EXPECT_EQ(::rename(folder_.c_str(), moved_.c_str()), 0);
      EXPECT_EQ(::symlink(elsewhere_.c_str(), folder_.c_str()), 0);
    }
    return r;
  }
  std::string folder_, moved_, elsewhere_;
};

// Removing a killed write's build folder never follows a link: not one that
// was there before, nor one put in place of a folder inside it while the
// removal runs. The user's files the links lead to stay.
TEST(DemoWriterTest, RemovingALeftoverBuildFolderNeverFollowsALink) {
  TempFolder root, user;
  const std::map<std::string, std::string> own = {{"thesis.txt", "chapter one"},
                                                  {"notes.txt", "call the doctor"}};
  for (const auto& [name, bytes] : own) testing::writeBytes(user.file(name), bytes);
  const std::string leftover = root.file(".demo-" + UUID::random().uuidString());
  ASSERT_TRUE(std::filesystem::create_directories(leftover + "/sub"));
  testing::writeBytes(leftover + "/" + std::string(DemoData::markerName), "");
  testing::writeBytes(leftover + "/sub/half.jsonl", "half written\n");
  ASSERT_EQ(::symlink(user.path().c_str(), (leftover + "/link").c_str()), 0);

  LinkSwappedInDuringTheWalk env(leftover + "/sub", root.file("sub-moved"), user.path());
  DemoData::write(root.file("demo"), kNow, options(env));
  EXPECT_TRUE(env.swapped);
  EXPECT_EQ(contents(user.path()), own);
  EXPECT_TRUE(std::filesystem::exists(root.file("demo/graph.jsonl")));
}

// Points the link at `link` to another folder the first time the write comes
// to a chosen step, as whoever may write beside the link could once the
// folder it led to was checked. The steps: the build folder made, the
// build's first file, the swap into place, the marker.
class LinkRepointed : public EnvWrapper {
 public:
  enum class Step { buildFolder, buildFile, swap, marker };
  LinkRepointed(const testing::SyncedLink& link, Step step) : EnvWrapper(Env::posix()), link_(link), step_(step) {}
  SysResult mkdirAt(int folder, const std::string& name, mode_t mode) override {
    at(Step::buildFolder);
    return EnvWrapper::mkdirAt(folder, name, mode);
  }
  SysResult open(const std::string& path, int flags, mode_t mode) override {
    at(Step::buildFile);
    return EnvWrapper::open(path, flags, mode);
  }
  SysResult renameAt(int folder, const std::string& from, const std::string& to) override {
    if (to == "demo") at(Step::swap);
    if (to == SharedFolder::demoMarker) at(Step::marker);
    return EnvWrapper::renameAt(folder, from, to);
  }
  SysResult renameExchangeAt(int folder, const std::string& first, const std::string& second) override {
    at(Step::swap);
    return EnvWrapper::renameExchangeAt(folder, first, second);
  }
  bool repointed = false;

 private:
  void at(Step step) {
    if (step != step_ || std::exchange(repointed, true)) return;
    link_.repoint();
  }
  const testing::SyncedLink& link_;
  Step step_;
};

// `ovra demo` checks the shared folder, which may be a link (a synced
// folder), then writes the sample and the marker relative to the folder it
// checked: a link repointed meanwhile to a folder everyone may write into
// gets nothing, at whatever step it is repointed, and the next commands find
// the sample where it was checked.
TEST(DemoWriterTest, ALinkRepointedAfterTheCheckLeadsNothingElsewhere) {
  using Step = LinkRepointed::Step;
  // The swap into place is an exchange over an earlier sample, else a rename.
  const std::vector<std::pair<Step, bool>> cases = {{Step::buildFolder, false}, {Step::buildFile, false},
                                                    {Step::swap, false}, {Step::swap, true},
                                                    {Step::marker, false}};
  for (const auto& [step, before] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (before ? " over an earlier sample" : ""));
    TempFolder temp;
    const testing::SyncedLink way(temp, "shared");
    const std::string &synced = way.synced, &open = way.open, &link = way.link;
    if (before) DemoData::write(link + "/demo", kNow - kDay, options());

    LinkRepointed env(way, step);
    const OpenFolder checked = SharedFolder::openChecked(link);
    DemoData::write(checked, "demo", kNow, options(env));
    // The marker goes through the repointing Env too.
    SharedFolder::setDemo(true, OpenFolder(FileDescriptor(env, ::dup(checked.descriptor())), link));
    EXPECT_TRUE(env.repointed);
    EXPECT_TRUE(std::filesystem::is_empty(open));
    EXPECT_EQ(names(synced), (std::set<std::string>{"demo", "demo.on"}));
    EXPECT_FALSE(testing::readBytes(synced + "/demo/graph.jsonl").empty());
  }
}

TEST(DemoWriterTest, PinnedIdentifiersGiveTheSameFilesTwice) {
  TempFolder root;
  auto generate = [&](const std::string& name) {
    UUIDSource ids(UUIDSource::counting());
    DemoData::write(root.path() + "/" + name, kNow, options());
    return contents(root.path() + "/" + name);
  };
  auto first = generate("one");
  auto second = generate("two");
  EXPECT_EQ(first, second);
  // Without the source, every identifier but "main" is new.
  DemoData::write(root.path() + "/three", kNow, options());
  EXPECT_NE(contents(root.path() + "/three").at("boards.json"), first.at("boards.json"));
}

}  // namespace
}  // namespace ovra
