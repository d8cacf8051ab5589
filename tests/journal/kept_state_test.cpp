#include "journal/kept_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/field_change.h"
#include "graph/graph_error.h"
#include "journal/coarse_clock_env.h"
#include "journal/graph_cache.h"
#include "journal/kept_history.h"
#include "journal/recording_env.h"
#include "platform/file_fault_env.h"
#include "platform/group_database_env.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::CoarseClockEnv;
using testing::GroupDatabaseEnv;
using testing::KeptHistory;
using testing::readBytes;
using testing::RecordingEnv;
using testing::TempFolder;
using testing::writeBytes;

// Journals from this size on are kept in these tests, so that small ones show
// every path.
constexpr std::uint64_t kKeepFrom = 2048;

// One run of a fresh process: its graph of the journal and whether that graph
// started from a kept state. It keeps what it read when `keep` is set, after
// `meanwhile` (what other processes do between its read and its keeper).
struct ProcessRun {
  Graph graph;
  bool fromKept = false;
  bool keepDue = false;  // before it kept
};

ProcessRun process(const GraphStore& store, const KeptState& kept, bool keep = true,
                   std::uint64_t keepFrom = kKeepFrom,
                   const std::function<void()>& meanwhile = nullptr) {
  GraphCache cache;
  cache.keepIn(kept);
  cache.keepFrom(keepFrom);
  ProcessRun run{cache.graph(store)};
  run.fromKept = cache.reads().kept == 1;
  run.keepDue = cache.keepDue();
  EXPECT_EQ(cache.reads().full, 1);
  if (meanwhile) meanwhile();
  if (keep) cache.keep();
  return run;
}

// Some elements' histories, the first and the last of each kind among them.
void expectSameHistories(const Graph& graph, const Graph& full, const KeptHistory& history) {
  std::vector<std::string> ids;
  for (const auto* list : {&history.nodes(), &history.edges()}) {
    for (std::size_t i = 0; i < list->size(); i += 1 + list->size() / 4) ids.push_back((*list)[i]);
    if (!list->empty()) ids.push_back(list->back());
  }
  for (const std::string& id : ids) {
    EXPECT_TRUE(graph.history(GraphID(id)) == full.history(GraphID(id))) << id;
    for (const char* key : {"title", "stage", "estimate"}) {
      EXPECT_TRUE(graph.fieldHistory(GraphID(id), key) == full.fieldHistory(GraphID(id), key))
          << id << " " << key;
    }
  }
}

// The graph must be the full replay of the journal, down to the histories.
void expectFullReplay(const Graph& graph, const GraphStore& store, const KeptHistory* history) {
  const Graph full(store.load());
  // Histories first: a graph from a kept state has not read its own yet.
  EXPECT_EQ(graph.eventCount(), full.events().size());
  if (history != nullptr) expectSameHistories(graph, full, *history);
  EXPECT_TRUE(graph == full);
  EXPECT_EQ(graph.skipped(), full.skipped());
}

// Appends need not reach the disk in these tests.
GraphStore unflushed(const std::string& folder) {
  return GraphStore(folder, GraphStore::fileName, {&Env::posix(), false});
}

std::uint64_t sizeOf(const std::string& path) { return std::filesystem::file_size(path); }

void rewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  // A later modification time, so that the rewrite shows on a coarse clock.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Replaces the first or the last "Task" title with one of equal length.
std::string renamedTask(std::string bytes, bool last) {
  const std::size_t at = last ? bytes.rfind("\"Task ") : bytes.find("\"Task ");
  bytes.replace(at, 5, "\"Tusk");
  return bytes;
}

// Several writers append a random history in random slices, now and then with
// a blank line or a torn tail after it (which the next append cuts). After
// each slice a fresh process reads the journal and keeps what it read: it
// must have started from the last process's kept state once one was written,
// and its graph must be the full replay, as must that of a process that
// starts from the kept state with nothing after it. More slices than a kept
// file holds digests, so the pieces are merged on the way. Now and then an
// earlier line is rewritten in place with the same length and more lines are
// appended between a process's read and its keeper: what that keeper keeps
// never passes for the rewritten journal.
// The journal offset the kept file of `journal` holds; 0 when none reads.
std::uint64_t keptOffsetOf(const KeptState& kept, const std::string& journal) {
  const int fd = ::open(journal.c_str(), O_RDONLY);
  const std::optional<KeptState::Contents> contents = kept.read(journal, Env::posix(), fd);
  ::close(fd);
  return contents ? contents->prefix.offset : 0;
}

