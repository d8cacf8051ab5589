// The `ovra` host run as a program, as a user or a shortcut would run it: in a
// data home and runtime folder of its own, with the group from its
// environment.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/ovra_process.h"
#include "journal/graph_cache.h"
#include "journal/kept_state.h"
#include "json/json_value.h"
#include "platform/change_notice.h"
#include "platform/file_fault_env.h"
#include "platform/whole_file.h"
#include "workspace/workspace_actor.h"

namespace ovra {
namespace {

using testing::OpensIn;
using testing::Outcome;
using testing::TempFolder;

class OvraHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(temp_.file("run").c_str(), 0700);
    environment_ = {"XDG_DATA_HOME=" + temp_.file("data"), "OVRA_APP_GROUP_ID=host.test",
                    "XDG_RUNTIME_DIR=" + temp_.file("run"), "LC_ALL=en_US.UTF-8",
                    "HOME=" + temp_.path()};
  }

  std::string folder() const { return temp_.file("data/host.test"); }
  std::string journal() const { return readFile(joinPath(folder(), "graph.jsonl")).value_or(""); }

  Outcome ovra(const std::vector<std::string>& arguments) const {
    const std::string out = temp_.file("out"), err = temp_.file("err");
    return testing::finishOvra(testing::startOvra(arguments, environment_, out, err), out, err);
  }

  void expectFailure(const std::vector<std::string>& arguments, const std::string& text) {
    const std::string before = journal();
    const Outcome outcome = ovra(arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, text + "\n");
    EXPECT_TRUE(journal() == before) << "the journal changed";
  }

  TempFolder temp_;
  std::vector<std::string> environment_;
};

TEST_F(OvraHost, AddsStartsFinishesAndTellsWhatIsInProgress) {
  ChangeListener listener("host.test.journal-changed", temp_.file("run/ovra-notices"));
  EXPECT_EQ(ovra({"add-task-to-queue", "Alpha"}).out, "Added to the queue of “Main”.\n");
  EXPECT_EQ(listener.wait(std::chrono::milliseconds(2000)), 1u);
  for (const char* title : {"Beta", "Gamma", "Delta"}) {
    EXPECT_EQ(ovra({"add-task-to-queue", "--title", title, "--board", "Main"}).status, 0);
  }
  for (const char* title : {"Alpha", "Beta", "Gamma"}) {
    EXPECT_EQ(ovra({"start-next-task"}).out, std::string("Started: ") + title + ".\n");
  }
  const Outcome asked = ovra({"whats-in-progress", "--board", "main"});
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, "In progress: Alpha, Beta, and Gamma.\nAlpha\nBeta\nGamma\n");

  expectFailure({"start-next-task"}, "Limit of 3 reached. Open Ovra and decide what to let go.");
  EXPECT_EQ(ovra({"finish-current-task"}).out, "Done: Alpha.\n");
  EXPECT_EQ(ovra({"whats-in-progress"}).out, "In progress: Beta and Gamma.\nBeta\nGamma\n");
}

TEST_F(OvraHost, EveryFailureIsOneTextOnErrorWithStatusOne) {
  ovra({"add-task-to-queue", "Alpha"});
  expectFailure({"add-task-to-queue", "  "}, "A task needs a title.");
  expectFailure({"finish-task", "not-a-task"}, "This task is no longer on the board.");
  expectFailure({"finish-task", "--task", "6F9619FF-8B86-4011-B42D-00C04FC964FF"},
                "This task is no longer on the board.");
  expectFailure({"add-task-to-queue", "Beta", "--board", "Nowhere"}, "This board no longer exists.");
  expectFailure({"switch-board", "--board", "gone"}, "This board no longer exists.");

  // A damaged journal is reported by its line and left as it is.
  const std::string good = journal();
  const std::size_t second = good.find('\n') + 1;
  writeFileAtomically(joinPath(folder(), "graph.jsonl"),
                      good.substr(0, second) + "{\"at\":\n" + good.substr(second));
  expectFailure({"add-task-to-queue", "Beta"}, "The journal is damaged at line 2.");
  expectFailure({"whats-in-progress"}, "The journal is damaged at line 2.");
}

