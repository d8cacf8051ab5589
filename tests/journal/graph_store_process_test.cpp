// The journal's cross-process protocol, proven with real processes: writers
// are forked children, killed with SIGKILL where the test needs a crash.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/graph_store.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::readBytes;
using testing::TempFolder;

// An event naming its writer, batch, position in the batch and batch size.
struct Tag {
  int writer = 0, batch = 0, index = 0, count = 0;
  friend auto operator<=>(const Tag&, const Tag&) = default;
};

std::string tagText(const Tag& t) {
  return std::string("w").append(std::to_string(t.writer)) + "b" + std::to_string(t.batch) + "i" +
         std::to_string(t.index) + "n" + std::to_string(t.count);
}

Tag tagOf(const JSONValue& record) {
  const JSONObject& change = *record.object()->get("change")->object();
  const JSONValue& payload = change.entries().front().value;
  const std::string& id = *payload.object()->get("id")->string();
  Tag t;
  EXPECT_EQ(std::sscanf(id.c_str(), "w%db%di%dn%d", &t.writer, &t.batch, &t.index, &t.count), 4)
      << id;
  return t;
}

std::vector<GraphEvent> batch(int writer, int number, int count, std::size_t padding = 0) {
  std::vector<GraphEvent> events;
  for (int i = 0; i < count; ++i) {
    const Tag t{writer, number, i, count};
    JSONObject values;
    if (padding > 0) values.set("pad", JSONValue(std::string(padding, 'a' + i)));
    events.emplace_back(1000 + number,
                        GraphChange::nodePatched(GraphID(tagText(t)), std::move(values)));
  }
  return events;
}

// Checks that the records form whole batches, each batch's lines together.
// With `cutBefore` set, a batch may stop short when it is the last or when a
// record of that writer follows (a writer killed inside its write leaves the
// lines it completed; the next writer starts right after them). Returns the
// tags read.
std::vector<Tag> checkBatches(const std::vector<JSONValue>& records,
                              std::optional<int> cutBefore = std::nullopt) {
  std::vector<Tag> tags;
  for (const JSONValue& r : records) tags.push_back(tagOf(r));
  for (std::size_t i = 0; i < tags.size();) {
    const Tag& first = tags[i];
    EXPECT_EQ(first.index, 0) << "batch does not start at its first line: " << tagText(first);
    std::size_t j = 0;
    for (; j < static_cast<std::size_t>(first.count) && i + j < tags.size(); ++j) {
      const Tag& t = tags[i + j];
      if (cutBefore && j > 0 && t.writer == *cutBefore) break;
      EXPECT_TRUE(t.writer == first.writer && t.batch == first.batch &&
                  t.index == static_cast<int>(j))
          << "batch " << tagText(first) << " interleaved with " << tagText(t);
    }
    if (j < static_cast<std::size_t>(first.count)) {
      EXPECT_TRUE(cutBefore.has_value()) << "incomplete batch " << tagText(first);
    }
    i += j;
  }
  return tags;
}

