// Board actions from several processes at once: each action is validated
// against the journal as it stands when it is appended, so the limit of
// active tasks holds across processes, and every line stays whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "board/queue_pick.h"
#include "journal/graph_store.h"
#include "platform/file_fault_env.h"
#include "workspace/workspace.h"

namespace ovra {
namespace {

// 8 processes x 50 actions take about a second in an optimised build; under
// the sanitizers each action costs some 80 ms of processor time, all of it
// under the journal's lock, so the rounds are cut there to stay fast.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 5;
#else
constexpr int kRounds = 50;
#endif

int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Workspace::Options unflushed() {
  Workspace::Options options;
  options.flush = false;  // durability is not what is tested here
  return options;
}

// One action: start the next task; when the active stage is full, put the
// task active longest back into the queue instead. Exactly one move either
// way, so a few tasks keep cycling.
void startOrFinish(const Workspace& workspace) {
  workspace.perform([](Board& board) {
    // A pause between reading the board and appending the move: were the
    // batch not checked against the journal as it stands when appended,
    // other processes would move tasks in this gap.
    const struct timespec pause = {0, 300 * 1000};
    ::nanosleep(&pause, nullptr);
    const QueuePick pick = board.nextPick();
    if (const auto* next = pick.as<QueuePick::Task>()) {
      try {
        return std::vector<JournalEvent>{board.move(next->item.id, Stage::active, std::nullopt, 0)};
      } catch (const OvraCoreError& e) {
        if (e.kind() != OvraCoreError::Kind::limitReached) throw;
      }
    }
    const std::vector<Item> active = board.items(Stage::active);
    return std::vector<JournalEvent>{board.move(active.front().id, Stage::queue, std::nullopt, 0)};
  });
}

TEST(WorkspaceProcesses, ActiveLimitHoldsAcrossProcesses) {
  constexpr int kProcesses = 8;
  constexpr int kTasks = 6;
  testing::TempFolder folder;
  const Workspace workspace(folder.path(), unflushed());
  workspace.perform([&](Board& board) {
    std::vector<JournalEvent> events;
    for (int i = 0; i < kTasks; ++i)
      events.push_back(board.add(std::string("t").append(std::to_string(i)), {}, {}, 0));
    return events;
  });
  const std::size_t before = GraphStore(folder.path()).load().size();

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        for (int r = 0; r < kRounds; ++r) startOrFinish(workspace);
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(exitCode(pid), 0);

  // Every line reads back; replaying the stage values line by line, every
  // move changes a stage and the active stage never holds more than 3 tasks.
  const std::vector<GraphEvent> events = GraphStore(folder.path()).load();
  EXPECT_EQ(GraphStore(folder.path()).records().size(), events.size());
  std::map<GraphID, std::string> stages;
  int active = 0;
  int maxActive = 0;
  int moves = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const GraphChange& change = events[i].change();
    const JSONObject* values = nullptr;
    if (const auto* created = change.as<GraphChange::NodeCreated>()) values = &created->values;
    if (const auto* patched = change.as<GraphChange::NodePatched>()) values = &patched->values;
    if (values == nullptr || values->get("stage") == nullptr) continue;
    const std::string stage = *values->get("stage")->string();
    std::string& known = stages[change.subject()];
    // A move checked against the journal as it stood when appended always
    // changes the stage; one checked against an older reading may not.
    EXPECT_NE(stage, known) << "a move to the stage the task is in, line " << i + 1;
    active += (stage == "active") - (known == "active");
    known = stage;
    maxActive = std::max(maxActive, active);
    if (i >= before) ++moves;
  }
  EXPECT_EQ(moves, kProcesses * kRounds);
  EXPECT_EQ(maxActive, 3);
  EXPECT_LE(active, 3);
}

}  // namespace
}  // namespace ovra