TEST_F(OvraHost, UsageMistakesAndNoPlaceToSave) {
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"no-such-intent"}, {"finish-task"}, {"add-task-to-queue", "--colour", "red"}}) {
    const Outcome outcome = ovra(wrong);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(outcome.err.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(folder()));

  // A word in the command's place that names no command is told as the one
  // not known, not as a command missing; the journal stays as it was.
  ASSERT_EQ(ovra({"add-task-to-queue", "Alpha"}).status, 0);
  for (const std::vector<std::string>& unknown :
       {std::vector<std::string>{"frobnicate"}, {"frobnicate", "--title", "x"}, {"--", "frobnicate"}}) {
    expectFailure(unknown, "Unknown command: frobnicate\nRun with --help for more information.");
  }
  // Without a command word, a command is what is missing, whatever value
  // follows an option.
  for (const std::vector<std::string>& noCommand :
       {std::vector<std::string>{}, {"--title", "Buy milk"}, {"--board", "Main"},
        {"--task", "6F9619FF-8B86-4011-B42D-00C04FC964FF"}}) {
    expectFailure(noCommand, "A subcommand is required\nRun with --help for more information.");
  }

  writeFileAtomically(temp_.file("plain"), "x");
  environment_[0] = "XDG_DATA_HOME=" + temp_.file("plain/data");
  expectFailure({"add-task-to-queue", "Alpha"}, "No place to save tasks.");
  expectFailure({"finish-current-task"}, "No place to save tasks.");
}

// A title that reads as an option: a help request where the title should be
// fails (the help goes to standard error), and after "--" it is a title.
TEST_F(OvraHost, AHelpRequestInPlaceOfATitleIsNoSuccess) {
  for (const char* help : {"--help", "-h"}) {
    const Outcome asked = ovra({"add-task-to-queue", help});
    EXPECT_EQ(asked.status, 1) << help;
    EXPECT_EQ(asked.out, "") << help;
    EXPECT_NE(asked.err.find("--title"), std::string::npos) << help << ": " << asked.err;
  }
  EXPECT_EQ(journal().find("\"--help\""), std::string::npos);
  // Asked for with the value given, or of the host itself, help is a success.
  EXPECT_EQ(ovra({"--help"}).status, 0);
  EXPECT_EQ(ovra({"add-task-to-queue", "--title", "x", "--help"}).status, 0);

  for (const char* title : {"--help", "-h"}) {
    const Outcome added = ovra({"add-task-to-queue", "--", title});
    EXPECT_EQ(added.status, 0) << title << ": " << added.err;
    EXPECT_NE(journal().find("\"" + std::string(title) + "\""), std::string::npos) << title;
  }
}

TEST_F(OvraHost, TheBoardParameterTakesAnIdentifierOrAName) {
  EXPECT_EQ(ovra({"intents"}).status, 0);
  EXPECT_EQ(ovra({"switch-board", "--board", "Main"}).status, 0);
  EXPECT_EQ(readFile(joinPath(folder(), "current.json")), "{\"board\":\"main\"}");
  EXPECT_EQ(ovra({"set-board"}).out, "");
}

