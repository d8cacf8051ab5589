/*
 * Checks a journal that keeps one JSON record per line, from parsing raw bytes to appending
 * batches and creating a whole file at once. The rule running through the tests is that a line
 * feed makes a record complete: reading ignores whatever follows the last one, and appending cuts
 * it off before writing. Tests that touch the disk use a temporary folder of their own and often
 * compare its bytes directly, so a store that misreads its own output is still caught. The fault
 * tables put a failing environment under the store, then check the error's text, what is left on
 * disk and that opens and closes balance.
 */
#include "journal/graph_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// One complete record line, without its line feed.
std::string record(const std::string& id, const std::string& at = "1") {
  // The id goes in unescaped, so it must need no JSON escaping. The moment is passed as text so
  // that a caller picks the exact digits in the file.
  return "{\"at\":" + at + ",\"change\":{\"nodeRemoved\":{\"id\":\"" + id + "\"}}}";
}

// With matching arguments this is the event that a line from record() loads as, so tests can write
// the bytes with one and compare against the other.
GraphEvent removal(const std::string& id, double at = 1) {
  return GraphEvent(at, GraphChange::nodeRemoved(GraphID(id)));
}

// Takes the first member of "change" whatever its key, so records of an unknown kind give their id
// too. The unchecked dereferences rely on records() having already rejected lines whose change is
// not an object with one key; a payload without a text id yields "?".
std::vector<std::string> ids(const std::vector<JSONValue>& records) {
  std::vector<std::string> out;
  for (const JSONValue& r : records) {
    const JSONObject& change = *r.object()->get("change")->object();
    const JSONValue* payload = &change.entries().front().value;
    const JSONValue* id = payload->object() ? payload->object()->get("id") : nullptr;
    out.push_back(id && id->string() ? *id->string() : "?");
  }
  return out;
}

// Gives the number of the line that records() rejects, or nothing when the file reads. Another
// kind of GraphError is marked as a test failure here, because the empty result alone would look
// like a good read.
std::optional<std::int64_t> corruptLine(const GraphStore& store) {
  try {
    store.records();
  } catch (const GraphError& e) {
    if (const auto* c = e.as<GraphError::CorruptJournal>()) return c->line;
    ADD_FAILURE() << e.what();
  }
  return std::nullopt;
}

