// The older format's line codec: loading with blank lines, torn tails, future
// records and corrupt lines; appends as one locked write that never buries a
// partial line; the record log's line form; the board journals' file names.
#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/journal_event.h"
#include "platform/file_fault_env.h"
#include "workspace/journal_store.h"
#include "workspace/json_lines.h"
#include "workspace/records_log.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// Held without a line feed so that each test picks the ending: with one the line is complete,
// without one it is the file's tail.
const std::string kRemoved = R"({"at":1,"change":{"removed":{"id":"a"}}})";
const std::string kRestored = R"({"at":2.5,"change":{"restored":{"id":"b"}}})";

// Gives the number of the failing line, 0 when the file loads, and -1 plus a test failure for
// another core error. Lines count from 1, so 0 cannot be mistaken for one.
std::int64_t corruptLine(const std::string& path) {
  try {
    (void)JSONLines::load<RecordEvent>(path);
  } catch (const OvraCoreError& e) {
    if (const auto* corrupt = e.as<OvraCoreError::CorruptJournal>()) return corrupt->line;
    ADD_FAILURE() << e.what();
    return -1;
  }
  return 0;
}

TEST(JSONLinesLoad, BlankLinesCountAndAnyBadCompleteLineFailsWithItsNumber) {
  TempFolder folder;
  const std::string path = folder.file("records.jsonl");
  writeBytes(path, kRemoved + "\n\n" + "{not json\n");
  EXPECT_EQ(corruptLine(path), 3);

  // The same cut-off line without its line feed is a torn tail.
  writeBytes(path, kRemoved + "\n\n" + R"({"at":3,"change":{"remo)");
  std::vector<RecordEvent> events = JSONLines::load<RecordEvent>(path);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], RecordEvent(1, RecordChange::Removed{"a"}));

  // A complete, valid last line without a line feed is read.
  writeBytes(path, kRemoved + "\n" + kRestored);
  events = JSONLines::load<RecordEvent>(path);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], RecordEvent(2.5, RecordChange::Restored{"b"}));

  // A missing file is no failure.
  EXPECT_TRUE(JSONLines::load<RecordEvent>(folder.file("none.jsonl")).empty());
}

TEST(JSONLinesLoad, FutureRecordsAreSkippedAndOtherShapesAreCorrupt) {
  struct Case {
    const char* line;
    bool skipped;  // else corrupt
  };
  // A line is skipped when its outer shape holds but its content cannot be read: an unknown kind,
  // or a known kind with a wrong field. It is corrupt when the shape itself fails: `at` as text,
  // no change member or two known ones, an array, or bytes that are not UTF-8.
  const Case cases[] = {
      {R"({"at":1,"change":{"archived":{"id":"a"}}})", true},   // a kind this version lacks
      {R"({"at":true,"change":{"archived":{}}})", true},        // true counts as a number here
      {R"({"at":1,"change":{"created":{"id":7}}})", true},      // known kind, mistyped field
      {R"({"at":1,"change":{"created":{"id":"a","kind":"robot","type":"t","values":{}}}})", true},
      {R"({"at":"1","change":{"archived":{"id":"a"}}})", false},  // text moment
      {R"({"at":1,"change":{"created":{},"patched":{}}})", false},  // two known members
      {R"({"at":1,"change":{}})", false},
      {R"([1,2])", false},
      {"\xff\xfe", false},
  };
  TempFolder folder;
  const std::string path = folder.file("records.jsonl");
  for (const Case& c : cases) {
    // The line feed keeps the case from passing as a torn tail. The valid second line shows that
    // loading goes on after a skipped record.
    writeBytes(path, std::string(c.line) + "\n" + kRemoved + "\n");
    if (c.skipped) {
      EXPECT_EQ(JSONLines::load<RecordEvent>(path).size(), 1u) << c.line;
    } else {
      EXPECT_EQ(corruptLine(path), 1) << c.line;
    }
  }
}