// Several hosts adding at once: every task arrives and every line is whole.
// Each host adds OVRA_CONCURRENT_ADDS tasks (2 unless set; the bar is 100,
// which takes minutes under the sanitizers).
TEST_F(OvraHost, ConcurrentAddsLoseNothing) {
  const char* configured = std::getenv("OVRA_CONCURRENT_ADDS");
  const int adds = configured != nullptr ? std::atoi(configured) : 2;
  constexpr int kProcesses = 8;
  ovra({"intents"});
  ASSERT_EQ(ovra({"add-task-to-queue", "first"}).status, 0);
  std::vector<pid_t> workers;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < adds; ++i) {
        std::string tag = std::to_string(p);
        tag += '-';
        tag += std::to_string(i);
        if (testing::exitStatus(testing::startOvra({"add-task-to-queue", "task " + tag}, environment_,
                                                   temp_.file("out" + tag), temp_.file("err" + tag))) != 0) {
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    workers.push_back(pid);
  }
  for (pid_t pid : workers) EXPECT_EQ(testing::exitStatus(pid), 0);

  std::set<std::string> titles;
  std::size_t lines = 0;
  const std::string bytes = journal();
  ASSERT_EQ(bytes.back(), '\n');
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    const JSONValue line = JSONValue::parse(bytes.substr(start, end - start));
    ++lines;
    const JSONValue* change = line.object()->get("change");
    const JSONValue* created = change->object()->get("nodeCreated");
    if (created != nullptr) {
      const JSONValue* title = created->object()->get("values")->object()->get("title");
      if (title != nullptr && title->string() != nullptr && title->string()->starts_with("task ")) {
        titles.insert(*title->string());
      }
    }
    start = end + 1;
  }
  EXPECT_EQ(titles.size(), static_cast<std::size_t>(kProcesses * adds));
  EXPECT_GT(lines, titles.size());
}

// The kept file of a journal under `folder` (the one named with
// `extension`: ".kept" for the graph, ".scopes" for the summary beside it)
// once no keeper is writing any more (no temporary file beside it), waiting
// up to ten seconds for one other than `other` to appear; empty when none
// did.
std::string settledKeptFile(const std::string& folder, const std::string& other = {},
                            const std::string& extension = ".kept") {
  namespace fs = std::filesystem;
  for (int i = 0; i < 1000; ++i) {
    std::string kept;
    bool writing = false;
    if (fs::exists(folder)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") writing = true;
        if (entry.path().extension() == extension) kept = entry.path().string();
      }
    }
    if (!kept.empty() && !writing && (other.empty() || readFile(kept) != other)) return kept;
    ::usleep(10000);
  }
  return {};
}

// A large journal is kept for the next command by a child the command leaves
// behind once it has answered: the kept file appears in the cache home, the
// next commands answer as a command without any kept state does, one that
// changes nothing leaves the kept file as it is, so does one that finds it a
// line behind (it takes up that line), and changes past a share of the kept
// bytes have it replaced.
TEST_F(OvraHost, LargeJournalsAreKeptForTheNextCommand) {
  std::filesystem::create_directories(folder());
  ::chmod(temp_.file("data").c_str(), 0700);
  ::chmod(folder().c_str(), 0700);
  fixture::grownTo(folder(), GraphCache::kKeptFrom + 4096, 3);
  const std::vector<std::string> plain = environment_;
  environment_.push_back("XDG_CACHE_HOME=" + temp_.file("cache"));
  const std::string keptFolder = temp_.file("cache/ovra/kept");

  const Outcome first = ovra({"widget", "--family", "large", "--plain"});
  ASSERT_EQ(first.status, 0);
  const std::string kept = settledKeptFile(keptFolder);
  ASSERT_FALSE(kept.empty()) << "no kept file appeared";
  const std::string keptBytes = readFile(kept).value_or("");
  const std::string journal = folder() + "/graph.jsonl";
  const std::uint64_t keptSize = std::filesystem::file_size(journal);

  EXPECT_EQ(ovra({"widget", "--family", "large", "--plain"}).out, first.out);
  ::usleep(300000);  // time enough for a keeper, had one been started
  EXPECT_EQ(readFile(kept).value_or(""), keptBytes) << "a command that changed nothing rewrote it";

  EXPECT_EQ(ovra({"add-task-to-queue", "Kept for later"}).status, 0);
  // The addition took the quick road and read no graph, nor does the widget
  // after it: the next command that reads one (a question about a board
  // named) keeps the change.
  const Outcome withKept = ovra({"widget", "--family", "large", "--plain"});
  EXPECT_EQ(ovra({"whats-in-progress", "--board", "main"}).status, 0);
  ::usleep(300000);
  EXPECT_EQ(readFile(kept).value_or(""), keptBytes) << "a kept state a line behind was rewritten";
  // The same command in a cache home of its own, which starts empty.
  const std::vector<std::string> withCache = environment_;
  environment_ = plain;
  environment_.push_back("XDG_CACHE_HOME=" + temp_.file("other-cache"));
  const Outcome fromJournal = ovra({"widget", "--family", "large", "--plain"});
  EXPECT_EQ(withKept.out, fromJournal.out);
  EXPECT_NE(withKept.out, first.out);
  EXPECT_FALSE(settledKeptFile(temp_.file("other-cache/ovra/kept")).empty());

  environment_ = withCache;
  const auto withinShare = [&] {
    return std::filesystem::file_size(journal) - keptSize <= keptSize / GraphCache::kTailShare;
  };
  for (int i = 0; withinShare(); ++i) {
    ASSERT_EQ(ovra({"add-task-to-queue", "Later " + std::to_string(i)}).status, 0);
  }
  EXPECT_EQ(ovra({"whats-in-progress", "--board", "main"}).status, 0);
  ASSERT_FALSE(settledKeptFile(keptFolder, keptBytes).empty()) << "the changes were not kept";
}

