#include "journal/graph_cache.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/journal_test_events.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;
using Reads = GraphCache::Reads;

using testing::task;
using testing::typeEvent;
std::string line(const GraphEvent& e) { return GraphStore::lines({e}); }

// Moves the file's modification time so that a rewrite of equal length is
// visible even on a coarse clock.
void touchLater(const std::string& path, long seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class GraphCacheTest : public ::testing::Test {
 protected:
  GraphCacheTest() : store_(folder_.path()) { store_.append({typeEvent(), task("t1")}); }

  bool hasNode(const Graph& g, const std::string& id) { return g.node(GraphID(id)).has_value(); }

  TempFolder folder_;
  GraphStore store_;
  GraphCache cache_;
};

TEST_F(GraphCacheTest, UnchangedJournalIsNotReadAgain) {
  Graph first = cache_.graph(store_);
  Graph second = cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{1, 0}));
  EXPECT_TRUE(hasNode(second, "t1"));
  EXPECT_EQ(first, second);
}

TEST_F(GraphCacheTest, AppendedTailIsReadAlone) {
  cache_.graph(store_);
  store_.append({task("t2", 3), task("t3", 4)});
  Graph g = cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{1, 1}));
  EXPECT_TRUE(hasNode(g, "t3"));
  EXPECT_EQ(g.events().size(), 4u);
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{1, 1}));
  EXPECT_EQ(g, Graph(store_.load()));
}

TEST_F(GraphCacheTest, ReturnedGraphIsTheCallersOwn) {
  Graph mine = cache_.graph(store_);
  mine.apply(task("mine", 9));
  EXPECT_FALSE(hasNode(cache_.graph(store_), "mine"));
  EXPECT_EQ(cache_.reads(), (Reads{1, 0}));
}

// Every change other than growth by whole lines means a full read.
TEST_F(GraphCacheTest, OtherChangesReadInFull) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::vector<std::string> present;
  };
  const std::string base = readBytes(store_.fileURL());
  const std::vector<Case> cases = {
      {"replaced by another file",
       [&](const std::string& path) {
         writeBytes(path + ".new", base + line(task("r1", 5)));
         ::rename((path + ".new").c_str(), path.c_str());
       },
       {"t1", "r1"}},
      {"truncated below the cached offset",
       [&](const std::string& path) {
         ::truncate(path.c_str(), static_cast<off_t>(line(typeEvent()).size()));
       },
       {}},
      {"rewritten in place, same length",
       [&](const std::string& path) {
         std::string bytes = base;
         bytes.replace(bytes.find("\"t1\""), 4, "\"u1\"");
         bytes.replace(bytes.find("\"t1\""), 4, "\"u1\"");
         int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
         ::close(fd);
         touchLater(path, 1000);
       },
       {"u1"}},
      {"grown after the cached part was rewritten",
       [&](const std::string& path) {
         std::string bytes = base;
         bytes.replace(bytes.rfind("\"t1\""), 4, "\"v1\"");
         writeBytes(path, bytes + line(task("t2", 5)));  // same inode, longer
       },
       {"t1", "t2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(store_.fileURL(), base);
    cache_.invalidate(store_);
    cache_.graph(store_);
    const Reads before = cache_.reads();
    c.change(store_.fileURL());
    Graph g = cache_.graph(store_);
    EXPECT_EQ(cache_.reads(), (Reads{before.full + 1, before.tail}));
    for (const std::string& id : c.present) EXPECT_TRUE(hasNode(g, id)) << id;
    EXPECT_EQ(g, Graph(store_.load()));
  }
}

TEST_F(GraphCacheTest, MissingAndTornJournalsAreNeverKept) {
  GraphStore missing(folder_.path(), "none.jsonl");
  Graph g = cache_.graph(missing);
  EXPECT_TRUE(g.events().empty());
  EXPECT_EQ(g.nodes().size(), 1u);  // the bootstrap items only
  EXPECT_EQ(g.edges().size(), 1u);
  cache_.graph(missing);
  EXPECT_EQ(cache_.reads(), (Reads{2, 0}));

  appendBytes(store_.fileURL(), "{\"at\":5,\"change\":{\"nodeRem");  // a writer died here
  cache_.graph(store_);
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{4, 0}));
  store_.append({task("t2", 6)});  // cuts the torn line
  EXPECT_TRUE(hasNode(cache_.graph(store_), "t2"));
  EXPECT_EQ(cache_.reads(), (Reads{5, 0}));
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{5, 0}));
}

