#include "platform/build_identity.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace ovra {
namespace {

// The linker stamps every build of this project (GCC and Clang on Debian link
// with a build ID by default): a kept state can only be tied to its build
// when the identity is there.
TEST(BuildIdentity, IsTheLinkersBuildIDInHex) {
  const std::string& identity = buildIdentity();
  ASSERT_FALSE(identity.empty());
  EXPECT_EQ(identity.size() % 2, 0u);
  EXPECT_GE(identity.size(), 16u);
  EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(&identity, &buildIdentity());

  // The same ID as the toolchain's own reader finds in this executable.
  std::string notes;
  const std::string command = "readelf -n /proc/" + std::to_string(::getpid()) + "/exe 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) notes.append(buffer, n);
    ::pclose(pipe);
  }
  if (notes.empty()) GTEST_SKIP() << "readelf is not available";
  EXPECT_NE(notes.find("Build ID: " + identity), std::string::npos) << notes;
}

}  // namespace
}  // namespace ovra