TEST(KeptStateProcesses, EachProcessStartsFromWhatTheLastOneKept) {
  for (std::uint64_t seed : {7u, 19u, 23u}) {
    SCOPED_TRACE(seed);
    TempFolder journal, cache;
    const KeptState kept(cache.file("kept"));
    const std::vector<GraphStore> writers(3, unflushed(journal.path()));
    const GraphStore& store = writers.front();
    KeptHistory history(seed);
    std::mt19937_64 rng(seed);
    store.append(history.start());
    bool written = false;
    for (int slice = 0; slice < 40; ++slice) {
      for (int batch = 0, batches = 1 + static_cast<int>(rng() % 3); batch < batches; ++batch) {
        writers[rng() % writers.size()].append(history.next(1 + static_cast<int>(rng() % 6)));
      }
      if (rng() % 8 == 0) appendBytes(store.fileURL(), "\n");
      const bool torn = rng() % 8 == 0;
      if (torn) appendBytes(store.fileURL(), "{\"at\":5,\"change\":{\"nodeRem");
      const std::uint64_t size = sizeOf(store.fileURL());
      const std::string file = kept.fileFor(store.fileURL());
      const std::string before = written ? readBytes(file) : "";
      // A kept state only a few lines behind is left as it is.
      const std::uint64_t keptAt = keptOffsetOf(kept, store.fileURL());
      const bool staysBehind = keptAt > 0 && size - keptAt <= keptAt / GraphCache::kTailShare;
      const bool rewritten = !torn && rng() % 6 == 0;
      const Graph replayed(store.load());
      const ProcessRun run = process(store, kept, true, kKeepFrom, [&] {
        if (!rewritten) return;
        const std::string bytes = readBytes(store.fileURL());
        if (bytes.find("\"Task ") == std::string::npos) return;
        rewriteInPlace(store.fileURL(), renamedTask(bytes, false));
        writers[rng() % writers.size()].append(history.next(2));
      });
      EXPECT_EQ(run.fromKept, written) << slice;
      EXPECT_TRUE(run.graph == replayed) << slice;
      const bool keeps = !torn && size >= kKeepFrom;
      EXPECT_EQ(run.keepDue, keeps) << slice;
      if (rewritten) {
        const ProcessRun next = process(store, kept);
        expectFullReplay(next.graph, store, &history);
        written = sizeOf(store.fileURL()) >= kKeepFrom;
        continue;
      }
      // Each settled journal's state replaces the last one kept (unless that
      // one is only a few lines behind), and the next process, with nothing
      // written since, starts from the state kept and the lines after it.
      if (keeps) {
        EXPECT_EQ(readBytes(file) == before, staysBehind) << slice;
        const ProcessRun again = process(store, kept, false);
        EXPECT_TRUE(again.fromKept) << slice;
        expectFullReplay(again.graph, store, &history);
      }
      written = written || keeps;
    }
    EXPECT_TRUE(written);
    EXPECT_GT(Graph(store.load()).skipped(), 0);
  }
}

// A journal made by a random history, and a process that read it and kept
// what it read. Every group has another user in it: what its group may write,
// others may.
class KeptStateTest : public ::testing::Test {
 protected:
  KeptStateTest()
      : groups_(GroupDatabaseEnv::shared()), kept_(cache_.file("kept"), groups_), store_(unflushed(journal_.path())), history_(3) {
    store_.append(history_.start());
    store_.append(history_.next(60));
    process(store_, kept_);
    keptFile_ = kept_.fileFor(store_.fileURL());
    EXPECT_TRUE(std::filesystem::exists(keptFile_));
  }

  const std::string& path() const { return store_.fileURL(); }

  TempFolder journal_, cache_;
  GroupDatabaseEnv groups_;
  KeptState kept_;
  GraphStore store_;
  KeptHistory history_;
  std::string keptFile_;
};

