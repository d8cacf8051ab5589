// The journal's locked session: reads and appends through the descriptor that
// holds the exclusive lock, the cache's graph inside it, and other processes
// kept waiting until it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "journal/journal_test_events.h"
#include "journal/recording_env.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::RecordingEnv;
using testing::TempFolder;
using testing::writeBytes;
using Reads = GraphCache::Reads;

using testing::task;
using testing::typeEvent;

TEST(GraphStoreSession, ReadsAndAppendsUnderOneLock) {
  TempFolder folder;
  RecordingEnv env;
  const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  {
    GraphStore::Session session = store.openSession();  // creates the missing journal
    EXPECT_TRUE(session.load().empty());
    session.append({typeEvent(), task("t1")});
    session.append({});  // nothing
    session.append({task("t2", 3)});
    // What the session reads is what it appended, in order.
    const std::vector<GraphEvent> inside = session.load();
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[2], task("t2", 3));
    EXPECT_EQ(session.records().size(), 3u);
  }
  // One lock for the whole session, two writes each flushed, the unlock before
  // the close, and the new journal's name flushed last.
  EXPECT_EQ(env.calls, (std::vector<std::string>{"lock", "write", "fdatasync", "write", "fdatasync",
                                                 "unlock", "close", "fsync", "close"}));
  struct stat st {};
  ASSERT_EQ(::stat(store.fileURL().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(store.load().size(), 3u);
}

// A session on a journal as it is: none, and nothing created, where no
// journal is; otherwise one like any other.
TEST(GraphStoreSession, AnExistingJournalsSessionCreatesNone) {
  TempFolder folder;
  const GraphStore store(folder.path());
  EXPECT_FALSE(store.openExistingSession().has_value());
  EXPECT_FALSE(store.exists());
  store.append({typeEvent()});
  std::optional<GraphStore::Session> session = store.openExistingSession();
  ASSERT_TRUE(session.has_value());
  session->append({task("t1")});
  EXPECT_EQ(session->load(), (std::vector<GraphEvent>{typeEvent(), task("t1")}));
}

TEST(GraphStoreSession, AppendCutsATornTailAndRollsBackAFailedWrite) {
  TempFolder folder;
  FaultyEnv env;
  const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  const std::string whole = GraphStore::lines({typeEvent(), task("t1")});
  writeBytes(store.fileURL(), whole + "{\"at\":5,\"chan");  // a writer died here
  GraphStore::Session session = store.openSession();
  EXPECT_EQ(session.load().size(), 2u);  // the torn line is not read

  env.inject(Op::write, Fault::shortBy(7, 0, 1));
  EXPECT_THROW(session.append({task("t2", 3)}), GraphError);
  EXPECT_EQ(readBytes(store.fileURL()), whole);  // cut, then rolled back

  session.append({task("t3", 4)});  // the session still appends
  EXPECT_EQ(readBytes(store.fileURL()), whole + GraphStore::lines({task("t3", 4)}));
}

TEST(GraphStoreSession, OpenFailuresAreStorage) {
  TempFolder folder;
  FaultyEnv env;
  const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  store.append({typeEvent()});
  env.resetCounts();
  env.inject(Op::flock, Fault::fail(ENOLCK, 0, 1));
  EXPECT_THROW(store.openSession(), GraphError);
  EXPECT_EQ(env.calls(Op::open), env.calls(Op::close));
  const GraphStore inMissingFolder(folder.file("absent"));
  try {
    inMissingFolder.openSession();
    ADD_FAILURE();
  } catch (const GraphError& e) {
    EXPECT_NE(e.as<GraphError::Storage>(), nullptr) << e.what();
  }
}

TEST(GraphStoreSession, CacheHandsOutTheSessionsGraph) {
  TempFolder folder;
  FaultyEnv env;
  const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  store.append({typeEvent(), task("t1")});
  GraphCache cache;
  cache.graph(store);  // warm
  {
    GraphStore::Session session = store.openSession();
    env.resetCounts();
    Graph g = cache.graph(session);  // unchanged: no read at all
    EXPECT_TRUE(g.node(GraphID("t1")).has_value());
    EXPECT_EQ(env.calls(Op::read) + env.calls(Op::pread) + env.calls(Op::flock), 0);
    EXPECT_EQ(cache.reads(), (Reads{1, 0}));

    session.append({task("t2", 3)});
    g = cache.graph(session);  // the session's own append, as a tail
    EXPECT_TRUE(g.node(GraphID("t2")).has_value());
    EXPECT_EQ(cache.reads(), (Reads{1, 1}));
    EXPECT_EQ(g, Graph(session.load()));
  }
  cache.graph(store);  // and the entry serves the store's form afterwards
  EXPECT_EQ(cache.reads(), (Reads{1, 1}));

  GraphCache cold;
  GraphStore::Session session = store.openSession();
  EXPECT_EQ(cold.graph(session), Graph(session.load()));
  EXPECT_EQ(cold.reads(), (Reads{1, 0}));
}

// Waits for a child and gives its exit code.
int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another process's append and load wait until the session ends; what the
// session appended comes first.
TEST(GraphStoreSession, OtherProcessesWaitForTheSession) {
  TempFolder folder;
  const GraphStore store(folder.path());
  store.append({typeEvent()});
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  std::optional<GraphStore::Session> session(store.openSession());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      // The lock is held now: a try fails at once.
      const int fd = ::open(store.fileURL().c_str(), O_RDONLY);
      if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) code = 2;
      ::close(fd);
      char byte = 1;
      if (::write(started[1], &byte, 1) != 1) code = 3;
      store.append({task("from-child", 9)});  // waits
      if (store.load().back() != task("from-child", 9)) code = 4;
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  ::close(started[0]);
  ::close(started[1]);
  ::usleep(200 * 1000);  // time enough for the child's append, were it not held
  EXPECT_EQ(readBytes(store.fileURL()), GraphStore::lines({typeEvent()}));
  session->append({task("from-session", 5)});
  ::usleep(50 * 1000);
  EXPECT_EQ(readBytes(store.fileURL()), GraphStore::lines({typeEvent(), task("from-session", 5)}));
  session.reset();  // the session ends; the child's append goes through
  EXPECT_EQ(exitCode(child), 0);
  EXPECT_EQ(store.load(), (std::vector<GraphEvent>{typeEvent(), task("from-session", 5),
                                                  task("from-child", 9)}));
}

}  // namespace
}  // namespace ovra
