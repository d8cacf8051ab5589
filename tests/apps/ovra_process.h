// Runs the `ovra` executable as a program, as a user or a shortcut would:
// in a process of its own with only the environment given, its standard
// output and error going to files; and watches which files its runs open.
#ifndef OVRA_TESTS_APPS_OVRA_PROCESS_H_
#define OVRA_TESTS_APPS_OVRA_PROCESS_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/whole_file.h"

namespace ovra::testing {

// What a finished run left: its exit status (-1 when it did not exit) and
// what it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts `ovra` with the arguments and the environment (NAME=value each);
// standard output and error go to the files `out` and `err`. The process,
// or -1 when it could not start.
inline pid_t startOvra(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, const std::string& out,
                       const std::string& err) {
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  ::posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  std::vector<std::string> words{OVRA_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  for (const std::string& v : environment) envp.push_back(const_cast<char*>(v.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&files);
  return failed == 0 ? pid : -1;
}

// Waits for the process; its exit status, or -1 when it did not exit.
inline int exitStatus(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Waits for a process started by startOvra and reads what it wrote.
inline Outcome finishOvra(pid_t pid, const std::string& out, const std::string& err) {
  Outcome outcome;
  outcome.status = exitStatus(pid);
  outcome.out = readFile(out).value_or("");
  outcome.err = readFile(err).value_or("");
  return outcome;
}

// Tells whether anyone opened a file of a folder since it was made: a
// command that reads the graph opens the journal's kept file, one on the
// quick road only the summary beside it. The folder must exist.
class OpensIn {
 public:
  explicit OpensIn(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~OpensIn() { ::close(fd_); }
  OpensIn(const OpensIn&) = delete;
  OpensIn& operator=(const OpensIn&) = delete;

  bool opened(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name == event->name) seen_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return seen_;
  }

 private:
  int fd_;
  bool seen_ = false;
};

}  // namespace ovra::testing

#endif  // OVRA_TESTS_APPS_OVRA_PROCESS_H_