// The kept state is used exactly while the journal still starts with the
// bytes it reflects; the graph is the full replay whatever happened.
TEST_F(KeptStateTest, UsedOnlyWhileTheJournalStartsWithTheKeptBytes) {
  const std::string base = readBytes(path());
  const std::string more = GraphStore::lines(history_.next(8));
  const std::size_t boundary = base.rfind('\n', base.size() / 2) + 1;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool fromKept;
  };
  const std::vector<Case> cases = {
      {"appended to", [&] { appendBytes(path(), more); }, true},
      {"rewritten in place with the same bytes", [&] { rewriteInPlace(path(), base); }, true},
      {"cut within what was appended after",
       [&] {
         appendBytes(path(), more);
         ::truncate(path().c_str(), static_cast<off_t>(base.size() + more.size() - 7));
       },
       true},
      {"truncated at a line boundary",
       [&] { ::truncate(path().c_str(), static_cast<off_t>(boundary)); }, false},
      {"truncated mid-line", [&] { ::truncate(path().c_str(), static_cast<off_t>(base.size() - 9)); },
       false},
      {"cut, then grown past the kept part",
       [&] {
         ::truncate(path().c_str(), static_cast<off_t>(boundary));
         appendBytes(path(), more + more);
       },
       false},
      {"rewritten in place, same length, near the start",
       [&] { rewriteInPlace(path(), renamedTask(base, false)); }, false},
      {"rewritten in place, same length, near the end",
       [&] { rewriteInPlace(path(), renamedTask(base, true)); }, false},
      {"replaced by a copy of itself",
       [&] {
         writeBytes(path() + ".new", base);
         ::rename((path() + ".new").c_str(), path().c_str());
       },
       false},
      {"replaced by another journal",
       [&] {
         writeBytes(path() + ".new", renamedTask(base, true) + more);
         ::rename((path() + ".new").c_str(), path().c_str());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path(), base);
    std::filesystem::remove(keptFile_);
    process(store_, kept_);
    c.change();
    const ProcessRun run = process(store_, kept_);
    EXPECT_EQ(run.fromKept, c.fromKept);
    expectFullReplay(run.graph, store_, &history_);
    // A settled journal was kept again, for the next process; a torn one was
    // not, and the next process starts from what was kept before, if it fits.
    const bool settled = readBytes(path()).ends_with('\n');
    const ProcessRun next = process(store_, kept_, false);
    EXPECT_EQ(next.fromKept, settled || c.fromKept);
    expectFullReplay(next.graph, store_, nullptr);
  }
}

// A line that cannot be read after the kept part fails the read as a full
// read fails, with the same line number.
TEST_F(KeptStateTest, UnreadableLineAfterTheKeptPartFailsAsAFullRead) {
  // Kept again by a process that started from the kept state: the line count
  // is carried on.
  store_.append(history_.next(2));
  ASSERT_TRUE(process(store_, kept_).fromKept);
  appendBytes(path(), "\n" + GraphStore::lines(history_.next(2)) + "not json\n");
  const auto failure = [&](std::optional<KeptState> kept) -> std::optional<GraphError> {
    GraphCache cache;
    cache.keepIn(std::move(kept));
    try {
      cache.graph(store_);
    } catch (const GraphError& e) {
      return e;
    }
    return std::nullopt;
  };
  const std::optional<GraphError> full = failure(std::nullopt);
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, GraphError::corruptJournal(63 + 2 + 1 + 2 + 1));
  EXPECT_EQ(failure(kept_), full);
}

// A prefix a kept file could not have been written with (counts that do not
// fit its bytes, an end inside a line) is never read on from, even from a
// file whose checksum and journal digests fit.
TEST_F(KeptStateTest, ImpossiblePrefixesAreIgnored) {
  store_.append(history_.next(2));  // a tail to read on into
  const std::string base = readBytes(path());
  const std::uint64_t end = base.rfind('\n', base.size() - 2) + 1;
  struct stat st;
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  // Made like a replay of the journal's first lines would make them.
  std::vector<GraphEvent> events = store_.load();
  events.pop_back();
  const Graph before(events);
  const std::int64_t lines = static_cast<std::int64_t>(events.size());
  const std::int64_t skipped = before.skipped();
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::int64_t lines;
    std::int64_t skipped;
    bool used;
  };
  const std::vector<Case> cases = {
      {"as written", end, lines, skipped, true},
      {"the most lines there are", end, std::numeric_limits<std::int64_t>::max(), skipped, false},
      {"more lines than bytes", end, static_cast<std::int64_t>(end) + 1, skipped, false},
      {"more skipped than lines", end, lines, lines + 1, false},
      {"an end inside a line", end - 3, lines, skipped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptState::Prefix prefix;
    prefix.offset = c.offset;
    prefix.pieces = {KeptState::Piece{c.offset, KeyedHash::hash(prefix.key, readBytes(path()).substr(0, c.offset))}};
    prefix.device = static_cast<std::int64_t>(st.st_dev);
    prefix.inode = st.st_ino;
    prefix.lines = c.lines;
    prefix.skipped = c.skipped;
    ASSERT_TRUE(kept_.write(path(), prefix, before));
    const ProcessRun run = process(store_, kept_, false);
    EXPECT_EQ(run.fromKept, c.used);
    expectFullReplay(run.graph, store_, nullptr);
  }
}

