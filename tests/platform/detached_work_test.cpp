#include "platform/detached_work.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace ovra {
namespace {

// The work runs in another process, outside the caller's session, with its
// standard streams on /dev/null, and the caller does not wait for it.
TEST(DetachedWork, RunsApartWithoutHoldingTheCallersOutput) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  int gate[2];  // the work waits here until the caller has gone on
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t caller = ::getpid();
  const pid_t session = ::getsid(0);

  ASSERT_TRUE(runDetached([&] {
    char go = 0;
    if (::read(gate[0], &go, 1) != 1) return;
    struct stat out {}, null {};
    const bool quiet = ::fstat(STDOUT_FILENO, &out) == 0 && ::stat("/dev/null", &null) == 0 &&
                       out.st_rdev == null.st_rdev;
    const std::string line = std::to_string(::getpid() != caller) + " " +
                             std::to_string(::getsid(0) != session) + " " + std::to_string(quiet);
    (void)!::write(report[1], line.data(), line.size());
  }));
  // Back here while the work is still waiting: the caller never waited.
  ::close(report[1]);
  ASSERT_EQ(::write(gate[1], "g", 1), 1);
  char buffer[64] = {};
  pollfd ready{report[0], POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  ASSERT_GT(::read(report[0], buffer, sizeof buffer - 1), 0);
  EXPECT_STREQ(buffer, "1 1 1");
  ::close(report[0]);
  ::close(gate[0]);
  ::close(gate[1]);
}

}  // namespace
}  // namespace ovra