// A journal edited by hand or merged by a sync tool may spell one type in two
// Unicode normal forms: here a type is created composed, and a task created
// with it decomposed, then retyped and put first in the current board's
// queue. Past the size from which a journal is kept, adding a task and
// starting the next answer and append once each, and the journal is kept.
TEST_F(OvraHost, ATypeSpelledTwoWaysOnTheCurrentBoardIsKept) {
  std::filesystem::create_directories(folder());
  ::chmod(temp_.file("data").c_str(), 0700);
  ::chmod(folder().c_str(), 0700);
  fixture::grownTo(folder(), GraphCache::kKeptFrom + 4096, 31);
  const std::string task = "0D8C4E1A-5B2F-4C3D-9E8F-7A6B5C4D3E2F";
  const std::string spelled[] = {
      "{\"nodeCreated\":{\"id\":\"type:caf\xC3\xA9\",\"type\":\"meta:type\",\"values\":{}}}",
      "{\"nodeCreated\":{\"id\":\"" + task +
          "\",\"type\":\"type:cafe\xCC\x81\",\"values\":{\"title\":\"Spelled twice\",\"stage\":\"queue\"}}}",
      "{\"nodeRetyped\":{\"id\":\"" + task + "\",\"type\":\"type:task\"}}",
      "{\"edgeCreated\":{\"id\":\"spelled-on-main\",\"type\":\"rel:board.tasks.task\",\"from\":\"main\",\"to\":\"" +
          task + "\",\"values\":{\"_rank\":-1}}}",
  };
  const std::string at = std::to_string(static_cast<std::int64_t>(fixture::kStart) + 1);
  std::string lines;
  for (const std::string& change : spelled) lines += "{\"at\":" + at + ",\"change\":" + change + "}\n";
  writeFileAtomically(joinPath(folder(), "graph.jsonl"), journal() + lines);
  environment_.push_back("XDG_CACHE_HOME=" + temp_.file("cache"));

  const Outcome added = ovra({"add-task-to-queue", "Added once"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added to the queue of “Main”.\n");
  const Outcome started = ovra({"start-next-task"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.out, "Started: Spelled twice.\n");
  const std::string bytes = journal();
  const std::size_t first = bytes.find("\"title\":\"Added once\"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(bytes.find("\"title\":\"Added once\"", first + 1), std::string::npos) << "added twice";
  EXPECT_FALSE(settledKeptFile(temp_.file("cache/ovra/kept")).empty()) << "the journal was not kept";
  EXPECT_EQ(ovra({"whats-in-progress"}).out, "In progress: Spelled twice.\nSpelled twice\n");
}

// The bytes of the summary kept in `folder` once they differ from `other`;
// empty when they did not within ten seconds.
std::string besideBytes(const std::string& folder, const std::string& other = {}) {
  const std::string file = settledKeptFile(folder, other, ".scopes");
  return file.empty() ? std::string() : readFile(file).value_or("");
}

// Keeps every keeper of a journal from keeping while it lives: it holds the
// place of the keeper waiting for its turn, so that each one that comes
// leaves at once (KeptState::awaitKeepingTurn).
class KeepersHeldOff {
 public:
  KeepersHeldOff(const KeptState& kept, const std::string& journal)
      : fd_(::open((kept.fileFor(journal) + ".waiting.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~KeepersHeldOff() { ::close(fd_); }
  KeepersHeldOff(const KeepersHeldOff&) = delete;
  KeepersHeldOff& operator=(const KeepersHeldOff&) = delete;

 private:
  int fd_;
};

// Once a large journal is kept, its current scope's summary is kept beside
// it: "What's in Progress", "Add Task to Queue" and the widget answer from it
// as a command without any kept state does, an addition keeps it for the
// journal as it then stands (the next one goes the same way), and the whole
// road reads the additions back.
TEST_F(OvraHost, QuickCommandsAnswerFromTheSummaryAsTheWholeJournalDoes) {
  std::filesystem::create_directories(folder());
  ::chmod(temp_.file("data").c_str(), 0700);
  ::chmod(folder().c_str(), 0700);
  fixture::grownTo(folder(), GraphCache::kKeptFrom + 4096, 5);
  ASSERT_EQ(ovra({"switch-board", "--board", "Main"}).status, 0);
  const std::vector<std::string> plain = environment_;
  environment_.push_back("XDG_CACHE_HOME=" + temp_.file("cache"));
  const std::string keptFolder = temp_.file("cache/ovra/kept");
  // Without any kept state, in a cache home of its own each time.
  int fresh = 0;
  auto fromJournal = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> saved = environment_;
    environment_ = plain;
    environment_.push_back("XDG_CACHE_HOME=" + temp_.file("fresh-" + std::to_string(++fresh)));
    Outcome outcome = ovra(arguments);
    environment_ = std::move(saved);
    return outcome;
  };

  ASSERT_EQ(ovra({"widget", "--family", "large", "--plain"}).status, 0);
  const std::string kept = besideBytes(keptFolder);
  ASSERT_FALSE(kept.empty()) << "no summary was kept";
  const std::string keptFile = settledKeptFile(keptFolder);
  const std::string keptGraph = readFile(keptFile).value_or("");

  const Outcome asked = ovra({"whats-in-progress"});
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, fromJournal({"whats-in-progress"}).out);

  const std::size_t before = journal().size();
  const Outcome added = ovra({"add-task-to-queue", "Quick one"});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.out, "Added to the queue of “Main”.\n");
  EXPECT_GT(journal().size(), before);
  const std::string again = besideBytes(keptFolder, kept);
  ASSERT_FALSE(again.empty()) << "the summary was not kept for the grown journal";
  EXPECT_EQ(ovra({"add-task-to-queue", "Quick two"}).out, "Added to the queue of “Main”.\n");
  EXPECT_EQ(ovra({"whats-in-progress"}).out, fromJournal({"whats-in-progress"}).out);
  // Starting and finishing (also by pressing a row of the widget) say and
  // append what the whole road does on a copy of the workspace as it stands,
  // but for the moments.
  const auto withoutMoments = [](const std::string& lines) {
    static const std::regex moment(R"re(\{"at":[0-9.]+,|"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z")re");
    return std::regex_replace(lines, moment, "");
  };
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"start-next-task"},
                                             {"finish-current-task"},
                                             {"start-next-task"},
                                             {"widget", "--press", "1"}}) {
    std::filesystem::remove_all(temp_.file("twin"));
    std::filesystem::create_directories(temp_.file("twin"));
    ::chmod(temp_.file("twin").c_str(), 0700);
    std::filesystem::copy(folder(), temp_.file("twin/host.test"));
    std::vector<std::string> saved = environment_;
    environment_ = plain;
    for (std::string& variable : environment_) {
      if (variable.starts_with("XDG_DATA_HOME=")) variable = "XDG_DATA_HOME=" + temp_.file("twin");
    }
    environment_.push_back("XDG_CACHE_HOME=" + temp_.file("fresh-" + std::to_string(++fresh)));
    const std::size_t length = journal().size();
    const Outcome whole = ovra(command);
    const std::string wholeAppended = readFile(temp_.file("twin/host.test/graph.jsonl")).value_or("").substr(length);
    environment_ = std::move(saved);
    const Outcome quick = ovra(command);
    EXPECT_EQ(quick.status, whole.status) << command.front();
    EXPECT_EQ(quick.out, whole.out) << command.front();
    EXPECT_EQ(quick.err, whole.err) << command.front();
    EXPECT_EQ(withoutMoments(journal().substr(length)), withoutMoments(wholeAppended)) << command.front();
  }
  EXPECT_EQ(ovra({"whats-in-progress"}).out, fromJournal({"whats-in-progress"}).out);
  EXPECT_EQ(ovra({"widget", "--family", "large", "--plain"}).out,
            fromJournal({"widget", "--family", "large", "--plain"}).out);
  // None of these read the graph: nothing kept the whole graph after them.
  ::usleep(300000);
  EXPECT_EQ(readFile(keptFile).value_or(""), keptGraph) << "a command took the whole road";

  const std::string bytes = journal();
  EXPECT_NE(bytes.find("\"title\":\"Quick one\""), std::string::npos);
  EXPECT_NE(bytes.find("\"title\":\"Quick two\""), std::string::npos);

  // Choosing another board reads the graph and keeps the summary of that
  // board before it answers: a script's next command, started before any
  // keeper after the choice has kept anything (here none may), takes the
  // quick road (it opens no kept graph).
  {
    const KeptState keptStates(keptFolder);
    const KeepersHeldOff heldOff(keptStates, folder() + "/graph.jsonl");
    ASSERT_EQ(ovra({"switch-board", "--board", "b2"}).status, 0);
    OpensIn opens(keptFolder);
    EXPECT_EQ(ovra({"add-task-to-queue", "First on b2"}).out, "Added to the queue of “b2”.\n");
    EXPECT_FALSE(opens.opened(std::filesystem::path(keptFile).filename().string()))
        << "the addition after the choice took the whole road";
  }
  // With the keepers at work again, the one after the next choice keeps the
  // graph; choosing again, with the kept state current, renews the summary
  // alone, and the next addition takes the quick road.
  ASSERT_EQ(ovra({"switch-board", "--board", "b3"}).status, 0);
  const std::string keptAgain = settledKeptFile(keptFolder, keptGraph);
  ASSERT_FALSE(keptAgain.empty()) << "the graph was not kept after the choice";
  const std::string keptNow = readFile(keptAgain).value_or("");
  const std::string otherSummary = besideBytes(keptFolder);
  ASSERT_EQ(ovra({"switch-board", "--board", "Main"}).status, 0);
  ASSERT_FALSE(besideBytes(keptFolder, otherSummary).empty()) << "the summary was not renewed";
  EXPECT_EQ(ovra({"add-task-to-queue", "Back on main"}).out, "Added to the queue of “Main”.\n");
  ::usleep(300000);
  EXPECT_EQ(readFile(keptFile).value_or(""), keptNow) << "the addition took the whole road";
}

}  // namespace
}  // namespace ovra