// Failed calls on the kept file or while digesting the journal cost the
// kept state, never the graph: a failed write leaves the last kept file in
// place, a failed read reads the journal whole, and no descriptor is left open.
TEST_F(KeptStateTest, FailedCallsFallBackToTheJournal) {
  using testing::Fault;
  using testing::Op;
  store_.append(history_.next(3));  // a journal written since it was kept
  const std::string keptBytes = readBytes(keptFile_);
  struct Case {
    const char* name;
    bool onJournal;  // else on the kept files
    Op op;
    Fault fault;
    bool fromKept;
  };
  const std::vector<Case> cases = {
      {"kept file cannot be written", false, Op::write, Fault::fail(ENOSPC), true},
      {"kept file cannot be renamed into place", false, Op::rename, Fault::fail(EIO), true},
      {"kept file cannot be read", false, Op::pread, Fault::fail(EIO), false},
      {"kept file comes in short reads", false, Op::pread, Fault::shortBy(7), true},
      {"journal cannot be digested", true, Op::pread, Fault::fail(EIO), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(keptFile_, keptBytes);
    testing::FaultyEnv env;
    const GraphStore store =
        c.onJournal ? GraphStore(journal_.path(), GraphStore::fileName, {&env, false}) : store_;
    const KeptState kept = c.onJournal ? kept_ : KeptState(cache_.file("kept"), env);
    env.inject(c.op, c.fault);
    const ProcessRun run = process(store, kept);
    EXPECT_EQ(run.fromKept, c.fromKept);
    expectFullReplay(run.graph, store_, nullptr);
    EXPECT_EQ(env.calls(Op::open), env.calls(Op::close));
    // Whatever was or was not written, nothing is left behind (but the
    // keepers' locks) and the next process is served.
    const std::string name = std::filesystem::path(keptFile_).filename().string();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kept_.folder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{name, name + ".keeping.lock",
                                               name + ".waiting.lock"}));
    const ProcessRun next = process(store_, kept_, false);
    EXPECT_TRUE(next.fromKept);
    expectFullReplay(next.graph, store_, nullptr);
  }
}

// The history behind a kept graph is read from the kept file only when asked
// for. A read that fails then is a typed error of that read alone: the graph's
// state stays as it was, and the next read tries again.
TEST_F(KeptStateTest, HistoryThatCannotBeReadLaterIsATypedError) {
  using testing::Fault;
  using testing::Op;
  testing::FaultyEnv env;
  const ProcessRun run = process(store_, KeptState(cache_.file("kept"), env), false);
  ASSERT_TRUE(run.fromKept);
  const Graph full(store_.load());
  env.inject(Op::pread, Fault::fail(EIO, 0, 1));
  try {
    (void)run.graph.events();
    ADD_FAILURE() << "the history was read";
  } catch (const GraphError& e) {
    EXPECT_EQ(e.kind(), GraphError::Kind::storage);
  }
  EXPECT_EQ(run.graph.liveNodes().size(), full.liveNodes().size());
  EXPECT_EQ(env.calls(Op::open), env.calls(Op::close) + 1);  // the kept file, held for the history
  expectFullReplay(run.graph, store_, &history_);
  EXPECT_EQ(env.calls(Op::open), env.calls(Op::close));  // let go once read
}

// A keeper whose graph came from a kept state that can no longer give the
// history behind it keeps nothing, and fails nothing: the kept file stays as
// it was, and the next process reads the journal from it.
TEST_F(KeptStateTest, AKeeperThatCannotReadTheKeptHistoryKeepsNothing) {
  using testing::Fault;
  using testing::Op;
  testing::FaultyEnv env;
  GraphCache cache;
  cache.keepIn(KeptState(cache_.file("kept"), env));
  cache.keepFrom(kKeepFrom);
  store_.append(history_.next(60));
  (void)cache.graph(store_);
  ASSERT_EQ(cache.reads().kept, 1);
  ASSERT_TRUE(cache.keepDue());
  const std::string before = readBytes(keptFile_);
  env.inject(Op::pread, Fault::fail(EIO));
  EXPECT_NO_THROW(cache.keep());
  env.clear();
  EXPECT_EQ(readBytes(keptFile_), before);
  const ProcessRun next = process(store_, kept_, false);
  EXPECT_TRUE(next.fromKept);
  expectFullReplay(next.graph, store_, &history_);
}