int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 8 processes x 500 batches of 1 to 5 events on one journal: every line
// parses, none is lost or doubled, and each batch's lines stand together.
TEST(GraphStoreProcesses, ConcurrentAppendersLoseNothing) {
  constexpr int kWriters = 8;
  constexpr int kBatches = 500;
  TempFolder folder;
  const GraphStore store(folder.path());
  auto sizes = [](int writer) {
    std::mt19937 random(static_cast<unsigned>(writer) * 7919u + 1u);
    std::vector<int> out;
    for (int b = 0; b < kBatches; ++b) out.push_back(1 + static_cast<int>(random() % 5));
    return out;
  };
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        const std::vector<int> counts = sizes(w);
        for (int b = 0; b < kBatches; ++b) store.append(batch(w, b, counts[b]));
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(exitCode(pid), 0);

  const std::vector<Tag> tags = checkBatches(store.records());
  std::set<Tag> unique(tags.begin(), tags.end());
  EXPECT_EQ(unique.size(), tags.size()) << "a line was written twice";
  std::size_t expected = 0;
  std::map<int, int> nextBatch;
  for (int w = 0; w < kWriters; ++w) {
    for (int n : sizes(w)) expected += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(tags.size(), expected);
  for (const Tag& t : tags) {  // each writer's batches land in its own order
    if (t.index != 0) continue;
    EXPECT_EQ(t.batch, nextBatch[t.writer]) << tagText(t);
    nextBatch[t.writer] = t.batch + 1;
  }
  const std::string bytes = readBytes(store.fileURL());
  EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')), expected);
}

// A write the kernel carries out in pieces, with pauses between them, so
// that a SIGKILL lands inside it most of the time. It still returns the total,
// like one write call. With `stopAt` set it stops for good inside that write
// call (counted from 1) once that many pieces have landed, and tells `signal`,
// so that the parent kills it there for certain.
class PiecewiseEnv : public EnvWrapper {
 public:
  PiecewiseEnv() : EnvWrapper(Env::posix()) {}
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    ++writes_;
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    int pieces = 0;
    while (done < count) {
      const std::size_t piece = std::min<std::size_t>(count - done, kPiece);
      SysResult r = EnvWrapper::write(fd, bytes + done, piece);
      if (!r.ok()) return r;
      done += static_cast<std::size_t>(r.value);
      ++pieces;
      if (stopAt && writes_ == stopAt->write && pieces == stopAt->pieces && done < count) {
        const char byte = 1;
        (void)::write(signal, &byte, 1);
        for (;;) ::pause();  // until the SIGKILL
      }
      const struct timespec pause = {0, 150 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    return SysResult::success(static_cast<std::int64_t>(done));
  }

  static constexpr std::size_t kPiece = 16 * 1024;
  struct Stop {
    int write = 0, pieces = 0;
  };
  std::optional<Stop> stopAt;
  int signal = -1;

 private:
  int writes_ = 0;
};

// A writer killed with SIGKILL in the middle of large writes, many times:
// the journal always reads back as whole lines, and the next append cuts the
// torn tail and lands right after the last complete line. Even rounds kill at
// a random moment (inside a write, a flush or between batches); odd rounds
// kill a writer that stopped itself inside a write, so that torn tails are
// tested however the machine schedules the processes.
TEST(GraphStoreProcesses, KilledWriterLeavesAWholeJournal) {
  constexpr int kRounds = 30;
  constexpr std::size_t kMinLine = 60000;  // every line is longer than 3 pieces
  static_assert(kMinLine > 3 * PiecewiseEnv::kPiece);
  TempFolder folder;
  const GraphStore reader(folder.path());
  std::mt19937 random(42);
  int tornTails = 0;
  int cutBatches = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const bool stopInside = round % 2 == 1;
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(stopped[0]);
      PiecewiseEnv env;
      if (stopInside) env.stopAt = PiecewiseEnv::Stop{1 + round / 2 % 3, 1 + round / 6 % 3};
      env.signal = stopped[1];
      const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
      std::mt19937 own(static_cast<unsigned>(round));
      try {
        for (int b = 0;; ++b) {
          const int count = 1 + static_cast<int>(own() % 3);
          store.append(batch(100 + round, b, count, kMinLine + own() % 100000));
        }
      } catch (...) {
        ::_exit(1);
      }
    }
    ::close(stopped[1]);
    if (stopInside) {
      char byte = 0;
      EXPECT_EQ(::read(stopped[0], &byte, 1), 1) << "the writer ended before it stopped";
    } else {
      const struct timespec wait = {0, static_cast<long>(2 + random() % 25) * 1000 * 1000};
      ::nanosleep(&wait, nullptr);
    }
    ::close(stopped[0]);
    ::kill(pid, SIGKILL);
    EXPECT_EQ(exitCode(pid), 128 + SIGKILL);

    const std::string before = readBytes(reader.fileURL());
    const bool torn = !before.empty() && before.back() != '\n';
    if (torn) ++tornTails;
    if (stopInside) {
      EXPECT_TRUE(torn) << "a writer stopped inside its write left no torn tail";
    }
    const std::vector<Tag> tags = checkBatches(reader.records(), 999);
    if (!tags.empty() && tags.back().index + 1 < tags.back().count) ++cutBatches;

    const std::vector<GraphEvent> marker = batch(999, round, 1);
    reader.append(marker);
    const std::size_t kept = before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
    EXPECT_EQ(readBytes(reader.fileURL()), before.substr(0, kept) + GraphStore::lines(marker));
    // The marker closes the round: a batch cut short stays a prefix before it.
    EXPECT_EQ(tagOf(reader.records().back()).writer, 999);
  }
  RecordProperty("torn_tails", tornTails);
  RecordProperty("cut_batches", cutBatches);
}

// Two processes creating the same journal at once: exactly one gets true and
// the journal holds its lines; no temporary file stays.
TEST(GraphStoreProcesses, ConcurrentCreatorsExactlyOneWins) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempFolder folder;
    const GraphStore store(folder.path());
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t pids[2];
    for (int c = 0; c < 2; ++c) {
      pids[c] = ::fork();
      ASSERT_GE(pids[c], 0);
      if (pids[c] == 0) {
        ::close(gate[1]);
        char byte;
        (void)::read(gate[0], &byte, 1);  // returns when the parent closes the gate
        int code = 2;
        try {
          code = store.create(batch(c, 0, 2)) ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    const int first = exitCode(pids[0]);
    const int second = exitCode(pids[1]);
    ASSERT_TRUE((first == 0 && second == 1) || (first == 1 && second == 0))
        << first << " " << second;
    const int winner = first == 0 ? 0 : 1;
    EXPECT_EQ(readBytes(store.fileURL()), GraphStore::lines(batch(winner, 0, 2)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
  }
}

}  // namespace
}  // namespace ovra
