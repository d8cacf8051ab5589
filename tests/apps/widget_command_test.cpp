// `ovra widget` and `ovra control` run as programs in a data home and runtime
// folder of their own.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/ovra_process.h"
#include "platform/file_fault_env.h"
#include "platform/terminal_columns.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::Outcome;
using testing::TempFolder;

class WidgetCommand : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(temp_.file("run").c_str(), 0700); }

  std::vector<std::string> environment() const {
    return {"XDG_DATA_HOME=" + temp_.file(dataHome_), "OVRA_APP_GROUP_ID=widget.test",
            "XDG_RUNTIME_DIR=" + temp_.file("run"), "LC_ALL=en_US.UTF-8", "HOME=" + temp_.path(),
            "OVRA_SYSTEM_VERSION=" + version_};
  }

  // Starts `ovra` with its output in files named after `tag`.
  pid_t start(const std::vector<std::string>& arguments, const std::string& tag) const {
    const pid_t pid =
        testing::startOvra(arguments, environment(), temp_.file(tag + ".out"), temp_.file(tag + ".err"));
    EXPECT_GE(pid, 0) << "ovra did not start";
    return pid;
  }

  Outcome finish(pid_t pid, const std::string& tag) const {
    return testing::finishOvra(pid, temp_.file(tag + ".out"), temp_.file(tag + ".err"));
  }

  Outcome ovra(const std::vector<std::string>& arguments) const { return finish(start(arguments, "o"), "o"); }

  // How many lines a drawing (or several) takes.
  static std::size_t lineCount(const std::string& drawing) {
    return static_cast<std::size_t>(std::count(drawing.begin(), drawing.end(), '\n'));
  }
  // The widest line of a drawing, in characters (each a terminal cell here).
  static std::size_t widest(const std::string& drawing) {
    std::size_t widest = 0, line = 0;
    for (const char c : drawing) {
      if (c == '\n') {
        widest = std::max(widest, line);
        line = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++line;
      }
    }
    return widest;
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  TempFolder temp_;
  std::string dataHome_ = "data";  // a folder in temp_
  std::string version_ = "26.0";
};

// Each family's box in the terminal: its lines and its columns.
struct Family {
  const char* family;
  std::size_t rows;
  std::size_t columns;
};
constexpr Family kFamilies[] = {{"small", 10, 21}, {"medium", 10, 45}, {"large", 22, 45}};

// The columns of every line of a drawing of the family, as the terminal
// counts them.
std::vector<int> boxColumns(const Family& family) {
  return std::vector<int>(family.rows, static_cast<int>(family.columns));
}

TEST_F(WidgetCommand, DrawsEachFamilyInABoxOfItsSize) {
  for (const char* title : {"Write the report", "Call the plumber", "Plan the garden"})
    ASSERT_EQ(ovra({"add-task-to-queue", title}).status, 0);
  ASSERT_EQ(ovra({"start-next-task"}).status, 0);
  ASSERT_EQ(ovra({"start-next-task"}).status, 0);

  for (const Family& c : kFamilies) {
    const Outcome run = ovra({"widget", "--family", c.family});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(has(run.out, "\x1b[")) << "no colours into a file";
    EXPECT_EQ(lineCount(run.out), c.rows) << c.family;
    EXPECT_EQ(widest(run.out), c.columns) << c.family;
    EXPECT_TRUE(has(run.out, c.family == std::string("small") ? "2/3" : "2 of 3")) << run.out;
    EXPECT_TRUE(has(run.out, "Write the report")) << run.out;
  }
  const std::string large = ovra({"widget", "--family", "large"}).out;
  EXPECT_TRUE(has(large, "Plan the garden")) << "the head of the queue";
  EXPECT_EQ(ovra({"widget"}).out, ovra({"widget", "--family", "medium"}).out);
}

