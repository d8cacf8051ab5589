/*
 * Composes the text a FileError carries, as operation, path and reason in one line.
 */
#include "platform/file_error.h"

#include <utility>

#include "platform/env.h"

namespace ovra {

namespace {

std::string describe(const std::string& operation, const std::string& path, int error,
                     const std::string& reason) {
  std::string text = operation;
  if (!path.empty()) text += " " + path;
  text += ": ";
  text += reason.empty() ? systemErrorText(error) : reason;
  return text;
}

}  // namespace

// The base class is initialised first, so describe() reads both strings before they are moved
// from.
FileError::FileError(std::string operation, std::string path, int error, std::string reason)
    : std::runtime_error(describe(operation, path, error, reason)),
      operation_(std::move(operation)),
      path_(std::move(path)),
      error_(error) {}

}  // namespace ovra
