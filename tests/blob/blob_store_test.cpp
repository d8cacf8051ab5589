/*
 * Drives the blob store against real temporary folders, mostly through an Env that can fail,
 * shorten or record system calls. A put from bytes or by copy writes a temporary file in the blob
 * folder, syncs it, makes it read-only and renames it into the shard named by the first two hash
 * digits; a put by move renames the source itself when it can. Two rules recur: a hash name
 * appears only on complete bytes, and a source disappears only once the store holds them. Faults
 * stay active until cleared, so tests clear them before inspecting the store.
 */
#include "blob/blob_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "blob/blob_error.h"
#include "blob/blob_store_support.h"
#include "platform/uuid.h"

namespace ovra {
namespace {

using testing::BlobFaultEnv;
using testing::errorOf;
using testing::exists;
using testing::Fault;
using testing::Op;
using testing::pattern;
using testing::readBytes;
using testing::referenceHash;
using testing::setModified;
using testing::statOf;
using testing::StoreFixture;
using testing::treeOf;
using testing::writeBytes;

// SHA-256("abc"), FIPS 180-4 example.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Spells the layout out by hand so the tests do not lean on the store's own path code. `suffix`
// carries its dot: kAbc with ".json" gives <root>/ba/ba7816….json, and an empty suffix is the name
// used for a type with no known extension.
std::string storedPath(const StoreFixture& f, const std::string& hash, const std::string& suffix) {
  return f.root() + "/" + hash.substr(0, 2) + "/" + hash + suffix;
}

TEST(BlobStoreTest, LayoutAndLookup) {
  StoreFixture f;
  EXPECT_EQ(f.root(), f.folder.path() + "/blobs");
  EXPECT_FALSE(exists(f.root()));  // making the value touches nothing
  BlobHash abc(kAbc);
  EXPECT_EQ(f.store.fileURL(abc, "application/json"), storedPath(f, kAbc, ".json"));
  EXPECT_EQ(f.store.fileURL(abc, " AUDIO/X-M4A; codecs=x"), storedPath(f, kAbc, ".m4a"));
  EXPECT_EQ(f.store.fileURL(abc, "application/octet-stream"), storedPath(f, kAbc, ""));

  // The blob folder does not exist yet, and lookups must answer "absent" for that instead of
  // failing.
  EXPECT_FALSE(f.store.contains(abc));
  EXPECT_EQ(f.store.size(abc), std::nullopt);
  EXPECT_EQ(f.store.url(BlobRef(abc, "audio/mp4", 3)), std::nullopt);

  BlobRef ref = f.store.put(std::string_view("abc"), "application/json");
  EXPECT_EQ(ref, BlobRef(abc, "application/json", 3));
  EXPECT_TRUE(f.store.contains(abc));
  EXPECT_EQ(f.store.size(abc), 3);
  EXPECT_EQ(f.store.existingFile(abc), storedPath(f, kAbc, ".json"));
  // Asked for under another type, found through the shard listing.
  EXPECT_EQ(f.store.url(BlobRef(abc, "audio/mp4", 3)), storedPath(f, kAbc, ".json"));

  // A longer name that merely begins with the digits is no stored file.
  BlobHash other(std::string(64, 'b'));
  ::mkdir((f.root() + "/bb").c_str(), 0755);
  writeBytes(storedPath(f, other.rawValue(), "x.json"), "x");
  writeBytes(storedPath(f, other.rawValue(), "_"), "x");
  EXPECT_FALSE(f.store.contains(other));
  // The bytes "xy" do not hash to 64 b's, yet the file is found and sized: lookup goes by name
  // alone, and only verify reads the contents.
  writeBytes(storedPath(f, other.rawValue(), ""), "xy");
  EXPECT_EQ(f.store.existingFile(other), storedPath(f, other.rawValue(), ""));
  EXPECT_EQ(f.store.size(other), 2);
}

TEST(BlobStoreTest, EqualBytesPutTwiceGiveOneReadOnlyFile) {
  StoreFixture f;
  BlobRef first = f.store.put(std::string_view("abc"), "application/json");
  const std::string stored = storedPath(f, kAbc, ".json");
  // Pushes the time far into the past; a file written a moment ago would pass the freshness check
  // below even if the second put left its time alone.
  setModified(stored, 1000);
  BlobRef second = f.store.put(std::string_view("abc"), "text/plain");

  EXPECT_EQ(first.hash(), second.hash());
  EXPECT_EQ(second.type(), "text/plain");
  // The type belongs to the reference, not to the file: two references can differ while naming one
  // stored file.
  EXPECT_NE(first, second);
  // One file, under the first type's extension, read-only, no temporary left.
  EXPECT_EQ(treeOf(f.root()),
            (std::vector<std::string>{".lock", "ba", "ba/" + kAbc + ".json"}));
  EXPECT_EQ(statOf(stored).st_mode & 07777, 0444u);
  EXPECT_EQ(readBytes(stored), "abc");
  // The second put refreshed the stored file's time for the collector.
  EXPECT_GT(statOf(stored).st_mtime, std::time(nullptr) - 60);
}

TEST(BlobStoreTest, CopyStoresEveryByteAndLeavesTheSource) {
  StoreFixture f;
  // Two full buffers and a partial one, so both the loop and its short last read are covered. The
  // bytes do not repeat, so a buffer dropped, doubled or swapped changes the result.
  const std::string data = pattern(BlobDigest::kBufferSize * 2 + 777);
  const std::string source = f.outside("recording.m4a");
  writeBytes(source, data);
  ::chmod(source.c_str(), 0640);
  // The writer has to carry on from where each call stopped; treating a short write as complete
  // would lose the rest of the buffer.
  f.env.inject(Op::write, Fault::shortBy(4093));  // every write stops short

  BlobRef ref = f.store.put(source, "audio/mp4", false);
  EXPECT_EQ(ref, BlobRef(referenceHash(data), "audio/mp4", static_cast<std::int64_t>(data.size())));
  std::string stored = storedPath(f, ref.hash().rawValue(), ".m4a");
  EXPECT_EQ(readBytes(stored), data);
  EXPECT_EQ(statOf(stored).st_mode & 07777, 0444u);
  EXPECT_EQ(readBytes(source), data);
  // Only the temporary copy is made read-only; the caller's file keeps its own mode.
  EXPECT_EQ(statOf(source).st_mode & 07777, 0640u);
}

TEST(BlobStoreTest, MoveRenamesTheSourceIn) {
  StoreFixture f;
  const std::string source = f.outside("take.txt");
  writeBytes(source, "abc");
  // Taken before the move, as the inode number is what tells a rename from a copy afterwards.
  ino_t inode = statOf(source).st_ino;
  // A rename keeps the modification time, so without a refresh an old recording would enter the
  // store already looking old.
  setModified(source, 1000);

  BlobRef ref = f.store.put(source, "text/plain", true);
  EXPECT_EQ(ref, BlobRef(BlobHash(kAbc), "text/plain", 3));
  EXPECT_FALSE(exists(source));
  const std::string stored = storedPath(f, kAbc, ".txt");
  EXPECT_EQ(statOf(stored).st_ino, inode);  // renamed, not copied
  EXPECT_EQ(statOf(stored).st_mode & 07777, 0444u);
  EXPECT_GT(statOf(stored).st_mtime, std::time(nullptr) - 60);

  // Moving equal bytes again drops the source and leaves the stored file.
  writeBytes(source, "abc");
  setModified(stored, 1000);
  // The reference carries the new type while the file keeps its ".txt" name. The unchanged inode
  // below shows that the second source was dropped and did not replace the stored file.
  EXPECT_EQ(f.store.put(source, "audio/mp4", true), BlobRef(BlobHash(kAbc), "audio/mp4", 3));
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(statOf(stored).st_ino, inode);
  EXPECT_EQ(readBytes(stored), "abc");
  EXPECT_GT(statOf(stored).st_mtime, std::time(nullptr) - 60);
}

TEST(BlobStoreTest, MoveFromAnotherVolumeStoresACopy) {
  StoreFixture f;
  const std::string data = pattern(5000);
  const std::string source = f.outside("far.bin");
  writeBytes(source, data);
  BlobRef expected(referenceHash(data), "application/pdf", 5000);
  // The first rename (the source into its shard) crosses volumes.
  f.env.inject(Op::rename, Fault::fail(EXDEV, 0, 1));

  // The fault is spent on the source's rename, so the later rename of the temporary copy within
  // the store succeeds, and the source is removed after it.
  EXPECT_EQ(f.store.put(source, "application/pdf", true), expected);
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(readBytes(storedPath(f, expected.hash().rawValue(), ".pdf")), data);
  EXPECT_EQ(treeOf(f.root()).size(), 3u);  // ".lock", the shard and the file
}

// Moving in never loses the only copy of the bytes, and the store never
// shares bytes that another name can still change.
TEST(BlobStoreTest, MoveKeepsEveryOtherCopy) {
  StoreFixture f;
  const std::string stored = storedPath(f, kAbc, ".txt");
  f.store.put(std::string_view("abc"), "text/plain");

  // The stored file itself, by its own path and under a second link.
  EXPECT_EQ(f.store.put(stored, "text/plain", true), BlobRef(BlobHash(kAbc), "text/plain", 3));
  EXPECT_EQ(readBytes(stored), "abc");
  // Gives the stored inode a second name. Source and destination are now one file, and treating
  // the source as a spare copy must not cost the stored bytes.
  ASSERT_EQ(::link(stored.c_str(), f.outside("second").c_str()), 0);
  EXPECT_EQ(f.store.put(stored, "text/plain", true), BlobRef(BlobHash(kAbc), "text/plain", 3));
  EXPECT_EQ(readBytes(stored), "abc");
  EXPECT_EQ(f.store.put(f.outside("second"), "text/plain", true).hash(), BlobHash(kAbc));
  EXPECT_EQ(readBytes(stored), "abc");

  // A symbolic link or a hard-linked file: the store copies the bytes and
  // only the name given goes; the other name keeps its bytes and its mode.
  for (auto makeName : {::symlink, ::link}) {
    const std::string original = f.outside("original.md");
    const std::string given = f.outside("given.md");
    // Each round needs bytes of its own; with equal ones the second round would find the first
    // round's blob and never make a copy.
    const std::string bytes = makeName == ::link ? "hard-linked" : "symlinked";
    writeBytes(original, bytes);
    ::chmod(original.c_str(), 0644);
    ASSERT_EQ(makeName(original.c_str(), given.c_str()), 0);
    BlobRef copied = f.store.put(given, "text/markdown", true);
    EXPECT_FALSE(exists(given)) << bytes;
    EXPECT_EQ(readBytes(original), bytes);
    // The mode belongs to the inode, so making the given name read-only in place would have made
    // the original read-only as well.
    EXPECT_EQ(statOf(original).st_mode & 07777, 0644u) << bytes;
    const std::string copy = storedPath(f, copied.hash().rawValue(), ".md");
    EXPECT_EQ(readBytes(copy), bytes);
    // A shared inode would let a later write through the original name alter the stored blob under
    // its hash.
    EXPECT_NE(statOf(copy).st_ino, statOf(original).st_ino) << bytes;
    ::unlink(original.c_str());
  }
}

// A stored file damaged on disk (cut short, altered) is never taken for the
// blob: putting the same bytes again leaves a whole stored file, and a put by
// move keeps the only good copy, quarantining the damaged one.
TEST(BlobStoreTest, PuttingEqualBytesMendsADamagedStoredFile) {
  const std::string data = pattern(3000);
  const BlobHash hash = referenceHash(data);
  struct Case {
    const char* name;
    std::function<BlobRef(StoreFixture&, const std::string& source)> put;
    // True only for the move, where the damaged file is set aside in ".corrupt"; the other two
    // ways leave nothing there.
    bool quarantines;
  };
  const std::vector<Case> cases = {
      {"bytes", [&](StoreFixture& f, const std::string&) { return f.store.put(data, "text/plain"); },
       false},
      {"copy", [](StoreFixture& f, const std::string& s) { return f.store.put(s, "text/plain", false); },
       false},
      {"move", [](StoreFixture& f, const std::string& s) { return f.store.put(s, "text/plain", true); },
       true},
  };
  for (const Case& c : cases) {
    // The first damage changes the length (1000 of 3000 bytes) and could be found by size. The
    // second keeps the length and alters the last byte, so only reading the contents reveals it.
    for (const std::string& damaged : {data.substr(0, 1000), data.substr(0, 2999) + "!"}) {
      StoreFixture f;
      f.store.put(data, "text/plain");
      const std::string stored = storedPath(f, hash.rawValue(), ".txt");
      // The file keeps its name and mode 0444; only its owner's write bit
      // lets an ordinary user (not root) damage it here.
      ASSERT_EQ(::chmod(stored.c_str(), 0644), 0);
      writeBytes(stored, damaged);
      ASSERT_EQ(::chmod(stored.c_str(), 0444), 0);
      ASSERT_EQ(readBytes(stored), damaged);
      const std::string source = f.outside("again.txt");
      writeBytes(source, data);

      EXPECT_EQ(c.put(f, source), BlobRef(hash, "text/plain", 3000)) << c.name;
      EXPECT_EQ(readBytes(stored), data) << c.name;
      EXPECT_EQ(statOf(stored).st_mode & 07777, 0444u) << c.name;
      EXPECT_NO_THROW(f.store.verify(BlobRef(hash, "text/plain", 3000))) << c.name;
      std::vector<std::string> set_aside;
      // The quarantine folder may not exist when nothing was set aside, and that counts as zero
      // entries.
      if (exists(f.root() + "/.corrupt")) set_aside = treeOf(f.root() + "/.corrupt");
      ASSERT_EQ(set_aside.size(), c.quarantines ? 1u : 0u) << c.name;
      if (c.quarantines) {
        // What was set aside must be the damaged file and not the good source that took its place.
        EXPECT_EQ(readBytes(f.root() + "/.corrupt/" + set_aside[0]), damaged);
        EXPECT_FALSE(exists(source));
      }
    }
  }
}

TEST(BlobStoreTest, BlankTypeFailsAndLeavesNothing) {
  StoreFixture f;
  const BlobError blank = BlobError::invalidReference("type: пустой");
  const std::string source = f.outside("src.txt");
  writeBytes(source, "abc");
  ::chmod(source.c_str(), 0640);

  EXPECT_EQ(errorOf([&] { f.store.put(std::string_view("abc"), " \t "); }), blank);
  EXPECT_EQ(errorOf([&] { f.store.put(source, "  ", false); }), blank);
  EXPECT_EQ(errorOf([&] { f.store.put(source, "  ", true); }), blank);
  // The lock file shows that the blob folder was prepared before the type was refused; no shard
  // and no temporary file remain.
  EXPECT_EQ(treeOf(f.root()), std::vector<std::string>{".lock"});
  EXPECT_EQ(readBytes(source), "abc");
  EXPECT_EQ(statOf(source).st_mode & 07777, 0640u);  // the move changed nothing
  // Putting bytes and copying notice the blank type only after their temporary file is written and
  // synced. The move is refused before its source is synced or changed.
  EXPECT_EQ(f.env.calls(Op::fsync), 2);               // the two temporary files only
}

// Every failure of a put after its temporary file exists removes it, and no
// file ever gets a hash name unless complete.
TEST(BlobStoreTest, FailedPutLeavesNoFile) {
  struct Case {
    const char* name;
    std::function<void(BlobFaultEnv&)> fault;
    // The error text; "<temp>" stands for the temporary file's path,
    // "<root>" and "<dest>" for the folder and the destination.
    std::string text;
  };
  const std::string eio = systemErrorText(EIO);
  // Write errors come without a path, while the other steps name what they worked on. A write that
  // reports 0 bytes becomes EIO, since retrying it might never end. Faults narrowed with on() hit
  // matching paths only, so with ".put-" the lock and the source still open normally.
  const std::vector<Case> cases = {
      {"write fails", [](BlobFaultEnv& e) { e.inject(Op::write, Fault::fail(ENOSPC)); },
       systemErrorText(ENOSPC)},
      {"write reports nothing", [](BlobFaultEnv& e) { e.inject(Op::write, Fault::shortBy(0)); },
       eio},
      {"fsync", [](BlobFaultEnv& e) { e.inject(Op::fsync, Fault::fail(EIO)); }, "<temp>: " + eio},
      {"fchmod", [](BlobFaultEnv& e) { e.fchmodError = EPERM; },
       "<temp>: " + systemErrorText(EPERM)},
      {"close", [](BlobFaultEnv& e) { e.inject(Op::close, Fault::fail(EIO, 0, 1)); },
       "<temp>: " + eio},
      {"create", [](BlobFaultEnv& e) { e.inject(Op::open, Fault::fail(EACCES).on(".put-")); },
       "<temp>: " + systemErrorText(EACCES)},
      {"rename", [](BlobFaultEnv& e) { e.inject(Op::rename, Fault::fail(EIO)); },
       "<dest>: " + eio},
      {"other volume", [](BlobFaultEnv& e) { e.inject(Op::rename, Fault::fail(EXDEV)); },
       "<root>: подпапка на другом томе"},
      {"shard folder", [](BlobFaultEnv& e) { e.inject(Op::mkdir, Fault::fail(EIO).on("/ba")); },
       "<shard>: " + eio},
  };
  for (const Case& c : cases) {
    // Both ways of writing a temporary file must clean up alike and report the same text.
    for (bool fromFile : {false, true}) {
      StoreFixture f;
      const std::string source = f.outside("src");
      writeBytes(source, "abc");
      f.store.put(std::string_view("seed"), "text/plain");  // root and lock exist
      c.fault(f.env);
      BlobError error = errorOf([&] {
        if (fromFile) {
          f.store.put(source, "application/json", false);
        } else {
          f.store.put(std::string_view("abc"), "application/json");
        }
      });
      // Null when the error is of another kind; the assertion then stops the test and prints what
      // came instead.
      const std::string* text = error.as<BlobError::Storage>() ? &error.as<BlobError::Storage>()->text
                                                               : nullptr;
      ASSERT_NE(text, nullptr) << c.name << ": " << error.description();
      std::string expected = c.text;
      // Replaces the first occurrence, and does nothing when the placeholder is not in this case's
      // text.
      auto replace = [&](const std::string& what, const std::string& with) {
        if (std::size_t at = expected.find(what); at != std::string::npos) {
          expected.replace(at, what.size(), with);
        }
      };
      replace("<root>", f.root());
      replace("<dest>", storedPath(f, kAbc, ".json"));
      replace("<shard>", f.root() + "/ba");
      // The temporary name is random, so it can only be read back from the message itself. Its
      // form is checked first, or the comparison below would accept any name at all.
      if (expected.starts_with("<temp>")) {
        // ".put-" and an upper-case UUID text, in the blob folder.
        std::string prefix = f.root() + "/.put-";
        ASSERT_TRUE(text->starts_with(prefix)) << c.name << ": " << *text;
        EXPECT_TRUE(UUID::parse(text->substr(prefix.size(), 36)).has_value()) << *text;
        // Parsing and printing again must give the same 36 characters, which ties the name to the
        // UUID type's own spelling.
        EXPECT_EQ(text->substr(prefix.size(), 36),
                  UUID::parse(text->substr(prefix.size(), 36))->uuidString());
        replace("<temp>", text->substr(0, prefix.size() + 36));
      }
      EXPECT_EQ(*text, expected) << c.name;
      // Lets the lookups below see the real folder instead of the injected failure.
      f.env.clear();
      EXPECT_FALSE(f.store.contains(BlobHash(kAbc))) << c.name;
      for (const std::string& name : f.folder.names()) EXPECT_NE(name.rfind(".put-", 0), 0u);
      for (const std::string& entry : treeOf(f.root())) {
        EXPECT_EQ(entry.find(".put-"), std::string::npos) << c.name << ": " << entry;
      }
      EXPECT_EQ(readBytes(source), "abc") << c.name;
    }
  }
}

// A failed move-in never deletes its source.
TEST(BlobStoreTest, FailedMoveKeepsTheSource) {
  const std::string eio = systemErrorText(EIO);
  struct Case {
    const char* name;
    std::function<void(BlobFaultEnv&)> fault;
    std::string text;       // "<src>" for the source path, "<dest>" for its place
    // 0640 means the move failed before the source was made read-only, 0444 that it failed later.
    // The mode is not put back, so a source kept after a failed rename is read-only.
    unsigned modeAfter;     // the source's permission bits afterwards
  };
  const std::vector<Case> cases = {
      {"read", [](BlobFaultEnv& e) { e.inject(Op::read, Fault::fail(EIO)); }, eio, 0640},
      {"open", [](BlobFaultEnv& e) { e.inject(Op::open, Fault::fail(EACCES).on("src")); },
       "<src>: " + systemErrorText(EACCES), 0640},
      {"fsync", [](BlobFaultEnv& e) { e.inject(Op::fsync, Fault::fail(EIO)); }, "<src>: " + eio,
       0640},
      {"fchmod", [](BlobFaultEnv& e) { e.fchmodError = EPERM; },
       "<src>: " + systemErrorText(EPERM), 0640},
      {"rename", [](BlobFaultEnv& e) { e.inject(Op::rename, Fault::fail(EIO)); },
       "<dest>: " + eio, 0444},
      {"copy after another volume",
       [](BlobFaultEnv& e) {
         // Two faults are needed: the single EXDEV turns the move into a copy, and the full disk
         // then stops that copy. The source has already become 0444 by that point.
         e.inject(Op::rename, Fault::fail(EXDEV, 0, 1));
         e.inject(Op::write, Fault::fail(ENOSPC));
       },
       systemErrorText(ENOSPC), 0444},
  };
  for (const Case& c : cases) {
    StoreFixture f;
    const std::string source = f.outside("src.json");
    writeBytes(source, "abc");
    ::chmod(source.c_str(), 0640);
    // Runs before the fault is set, so the fault meets the move under test and not the preparation
    // of the folder.
    f.store.put(std::string_view("seed"), "text/plain");
    c.fault(f.env);
    BlobError error = errorOf([&] { f.store.put(source, "application/json", true); });
    std::string expected = c.text;
    if (expected.starts_with("<src>")) expected.replace(0, 5, source);
    if (expected.starts_with("<dest>")) expected.replace(0, 6, storedPath(f, kAbc, ".json"));
    EXPECT_EQ(error, BlobError::storage(expected)) << c.name;
    EXPECT_EQ(readBytes(source), "abc") << c.name;
    // The mode shows how far the move got, which the error text alone does not.
    EXPECT_EQ(statOf(source).st_mode & 07777, c.modeAfter) << c.name;
    f.env.clear();
    EXPECT_FALSE(f.store.contains(BlobHash(kAbc))) << c.name;
  }
}

TEST(BlobStoreTest, TimeRefreshFailuresAreIgnored) {
  StoreFixture f;
  f.store.put(std::string_view("abc"), "text/plain");
  // Fails both ways of setting times, by descriptor and by path.
  f.env.utimensError = EPERM;
  const std::string source = f.outside("src");
  writeBytes(source, "abc");
  EXPECT_EQ(f.store.put(std::string_view("abc"), "text/plain").hash(), BlobHash(kAbc));
  EXPECT_EQ(f.store.put(source, "text/plain", true).hash(), BlobHash(kAbc));
  EXPECT_FALSE(exists(source));
  // New bytes this time: the blob is not stored yet, so this covers the refresh of a file being
  // moved in, where the puts above refreshed one already there.
  writeBytes(source, "abcd");
  EXPECT_TRUE(f.store.contains(f.store.put(source, "text/plain", true).hash()));
}

// Records every write-back hint with the file's size when it came.
class HintWatchEnv : public BlobFaultEnv {
 public:
  struct Hint {
    std::int64_t offset;
    std::int64_t length;
    // Read at the moment of the hint; looking only after the put would show the full size and hide
    // a hint that came too early.
    std::uint64_t sizeThen;
  };
  std::vector<Hint> hints;

