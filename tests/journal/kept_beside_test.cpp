// Beside forms (KeptState::readBeside/writeBeside/holdsExactly) and how the
// graph cache writes and settles them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "journal/coarse_clock_env.h"
#include "journal/graph_cache.h"
#include "journal/journal_test_events.h"
#include "journal/kept_state.h"
#include "platform/file_fault_env.h"
#include "platform/group_database_env.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::CoarseClockEnv;
using testing::GroupDatabaseEnv;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;
using Beside = KeptState::Beside;
using Piece = KeptState::Piece;
using Prefix = KeptState::Prefix;

// The status fields a prefix keeps, as the file system reports them.
FileStatus statusOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  FileStatus status;
  status.device = static_cast<std::int64_t>(st.st_dev);
  status.inode = st.st_ino;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modifiedSeconds = st.st_mtim.tv_sec;
  status.modifiedNanoseconds = st.st_mtim.tv_nsec;
  status.changedSeconds = st.st_ctim.tv_sec;
  status.changedNanoseconds = st.st_ctim.tv_nsec;
  return status;
}

// The prefix of the journal at `path` up to the last of `ends`, digested in
// pieces ending at each of them, from the bytes as they stand.
Prefix prefixOf(const std::string& path, const std::vector<std::uint64_t>& ends,
                bool withStatus) {
  const std::string bytes = readBytes(path);
  const FileStatus status = statusOf(path);
  Prefix prefix;
  prefix.device = status.device;
  prefix.inode = status.inode;
  std::uint64_t from = 0;
  for (std::uint64_t end : ends) {
    prefix.pieces.push_back(Piece{end, KeyedHash::hash(prefix.key, bytes.substr(from, end - from))});
    from = end;
  }
  prefix.offset = from;
  prefix.lines = std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from), '\n');
  if (withStatus) prefix.status = status;
  return prefix;
}

void rewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Whether the journal at `path` holds exactly the prefix's bytes.
bool holds(const Prefix& prefix, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  const bool held = KeptState::holdsExactly(prefix, Env::posix(), fd);
  ::close(fd);
  return held;
}

constexpr char kJournalLines[] = "{\"a\":1}\n{\"b\":22}\n{\"c\":333}\n";

class KeptBesideTest : public ::testing::Test {
 protected:
  // Every group has another user in it: what its group may write, others may.
  KeptBesideTest()
      : groups_(GroupDatabaseEnv::shared()),
        kept_(cache_.file("kept"), groups_),
        journal_(journal_folder_.file("graph.jsonl")) {
    writeBytes(journal_, kJournalLines);
  }

  TempFolder journal_folder_, cache_;
  GroupDatabaseEnv groups_;
  KeptState kept_;
  std::string journal_;
};

// What is written reads back the same, status, pieces and any bytes of the
// form included, under "<kept file>.<name>"; each name is a file of its own.
TEST_F(KeptBesideTest, WrittenFormReadsBack) {
  Beside beside{prefixOf(journal_, {8, 17, 27}, true), std::string("\xff\0 not UTF-8", 12)};
  beside.prefix.skipped = 1;
  ASSERT_TRUE(kept_.writeBeside(journal_, "scopes", beside));
  EXPECT_EQ(kept_.readBeside(journal_, "scopes"), beside);
  EXPECT_TRUE(std::filesystem::exists(kept_.fileFor(journal_) + ".scopes"));
  EXPECT_FALSE(kept_.readBeside(journal_, "scopes-2"));
  const Beside empty{Prefix{}, ""};
  ASSERT_TRUE(kept_.writeBeside(journal_, "Scopes-2", empty));
  EXPECT_EQ(kept_.readBeside(journal_, "Scopes-2"), empty);
  EXPECT_EQ(kept_.readBeside(journal_, "scopes"), beside);
  // The most pieces a beside form holds (a kept file holds far fewer).
  Beside many{Prefix{}, "f"};
  for (std::uint64_t end = 1; end <= KeptState::kMaxBesidePieces; ++end) {
    many.prefix.pieces.push_back(Piece{end, KeyedHash::hash(many.prefix.key, std::to_string(end))});
  }
  many.prefix.offset = KeptState::kMaxBesidePieces;
  ASSERT_TRUE(kept_.writeBeside(journal_, "many", many));
  EXPECT_EQ(kept_.readBeside(journal_, "many"), many);
  // The kept file of the journal is none of them.
  const int fd = ::open(journal_.c_str(), O_RDONLY);
  EXPECT_FALSE(kept_.read(journal_, Env::posix(), fd));
  ::close(fd);
}

