// `ovra demo` run as a program in a data home of its own.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/ovra_process.h"
#include "json/json_value.h"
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

}  // namespace
}  // namespace ovra
