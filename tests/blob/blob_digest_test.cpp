/*
 * Checks the streaming digest by running it over real files through a wrapper around the POSIX
 * environment that counts calls, shortens writes and fails on demand. Each test hands such an
 * environment to the digest, then compares the hash and byte count as well as how often it read,
 * wrote or asked about cancellation. The counters run on for as long as one environment lives, so
 * a test that reuses it must reset what it counts again.
 */
#include "blob/blob_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "blob/blob_error.h"
#include "blob/blob_store_support.h"
#include "platform/sha256.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using testing::pattern;
using testing::TempFolder;

// Counts reads; lets writes through at most `maxWrite` bytes at a time.
class CountingEnv : public EnvWrapper {
 public:
  explicit CountingEnv(std::size_t maxWrite = SIZE_MAX)
      : EnvWrapper(Env::posix()), max_(maxWrite) {}
  SysResult read(int fd, void* buffer, std::size_t count) override {
    // Counted before the interruption is decided, so failed attempts are part of the total.
    ++reads;
    if (interruptions > 0) {
      --interruptions;
      return SysResult::failure(EINTR);
    }
    return EnvWrapper::read(fd, buffer, count);
  }
  SysResult write(int fd, const void* buffer, std::size_t count) override {
    ++writes;
    if (failWrites) return SysResult::failure(ENOSPC);
    // A capped write succeeds with fewer bytes than asked, so the caller has to carry on from the
    // returned count.
    return EnvWrapper::write(fd, buffer, std::min(count, max_));
  }
  int reads = 0;
  int writes = 0;
  int interruptions = 0;  // reads that fail with EINTR before the real ones
  bool failWrites = false;

 private:
  std::size_t max_;
};

TEST(BlobDigestTest, StreamedFileEqualsOneShotDigest) {
  TempFolder folder;
  // Empty, one byte, just below a full buffer, exactly full, and several buffers with more after
  // them.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, BlobDigest::kBufferSize - 1,
                           BlobDigest::kBufferSize, BlobDigest::kBufferSize * 3 + 12345}) {
    std::string data = pattern(size);
    std::string path = folder.file(std::to_string(size) + ".bin");
    writeFileAtomically(path, data);
    CountingEnv env;
    BlobDigest digest = BlobDigest::file(path, env);
    SHA256::Digest oneShot{};  // OpenSSL's own one-shot digest as the reference
    ::SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), oneShot.data());
    EXPECT_EQ(digest.hash, BlobHash::fromDigest(oneShot)) << size;
    EXPECT_EQ(digest.count, static_cast<std::int64_t>(size));
    // One read per full buffer, one for a partial tail, and one that returns zero at the end: an
    // empty file takes 1, a single byte 2, exactly one buffer also 2.
    EXPECT_EQ(env.reads, static_cast<int>(size / BlobDigest::kBufferSize) + 1 +
                             (size % BlobDigest::kBufferSize != 0 ? 1 : 0))
        << size;
    EXPECT_EQ(BlobHash::contentsOf(path), digest.hash);
  }
}

TEST(BlobDigestTest, CopiesEveryByteThroughShortWrites) {
  TempFolder folder;
  std::string data = pattern(BlobDigest::kBufferSize * 2 + 99);
  writeFileAtomically(folder.file("src"), data);
  int in = ::open(folder.file("src").c_str(), O_RDONLY);
  int out = ::open(folder.file("dst").c_str(), O_WRONLY | O_CREAT, 0600);
  CountingEnv env(4096 * 3 + 1);
  BlobDigest digest = BlobDigest::stream(in, out, env);
  ::close(in);
  ::close(out);
  EXPECT_EQ(digest.count, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(readFile(folder.file("dst")), data);
  // Two full buffers and a 99-byte tail would need only three writes if none were cut short.
  EXPECT_GT(env.writes, 3);
}

TEST(BlobDigestTest, InterruptedReadIsRetriedAfterTheCancellationCheck) {
  TempFolder folder;
  writeFileAtomically(folder.file("src"), "hello");
  CountingEnv env;
  env.interruptions = 2;
  int checks = 0;
  BlobDigest digest = BlobDigest::file(folder.file("src"), env, [&] {
    ++checks;
    return false;
  });
  EXPECT_EQ(digest, (BlobDigest{BlobHash::of("hello"), 5}));
  EXPECT_EQ(env.reads, 4);  // two interrupted, one with the bytes, one at the end
  EXPECT_EQ(checks, 4);     // one check before every read

  // Cancelled while a read was interrupted: the retry never happens.
  env.interruptions = 1;
  // The first half left this at 4. Now check 1 passes, the read is interrupted, and check 2
  // cancels, leaving one read.
  env.reads = 0;
  checks = 0;
  try {
    BlobDigest::file(folder.file("src"), env, [&] { return ++checks > 1; });
    FAIL();
  } catch (const BlobError& e) {
    EXPECT_EQ(e, BlobError::cancelled());
  }
  EXPECT_EQ(env.reads, 1);
}

TEST(BlobDigestTest, FailuresAreTyped) {
  TempFolder folder;
  std::string missing = folder.file("missing");
  try {
    BlobDigest::file(missing);
    FAIL();
  } catch (const BlobError& e) {
    // Opening by path puts the path before the system's text; the descriptor-based stream below
    // reports the text alone.
    EXPECT_EQ(e, BlobError::storage(missing + ": " + systemErrorText(ENOENT)));
  }
  writeFileAtomically(folder.file("src"), "hello");
  int reads = 0;
  CountingEnv env;
  try {
    // Counts checks: the first already gives 1 > 0 and cancels.
    BlobDigest::file(folder.file("src"), env, [&] { return ++reads > 0; });
    FAIL();
  } catch (const BlobError& e) {
    EXPECT_EQ(e, BlobError::cancelled());
  }
  EXPECT_EQ(env.reads, 0);  // cancelled before anything was read

  int in = ::open(folder.file("src").c_str(), O_RDONLY);
  int out = ::open(folder.file("dst").c_str(), O_WRONLY | O_CREAT, 0600);
  env.failWrites = true;
  try {
    BlobDigest::stream(in, out, env);
    FAIL();
  } catch (const BlobError& e) {
    EXPECT_EQ(e, BlobError::storage(systemErrorText(ENOSPC)));
  }
  ::close(in);
  ::close(out);
}

}  // namespace
}  // namespace ovra