// Names that are not letters, digits and '-', and prefixes a reader would
// not take back, are never written; nothing is left in the folder.
TEST_F(KeptBesideTest, RefusedNamesAndPrefixes) {
  const Beside good{prefixOf(journal_, {8, 27}, false), "form"};
  const std::vector<std::string> names = {
      "", "a/b", "..", ".", "../x", "x.y", "a b", "\xc3\xa9", std::string(65, 'a'),
      std::string("a\0b", 3)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(kept_.writeBeside(journal_, name, good));
    EXPECT_FALSE(kept_.readBeside(journal_, name));
  }
  const auto changed = [&](const std::function<void(Prefix&)>& change) {
    Beside beside = good;
    change(beside.prefix);
    return beside;
  };
  struct Case {
    const char* name;
    Beside beside;
  };
  const std::vector<Case> cases = {
      {"pieces short of the offset", changed([](Prefix& p) { p.offset = 30; })},
      {"pieces past the offset", changed([](Prefix& p) { p.offset = 20; })},
      {"no pieces for some bytes", changed([](Prefix& p) { p.pieces.clear(); })},
      {"pieces out of order", changed([](Prefix& p) { std::swap(p.pieces[0], p.pieces[1]); })},
      {"an empty piece", changed([](Prefix& p) { p.pieces.insert(p.pieces.begin(), Piece{0, {}}); })},
      {"more lines than bytes", changed([](Prefix& p) { p.lines = 28; })},
      {"more skipped than lines", changed([](Prefix& p) { p.skipped = 4; })},
      {"one piece too many", changed([](Prefix& p) {
         p.pieces.clear();
         for (std::uint64_t end = 1; end <= KeptState::kMaxBesidePieces + 1; ++end) {
           p.pieces.push_back(Piece{end, {}});
         }
         p.offset = p.lines = KeptState::kMaxBesidePieces + 1;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(kept_.writeBeside(journal_, "scopes", c.beside));
  }
  EXPECT_EQ(cache_.names(), std::vector<std::string>{});
}

// A beside file that was damaged, cut or grown, or that was written for
// another journal path or name, or that another user could have put there,
// reads as absent.
TEST_F(KeptBesideTest, DamagedOrForeignFilesReadAbsent) {
  const Beside beside{prefixOf(journal_, {8, 27}, true), "the form"};
  ASSERT_TRUE(kept_.writeBeside(journal_, "scopes", beside));
  const std::string file = kept_.fileFor(journal_) + ".scopes";
  const std::string genuine = readBytes(file);
  for (std::size_t i = 0; i < genuine.size(); ++i) {
    std::string bytes = genuine;
    bytes[i] = static_cast<char>(bytes[i] ^ (1 << (i % 8)));
    writeBytes(file, bytes);
    EXPECT_FALSE(kept_.readBeside(journal_, "scopes")) << "byte " << i;
  }
  for (std::size_t n = 0; n < genuine.size(); n += 7) {
    writeBytes(file, genuine.substr(0, n));
    EXPECT_FALSE(kept_.readBeside(journal_, "scopes")) << "cut to " << n;
  }
  writeBytes(file, genuine + '\0');
  EXPECT_FALSE(kept_.readBeside(journal_, "scopes"));
  writeBytes(file, genuine);
  ASSERT_EQ(kept_.readBeside(journal_, "scopes"), beside);

  // The very bytes under another journal's or another form's name.
  const std::string other = journal_folder_.file("other.jsonl");
  writeBytes(kept_.fileFor(other) + ".scopes", genuine);
  EXPECT_FALSE(kept_.readBeside(other, "scopes"));
  writeBytes(kept_.fileFor(journal_) + ".boards", genuine);
  EXPECT_FALSE(kept_.readBeside(journal_, "boards"));

  // A folder others may write into, and a link in place of the file.
  ASSERT_EQ(::chmod(kept_.folder().c_str(), 0770), 0);
  EXPECT_FALSE(kept_.readBeside(journal_, "scopes"));
  ASSERT_EQ(::chmod(kept_.folder().c_str(), 0700), 0);
  const std::string moved = journal_folder_.file("moved");
  writeBytes(moved, genuine);
  std::filesystem::remove(file);
  ASSERT_EQ(::symlink(moved.c_str(), file.c_str()), 0);
  EXPECT_FALSE(kept_.readBeside(journal_, "scopes"));

  // A file its group or others may write, the owner's though it is: passed
  // over, and the next write replaces it with one only its owner may write.
  std::filesystem::remove(file);
  ASSERT_TRUE(kept_.writeBeside(journal_, "scopes", beside));
  for (const mode_t mode : {0620, 0602}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    EXPECT_FALSE(kept_.readBeside(journal_, "scopes")) << mode;
    ASSERT_TRUE(kept_.writeBeside(journal_, "scopes", beside));
    EXPECT_EQ(kept_.readBeside(journal_, "scopes"), beside) << mode;
  }
}

// The journal holds exactly a prefix's bytes only while it is that very file,
// of that very length, with those bytes: the status, when recorded and
// unchanged, vouches for them; otherwise the digests decide.
TEST_F(KeptBesideTest, HoldsExactlyTheBytesAndNothingMore) {
  const std::string base = kJournalLines;
  std::string renamed = base;
  renamed[2] = 'z';  // same length, other bytes
  struct Case {
    const char* name;
    std::function<void()> change;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"unchanged", [] {}, true},
      {"appended to", [&] { appendBytes(journal_, "{\"d\":4}\n"); }, false},
      {"rewritten with the same bytes", [&] { rewriteInPlace(journal_, base); }, true},
      {"rewritten, same length, other bytes", [&] { rewriteInPlace(journal_, renamed); }, false},
      {"truncated at a line", [&] { ::truncate(journal_.c_str(), 8); }, false},
      {"truncated mid-line", [&] { ::truncate(journal_.c_str(), 26); }, false},
      {"replaced by a copy of itself",
       [&] {
         writeBytes(journal_ + ".new", base);
         ::rename((journal_ + ".new").c_str(), journal_.c_str());
       },
       false},
  };
  for (const bool withStatus : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (withStatus ? " (status)" : " (digests)"));
      writeBytes(journal_, base);
      const Prefix prefix = prefixOf(journal_, {8, 17, 27}, withStatus);
      c.change();
      EXPECT_EQ(holds(prefix, journal_), c.holds);
    }
  }
  // With the recorded status unchanged, the bytes are not read again.
  writeBytes(journal_, base);
  Prefix vouched = prefixOf(journal_, {27}, true);
  vouched.pieces.front().digest[0] ^= 1;
  EXPECT_TRUE(holds(vouched, journal_));
  vouched.status.reset();
  EXPECT_FALSE(holds(vouched, journal_));

  // An empty journal holds the empty prefix; a prefix must end a line.
  writeBytes(journal_, "");
  EXPECT_TRUE(holds(prefixOf(journal_, {}, false), journal_));
  writeBytes(journal_, "{\"a\":1}\n{\"b\"");
  EXPECT_FALSE(holds(prefixOf(journal_, {8, 13}, false), journal_));
}

