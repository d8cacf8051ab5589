#include "blob/blob_collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "blob/blob_error.h"
#include "blob/blob_store.h"
#include "blob/blob_store_support.h"

namespace ovra {
namespace {

using testing::errorOf;
using testing::exists;
using testing::Fault;
using testing::Op;
using testing::setModified;
using testing::StoreFixture;
using testing::treeOf;
using testing::writeBytes;

constexpr std::int64_t kNow = 2'000'000'000;  // the present moment of every run
constexpr double kDay = 86400;
constexpr std::int64_t kCutoff = kNow - 86400;

std::string hex(char first, char rest) {
  std::string h(64, rest);
  h[0] = first;
  h[1] = first;
  return h;
}

// A blob folder laid out by hand: every kind of entry a collection meets, with
// the modification times it judges by.
struct Layout : StoreFixture {
  const std::string keptOld = hex('1', 'a');      // referenced, very old: stays
  const std::string lostOld = hex('2', 'b');      // unreferenced, old: goes
  const std::string lostYoung = hex('3', 'c');    // one second younger than the cut-off
  const std::string atCutoff = hex('4', 'd');     // exactly at the cut-off: stays
  const std::string twoNames = hex('5', 'e');     // two files of one hash: both go
  const std::string foreign = "ab" + std::string(62, 'f');  // in shard "cd": stays

  Layout() {
    file("11/" + keptOld + ".m4a", "kept", kCutoff - 1000);
    file("22/" + lostOld, "lost", kCutoff - 1);
    file("33/" + lostYoung + ".json", "young", kCutoff + 1);
    file("44/" + atCutoff + ".txt", "edge", kCutoff);
    file("55/" + twoNames + ".wav", "12345", kCutoff - 5);
    file("55/" + twoNames + ".m4a", "123", kCutoff - 5);
    file("cd/" + foreign, "foreign", kCutoff - 5);
    file("22/.DS_Store", "finder", kCutoff - 5);
    file("22/" + lostOld.substr(0, 63), "short", kCutoff - 5);
    file(".put-OLD", "partial", kCutoff - 10);
    file(".put-YOUNG", "writing", kNow);
    file(".corrupt/" + lostOld + ".x", "bad", kCutoff - 100);
    file("notes.txt", "stray", kCutoff - 100);
    file("abc/" + hex('a', 'b'), "not a shard", kCutoff - 100);
    // A temporary folder left by something odd, holding a link to a file
    // outside the store: the folder goes, the link's target stays.
    ::mkdir((root() + "/.put-DIR").c_str(), 0755);
    file(".put-DIR/inner", "in", kCutoff - 10);
    writeBytes(outside("precious"), "precious");
    EXPECT_EQ(::symlink(outside("precious").c_str(), (root() + "/.put-DIR/link").c_str()), 0) << errno;
    setModified(root() + "/.put-DIR", kCutoff - 10);
  }

  void file(const std::string& relative, const std::string& bytes, std::int64_t modified) {
    const std::string path = root() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeBytes(path, bytes);
    setModified(path, modified);
  }

