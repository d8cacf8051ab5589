// A workspace of its own for intent tests: a private data home and runtime
// folder in the environment (so the runner finds the group's folder there),
// a listener that records change notices, and helpers to read the journal
// and to shape the graph.
#ifndef OVRA_TESTS_EXTENSION_INTENT_FIXTURE_H_
#define OVRA_TESTS_EXTENSION_INTENT_FIXTURE_H_

#include <sys/stat.h>
#include <unicode/locid.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_change.h"
#include "json/json_value.h"
#include "model/ovra_graph.h"
#include "platform/change_notice.h"
#include "platform/file_fault_env.h"
#include "platform/whole_file.h"
#include "workspace/workspace.h"

namespace ovra::testing {

inline constexpr char kGroup[] = "test.group";

class IntentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ::setenv("XDG_DATA_HOME", temp_.file("data").c_str(), 1);
    ::setenv("OVRA_APP_GROUP_ID", kGroup, 1);
    ::mkdir(temp_.file("run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", temp_.file("run").c_str(), 1);
    listener_.emplace(std::string(kGroup) + ".journal-changed");
    std::filesystem::create_directories(folder());
  }
  void TearDown() override { listener_.reset(); }

  // The group's data folder, where the runner works.
  std::string folder() const { return temp_.file("data/") + kGroup; }
  Workspace workspace() const { return Workspace(folder()); }
  OvraGraph graph() const { return workspace().load(); }

  std::string journal() const {
    return readFile(joinPath(folder(), "graph.jsonl")).value_or("");
  }
  static std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
      const std::size_t end = bytes.find('\n', start);
      out.push_back(bytes.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  // The lines appended since `before` was read.
  std::vector<std::string> appendedSince(const std::string& before) const {
    const std::string now = journal();
    EXPECT_EQ(now.substr(0, before.size()), before) << "the journal was rewritten";
    return lines(now.substr(before.size()));
  }
  // The notices that arrived; waits briefly for the first when `expect`.
  std::size_t notices(bool expect = true) {
    using namespace std::chrono_literals;
    return expect ? listener_->wait(2000ms) : listener_->take();
  }

  // A new board (title, in the space with that graph identifier) or space.
  void addBoard(const std::string& id, const std::string& title,
                const std::string& space = "space:main") {
    addChild(id, "board", title, space, "space");
  }
  void addSpace(const std::string& id, const std::string& title) {
    addChild(id, "space", title, "workspace", "workspace");
  }

  // The graph identifier of the task with that title.
  GraphID taskNamed(const std::string& title) const {
    const OvraGraph g = graph();
    for (const Node& node : g.nodes("task")) {
      const JSONValue* value = node["title"];
      if (value != nullptr && value->string() != nullptr && *value->string() == title) return node.id;
    }
    ADD_FAILURE() << "no task " << title;
    return GraphID();
  }

  TempFolder temp_;

 private:
  void addChild(const std::string& id, const std::string& role, const std::string& title,
                const std::string& parent, const std::string& parentRole) {
    const OvraGraph g = graph();
    const GraphID type = g.graph().typesWithRole(role).front().id;
    const GraphID parentType = g.graph().typesWithRole(parentRole).front().id;
    const GraphID relation = g.containment(parentType, type)->id;
    workspace().perform({GraphChange::nodeCreated(GraphID(id), type, JSONObject{{"title", title}}),
                         GraphChange::edgeCreated(GraphID("edge:" + id), relation, GraphID(parent),
                                                  GraphID(id), JSONObject())},
                        1.0e9);
  }

  std::optional<ChangeListener> listener_;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_EXTENSION_INTENT_FIXTURE_H_