// A journal store and a cache that keeps its states and one beside form.
class CacheBesideTest : public ::testing::Test {
 protected:
  CacheBesideTest() : kept_(cache_.file("kept")), store_(journal_.path(), GraphStore::fileName, {&Env::posix(), false}) {
    store_.append({testing::typeEvent(), testing::task("t1"), testing::task("t2")});
  }

  // A fresh process that reads the journal and keeps what it read.
  void keepOnce(std::function<std::optional<std::string>(const Graph&)> derive) {
    GraphCache cache;
    cache.keepIn(kept_);
    cache.keepFrom(1);
    cache.keepBeside("scopes", std::move(derive));
    cache.graph(store_);
    cache.keep();
  }

  const std::string& path() const { return store_.fileURL(); }

  TempFolder journal_, cache_;
  KeptState kept_;
  GraphStore store_;
};

// The live tasks, by identifier: a form an upper layer might keep.
std::optional<std::string> liveTasks(const Graph& graph) {
  std::vector<std::string> ids;
  for (const Node& node : graph.liveNodes()) {
    if (node.type == GraphID("type:task")) ids.push_back(node.id.rawValue());
  }
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (const std::string& id : ids) out += id + " ";
  return out;
}

// keep() writes the form derived from the graph it keeps, with the prefix the
// kept file holds; a derivation that gives nothing removes the older form.
TEST_F(CacheBesideTest, KeepWritesTheFormWithTheKeptPrefix) {
  const mode_t mask = ::umask(022);
  keepOnce(liveTasks);
  ::umask(mask);
  // Both hold the key of their digests: only their owner may read them.
  for (const std::string& file : {kept_.fileFor(path()), kept_.fileFor(path()) + ".scopes"}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << file;
  }
  const std::optional<Beside> beside = kept_.readBeside(path(), "scopes");
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->form, "t1 t2 ");
  const int fd = ::open(path().c_str(), O_RDONLY);
  const std::optional<KeptState::Contents> contents = kept_.read(path(), Env::posix(), fd);
  ASSERT_TRUE(contents);
  EXPECT_EQ(beside->prefix, contents->prefix);
  EXPECT_TRUE(KeptState::holdsExactly(beside->prefix, Env::posix(), fd));
  ::close(fd);
  const std::string bytes = readBytes(path());
  EXPECT_EQ(beside->prefix.offset, bytes.size());
  EXPECT_EQ(beside->prefix.lines, 3);
  EXPECT_EQ(beside->prefix.pieces, (std::vector<Piece>{Piece{bytes.size(), KeyedHash::hash(beside->prefix.key, bytes)}}));

  store_.append({testing::task("t3")});
  keepOnce([](const Graph&) { return std::nullopt; });
  EXPECT_FALSE(kept_.readBeside(path(), "scopes"));
  EXPECT_FALSE(std::filesystem::exists(kept_.fileFor(path()) + ".scopes"));
}