// Reading: files written byte by byte, and what records() makes of them.
TEST(GraphStoreRead, TableOfFiles) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> records;  // ids, when it reads
    // Counted from 1, with blank lines included; empty when the file must read.
    std::optional<std::int64_t> corrupt;
  };
  const std::string a = record("a"), b = record("b");
  const std::vector<Case> cases = {
      {"empty file", "", {}, {}},
      {"only line feeds", "\n\n\n", {}, {}},
      {"blank line skipped", a + "\n\n" + b + "\n", {"a", "b"}, {}},
      {"bad line after blank counts it", a + "\n\n" + "nope\n", {}, 3},
      {"spaces-only line is corrupt", a + "\n   \n" + b + "\n", {}, 2},
      {"CRLF lines", a + "\r\n" + b + "\r\n", {"a", "b"}, {}},
      {"space and tab around the value", " \t" + a + " \r\n", {"a"}, {}},
      {"torn tail dropped", a + "\n{\"at\":2,\"change\":{\"nodeRemoved\":{\"id\":\"b", {"a"}, {}},
      {"unterminated complete record ignored", a + "\n" + b, {"a"}, {}},
      {"unterminated garbage alone", "garbage", {}, {}},
      {"bad last line ending in line feed", a + "\nnope\n", {}, 2},
      {"change with two keys", "{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"a\"},\"x\":{}}}\n",
       {}, 1},
      {"change with no key", "{\"at\":1,\"change\":{}}\n", {}, 1},
      {"at as text", "{\"at\":\"1\",\"change\":{\"nodeRemoved\":{\"id\":\"a\"}}}\n", {}, 1},
      {"array value", "[1,2]\n", {}, 1},
      {"trailing text after the value", a + " x\n", {}, 1},
      {"unknown change kind is a record",
       "{\"at\":1,\"change\":{\"nodeExploded\":{\"id\":\"z\"}}}\n" + b + "\n", {"z", "b"}, {}},
      {"extra members kept", "{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"a\"}},\"x\":2}\n",
       {"a"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    writeBytes(folder.file("graph.jsonl"), c.bytes);
    GraphStore store(folder.path());
    EXPECT_EQ(corruptLine(store), c.corrupt);
    // Where a corrupt line is expected, records() would throw again here, so the ids are compared
    // just for files that read.
    if (!c.corrupt) {
      EXPECT_EQ(ids(store.records()), c.records);
    }
  }
}

TEST(GraphStoreRead, MissingFileIsEmptyAndUnreadableIsStorage) {
  TempFolder folder;
  GraphStore store(folder.path());
  EXPECT_FALSE(store.exists());
  EXPECT_TRUE(store.records().empty());
  EXPECT_TRUE(store.load().empty());

  // The file has to exist for the injected read fault to be reached; a missing one gives an empty
  // result instead of an error.
  writeBytes(store.fileURL(), record("a") + "\n");
  FaultyEnv env;
  env.inject(Op::read, Fault::fail(EIO));
  GraphStore faulty(folder.path(), GraphStore::fileName, {&env, true});
  try {
    faulty.records();
    ADD_FAILURE();
  } catch (const GraphError& e) {
    ASSERT_NE(e.as<GraphError::Storage>(), nullptr);
    EXPECT_NE(e.as<GraphError::Storage>()->text.find("Input/output error"), std::string::npos);
  }
}

TEST(GraphStoreRead, LoadSkipsUnreadableEventsAndRoundsMoments) {
  TempFolder folder;
  writeBytes(folder.file("graph.jsonl"),
             "{\"at\":1.2346,\"change\":{\"nodeRemoved\":{\"id\":\"a\"}},\"extra\":true}\n"
             "{\"at\":2,\"change\":{\"nodeExploded\":{\"id\":\"z\"}}}\n"
             "{\"at\":3,\"change\":{\"nodeCreated\":{\"id\":\"no-type\"}}}\n" +
                 record("b", "4") + "\n");
  GraphStore store(folder.path());
  // All four lines are well-formed records, but two make no event: one has an unknown kind of
  // change, the other creates a node without a type. load() drops those two without an error.
  EXPECT_EQ(store.records().size(), 4u);
  const std::vector<GraphEvent> events = store.load();
  ASSERT_EQ(events.size(), 2u);
  // 1.2346 is rounded to three decimals, 1.235, and the extra member does not stop the line from
  // loading.
  EXPECT_EQ(events[0], removal("a", 1.235));
  EXPECT_EQ(events[1], removal("b", 4));
}

TEST(GraphStoreWrite, LinesAreCompactOnePerEvent) {
  EXPECT_EQ(GraphStore::lines({}), "");
  const std::vector<GraphEvent> events = {
      removal("a", 1.5),
      GraphEvent(2, GraphChange::nodeCreated(GraphID("n"), GraphID("type:t"),
                                             JSONObject{{"title", JSONValue("x\ny")}})),
  };
  // The line feed inside the title is written as an escape; a raw one would split the event over
  // two lines and break the one-record-per-line format.
  EXPECT_EQ(GraphStore::lines(events),
            "{\"at\":1.5,\"change\":{\"nodeRemoved\":{\"id\":\"a\"}}}\n"
            "{\"at\":2,\"change\":{\"nodeCreated\":{\"id\":\"n\",\"type\":\"type:t\","
            "\"values\":{\"title\":\"x\\ny\"}}}}\n");
}

TEST(GraphStoreWrite, AppendCreatesWith0644AndReadsBack) {
  TempFolder folder;
  GraphStore store(folder.path());
  // An empty batch must not even create the file.
  store.append({});
  EXPECT_FALSE(store.exists());

  // The process's mask takes bits away from a new file's mode, so it is pinned while the journal
  // is created; under 077, for example, the file could not come out as 0644.
  const mode_t old = ::umask(022);
  const std::vector<GraphEvent> first = {removal("a"), removal("b", 2)};
  store.append(first);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(store.fileURL().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  store.append({removal("c", 3)});
  EXPECT_EQ(store.load(), (std::vector<GraphEvent>{removal("a"), removal("b", 2), removal("c", 3)}));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
}

TEST(GraphStoreWrite, AppendCutsAnUnterminatedTailFirst) {
  struct Case {
    const char* name;
    std::string before;
    std::string kept;
  };
  const std::string a = record("a") + "\n";
  const std::string longTail(10000, 'x');  // scanned over several blocks
  // A complete record lacking its line feed is cut as well, in step with reading, which ignores
  // it. With no line feed anywhere the cut goes back to the start of the file.
  const Case cases[] = {
      {"torn record", a + "{\"at\":2,\"cha", a},
      {"complete but unterminated record", a + record("b"), a},
      {"long tail", a + a + longTail, a + a},
      {"no line feed at all", longTail, ""},
      {"ends in line feed", a, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    GraphStore store(folder.path());
    writeBytes(store.fileURL(), c.before);
    store.append({removal("n", 9)});
    EXPECT_EQ(readBytes(store.fileURL()), c.kept + GraphStore::lines({removal("n", 9)}));
  }
}

TEST(GraphStoreWrite, NonFiniteNumberWritesNothing) {
  TempFolder folder;
  GraphStore store(folder.path());
  // The valid event comes first, so a store that wrote events one by one would leave a journal
  // behind before reaching the infinite number.
  const std::vector<GraphEvent> events = {
      removal("a"),
      GraphEvent(2, GraphChange::nodePatched(
                        GraphID("bad"),
                        JSONObject{{"x", JSONValue(std::numeric_limits<double>::infinity())}})),
  };
  const GraphError expected = GraphError::invalidValues(GraphID("bad"), {"число должно быть конечным"});
  // Round 0 goes through append, round 1 through create; both must refuse with the same error.
  for (int round = 0; round < 2; ++round) {
    try {
      if (round == 0) store.append(events);
      else store.create(events);
      ADD_FAILURE();
    } catch (const GraphError& e) {
      EXPECT_EQ(e, expected);
    }
    EXPECT_FALSE(store.exists());
  }
  // An empty folder also rules out a temporary file left by create.
  EXPECT_TRUE(folder.names().empty());
  // The event's moment is checked too, not just the values inside a change.
  EXPECT_THROW(GraphStore::lines({GraphEvent(NAN, GraphChange::nodeRemoved(GraphID("t")))}),
               GraphError);
}

// One injected fault and the text the storage error must then carry.
struct FaultCase {
  const char* name;
  Op op;
  Fault fault;
  const char* textHas;
};

// A failing call at any step leaves the journal byte for byte as it was
// (beyond cutting an already unterminated tail), releases the lock, closes
// what it opened and reports the system's text, never "Success".
TEST(GraphStoreWrite, AppendFaultsLeaveTheJournalWhole) {
  // The rows follow an append through its steps: open, lock, finding the end and reading the tail,
  // write, flush. For a short write and a failed flush, bytes have already reached the file, so
  // leaving it whole means taking them back out.
  const FaultCase cases[] = {
      {"open fails", Op::open, Fault::fail(EACCES), "Permission denied"},
      {"lock fails", Op::flock, Fault::fail(ENOLCK), "No locks"},
      {"seek fails", Op::lseek, Fault::fail(EIO), "Input/output"},
      {"tail read fails", Op::pread, Fault::fail(EIO), "Input/output"},
      {"tail read comes back short", Op::pread, Fault::shortBy(0), "short read"},
      {"disk full", Op::write, Fault::fail(ENOSPC), "No space left"},
      {"short write", Op::write, Fault::shortBy(10), "short write: 10 of"},
      {"write of nothing", Op::write, Fault::shortBy(0), "short write: 0 of"},
      {"flush fails", Op::fdatasync, Fault::fail(EIO), "Input/output"},
  };
  const std::string whole = record("a") + "\n" + record("b") + "\n";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FaultyEnv env;
    GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
    writeBytes(store.fileURL(), whole);
    env.inject(c.op, c.fault);
    try {
      store.append({removal("c", 3), removal("d", 4)});
      ADD_FAILURE() << "no error";
    } catch (const GraphError& e) {
      const auto* storage = e.as<GraphError::Storage>();
      ASSERT_NE(storage, nullptr) << e.what();
      EXPECT_NE(storage->text.find(c.textHas), std::string::npos) << storage->text;
      // A short write is not a failed system call and sets no errno, so a message built from errno
      // alone could read "Success".
      EXPECT_EQ(storage->text.find("Success"), std::string::npos);
    }
    EXPECT_EQ(readBytes(store.fileURL()), whole);
    // A failed open is counted but returns no descriptor, so it is subtracted before opens are
    // matched with closes.
    EXPECT_EQ(env.calls(Op::open) - (c.op == Op::open ? 1 : 0), env.calls(Op::close));
    // Taken and released, or never taken.
    EXPECT_EQ(env.calls(Op::flock) % 2, c.op == Op::flock ? 1 : 0);
    env.clear();
    store.append({removal("c", 3)});  // the journal still takes appends
    // Three means a, b and the new c: nothing of the failed batch came back.
    EXPECT_EQ(store.records().size(), 3u);
  }
}

TEST(GraphStoreWrite, AppendFlushesBeforeUnlockUnlessTurnedOff) {
  TempFolder folder;
  FaultyEnv env;
  GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  store.append({removal("a")});  // creates: the folder is flushed too
  EXPECT_EQ(env.calls(Op::fdatasync), 1);
  EXPECT_EQ(env.calls(Op::fsync), 1);
  // The journal's name is already in the folder, so this append flushes the data again but not the
  // folder, and the fsync count stays at 1.
  store.append({removal("b")});
  EXPECT_EQ(env.calls(Op::fdatasync), 2);
  EXPECT_EQ(env.calls(Op::fsync), 1);
  EXPECT_EQ(env.calls(Op::write), 2);  // one write per batch

  env.resetCounts();
  // The false flag turns off both flushes, the data's and the folder's; the lines are still
  // written and readable through the other store.
  GraphStore unflushed(folder.path(), GraphStore::fileName, {&env, false});
  unflushed.append({removal("c"), removal("d")});
  EXPECT_EQ(env.calls(Op::fdatasync) + env.calls(Op::fsync), 0);
  EXPECT_EQ(store.records().size(), 4u);
}

TEST(GraphStoreCreate, CreatesOnceAndLeavesNoTemporary) {
  TempFolder folder;
  FaultyEnv env;
  GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
  const std::vector<GraphEvent> initial = {removal("a"), removal("b", 2)};
  EXPECT_TRUE(store.create(initial));
  EXPECT_EQ(env.calls(Op::fsync), 2);  // the temporary file before the link, the folder after
  EXPECT_EQ(store.load(), initial);
  // An existing journal is reported by false, not by an error, and its content stays as it was.
  EXPECT_FALSE(store.create({removal("other")}));
  EXPECT_EQ(store.load(), initial);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});

  GraphStore empty(folder.path(), "empty.jsonl");
  // Unlike an empty append, creating with no events does make a file, of zero bytes.
  EXPECT_TRUE(empty.create({}));
  EXPECT_TRUE(empty.exists());
  EXPECT_EQ(readBytes(empty.fileURL()), "");
}