  BlobCollection collect(bool dryRun) {
    return store.collect({BlobHash(keptOld)}, kDay, dryRun, static_cast<Date>(kNow));
  }
};

TEST(BlobCollectionTest, DryRunListsExactlyWhatARealRunRemoves) {
  Layout f;
  const std::vector<std::string> before = treeOf(f.root());
  BlobCollection dry = f.collect(true);
  EXPECT_EQ(treeOf(f.root()), before);

  BlobCollection expected;
  expected.dryRun = true;
  expected.removed = {BlobHash(f.lostOld), BlobHash(f.twoNames), BlobHash(f.twoNames)};
  expected.temporary = {".put-DIR", ".put-OLD"};
  struct stat folder {};
  ASSERT_EQ(::lstat((f.root() + "/.put-DIR").c_str(), &folder), 0);
  expected.bytes = 4 + 5 + 3 + 7 + folder.st_size;
  EXPECT_EQ(dry, expected);

  BlobCollection real = f.collect(false);
  expected.dryRun = false;
  EXPECT_EQ(real, expected);
  std::vector<std::string> gone;
  for (const std::string& entry : before) {
    if (!exists(f.root() + "/" + entry)) gone.push_back(entry);
  }
  EXPECT_EQ(gone, (std::vector<std::string>{
                      ".put-DIR", ".put-DIR/inner", ".put-DIR/link", ".put-OLD",
                      "22/" + f.lostOld, "55/" + f.twoNames + ".m4a", "55/" + f.twoNames + ".wav"}));
  EXPECT_EQ(testing::readBytes(f.outside("precious")), "precious");
  EXPECT_TRUE(exists(f.root() + "/55"));  // empty shard folders stay

  // Nothing is left to remove.
  BlobCollection again = f.collect(false);
  EXPECT_TRUE(again.removed.empty() && again.temporary.empty() && again.bytes == 0);
}

TEST(BlobCollectionTest, MissingFolderGivesAnEmptyResult) {
  StoreFixture f;
  for (bool dryRun : {true, false}) {
    BlobCollection result = f.store.collect({}, 0, dryRun, kNow);
    BlobCollection expected;
    expected.dryRun = dryRun;
    EXPECT_EQ(result, expected);
  }
  EXPECT_FALSE(exists(f.root()));
}

TEST(BlobCollectionTest, ReportsFailuresTyped) {
  {
    Layout f;
    f.env.inject(Op::unlink, Fault::fail(EACCES).on(f.lostOld));
    EXPECT_EQ(errorOf([&] { f.collect(false); }),
              BlobError::storageAt(f.root() + "/22/" + f.lostOld, EACCES));
  }
  {
    Layout f;  // a file gone before its unlink counts as removed
    f.env.inject(Op::unlink, Fault::fail(ENOENT).on(f.lostOld));
    EXPECT_EQ(f.collect(false).removed.front(), BlobHash(f.lostOld));
  }
  {
    Layout f;
    f.env.inject(Op::listDirectory, Fault::fail(EIO).on("/55"));
    EXPECT_EQ(errorOf([&] { f.collect(true); }),
              BlobError::storageAt(f.root() + "/55", EIO));
  }
  {
    Layout f;
    f.env.inject(Op::listDirectory, Fault::fail(EACCES).on("/.put-DIR"));
    EXPECT_EQ(errorOf([&] { f.collect(false); }),
              BlobError::storageAt(f.root() + "/.put-DIR", EACCES));
  }
  {
    Layout f;  // an entry whose status cannot be read is left alone
    f.env.inject(Op::lstat, Fault::fail(EIO).on(f.lostOld));
    EXPECT_EQ(f.collect(true).removed,
              (std::vector<BlobHash>{BlobHash(f.twoNames), BlobHash(f.twoNames)}));
  }
  {
    Layout f;
    int checks = 0;
    EXPECT_EQ(errorOf([&] {
                f.store.collect({}, kDay, false, kNow, [&] { return ++checks > 3; });
              }),
              BlobError::cancelled());
    EXPECT_EQ(checks, 4);
  }
}

// A file a put has just placed, or found stored, carries a fresh time, so a
// collection with an age limit leaves it however unreferenced.
TEST(BlobCollectionTest, FreshPutsSurviveACollection) {
  StoreFixture f;
  BlobRef ref = f.store.put(std::string_view("fresh"), "text/plain");
  const std::string stored = *f.store.existingFile(ref.hash());
  const double now = static_cast<double>(std::time(nullptr));
  EXPECT_TRUE(f.store.collect({}, 3600, false, now).removed.empty());
  setModified(stored, static_cast<std::int64_t>(now) - 7200);
  f.store.put(std::string_view("fresh"), "text/plain");  // found stored: time refreshed
  EXPECT_TRUE(f.store.collect({}, 3600, false, now).removed.empty());
  setModified(stored, static_cast<std::int64_t>(now) - 7200);
  EXPECT_EQ(f.store.collect({}, 3600, false, now).removed, std::vector<BlobHash>{ref.hash()});
}

}  // namespace
}  // namespace ovra
