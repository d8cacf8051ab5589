// Reading the state files that are read leniently (the pomodoro
// "history.json"): a missing or unreadable file reads as nothing,
// and its reader falls back to its standard value.
#ifndef OVRA_BOARD_LENIENT_READ_H_
#define OVRA_BOARD_LENIENT_READ_H_

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

// The whole file at `path`; absent when it does not exist or cannot be read.
inline std::optional<std::string> readFileLeniently(const std::string& path, Env& env) {
  try {
    return readFile(path, env);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace ovra

#endif  // OVRA_BOARD_LENIENT_READ_H_