// Titles of wide characters keep the box whole: every line of every family
// takes the family's columns as the terminal counts them (the C library's
// wcswidth under C.UTF-8), a title cut to fit included.
TEST_F(WidgetCommand, WideTitlesKeepEveryLineAsWideAsTheBox) {
  const testing::UTF8Locale locale;
  ASSERT_TRUE(locale.ok());
  std::string forty;
  while (forty.size() < 40 * 3) forty += "見積書を送る";
  forty.resize(40 * 3);  // 40 characters of three bytes each
  for (const std::string& title : {std::string("見積書を送る"), forty, std::string("Party 🎉 at 8")}) {
    ASSERT_EQ(ovra({"add-task-to-queue", title}).status, 0);
    ASSERT_EQ(ovra({"start-next-task"}).status, 0);
  }
  for (const Family& c : kFamilies) {
    const Outcome run = ovra({"widget", "--family", c.family});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::lineColumns(run.out), boxColumns(c)) << run.out;
    EXPECT_TRUE(has(run.out, "見積書を送る")) << run.out;
  }
}

// A title in any script keeps the box whole: in progress (the small
// family's title over two lines, a row of the others) and waiting in the
// large family's queue, whole or cut, every line takes the family's columns
// as the terminal counts them. Spacing vowel signs take a column each; a
// zero width space between emoji stays in the title, taking none.
TEST_F(WidgetCommand, TitlesInAnyScriptKeepEveryLineAsWideAsTheBox) {
  const testing::UTF8Locale locale;
  ASSERT_TRUE(locale.ok());
  const std::string parted = "🎉\u200B🎉 party";
  const std::vector<std::string> titles = {
      "Write the quarterly report for the board meeting on Friday",
      "किताब पढ़ो",
      "किताब पढ़ो और नोट्स लिखो, फिर माँ को फ़ोन करो",
      "ซื้อน้ำ กำไร",
      "ซื้อน้ำ กำไร ซื้อน้ำ กำไร ซื้อน้ำ กำไร ซื้อน้ำ กำไร ซื้อน้ำ",
      "اِقْرَأْ الكِتَابَ قَبْلَ النَّوْمِ",
      "Cafe\u0301 au lait, cre\u0300me bru\u0302le\u0301e",
      "見積書を送る、किताब पढ़ो",
      parted,
  };
  for (std::size_t i = 0; i < titles.size(); ++i) {
    dataHome_ = "data" + std::to_string(i);
    ASSERT_EQ(ovra({"add-task-to-queue", titles[i]}).status, 0) << titles[i];
    ASSERT_EQ(ovra({"add-task-to-queue", titles[i]}).status, 0) << titles[i];
    ASSERT_EQ(ovra({"start-next-task"}).status, 0) << titles[i];
    for (const Family& c : kFamilies) {
      const Outcome run = ovra({"widget", "--family", c.family});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(testing::lineColumns(run.out), boxColumns(c)) << titles[i] << "\n" << run.out;
      if (titles[i] == parted) {
        EXPECT_TRUE(has(run.out, parted)) << run.out;
      }
    }
  }
}