// Damage anywhere in a kept file (a changed byte, a cut, an extra byte) and
// the kept state is ignored: the process reads the journal whole.
TEST(KeptStateDamage, DamagedKeptFileIsIgnored) {
  TempFolder journal, cache;
  const KeptState kept(cache.file("kept"));
  const GraphStore store = unflushed(journal.path());
  KeptHistory history(11);
  store.append(history.start());
  store.append(history.next(6));
  constexpr std::uint64_t kTiny = 256;
  ASSERT_GE(sizeOf(store.fileURL()), kTiny);
  process(store, kept, true, kTiny);
  const std::string file = kept.fileFor(store.fileURL());
  const std::string genuine = readBytes(file);
  ASSERT_TRUE(process(store, kept, false, kTiny).fromKept);
  const auto expectIgnored = [&](const std::string& bytes, const std::string& what) {
    writeBytes(file, bytes);
    const ProcessRun run = process(store, kept, false, kTiny);
    EXPECT_FALSE(run.fromKept) << what;
    EXPECT_TRUE(run.graph == Graph(store.load())) << what;
  };
  for (std::size_t i = 0; i < genuine.size(); ++i) {
    std::string bytes = genuine;
    bytes[i] = static_cast<char>(bytes[i] ^ (1 << (i % 8)));
    expectIgnored(bytes, "byte " + std::to_string(i));
  }
  for (std::size_t n = 0; n < genuine.size(); n += 1 + n / 8) {
    expectIgnored(genuine.substr(0, n), "cut to " + std::to_string(n));
  }
  expectIgnored(genuine + '\0', "an extra byte");
}