TEST(GraphStoreCreate, FaultsLeaveNoJournalAndNoTemporary) {
  // These steps all come before the journal's name exists or are the link that gives it. The flush
  // fault hits the temporary file's fsync, which precedes the link, so no journal may appear in
  // that case either.
  const FaultCase cases[] = {
      {"temporary cannot be made", Op::open, Fault::fail(EACCES), "Permission denied"},
      {"disk full", Op::write, Fault::fail(ENOSPC), "No space left"},
      {"write stops short", Op::write, Fault::shortBy(0), "short"},
      {"flush fails", Op::fsync, Fault::fail(EIO), "Input/output"},
      {"closing the temporary fails", Op::close, Fault::fail(EIO), "Input/output"},
      {"link fails", Op::link, Fault::fail(EPERM), "not permitted"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FaultyEnv env;
    GraphStore store(folder.path(), GraphStore::fileName, {&env, true});
    env.inject(c.op, c.fault);
    try {
      store.create({removal("a")});
      ADD_FAILURE();
    } catch (const GraphError& e) {
      const auto* storage = e.as<GraphError::Storage>();
      ASSERT_NE(storage, nullptr) << e.what();
      EXPECT_NE(storage->text.find(c.textHas), std::string::npos) << storage->text;
    }
    // One check covers both the journal and the temporary file, whatever name the latter has.
    EXPECT_TRUE(folder.names().empty());
    // A close that reports an error still counts as a call, so the row with the failing close must
    // balance like the others.
    EXPECT_EQ(env.calls(Op::open) - (c.op == Op::open ? 1 : 0), env.calls(Op::close));
  }
}

}  // namespace
}  // namespace ovra
