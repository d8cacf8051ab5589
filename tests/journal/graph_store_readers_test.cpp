// Every reader of the journal (records, load, the cache's full and tail reads)
// against the two ways a file could fool it: a writer cutting a dead line while
// the reader is between two reads, and something other than a regular file at
// the journal's path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "journal/journal_test_events.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

using testing::task;
using testing::typeEvent;

// Lets the next read of the journal return at most `limit` bytes, then runs
// `pause` before the reader gets to read again: a reader paused between two
// reads, as the scheduler may leave any process.
class PausingEnv : public EnvWrapper {
 public:
  PausingEnv() : EnvWrapper(Env::posix()) {}
  SysResult read(int fd, void* buffer, std::size_t count) override {
    if (!limit) return EnvWrapper::read(fd, buffer, count);
    const SysResult r = EnvWrapper::read(fd, buffer, std::min(count, *limit));
    limit.reset();
    pause();
    return r;
  }
  std::optional<std::size_t> limit;
  std::function<void()> pause;
};

// The ids of the nodes created by `events`, in order.
std::vector<std::string> created(const std::vector<GraphEvent>& events) {
  std::vector<std::string> out;
  for (const GraphEvent& e : events) out.push_back(e.change().subject().rawValue());
  return out;
}

// A writer died in the middle of its line; while a reader is between two reads
// of that line, another writer appends. Unless the reader keeps writers out,
// the append cuts the dead line and writes its own at the same offsets, and
// the reader joins the dead line's head to the new line's rest: here a node
// "dew-line" that no append ever wrote. Each reader must see the complete lines
// only, and the writer must wait until the read is over.
TEST(GraphStoreReaders, NoReaderJoinsADeadLineToTheLinesWrittenInItsPlace) {
  const std::string whole = GraphStore::lines({typeEvent(), task("t1")});
  const std::string fresh = GraphStore::lines({task("new-line", 5)});
  const std::string deadLine = GraphStore::lines({task("dead-line-never-acked", 5)});
  const std::size_t inId = deadLine.find("\"id\":\"") + 8;  // after "de"
  ASSERT_EQ(fresh.substr(0, inId - 2), deadLine.substr(0, inId - 2));
  const std::string deadHead = deadLine.substr(0, deadLine.size() / 2 + inId / 2);
  ASSERT_GT(deadHead.size(), inId);

  struct Case {
    const char* reader;
    bool tail;  // the cache holds the journal up to the dead line
    std::function<std::vector<std::string>(const GraphStore&, GraphCache&)> read;
  };
  auto fromGraph = [](const Graph& g) {
    std::vector<GraphEvent> events;
    for (const GraphEvent& e : g.events()) events.push_back(e);
    return created(events);
  };
  const Case cases[] = {
      {"records", false,
       [](const GraphStore& s, GraphCache&) {
         std::vector<GraphEvent> events;
         for (const JSONValue& r : s.records()) events.push_back(*GraphEvent::fromJSON(r));
         return created(events);
       }},
      {"load", false, [](const GraphStore& s, GraphCache&) { return created(s.load()); }},
      {"cache, full read", false,
       [&](const GraphStore& s, GraphCache& c) { return fromGraph(c.graph(s)); }},
      {"cache, tail read", true,
       [&](const GraphStore& s, GraphCache& c) { return fromGraph(c.graph(s)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    TempFolder folder;
    PausingEnv env;
    const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
    const GraphStore writer(folder.path());
    GraphCache cache;
    writeBytes(store.fileURL(), whole);
    if (c.tail) cache.graph(store);
    appendBytes(store.fileURL(), deadHead);

    // The first read stops inside the dead line, just after "de" of its id.
    env.limit = (c.tail ? 0 : whole.size()) + inId;
    bool writerWaited = false;
    env.pause = [&] {
      const int fd = ::open(store.fileURL().c_str(), O_RDWR);
      writerWaited = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (!writerWaited) ::flock(fd, LOCK_UN);
      ::close(fd);
      if (!writerWaited) writer.append({task("new-line", 5)});  // the reader let it in
    };
    EXPECT_EQ(c.read(store, cache), (std::vector<std::string>{"type:task", "t1"}));
    EXPECT_TRUE(writerWaited);

    // The writer's turn, once the read is over; the next read sees its line.
    writer.append({task("new-line", 5)});
    EXPECT_EQ(readBytes(store.fileURL()), whole + fresh);
    EXPECT_EQ(c.read(store, cache), (std::vector<std::string>{"type:task", "t1", "new-line"}));
  }
}

// A FIFO at the journal's path (which a blocking open would wait on until some
// process opened it for writing) or a device: every reader and writer fails at
// once with storage, and nothing is written through to the device.
TEST(GraphStoreReaders, SomethingOtherThanAFileAtTheJournalsPathIsStorage) {
  TempFolder folder;
  ASSERT_EQ(::mkdir(folder.file("fifo").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(folder.file("fifo/graph.jsonl").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.file("device").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/null", folder.file("device/graph.jsonl").c_str()), 0);
  const std::vector<std::pair<const char*, std::function<void(const GraphStore&)>>> calls = {
      {"records", [](const GraphStore& s) { s.records(); }},
      {"load", [](const GraphStore& s) { s.load(); }},
      {"cache", [](const GraphStore& s) { GraphCache().graph(s); }},
      {"append", [](const GraphStore& s) { s.append({typeEvent()}); }},
      {"session", [](const GraphStore& s) { s.openSession(); }},
  };
  ::alarm(20);  // a hang ends the test binary instead of the whole run
  for (const char* kind : {"fifo", "device"}) {
    const GraphStore store(folder.file(kind));
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(std::string(kind) + ", " + name);
      try {
        call(store);
        ADD_FAILURE() << "no error";
      } catch (const GraphError& e) {
        const auto* storage = e.as<GraphError::Storage>();
        ASSERT_NE(storage, nullptr) << e.what();
        EXPECT_NE(storage->text.find("not a regular file"), std::string::npos) << storage->text;
      }
    }
  }
  ::alarm(0);
}

// Every reader streams the journal: no read asks for more than a bounded
// block, whatever the file's size, and a scan hands out records one by one,
// those before a bad line first.
TEST(GraphStoreReaders, ReadersStreamTheJournalInBoundedBlocks) {
  class Counting : public EnvWrapper {
   public:
    Counting() : EnvWrapper(Env::posix()) {}
    SysResult read(int fd, void* buffer, std::size_t count) override {
      largest = std::max(largest, count);
      return EnvWrapper::read(fd, buffer, count);
    }
    std::size_t largest = 0;
  };
  TempFolder folder;
  Counting env;
  const GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  std::vector<GraphEvent> events{typeEvent()};
  const std::string padding(1000, 'p');  // few, long lines: a large file quickly
  for (int i = 0; i < 2000; ++i) {
    events.push_back(task("task-" + std::to_string(i) + padding, 3 + i));
  }
  writeBytes(store.fileURL(), GraphStore::lines(events) + "{\"at\":1}\n" + GraphStore::lines({task("x")}));
  const std::size_t size = readBytes(store.fileURL()).size();
  ASSERT_GT(size, std::size_t(3) << 20);

  std::size_t visited = 0;
  try {
    store.forEachRecord([&](JSONValue&& record) {
      EXPECT_EQ(*GraphEvent::fromJSON(record), events[visited]);
      ++visited;
    });
    ADD_FAILURE() << "no error";
  } catch (const GraphError& e) {
    const auto* corrupt = e.as<GraphError::CorruptJournal>();
    ASSERT_NE(corrupt, nullptr) << e.what();
    EXPECT_EQ(corrupt->line, 2002);
  }
  EXPECT_EQ(visited, events.size());
  EXPECT_THROW(store.load(), GraphError);
  EXPECT_THROW(GraphCache().graph(store), GraphError);
  EXPECT_GT(env.largest, 0u);
  EXPECT_LE(env.largest, std::size_t(1) << 20);
}

}  // namespace
}  // namespace ovra