TEST_F(GraphCacheTest, TornTailFallsBackAndIsNotKept) {
  cache_.graph(store_);
  appendBytes(store_.fileURL(), line(task("t2", 3)) + "{\"at\":4,\"cha");
  Graph g = cache_.graph(store_);
  EXPECT_TRUE(hasNode(g, "t2"));
  EXPECT_EQ(cache_.reads(), (Reads{2, 0}));
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{3, 0}));
}

TEST_F(GraphCacheTest, TailLinesFollowTheReadersRules) {
  cache_.graph(store_);
  appendBytes(store_.fileURL(), "\n{\"at\":3,\"change\":{\"nodeExploded\":{\"id\":\"x\"}}}\n" +
                                    line(task("t2", 4)) + line(task("t1", 5)));
  Graph g = cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{1, 1}));
  EXPECT_TRUE(hasNode(g, "t2"));
  EXPECT_EQ(g.skipped(), 1);  // "t1" exists already
  EXPECT_EQ(g, Graph(store_.load()));
}

TEST_F(GraphCacheTest, CorruptTailFailsTheFullReadAndDropsTheEntry) {
  cache_.graph(store_);
  const std::string base = readBytes(store_.fileURL());
  appendBytes(store_.fileURL(), "not json\n");
  for (int i = 0; i < 2; ++i) {
    try {
      cache_.graph(store_);
      ADD_FAILURE();
    } catch (const GraphError& e) {
      EXPECT_EQ(e, GraphError::corruptJournal(3));
    }
  }
  EXPECT_EQ(cache_.reads(), (Reads{1, 0}));  // a failed full read counts nothing
  // The entry is gone: even the old, unchanged bytes are read in full.
  ::truncate(store_.fileURL().c_str(), static_cast<off_t>(base.size()));
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{2, 0}));
}

TEST_F(GraphCacheTest, InvalidateForcesAFullRead) {
  cache_.graph(store_);
  cache_.invalidate(store_);
  cache_.graph(store_);
  EXPECT_EQ(cache_.reads(), (Reads{2, 0}));
}

// An Env that appends to the journal while the cache reads its tail, as
// another process might.
class GrowingEnv : public EnvWrapper {
 public:
  GrowingEnv() : EnvWrapper(Env::posix()) {}
  SysResult lseek(int fd, std::int64_t offset, int whence) override {
    if (!extra.empty()) {
      appendBytes(path, extra);
      extra.clear();
    }
    return EnvWrapper::lseek(fd, offset, whence);
  }
  std::string path;
  std::string extra;
};

TEST_F(GraphCacheTest, GrowthDuringATailRead) {
  GrowingEnv env;
  GraphStore store(folder_.path(), GraphStore::fileName, {&env, true});
  env.path = store.fileURL();
  cache_.graph(store);
  store.append({task("t2", 3)});
  env.extra = line(task("t3", 4));
  Graph g = cache_.graph(store);
  EXPECT_TRUE(hasNode(g, "t3"));
  EXPECT_EQ(cache_.reads(), (Reads{1, 1}));
  // Not grown since: the odd stamp never matches, the offset is the size.
  cache_.graph(store);
  EXPECT_EQ(cache_.reads(), (Reads{2, 1}));

  // Grown further after such a read: a tail read.
  store.append({task("t4", 5)});
  env.extra = line(task("t5", 6));
  cache_.graph(store);
  store.append({task("t6", 7)});
  g = cache_.graph(store);
  EXPECT_EQ(cache_.reads(), (Reads{2, 3}));
  EXPECT_TRUE(hasNode(g, "t6"));
  EXPECT_EQ(g, Graph(store.load()));
}