// A quick writer that appends and keeps its later form while keep() derives
// the older one leaves that later form in place: keep() writes (or removes)
// only while the journal still ends where its prefix does.
TEST_F(CacheBesideTest, KeepLeavesALaterFormInPlace) {
  for (const bool derives : {true, false}) {
    SCOPED_TRACE(derives ? "derives a form" : "derives nothing");
    std::optional<Beside> later;
    keepOnce([&](const Graph& graph) -> std::optional<std::string> {
      store_.append({testing::task(std::string("t").append(std::to_string(graph.eventCount() + 1)))});
      const std::string bytes = readBytes(path());
      later = Beside{prefixOf(path(), {bytes.size()}, false), "later"};
      EXPECT_TRUE(kept_.writeBeside(path(), "scopes", *later));
      if (!derives) return std::nullopt;
      return liveTasks(graph);
    });
    ASSERT_TRUE(later);
    EXPECT_EQ(kept_.readBeside(path(), "scopes"), later);
  }
}

// A kept state a few lines behind is left as it is: the next process reads
// the lines after it, as this one did. The beside form still follows the
// journal. Past a share of the kept bytes, or once a form kept with the state
// had to be made afresh, the kept state is written anew.
TEST_F(CacheBesideTest, KeepLeavesAKeptStateAFewLinesBehind) {
  std::vector<GraphEvent> many;
  for (int i = 0; i < 1000; ++i) many.push_back(testing::task(std::string("m").append(std::to_string(i))));
  store_.append(many);
  const auto wholeJournal = [&] {
    Graph graph;
    graph.replay(store_.load());
    return liveTasks(graph);
  };
  bool takenUp = true;
  std::int64_t keptReads = 0;
  const auto keepOnceMore = [&] {
    GraphCache cache;
    cache.keepIn(kept_);
    cache.keepFrom(1);
    cache.keepExtras(nullptr, [&] { return takenUp; });
    cache.keepBeside("scopes", liveTasks);
    const Graph graph = cache.graph(store_);
    // Whatever is kept, the graph is the whole journal's.
    EXPECT_EQ(liveTasks(graph), wholeJournal());
    keptReads += cache.reads().kept;
    cache.keep();
  };
  const auto keptOffset = [&]() -> std::uint64_t {
    const int fd = ::open(path().c_str(), O_RDONLY);
    const std::optional<KeptState::Contents> contents = kept_.read(path(), Env::posix(), fd);
    ::close(fd);
    return contents ? contents->prefix.offset : 0;
  };
  const auto besideAtTheEnd = [&] {
    const std::optional<Beside> beside = kept_.readBeside(path(), "scopes");
    return beside && beside->prefix.offset == readBytes(path()).size() &&
           beside->form == wholeJournal();
  };

  keepOnceMore();
  const std::uint64_t kept = readBytes(path()).size();
  ASSERT_EQ(keptOffset(), kept);

  store_.append({testing::task("x1")});
  ASSERT_LE(readBytes(path()).size() - kept, kept / GraphCache::kTailShare);
  keepOnceMore();
  EXPECT_EQ(keptOffset(), kept);
  EXPECT_TRUE(besideAtTheEnd());
  keepOnceMore();
  EXPECT_EQ(keptOffset(), kept);
  EXPECT_EQ(keptReads, 2);

  // A form made afresh: the state is written with the forms made now.
  takenUp = false;
  store_.append({testing::task("x2")});
  keepOnceMore();
  EXPECT_EQ(keptOffset(), readBytes(path()).size());
  EXPECT_TRUE(besideAtTheEnd());

  // More lines than the share allows.
  takenUp = true;
  const std::uint64_t before = keptOffset();
  std::vector<GraphEvent> more;
  for (int i = 0; i < 20; ++i) more.push_back(testing::task(std::string("y").append(std::to_string(i))));
  store_.append(more);
  ASSERT_GT(readBytes(path()).size() - before, before / GraphCache::kTailShare);
  keepOnceMore();
  EXPECT_EQ(keptOffset(), readBytes(path()).size());
  EXPECT_TRUE(besideAtTheEnd());
}

