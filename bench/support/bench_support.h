// What several benchmarks share: a scratch folder and timing a whole process.
#ifndef OVRA_BENCH_SUPPORT_BENCH_SUPPORT_H_
#define OVRA_BENCH_SUPPORT_BENCH_SUPPORT_H_

#include <string>
#include <vector>

namespace ovra::bench {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the value goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What one process cost: wall-clock seconds (-1 when it could not start or
// did not exit with 0) and its peak resident memory in kilobytes (its own
// when the benchmark starts commands through the process launcher).
struct ProcessCost {
  double seconds = -1;
  long peakKilobytes = 0;
};

// Runs `words` (the program's path first) in a new process with this
// process's environment and waits for it; its standard output goes to
// /dev/null when `quiet`.
ProcessCost costToRun(const std::vector<std::string>& words, bool quiet = false);
// costToRun(words, quiet).seconds.
double secondsToRun(const std::vector<std::string>& words, bool quiet = false);

// The path of the running benchmark's own executable (for helper modes).
std::string selfPath();

}  // namespace ovra::bench

#endif  // OVRA_BENCH_SUPPORT_BENCH_SUPPORT_H_