// Kept files another user could have written, or reached through a link, are
// never read; neither is the kept file of another path to the same journal.
TEST_F(KeptStateTest, KeptFilesNotSurelyOursAreIgnored) {
  const std::string keptBytes = readBytes(keptFile_);
  struct Case {
    const char* name;
    std::function<bool()> setUp;  // false: cannot be set up here
    std::function<void()> tearDown;
  };
  const std::string folder = kept_.folder();
  const std::string moved = journal_.file("kept-elsewhere");
  const std::vector<Case> cases = {
      {"folder writable by its group", [&] { return ::chmod(folder.c_str(), 0770) == 0; },
       [&] { ::chmod(folder.c_str(), 0700); }},
      {"folder writable by others", [&] { return ::chmod(folder.c_str(), 0703) == 0; },
       [&] { ::chmod(folder.c_str(), 0700); }},
      {"folder holding it writable by its group",
       [&] { return ::chmod(cache_.path().c_str(), 0770) == 0; },
       [&] { ::chmod(cache_.path().c_str(), 0700); }},
      {"folder holding it owned by another user",
       [&] { return ::geteuid() == 0 && ::chown(cache_.path().c_str(), 4242, 4242) == 0; },
       [&] { (void)::chown(cache_.path().c_str(), ::geteuid(), ::getegid()); }},
      {"file owned by another user",
       [&] { return ::geteuid() == 0 && ::chown(keptFile_.c_str(), 4242, 4242) == 0; },
       [&] { (void)::chown(keptFile_.c_str(), ::geteuid(), ::getegid()); }},
      {"symbolic link at the file's path",
       [&] {
         writeBytes(moved, keptBytes);
         std::filesystem::remove(keptFile_);
         return ::symlink(moved.c_str(), keptFile_.c_str()) == 0;
       },
       [&] {
         std::filesystem::remove(keptFile_);
         writeBytes(keptFile_, keptBytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(process(store_, kept_, false).fromKept);
    if (!c.setUp()) {
      c.tearDown();
      continue;
    }
    const ProcessRun run = process(store_, kept_, false);
    EXPECT_FALSE(run.fromKept);
    expectFullReplay(run.graph, store_, nullptr);
    c.tearDown();
  }

  // A kept-state folder reached through a symbolic link.
  const std::string link = journal_.file("kept-link");
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_FALSE(process(store_, KeptState(link), false).fromKept);

  // The same journal under another path (a hard link): the same identity,
  // status and bytes, but a kept file is for the path it names.
  TempFolder other;
  const GraphStore linked = unflushed(other.path());
  ASSERT_EQ(::link(path().c_str(), linked.fileURL().c_str()), 0);
  writeBytes(kept_.fileFor(linked.fileURL()), keptBytes);
  const ProcessRun run = process(linked, kept_, false);
  EXPECT_FALSE(run.fromKept);
  expectFullReplay(run.graph, linked, nullptr);
}

// Folders and a file that only the user's private group may write besides
// the user are the user's own: the kept state in them is used. With another
// user in that group, it is not.
TEST_F(KeptStateTest, KeptStateOnlyTheUsersPrivateGroupMayWriteIsUsed) {
  GroupDatabaseEnv own(GroupDatabaseEnv::own());
  const KeptState ours(kept_.folder(), own);
  ASSERT_EQ(::chmod(cache_.path().c_str(), 0770), 0);
  ASSERT_EQ(::chmod(kept_.folder().c_str(), 0770), 0);
  ASSERT_EQ(::chmod(keptFile_.c_str(), 0660), 0);
  EXPECT_TRUE(process(store_, ours, false).fromKept);
  EXPECT_FALSE(process(store_, kept_, false).fromKept);
}

// A kept file that its group or others may write is passed over, whoever
// owns it; the next keep replaces it with one only its owner may read or
// write, which the process after it starts from.
TEST_F(KeptStateTest, AKeptFileOthersMayWriteIsPassedOverAndReplaced) {
  for (const mode_t mode : {0620, 0602, 0666}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(keptFile_.c_str(), mode), 0);
    const ProcessRun run = process(store_, kept_);
    EXPECT_FALSE(run.fromKept);
    expectFullReplay(run.graph, store_, nullptr);
    EXPECT_EQ(std::filesystem::status(keptFile_).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(process(store_, kept_, false).fromKept);
  }
}

// Counts the bytes read from the journal at offsets (where the kept part is
// checked).
class CountingEnv : public EnvWrapper {
 public:
  CountingEnv() : EnvWrapper(Env::posix()) {}
  SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    const SysResult r = EnvWrapper::pread(fd, buffer, count, offset);
    if (r.ok()) bytesRead_ += static_cast<std::uint64_t>(r.value);
    return r;
  }
  std::uint64_t bytesRead() const { return bytesRead_; }
  void resetCount() { bytesRead_ = 0; }

 private:
  std::uint64_t bytesRead_ = 0;
};

// A status seen within one step of the clock of its change time proves
// nothing: a rewrite of the same length in that step leaves it as it was. It
// is never kept, and the next process checks the journal's bytes instead.
TEST(KeptStateSettling, StatusWithinOneClockStepOfItsChangeIsNeverTrusted) {
  TempFolder journal, cache;
  CoarseClockEnv env;
  const KeptState kept(cache.file("kept"));
  const GraphStore store(journal.path(), GraphStore::fileName, {&env, false});
  KeptHistory history(13);
  store.append(history.start());
  store.append(history.next(60));
  process(store, kept);
  ASSERT_TRUE(std::filesystem::exists(kept.fileFor(store.fileURL())));
  const std::string bytes = readBytes(store.fileURL());
  const int fd = ::open(store.fileURL().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string renamed = renamedTask(bytes, true);
  ASSERT_EQ(::pwrite(fd, renamed.data(), renamed.size(), 0), static_cast<ssize_t>(renamed.size()));
  ::close(fd);
  const ProcessRun run = process(store, kept, false);
  EXPECT_FALSE(run.fromKept);
  expectFullReplay(run.graph, store, &history);
}

// On a fine clock the keeper waits out the step and checks the bytes once:
// the status it keeps then spares the next process reading the journal.
TEST(KeptStateSettling, SettledStatusSparesTheNextProcessTheJournalsBytes) {
  TempFolder journal, cache;
  CountingEnv env;
  const KeptState kept(cache.file("kept"));
  const GraphStore counted(journal.path(), GraphStore::fileName, {&env, false});
  KeptHistory history(17);
  counted.append(history.start());
  counted.append(history.next(60));
  process(counted, kept);
  env.resetCount();
  const ProcessRun run = process(counted, kept, false);
  EXPECT_TRUE(run.fromKept);
  // The last byte of the kept part and the few the cache holds on to.
  EXPECT_LE(env.bytesRead(), 1 + 256);
  ASSERT_GT(sizeOf(counted.fileURL()), 4096);
  expectFullReplay(run.graph, counted, &history);
}

// Keepers take turns, and those that come while one keeps coalesce: one
// waits, and keeps the journal as it stands when its turn comes (with what was
// appended while it waited); a keeper that finds one waiting leaves it to that
// one and writes nothing.
TEST(KeptStateFolder, KeepersTakeTurnsAndTheOneWaitingKeepsWhatCameMeanwhile) {
  // Tells when a keeper starts to wait for its turn.
  class WaitingEnv : public EnvWrapper {
   public:
    WaitingEnv() : EnvWrapper(Env::posix()) {}
    SysResult flock(int fd, int operation) override {
      if (operation == LOCK_EX) {
        const std::lock_guard<std::mutex> guard(mutex_);
        waits_ = true;
        changed_.notify_all();
      }
      return EnvWrapper::flock(fd, operation);
    }
    void untilWaiting() {
      std::unique_lock<std::mutex> guard(mutex_);
      changed_.wait(guard, [&] { return waits_; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waits_ = false;
  } env;
  TempFolder journal, cache;
  const KeptState kept(cache.file("kept"));
  const KeptState watched(cache.file("kept"), env);
  const GraphStore store(journal.path(), GraphStore::fileName, {&Env::posix(), false});
  KeptHistory history(7);
  store.append(history.start());
  store.append(history.next(60));
  std::optional<FileDescriptor> working = kept.awaitKeepingTurn(store.fileURL());
  ASSERT_TRUE(working);
  std::thread waiter([&] { process(store, watched); });
  env.untilWaiting();
  store.append(history.next(30));
  process(store, kept);
  EXPECT_FALSE(std::filesystem::exists(kept.fileFor(store.fileURL())));
  working.reset();
  waiter.join();
  const ProcessRun run = process(store, kept, false);
  EXPECT_TRUE(run.fromKept);
  EXPECT_FALSE(run.keepDue);
  expectFullReplay(run.graph, store, &history);
}

// The keeper's kept file reaches the disk before it takes its name, so that
// the next command's flush of its append does not write out those megabytes;
// a beside form, which a quick command writes while the user waits, is not
// flushed.
TEST(KeptStateFolder, TheKeptFileIsOnDiskBeforeItTakesItsName) {
  TempFolder journal, cache;
  RecordingEnv env;
  const KeptState kept(cache.file("kept"), env);
  const std::string path = journal.file("graph.jsonl");
  writeBytes(path, "");
  const std::string name = std::filesystem::path(kept.fileFor(path)).filename();
  auto flushes = [](auto from, auto to) {
    return std::count(from, to, "fsync") + std::count(from, to, "fdatasync");
  };
  ASSERT_TRUE(kept.write(path, KeptState::Prefix{}, Graph()));
  const std::vector<std::string> written = std::exchange(env.calls, {});
  const auto renamed = std::find(written.begin(), written.end(), "rename " + name);
  ASSERT_NE(renamed, written.end());
  EXPECT_GT(flushes(written.begin(), renamed), 0);
  ASSERT_TRUE(kept.writeBeside(path, "scopes", KeptState::Beside{KeptState::Prefix{}, "form"}));
  const std::vector<std::string> beside = std::exchange(env.calls, {});
  EXPECT_NE(std::find(beside.begin(), beside.end(), "rename " + name + ".scopes"), beside.end());
  EXPECT_EQ(flushes(beside.begin(), beside.end()), 0);
}

// The kept folder is used as it was found and checked: a folder put at its
// path meanwhile (a link to a folder another user chose) never receives a
// kept file, nor loses old temporary files to the clean-up.
TEST(KeptStateFolder, FolderSwappedAfterItsCheckIsNotWrittenThrough) {
  TempFolder journal, home, elsewhere;
  const std::string folder = home.file("kept");
  const std::string moved = home.file("kept-moved");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string stale = elsewhere.file(".old.kept.tmp");
  writeBytes(stale, "left by someone");
  const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
  // Swaps the folder for a link once the keeper has looked at it.
  class SwappingEnv : public EnvWrapper {
   public:
    SwappingEnv(std::string folder, std::string moved, std::string target)
        : EnvWrapper(Env::posix()), folder_(folder), moved_(moved), target_(target) {}
    SysResult openAt(int folder, const std::string& name, int flags, mode_t mode) override {
      const SysResult r = EnvWrapper::openAt(folder, name, flags, mode);
      // The write's look, after the reader's and the claim's.
      if (name == lastComponent(folder_) && (flags & O_DIRECTORY) != 0 && ++looks_ == 3) {
        ::rename(folder_.c_str(), moved_.c_str());
        (void)!::symlink(target_.c_str(), folder_.c_str());
      }
      return r;
    }

   private:
    std::string folder_, moved_, target_;
    int looks_ = 0;
  } env(folder, moved, elsewhere.path());
  const GraphStore store = unflushed(journal.path());
  KeptHistory history(19);
  store.append(history.start());
  store.append(history.next(60));
  const KeptState kept(folder, env);
  process(store, kept);
  EXPECT_EQ(elsewhere.names(), std::vector<std::string>{".old.kept.tmp"});
  EXPECT_EQ(home.names(), (std::vector<std::string>{"kept", "kept-moved"}));
  EXPECT_TRUE(std::filesystem::exists(
      moved + "/" + std::filesystem::path(kept.fileFor(store.fileURL())).filename().string()));
}

// The kept folder is "ovra/kept" in the cache home, and both are reached
// without a link: where another user may write into the cache home and put
// a link at "ovra" to a folder of this user's that holds a private "kept",
// the keeper neither writes there nor clears that folder's old temporary
// files. The cache home itself may be a link, and what is missing below it
// is made private.
TEST(KeptStateFolder, OnlyTheCacheHomeMayBeReachedThroughALink) {
  TempFolder journal, shared, victim, real;
  const GraphStore store = unflushed(journal.path());
  KeptHistory history(29);
  store.append(history.start());
  store.append(history.next(60));

  ASSERT_EQ(::chmod(shared.path().c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(victim.file("kept").c_str(), 0700), 0);
  const std::vector<std::string> stale = {".a.tmp", ".b.kept.tmp", ".c.kept.scopes.tmp"};
  const struct timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 7200, 0}};
  for (const std::string& name : stale) {
    const std::string file = victim.file("kept/" + name);
    writeBytes(file, "the user's own");
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  }
  ASSERT_EQ(::symlink(victim.path().c_str(), shared.file("ovra").c_str()), 0);
  const KeptState planted(shared.file("ovra/kept"));
  process(store, planted);
  EXPECT_FALSE(process(store, planted, false).fromKept);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(victim.file("kept"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, stale);

  const std::string home = journal.file("home");
  ASSERT_EQ(::symlink(real.path().c_str(), home.c_str()), 0);
  const KeptState kept(home + "/ovra/kept");
  process(store, kept);
  EXPECT_TRUE(process(store, kept, false).fromKept);
  for (const char* made : {"ovra", "ovra/kept"}) {
    EXPECT_EQ(std::filesystem::status(real.file(made)).permissions(),
              std::filesystem::perms::owner_all)
        << made;
  }
}

// A journal edited by hand or merged by a sync tool may create a type in one
// Unicode normal form and a node of it in another, then retype that node:
// the graph keeps the node's spelling as a key of its type lists, which no
// element spells so any more. Such a journal is kept all the same, and the
// next process starts from what was kept.
TEST(KeptStateSpelling, ATypeSpelledTwoWaysIsKeptAndReadBack) {
  TempFolder journal, cache;
  const KeptState kept(cache.file("kept"));
  const GraphStore store = unflushed(journal.path());
  KeptHistory history(29);
  store.append(history.start());
  store.append({
      GraphEvent(1, GraphChange::nodeCreated(GraphID("type:caf\xC3\xA9"), GraphID("meta:type"), {})),
      GraphEvent(2, GraphChange::nodeCreated(GraphID("spelled"), GraphID("type:cafe\xCC\x81"), {})),
      GraphEvent(3, GraphChange::nodeRetyped(GraphID("spelled"), GraphID("type:task"))),
  });
  store.append(history.next(60));
  ASSERT_GE(sizeOf(store.fileURL()), kKeepFrom);
  const ProcessRun first = process(store, kept);
  EXPECT_TRUE(first.keepDue);
  const ProcessRun next = process(store, kept, false);
  EXPECT_TRUE(next.fromKept);
  expectFullReplay(next.graph, store, &history);
  ASSERT_TRUE(next.graph.node(GraphID("spelled")).has_value());
  EXPECT_EQ(next.graph.node(GraphID("spelled"))->type, GraphID("type:task"));
}

// Without a lower threshold, small journals are never kept and large ones are.
TEST(KeptStateThreshold, OnlyLargeJournalsAreKept) {
  TempFolder journal, cache;
  const KeptState kept(cache.file("kept"));
  const GraphStore store = unflushed(journal.path());
  KeptHistory history(5);
  store.append(history.start());
  while (sizeOf(store.fileURL()) < GraphCache::kKeptFrom - 16384) store.append(history.next(20));
  while (sizeOf(store.fileURL()) < GraphCache::kKeptFrom) store.append(history.next(1));
  std::string bytes = readBytes(store.fileURL());
  bytes.erase(bytes.rfind('\n', bytes.size() - 2) + 1);  // just under the threshold
  writeBytes(store.fileURL(), bytes);
  ASSERT_LT(sizeOf(store.fileURL()), GraphCache::kKeptFrom);
  const auto keepWithDefaults = [&] {
    GraphCache defaults;
    defaults.keepIn(kept);
    defaults.graph(store);
    defaults.keep();
  };
  keepWithDefaults();
  EXPECT_FALSE(std::filesystem::exists(kept.fileFor(store.fileURL())));

  // The line cut above may have been longer than the next one.
  while (sizeOf(store.fileURL()) < GraphCache::kKeptFrom) store.append(history.next(1));
  keepWithDefaults();
  store.append(history.next(3));
  const ProcessRun run = process(store, kept, false, GraphCache::kKeptFrom);
  EXPECT_TRUE(run.fromKept);
  expectFullReplay(run.graph, store, &history);
}

}  // namespace
}  // namespace ovra