TEST(JSONLinesLoad, ChangeObjectsDecodeByTheirKnownMember) {
  TempFolder folder;
  const std::string path = folder.file("records.jsonl");
  // The extra member `note` is ignored beside the known one. A missing `space` and a null one both
  // read as no value, and the carriage return before the last line feed is accepted.
  writeBytes(path,
             R"({"at":1,"change":{"removed":{"id":"a"},"note":{"x":1}}})" "\n"
             R"({"at":2,"change":{"created":{"id":"p","kind":"person","type":"person","values":{"title":"Ann"}}}})" "\n"
             R"({"at":3,"change":{"created":{"id":"q","kind":"project","space":null,"type":"project","values":{}}}})" "\r\n");
  const std::vector<RecordEvent> events = JSONLines::load<RecordEvent>(path);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].change, RecordChange(RecordChange::Removed{"a"}));
  EXPECT_EQ(events[1].change, RecordChange(RecordChange::Created{
                                  "p", RecordKind::person, "person", std::nullopt, {{"title", "Ann"}}}));
  EXPECT_EQ(events[2].change.as<RecordChange::Created>()->space, std::nullopt);
}

TEST(JSONLinesAppend, WritesSortedCompactLinesWithPlainSlashesAndReadsThemBack) {
  TempFolder folder;
  const RecordStore store(folder.path());
  // The values are given as url, b, a and written as a, b, url. A null stays as a written member,
  // and slashes stay bare, unlike in focus.json.
  const std::vector<RecordEvent> events = {
      RecordEvent(1718000000.5, RecordChange::Created{"p1", RecordKind::project, "project", "s/1",
                                                      {{"url", "a/b"}, {"b", 1}, {"a", nullptr}}}),
      RecordEvent(2, RecordChange::Patched{"p1", {{"title", "x"}}}),
      RecordEvent(3, RecordChange::Retyped{"p1", "other"}),
  };
  store.append(events);
  EXPECT_EQ(readBytes(store.fileURL),
            R"({"at":1718000000.5,"change":{"created":{"id":"p1","kind":"project","space":"s/1","type":"project","values":{"a":null,"b":1,"url":"a/b"}}}})" "\n"
            R"({"at":2,"change":{"patched":{"id":"p1","values":{"title":"x"}}}})" "\n"
            R"({"at":3,"change":{"retyped":{"id":"p1","type":"other"}}})" "\n");
  EXPECT_EQ(store.load(), events);
  struct stat info {};
  ASSERT_EQ(::stat(store.fileURL.c_str(), &info), 0);
  // The umask can only be read by setting it, so the lambda sets 0 and puts the old value back at
  // once. A mask of 077, for example, leaves 0600. It belongs to the whole process, so no other
  // thread should create files meanwhile.
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
}

TEST(JSONLinesAppend, NothingToWriteOrNothingWritableTouchesNoFile) {
  TempFolder folder;
  JSONLines::append(std::vector<RecordEvent>{}, folder.file("missing/records.jsonl"));
  EXPECT_TRUE(folder.names().empty());

  const RecordStore store(folder.path());
  // Infinity has no JSON form. The first event alone could be written, but one bad event stops the
  // whole batch before the file is created.
  const std::vector<RecordEvent> bad = {
      RecordEvent(1, RecordChange::Removed{"a"}),
      RecordEvent(2, RecordChange::Patched{"a", {{"n", std::numeric_limits<double>::infinity()}}})};
  try {
    store.append(bad);
    FAIL() << "appended";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e.kind(), OvraCoreError::Kind::storage);
  }
  EXPECT_TRUE(folder.names().empty());
}

TEST(JSONLinesAppend, CutsATornTailFirstSoNoPartialLineIsBuried) {
  TempFolder folder;
  const JournalStore store(folder.path(), "main");
  // The tail starts after the last line feed. Appending straight behind it would join half a
  // record and a whole one into a single complete line, which a later load reports as corrupt.
  writeBytes(*store.fileURL, kRemoved + "\n" + R"({"at":2,"change":{"re)");
  const JournalEvent event(5, Change::Noted{"a/b"});
  store.append(event);
  EXPECT_EQ(readBytes(*store.fileURL),
            kRemoved + "\n" + R"({"at":5,"change":{"noted":{"text":"a/b"}}})" "\n");
}