TEST_F(WidgetCommand, PressingARowFinishesItsTask) {
  ASSERT_EQ(ovra({"add-task-to-queue", "First"}).status, 0);
  ASSERT_EQ(ovra({"add-task-to-queue", "Second"}).status, 0);
  ASSERT_EQ(ovra({"start-next-task"}).status, 0);
  ASSERT_EQ(ovra({"start-next-task"}).status, 0);
  const Outcome pressed = ovra({"widget", "--press", "2"});
  EXPECT_EQ(pressed.status, 0) << pressed.err;
  EXPECT_EQ(ovra({"whats-in-progress"}).out, "In progress: First.\nFirst\n");

  const Outcome missing = ovra({"widget", "--press", "2"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "The medium widget has no row 2; it shows 1.\n");
}

TEST_F(WidgetCommand, ControlsRunTheirIntents) {
  ASSERT_EQ(ovra({"add-task-to-queue", "Alpha"}).status, 0);
  EXPECT_EQ(ovra({"control", "start-next"}).out, "Started: Alpha.\n");
  EXPECT_EQ(ovra({"control", "finish-current"}).out, "Done: Alpha.\n");
  const Outcome empty = ovra({"control", "start-next"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "The queue is empty.\n");

  const Outcome unknown = ovra({"control", "launch"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "There is no control “launch”; the controls are start-next finish-current.\n");
  version_ = "25.4";
  const Outcome old = ovra({"control", "start-next"});
  EXPECT_EQ(old.status, 1);
  EXPECT_EQ(old.err, "There is no control “start-next” on this system version.\n");
}

TEST_F(WidgetCommand, UsageMistakesAndUnwritablePicturesFailWithOne) {
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"widget", "--family", "huge"}, {"widget", "--press", "0"},
        {"widget", "--redraws", "1"}, {"control"}}) {
    const Outcome run = ovra(wrong);
    EXPECT_EQ(run.status, 1) << wrong.back();
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
  const Outcome unwritable = ovra({"widget", "--png", temp_.file("no/such/folder/w.png")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_FALSE(unwritable.err.empty());

  const std::string picture = temp_.file("w.png");
  const Outcome drawn = ovra({"widget", "--family", "small", "--png", picture});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(readFile(picture).value_or("").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A picture goes to what the user named without replacing it: through a
// link to its target, straight into a FIFO, to standard output for "-".
TEST_F(WidgetCommand, PicturesGoThroughLinksPipesAndStandardOutput) {
  const std::string magic = "\x89PNG\r\n\x1a\n";
  const std::string target = temp_.file("target.png");
  const std::string link = temp_.file("link.png");
  ASSERT_EQ(::symlink("target.png", link.c_str()), 0);
  const Outcome linked = ovra({"widget", "--png", link});
  EXPECT_EQ(linked.status, 0) << linked.err;
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(readFile(target).value_or("").substr(0, 8), magic);

  const std::string fifo = temp_.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] {
    FILE* in = std::fopen(fifo.c_str(), "rb");
    if (in == nullptr) return;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) piped.append(buffer, got);
    std::fclose(in);
  });
  const Outcome toPipe = ovra({"widget", "--png", fifo});
  reader.join();
  EXPECT_EQ(toPipe.status, 0) << toPipe.err;
  EXPECT_EQ(piped.substr(0, 8), magic);
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays a FIFO";

  const Outcome toOutput = ovra({"widget", "--png", "-"});
  EXPECT_EQ(toOutput.status, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out.substr(0, 8), magic);
  EXPECT_FALSE(std::filesystem::exists(temp_.file("-")));

  const Outcome toFolder = ovra({"widget", "--png", temp_.path()});
  EXPECT_EQ(toFolder.status, 1);
  EXPECT_FALSE(toFolder.err.empty());
}

// --for takes only a finite, non-negative number of seconds: NaN would never end.
TEST_F(WidgetCommand, WatchingForNoNumberOfSecondsIsAMistake) {
  ::alarm(60);  // a watch that never ends fails the test binary instead of hanging the run
  for (const char* seconds : {"nan", "NaN", "inf", "-1", "1e999", "x"}) {
    const Outcome run = ovra({"widget", "--watch", "--for", seconds});
    EXPECT_EQ(run.status, 1) << seconds;
    EXPECT_EQ(run.out, "") << seconds;
    EXPECT_FALSE(run.err.empty()) << seconds;
  }
  ::alarm(0);
  EXPECT_EQ(ovra({"widget", "--watch", "--for", "0"}).status, 0);
}

TEST_F(WidgetCommand, WatchingRedrawsWhenTheWorkspaceChanges) {
  ASSERT_EQ(ovra({"add-task-to-queue", "Alpha"}).status, 0);
  const pid_t watcher = start({"widget", "--watch", "--redraws", "1", "--for", "20"}, "watch");
  // The first drawing is there once the watcher listens.
  for (int i = 0; i < 200 && !has(readFile(temp_.file("watch.out")).value_or(""), "0 of 3"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(ovra({"start-next-task"}).status, 0);
  const Outcome watched = finish(watcher, "watch");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << "waited for --for";
  EXPECT_EQ(watched.status, 0) << watched.err;
  const std::size_t first = watched.out.find("0 of 3");
  ASSERT_NE(first, std::string::npos) << watched.out;
  EXPECT_NE(watched.out.find("1 of 3", first), std::string::npos) << watched.out;
  EXPECT_EQ(lineCount(watched.out), 10u + 1u + 10u) << "two drawings, a blank line between";

  // Bounded by time alone.
  const auto before = std::chrono::steady_clock::now();
  const Outcome timed = ovra({"widget", "--watch", "--for", "0.3"});
  EXPECT_EQ(timed.status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(lineCount(timed.out), 10u);
}

}  // namespace
}  // namespace ovra