// Tails of every length, one after another: each is read alone, so the bytes
// each tail read keeps to check the next one are the file's own.
TEST_F(GraphCacheTest, SuccessiveTailsOfAnyLengthAreReadAlone) {
  cache_.graph(store_);
  int next = 0;
  for (int count : {1, 2, 40, 1500, 1}) {
    std::vector<GraphEvent> batch;
    for (int i = 0; i < count; ++i, ++next) batch.push_back(task(std::string("n").append(std::to_string(next)), 3));
    store_.append(batch);
    cache_.graph(store_);
  }
  EXPECT_EQ(cache_.reads(), (Reads{1, 5}));
  EXPECT_EQ(cache_.graph(store_), Graph(store_.load()));
}

TEST_F(GraphCacheTest, FailedTailReadFallsBackToAFullRead) {
  FaultyEnv env;
  GraphStore store(folder_.path(), GraphStore::fileName, {&env, true});
  cache_.graph(store);
  store.append({task("t2", 3)});
  env.inject(Op::read, Fault::fail(EIO, 0, 1));
  EXPECT_TRUE(hasNode(cache_.graph(store), "t2"));
  EXPECT_EQ(cache_.reads(), (Reads{2, 0}));
  EXPECT_EQ(env.calls(Op::open), env.calls(Op::close));
}

// Another process appends while this one loads through the cache: every graph
// handed out is the replay of a prefix of the journal's final events (torn
// tails caught mid-write never show), and the cache ends on the same graph as
// a full replay. Every 50 batches the writer waits until this process has
// loaded the settled journal; in every other such stretch this process loads
// nothing until the writer stops, so that tail reads happen whatever the
// scheduling (the stretches in between load freely, racing the writer).
TEST(GraphCacheProcesses, LoadsWhileAnotherProcessAppends) {
  constexpr int kBatches = 400;
  constexpr int kStretch = 50;
  TempFolder folder;
  const GraphStore store(folder.path());
  store.append({typeEvent()});
  int ready[2], loaded[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(loaded), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(loaded[1]);
    int code = 0;
    try {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<GraphEvent> batch;
        for (int i = 0; i < 1 + b % 4; ++i) {
          batch.push_back(task(std::string("b").append(std::to_string(b)) + "-" + std::to_string(i), 10 + b));
        }
        store.append(batch);
        if ((b + 1) % kStretch == 0) {
          char byte = 1;
          if (::write(ready[1], &byte, 1) != 1 || ::read(loaded[0], &byte, 1) != 1) code = 2;
        }
      }
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  ::close(ready[1]);
  ::close(loaded[0]);
  GraphCache cache;
  std::vector<Graph> seen;
  bool writerGone = false;
  for (int stretch = 0; stretch < kBatches / kStretch && !writerGone; ++stretch) {
    char byte = 0;
    if (stretch % 2 == 0) {  // load while the writer writes
      for (;;) {
        seen.push_back(cache.graph(store));
        struct pollfd waiting = {ready[0], POLLIN, 0};
        if (::poll(&waiting, 1, 0) > 0) break;
      }
    }
    writerGone = ::read(ready[0], &byte, 1) != 1;
    seen.push_back(cache.graph(store));  // the settled journal
    if (!writerGone) writerGone = ::write(loaded[1], &byte, 1) != 1;
  }
  ::close(ready[0]);
  ::close(loaded[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(writerGone);

  const std::vector<GraphEvent> all = store.load();
  ASSERT_EQ(all.size(), 1u + kBatches / 4u * (1 + 2 + 3 + 4));
  EXPECT_EQ(seen.back(), Graph(all));
  std::size_t last = 0;
  for (std::size_t i = 0; i < seen.size(); i += std::max<std::size_t>(1, seen.size() / 50)) {
    const Graph& g = seen[i];
    ASSERT_GE(g.events().size(), last);
    last = g.events().size();
    EXPECT_EQ(g.skipped(), 0);
    EXPECT_EQ(g, Graph(std::span<const GraphEvent>(all.data(), g.events().size())));
  }
  // Each stretch without loads ends in a tail read of the settled journal.
  EXPECT_GE(cache.reads().tail, kBatches / kStretch / 2);
  RecordProperty("loads", static_cast<int>(seen.size()));
  RecordProperty("full_reads", static_cast<int>(cache.reads().full));
  RecordProperty("tail_reads", static_cast<int>(cache.reads().tail));
}

TEST(GraphCacheShared, IsOneInstance) { EXPECT_EQ(&GraphCache::shared(), &GraphCache::shared()); }

}  // namespace
}  // namespace ovra