TEST(JSONLinesAppend, FailedOrShortWriteLeavesTheFileAsItWas) {
  TempFolder folder;
  const RecordStore store(folder.path());
  writeBytes(store.fileURL, kRemoved + "\n");
  const std::vector<RecordEvent> batch = {RecordEvent(7, RecordChange::Removed{"z"}),
                                          RecordEvent(8, RecordChange::Restored{"z"})};
  // A short write has already put part of the batch in the file, so the append must cut the file
  // back to its earlier length before it throws.
  for (const Fault& fault : {Fault::shortBy(10, 0, 1), Fault::fail(ENOSPC, 0, 1)}) {
    FaultyEnv env;
    env.inject(Op::write, fault);
    EXPECT_THROW(store.append(batch, env), OvraCoreError);
    EXPECT_EQ(readBytes(store.fileURL), kRemoved + "\n");
  }
  FaultyEnv env;
  // A failed open reaches the caller as a storage error carrying the system's own text for the
  // code.
  env.inject(Op::open, Fault::fail(EACCES));
  try {
    store.append(batch, env);
    FAIL() << "appended";
  } catch (const OvraCoreError& e) {
    ASSERT_NE(e.as<OvraCoreError::Storage>(), nullptr);
    EXPECT_EQ(e.as<OvraCoreError::Storage>()->description, systemErrorText(EACCES));
  }
}

TEST(JSONLinesAppend, WaitsForTheExclusiveLockOfAnotherWriter) {
  TempFolder folder;
  const RecordStore store(folder.path());
  writeBytes(store.fileURL, kRemoved + "\n");
  // An flock belongs to the open file description, so a separate open in the same process is
  // enough to hold off the writer. A read-only descriptor can take the exclusive lock.
  const int held = ::open(store.fileURL.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::thread writer([&] { store.append({RecordEvent(2, RecordChange::Restored{"a"})}); });
  // Gives the writer time to reach the lock while the test still holds it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readBytes(store.fileURL), kRemoved + "\n");  // still waiting
  ::flock(held, LOCK_UN);
  // The unlock has to come before the join, or the two threads would wait for each other. The join
  // then makes sure the write is finished before the events are counted.
  writer.join();
  ::close(held);
  EXPECT_EQ(store.load().size(), 2u);
}

TEST(JSONLinesLoad, UnreadableFileFailsWithStorage) {
  TempFolder folder;
  const std::string path = folder.file("records.jsonl");
  writeBytes(path, kRemoved + "\n");
  FaultyEnv env;
  env.inject(Op::read, Fault::fail(EIO));
  try {
    (void)JSONLines::load<RecordEvent>(path, env);
    FAIL() << "loaded";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e.kind(), OvraCoreError::Kind::storage);
  }
  ::mkdir(folder.file("dir.jsonl").c_str(), 0755);
  // Something exists under this name, so it must not be taken for the missing file that loads as
  // empty.
  EXPECT_THROW((void)JSONLines::load<RecordEvent>(folder.file("dir.jsonl")), OvraCoreError);
}

TEST(JournalStore, NamesTheMainJournalAndOnlySafeBoardIdentifiers) {
  EXPECT_EQ(JournalStore::name("main"), "journal.jsonl");
  EXPECT_EQ(JournalStore::name("b-1"), "journal-b-1.jsonl");
  // The explicit length of 3 keeps the zero byte inside the identifier; built from the literal
  // alone, the view would end after "a".
  for (std::string_view unsafe : std::vector<std::string_view>{"", ".", "..", "../x", "a/b", std::string_view("a\0b", 3)}) {
    EXPECT_EQ(JournalStore::name(unsafe), std::nullopt) << unsafe;
  }
  EXPECT_EQ(JournalStore::name(std::string(201, 'x')), std::nullopt);

  TempFolder folder;
  // A bad identifier does not make the constructor throw. The store just has no file: loading
  // gives an empty journal, while an append fails rather than lose the event silently.
  const JournalStore unsafe(folder.path(), "../escape");
  EXPECT_EQ(unsafe.fileURL, std::nullopt);
  EXPECT_TRUE(unsafe.load().empty());
  EXPECT_THROW(unsafe.append(JournalEvent(1, Change::Noted{"x"})), OvraCoreError);
  EXPECT_TRUE(folder.names().empty());
}

}  // namespace
}  // namespace ovra
