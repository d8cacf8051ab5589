// ScratchFolder: a private temporary folder for a benchmark's files, removed
// with everything in it when the object goes.
#ifndef OVRA_BENCH_SCRATCH_FOLDER_H_
#define OVRA_BENCH_SCRATCH_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ovra {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovra-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ovra

#endif  // OVRA_BENCH_SCRATCH_FOLDER_H_
