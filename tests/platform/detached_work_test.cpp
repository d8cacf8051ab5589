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
// standard streams on /dev/null, and the caller does not wait for it. Its own
// descriptors (close-on-exec, as every one the system opens) stay open.
TEST(DetachedWork, RunsApartWithoutHoldingTheCallersOutput) {
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  int gate[2];  // the work waits here until the caller has gone on
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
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

// A descriptor the process was handed when it started (a pipe a script reads
// to its end, the lock of flock(1)) is not close-on-exec: the work closes it,
// so that the script's reader sees the end while the work still runs.
TEST(DetachedWork, ClosesWhatTheProcessInherited) {
  int handed[2];  // as a script hands it: inheritable
  ASSERT_EQ(::pipe(handed), 0);
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  ASSERT_TRUE(runDetached([&] {
    char go = 0;
    (void)!::read(gate[0], &go, 1);  // held until the caller has looked
  }));
  ::close(handed[1]);  // the caller's own copy of the writing end
  pollfd ended{handed[0], POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 10000), 1);
  char byte = 0;
  EXPECT_EQ(::read(handed[0], &byte, 1), 0);  // the end, not a timeout
  ASSERT_EQ(::write(gate[1], "g", 1), 1);
  ::close(handed[0]);
  ::close(gate[0]);
  ::close(gate[1]);
}

}  // namespace
}  // namespace ovra
