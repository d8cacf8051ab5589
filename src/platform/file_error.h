// FileError: the one error the whole-file routines of the platform layer throw.
//
// It carries the operation that failed ("open", "write", "rename", ...), the
// path it failed on, and the errno (0 for a failure without one, such as a
// short write). what() is the platform's description of the error, e.g.
// "write /a/b.json: No space left on device"; it never reads "Success".
// Callers translate it into their own error type (GraphError.storage,
// OvraCoreError, BlobError), usually keeping description().
#ifndef OVRA_PLATFORM_FILE_ERROR_H_
#define OVRA_PLATFORM_FILE_ERROR_H_

#include <stdexcept>
#include <string>

namespace ovra {

class FileError : public std::runtime_error {
 public:
  // `reason` replaces the errno text when given (e.g. "wrote 3 of 10 bytes").
  FileError(std::string operation, std::string path, int error, std::string reason = {});

  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // Same text as what().
  std::string description() const { return what(); }

 private:
  std::string operation_;
  std::string path_;
  int error_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_FILE_ERROR_H_