// Lets something happen to the journal just before the cache's `nth` wait for
// its shared lock, or before its `nth` read of more than one byte at once
// (the check of the journal's bytes; one-byte reads look for a line's end).
class MeddlingEnv : public EnvWrapper {
 public:
  enum class At { sharedLock, read };
  MeddlingEnv(At at, int nth, std::function<void()> meddle)
      : EnvWrapper(Env::posix()), at_(at), nth_(nth), meddle_(std::move(meddle)) {}
  SysResult flock(int fd, int operation) override {
    if (at_ == At::sharedLock && (operation & LOCK_SH) != 0 && ++seen_ == nth_) meddle_();
    return EnvWrapper::flock(fd, operation);
  }
  SysResult pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    if (at_ == At::read && count > 1 && ++seen_ == nth_) meddle_();
    return EnvWrapper::pread(fd, buffer, count, offset);
  }

 private:
  At at_;
  int nth_;
  int seen_ = 0;
  std::function<void()> meddle_;
};

// A quick writer appended a line and wrote the form with one piece more and
// no status: settling adds the journal's status and merges the pieces, and
// does nothing when the journal or the form changed meanwhile.
TEST_F(CacheBesideTest, SettlingAddsTheStatusUnlessSomethingChanged) {
  const std::string bytes = readBytes(path());
  const std::uint64_t first = bytes.find('\n') + 1;
  const Beside unsettled{prefixOf(path(), {first, bytes.size()}, false), "form"};
  std::string renamed = bytes;
  renamed[bytes.find("t2")] = 'x';
  const Beside other{unsettled.prefix, "another form"};
  using At = MeddlingEnv::At;
  struct Case {
    const char* name;
    At at;
    int nth;  // the moment (see MeddlingEnv) before which `meddle` runs; 0: before settling
    std::function<void()> meddle;
    std::optional<Beside> after;  // absent: settled
  };
  // The check of the bytes takes no lock (a writer waits for nobody's
  // check): whatever is written meanwhile shows in the status after it.
  const std::vector<Case> cases = {
      {"nothing changed", At::sharedLock, 0, [] {}, std::nullopt},
      {"appended to before", At::sharedLock, 0, [&] { appendBytes(path(), "\n"); }, unsettled},
      {"rewritten before, same length", At::sharedLock, 0, [&] { rewriteInPlace(path(), renamed); },
       unsettled},
      {"rewritten as the check begins", At::read, 1, [&] { rewriteInPlace(path(), renamed); },
       unsettled},
      {"appended to during the check", At::read, 2, [&] { appendBytes(path(), "\n"); }, unsettled},
      {"appended to under the lock during the check", At::read, 2,
       [&] {
         const int fd = ::open(path().c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         EXPECT_EQ(::write(fd, "\n", 1), 1);
         ::close(fd);
       },
       unsettled},
      {"rewritten during the check, same length", At::read, 2,
       [&] { rewriteInPlace(path(), renamed); }, unsettled},
      {"appended to before it rewrites", At::sharedLock, 2, [&] { appendBytes(path(), "\n"); },
       unsettled},
      {"form rewritten before it rewrites", At::sharedLock, 2,
       [&] { ASSERT_TRUE(kept_.writeBeside(path(), "scopes", other)); }, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path(), bytes);
    const Beside start{prefixOf(path(), {first, bytes.size()}, false), "form"};
    ASSERT_TRUE(kept_.writeBeside(path(), "scopes", start));
    MeddlingEnv env(c.at, c.nth, c.meddle);
    const GraphStore store(journal_.path(), GraphStore::fileName, {&env, false});
    if (c.nth == 0) c.meddle();
    GraphCache cache;
    cache.keepIn(kept_);
    const bool settled = cache.settleBeside(store, "scopes", std::chrono::seconds(10));
    EXPECT_EQ(settled, !c.after);
    Beside expected = c.after ? *c.after : start;
    if (!c.after) {
      expected.prefix.status = statusOf(path());
      expected.prefix.pieces = {Piece{bytes.size(), KeyedHash::hash(expected.prefix.key, bytes)}};
    }
    EXPECT_EQ(kept_.readBeside(path(), "scopes"), expected);
    if (settled) {
      EXPECT_FALSE(cache.settleBeside(store, "scopes", std::chrono::seconds(10)));
    }
  }
  // A status that does not settle within the wait, and a cache that keeps
  // nothing, leave the form as it is.
  writeBytes(path(), bytes);
  const Beside start{prefixOf(path(), {first, bytes.size()}, false), "form"};
  ASSERT_TRUE(kept_.writeBeside(path(), "scopes", start));
  CoarseClockEnv coarse;
  const GraphStore coarseStore(journal_.path(), GraphStore::fileName, {&coarse, false});
  GraphCache cache;
  cache.keepIn(kept_);
  EXPECT_FALSE(cache.settleBeside(coarseStore, "scopes", std::chrono::milliseconds(50)));
  EXPECT_FALSE(GraphCache().settleBeside(store_, "scopes", std::chrono::seconds(10)));
  EXPECT_EQ(kept_.readBeside(path(), "scopes"), start);
}

}  // namespace
}  // namespace ovra
