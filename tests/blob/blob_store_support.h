// Test support for the blob store: a FaultyEnv that can also fail the mode
// and time calls, a workspace folder with its store, and small file helpers.
#ifndef OVRA_TESTS_BLOB_BLOB_STORE_SUPPORT_H_
#define OVRA_TESTS_BLOB_BLOB_STORE_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "blob/blob_error.h"
#include "blob/blob_store.h"
#include "platform/file_fault_env.h"

namespace ovra::testing {

class BlobFaultEnv : public FaultyEnv {
 public:
  int fchmodError = 0;   // every fchmod fails with it when set
  int utimensError = 0;  // every futimens and utimensat fails with it when set

  SysResult fchmod(int fd, mode_t mode) override {
    if (fchmodError != 0) return SysResult::failure(fchmodError);
    return FaultyEnv::fchmod(fd, mode);
  }
  SysResult futimens(int fd, const struct timespec* times) override {
    if (utimensError != 0) return SysResult::failure(utimensError);
    return FaultyEnv::futimens(fd, times);
  }
  SysResult utimensat(const std::string& path, const struct timespec* times, int flags) override {
    if (utimensError != 0) return SysResult::failure(utimensError);
    return FaultyEnv::utimensat(path, times, flags);
  }
};

// A workspace folder and the store beside its journal, through a BlobFaultEnv.
struct StoreFixture {
  TempFolder folder;
  BlobFaultEnv env;
  BlobStore store{folder.path(), env};

  std::string root() const { return store.root(); }
  std::string outside(const std::string& name) const { return folder.file(name); }
};

inline struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Sets a file's modification (and access) time to whole `seconds`.
inline void setModified(const std::string& path, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every entry below `folder`, as paths relative to it, sorted.
inline std::vector<std::string> treeOf(const std::string& folder) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    out.push_back(e.path().lexically_relative(folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Reproducible bytes that repeat nowhere (xorshift).
inline std::string pattern(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

// OpenSSL's one-shot digest, apart from the store's own hashing.
inline BlobHash referenceHash(const std::string& data) {
  SHA256::Digest digest{};
  ::SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  return BlobHash::fromDigest(digest);
}

// The BlobError `call` throws; fails the test when it throws none.
inline BlobError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const BlobError& e) {
    return e;
  }
  ADD_FAILURE() << "no BlobError thrown";
  return BlobError::cancelled();
}

}  // namespace ovra::testing

#endif  // OVRA_TESTS_BLOB_BLOB_STORE_SUPPORT_H_
