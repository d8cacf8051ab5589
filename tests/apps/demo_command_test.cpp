// `ovra demo` run as a program in a data home of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/ovra_process.h"
#include "json/json_value.h"
#include "platform/faked_status_env.h"
#include "platform/file_fault_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::Outcome;
using testing::TempFolder;

class OvraDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(temp_.file("run").c_str(), 0700);
    environment_ = {"XDG_DATA_HOME=" + temp_.file("data"), "OVRA_APP_GROUP_ID=host.test",
                    "XDG_RUNTIME_DIR=" + temp_.file("run"), "LC_ALL=en_US.UTF-8",
                    "HOME=" + temp_.path(), "TZ=Europe/Berlin"};
  }
  std::string root() const { return temp_.file("data/host.test"); }
  Outcome ovra(const std::vector<std::string>& arguments) const {
    const std::string out = temp_.file("out"), err = temp_.file("err");
    return testing::finishOvra(testing::startOvra(arguments, environment_, out, err), out, err);
  }

  TempFolder temp_;
  std::vector<std::string> environment_;
};

TEST_F(OvraDemo, WritesTheSampleIntoTheDemoFolderAndSwitchesTheMarkerOn) {
  Outcome first = ovra({"demo"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(std::filesystem::exists(root() + "/demo/graph.jsonl"));
  EXPECT_TRUE(std::filesystem::exists(root() + "/demo.on"));
  // The host now reads the sample: its current scope is the whole workspace.
  EXPECT_EQ(JSONValue::parse(readFile(root() + "/demo/current.json").value_or("null")),
            JSONValue(JSONObject({{"board", JSONValue("workspace")}})));
  // Running it again replaces the sample it wrote.
  testing::writeBytes(root() + "/demo/extra", "x");
  EXPECT_EQ(ovra({"demo"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(root() + "/demo/extra"));
}

TEST_F(OvraDemo, RefusesAFolderItDidNotWriteAndLeavesTheMarkerOff) {
  std::filesystem::create_directories(root() + "/demo");
  testing::writeBytes(root() + "/demo/graph.jsonl", "mine\n");
  Outcome outcome = ovra({"demo"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(root() + "/demo: "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("move it away"), std::string::npos) << outcome.err;
  EXPECT_EQ(readFile(root() + "/demo/graph.jsonl").value_or(""), "mine\n");
  EXPECT_FALSE(std::filesystem::exists(root() + "/demo.on"));
}

// A shared root that another user made first (in a data home others may
// write into, sticky as /tmp is), or that others may write into, or one in a
// data home others may write into that is not sticky (where another user
// could rename it away and put a link of theirs in its place), is refused
// before anything lands in it, with the very failure an ordinary command
// gives on it: the sample is not written and the marker stays off, so the
// user's later tasks never go there.
TEST_F(OvraDemo, RefusesASharedFolderOthersOwnOrMayWriteInto) {
  struct Case {
    const char* name;
    mode_t dataMode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string error;
  };
  // The group nogroup (65534) is never the user's alone: "nobody" is in it.
  const std::string data = temp_.file("data");
  const std::vector<Case> cases = {
      {"made first by another user", 01777, testing::anotherUser(), 65534, 0755,
       data + ": other users may write into the folder, and \"host.test\" in it belongs to another user"},
      {"writable by others", 01777, ::geteuid(), ::getegid(), 0777,
       root() + ": other users may write into the folder"},
      {"writable by a group with others in it", 01777, ::geteuid(), 65534, 0770,
       root() + ": other users may write into the folder"},
      {"in a data home others may write, not sticky", 0777, ::geteuid(), ::getegid(), 0700,
       data + ": other users may write into the folder, and it is not sticky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root gives a folder away
    std::filesystem::remove_all(data);
    ASSERT_EQ(::mkdir(data.c_str(), c.dataMode), 0);
    ASSERT_EQ(::chmod(data.c_str(), c.dataMode), 0);
    ASSERT_EQ(::mkdir(root().c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(root().c_str(), c.mode), 0);
    ASSERT_EQ(::chown(root().c_str(), c.owner, c.group), 0);
    const Outcome demo = ovra({"demo"});
    EXPECT_EQ(demo.status, 1);
    EXPECT_EQ(demo.err, c.error + "\n");
    const Outcome ordinary = ovra({"whats-in-progress"});
    EXPECT_EQ(ordinary.status, 1);
    EXPECT_EQ(ordinary.err, demo.err);
    EXPECT_TRUE(std::filesystem::is_empty(root()));
  }
}

// With the sample on, the shared folder is still under the rule: made
// writable by others, every command refuses it as it does without the
// sample, and the sample's journal is left as it was.
TEST_F(OvraDemo, TheSharedFolderStaysUnderTheRuleWithTheSampleOn) {
  ASSERT_EQ(ovra({"demo"}).status, 0);
  const std::string journal = readFile(root() + "/demo/graph.jsonl").value_or("");
  ASSERT_FALSE(journal.empty());
  ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"add-task-to-queue", "Buy milk"}, {"whats-in-progress"},
        {"start-next-task"}, {"finish-current-task"}}) {
    const Outcome refused = ovra(command);
    EXPECT_EQ(refused.status, 1) << command[0];
    EXPECT_NE(refused.err.find(root() + ": other users may write into the folder"), std::string::npos)
        << command[0] << ": " << refused.err;
  }
  EXPECT_EQ(readFile(root() + "/demo/graph.jsonl").value_or(""), journal);

  ASSERT_EQ(::chmod(root().c_str(), 0700), 0);
  const Outcome added = ovra({"add-task-to-queue", "Buy milk"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_NE(readFile(root() + "/demo/graph.jsonl").value_or("").find("Buy milk"), std::string::npos);
}

// The items under `top` (links aside: their bits mean nothing) whose
// permission bits include any of `bits`, each with its bits. Read with
// lstat: root may write whatever the bits say.
std::vector<std::string> itemsWithBits(const std::string& top, mode_t bits) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if ((st.st_mode & bits) != 0) {
      char octal[8];
      std::snprintf(octal, sizeof octal, " %04o", static_cast<unsigned>(st.st_mode & 07777));
      found.push_back(entry.path().string().append(octal));
    }
  }
  return found;
}

// Whatever the umask, `ovra demo` and the commands after it (add a task,
// start one on the main board, finish the current one) make nothing
// that group or others may write (folders, journal, records, marker, schema
// and board files, whatever else lands in the data and cache homes), and
// the sample's folder is as private
// as the shared root: under 002 or 000 it would otherwise fail the folder
// rule itself. A stricter umask is kept: under 077 nothing is even readable
// by others. The commands inherit the test's umask.
TEST_F(OvraDemo, MakesNothingOthersMayWriteWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t forbidden;
  };
  for (const Case& c : {Case{0002, 0022}, Case{0000, 0022}, Case{0077, 0077}}) {
    SCOPED_TRACE(c.umask);
    std::filesystem::remove_all(temp_.file("data"));
    std::filesystem::remove_all(temp_.file(".cache"));
    const mode_t before = ::umask(c.umask);
    const Outcome demo = ovra({"demo"});
    const Outcome added = ovra({"add-task-to-queue", "Buy milk"});
    const Outcome started = ovra({"start-next-task", "--board", "main"});
    const Outcome finished = ovra({"finish-current-task"});
    ::umask(before);
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_NE(readFile(root() + "/demo/graph.jsonl").value_or("").find("Buy milk"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root() + "/demo.on"));
    EXPECT_EQ(itemsWithBits(temp_.path(), c.forbidden), std::vector<std::string>{});
    struct stat sample {};
    ASSERT_EQ(::stat((root() + "/demo").c_str(), &sample), 0);
    EXPECT_EQ(sample.st_mode & 07777, 0700u);
  }
}

}  // namespace
}  // namespace ovra