  SysResult syncFileRange(int fd, std::int64_t offset, std::int64_t length,
                          unsigned flags) override {
    FileStatus status;
    EXPECT_TRUE(fstat(fd, status).ok());
    // Recorded before the call is passed on, so a hint that then fails is kept as well.
    hints.push_back({offset, length, status.size});
    return BlobFaultEnv::syncFileRange(fd, offset, length, flags);
  }
};

// Write-back hints name only bytes already written and together reach the end
// of the blob; they are hints, so their failing changes nothing.
TEST(BlobStoreTest, WritebackHintsFollowTheWritesAndMayFail) {
  testing::TempFolder folder;
  HintWatchEnv env;
  BlobStore store(folder.path(), env);
  const std::string data = pattern(BlobDigest::kBufferSize * 2 + 777);
  const auto size = static_cast<std::int64_t>(data.size());
  const std::string source = folder.file("source");
  writeBytes(source, data);
  env.inject(Op::syncFileRange, Fault::fail(EIO));
  env.inject(Op::write, Fault::shortBy(4093));
  // The file round puts bytes the store already has and still expects hints, so a copy writes its
  // temporary file before the stored one can stand in for it.
  for (bool fromFile : {false, true}) {
    env.hints.clear();
    BlobRef ref = fromFile ? store.put(source, "audio/mp4", false)
                           : store.put(std::string_view(data), "audio/mp4");
    EXPECT_EQ(ref, BlobRef(referenceHash(data), "audio/mp4", size));
    EXPECT_EQ(readBytes(*store.existingFile(ref.hash())), data);
    ASSERT_FALSE(env.hints.empty()) << fromFile;
    // Each hint must begin exactly where the one before ended, which rules out gaps and overlaps.
    // A first hint of offset 0 and length n requires the second to start at n, and the last has to
    // end at the blob's size.
    std::int64_t next = 0;
    for (const HintWatchEnv::Hint& hint : env.hints) {
      EXPECT_EQ(hint.offset, next) << fromFile;
      // A length of 0 reaches the end of what has been written.
      const std::int64_t end = hint.length == 0 ? static_cast<std::int64_t>(hint.sizeThen)
                                                : hint.offset + hint.length;
      EXPECT_GE(static_cast<std::int64_t>(hint.sizeThen), end) << fromFile;
      next = end;
    }
    EXPECT_EQ(next, size) << fromFile;
  }
  EXPECT_EQ(readBytes(source), data);
  EXPECT_EQ(treeOf(store.root()).size(), 3u);  // ".lock", the shard and the blob
}

TEST(BlobStoreTest, CancelledPutsLeaveNoTemporaryAndKeepTheSource) {
  StoreFixture f;
  const std::string source = f.outside("long.wav");
  const std::string data = pattern(BlobDigest::kBufferSize * 3);
  writeBytes(source, data);
  ::chmod(source.c_str(), 0640);
  int checks = 0;
  // False on the first two calls and true from the third on, so the put is stopped after it has
  // begun and not at its first check.
  auto cancelAfterTwoReads = [&] { return ++checks > 2; };
  for (bool move : {false, true}) {
    // Without the reset the move round would be cancelled at its very first check.
    checks = 0;
    EXPECT_EQ(errorOf([&] { f.store.put(source, "audio/wav", move, cancelAfterTwoReads); }),
              BlobError::cancelled());
    EXPECT_EQ(readBytes(source), data);
    // Cancelling the move comes before the source is made read-only, so even its mode is
    // unchanged.
    EXPECT_EQ(statOf(source).st_mode & 07777, 0640u);
    EXPECT_EQ(treeOf(f.root()), std::vector<std::string>{".lock"});
  }
}

TEST(BlobStoreTest, VerifyQuarantinesAlteredBytes) {
  StoreFixture f;
  BlobRef ref = f.store.put(std::string_view("abc"), "application/json");
  EXPECT_NO_THROW(f.store.verify(ref));
  // The file is found by hash alone: neither another type nor a wrong size of 99 makes
  // verification fail.
  EXPECT_NO_THROW(f.store.verify(BlobRef(ref.hash(), "audio/mp4", 99)));  // size not compared

  const std::string stored = storedPath(f, kAbc, ".json");
  ::chmod(stored.c_str(), 0644);
  // The length stays 3, so only hashing the contents can tell "abd" from "abc". The error carries
  // the expected hash first, then the one found.
  writeBytes(stored, "abd");
  EXPECT_EQ(errorOf([&] { f.store.verify(ref); }),
            BlobError::corrupt(BlobHash(kAbc), referenceHash("abd")));
  EXPECT_FALSE(f.store.contains(ref.hash()));
  std::vector<std::string> quarantined;
  for (const auto& e : std::filesystem::directory_iterator(f.root() + "/.corrupt")) {
    quarantined.push_back(e.path().filename().string());
  }
  ASSERT_EQ(quarantined.size(), 1u);
  // A quarantined file keeps its stored name and gains a dot and a UUID, so damaged files of one
  // blob do not overwrite each other.
  const std::string prefix = kAbc + ".json.";
  ASSERT_TRUE(quarantined[0].starts_with(prefix)) << quarantined[0];
  EXPECT_TRUE(UUID::parse(quarantined[0].substr(prefix.size())).has_value());
  EXPECT_EQ(readBytes(f.root() + "/.corrupt/" + quarantined[0]), "abd");

  // The damaged file has left its shard, so a second verification reports the blob missing, not
  // corrupt.
  EXPECT_EQ(errorOf([&] { f.store.verify(ref); }), BlobError::notFound(ref.hash()));
}

TEST(BlobStoreTest, VerifyFailuresAreTyped) {
  StoreFixture f;
  BlobRef ref = f.store.put(std::string_view("abc"), "text/plain");
  const std::string stored = storedPath(f, kAbc, ".txt");
  ::chmod(stored.c_str(), 0644);
  writeBytes(stored, "xyz");

  // The altered bytes send verify into the quarantine step, whose rename fails. That failure is
  // reported in place of the corruption, and the file stays where it was.
  f.env.inject(Op::rename, Fault::fail(EACCES));
  EXPECT_EQ(errorOf([&] { f.store.verify(ref); }),
            BlobError::storageAt(stored, EACCES));
  EXPECT_TRUE(exists(stored));
  f.env.clear();

  // Bytes that could not be read say nothing about damage, so a read error must not quarantine the
  // file. The same holds for a cancelled verification, although these bytes really are altered.
  f.env.inject(Op::read, Fault::fail(EIO));
  EXPECT_EQ(errorOf([&] { f.store.verify(ref); }), BlobError::storage(systemErrorText(EIO)));
  f.env.clear();
  EXPECT_EQ(errorOf([&] { f.store.verify(ref, [] { return true; }); }), BlobError::cancelled());
  EXPECT_TRUE(exists(stored));
}

TEST(BlobStoreTest, PreparingTheFolderFailsTyped) {
  testing::TempFolder folder;
  testing::writeBytes(folder.file("blobs"), "a file in the way");
  BlobStore store(folder.path());
  // Building the store did not fail on the blocking file; the first put is what tries to make the
  // folder and reports it.
  EXPECT_EQ(errorOf([&] { store.put(std::string_view("abc"), "text/plain"); }),
            BlobError::storageAt(folder.file("blobs"), EEXIST));

  // Missing parents are made.
  BlobStore nested(folder.file("a/b"));
  EXPECT_EQ(nested.put(std::string_view("abc"), "text/plain").hash(), BlobHash(kAbc));
  EXPECT_TRUE(exists(folder.file("a/b/blobs/ba/" + kAbc + ".txt")));
}

// Puts share the store's lock; a real collection takes it alone. The Env
// records every lock call; while `heldByPut` holds the shared lock (a put in
// another process), an exclusive request is first tried without waiting, and
// the put then lets go.
class LockWatchEnv : public BlobFaultEnv {
 public:
  std::vector<int> operations;
  // A descriptor holding the shared lock, or -1 when no put is being played.
  int heldByPut = -1;
  bool collectionHadToWait = false;
  SysResult flock(int fd, int operation) override {
    // Noted once per request from the store. The trial below goes straight to the base class and
    // so does not show up in the list.
    operations.push_back(operation);
    if (operation == LOCK_EX && heldByPut >= 0) {
      // The trial answers at once where a plain LOCK_EX would block. The descriptor is closed
      // right after it, which releases the shared lock; otherwise the real request would wait
      // forever on a lock held by this same thread.
      SysResult tried = BlobFaultEnv::flock(fd, LOCK_EX | LOCK_NB);
      collectionHadToWait = !tried.ok() && tried.error == EWOULDBLOCK;
      ::close(std::exchange(heldByPut, -1));
    }
    return BlobFaultEnv::flock(fd, operation);
  }
};

TEST(BlobStoreTest, PutsShareTheLockThatACollectionTakesAlone) {
  testing::TempFolder folder;
  LockWatchEnv env;
  BlobStore store(folder.path(), env);
  writeBytes(folder.file("src"), "abc");
  store.put(std::string_view("abc"), "text/plain");
  // The copy has to come before the move, which takes the source away.
  store.put(folder.file("src"), "text/plain", false);
  store.put(folder.file("src"), "text/plain", true);
  store.collect({}, 0, true, 0);  // a dry run changes nothing and takes no lock
  // One shared lock and one release for each of the three puts; the dry run adds nothing.
  EXPECT_EQ(env.operations, (std::vector<int>{LOCK_SH, LOCK_UN, LOCK_SH, LOCK_UN, LOCK_SH,
                                              LOCK_UN}));

  env.operations.clear();
  // flock ties a lock to the opening of the file, so a separate open conflicts with the store's
  // own even inside one process. Locking it with the plain system call keeps it out of the
  // recorded list.
  env.heldByPut = ::open((store.root() + "/.lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(env.heldByPut, LOCK_SH), 0);
  store.collect({}, 0, false, 0);
  EXPECT_TRUE(env.collectionHadToWait);
  // The collection asks for the exclusive lock directly, never upgrading from a shared one, and
  // releases it once.
  EXPECT_EQ(env.operations, (std::vector<int>{LOCK_EX, LOCK_UN}));
}

}  // namespace
}  // namespace ovra
