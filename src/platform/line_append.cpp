#include "platform/line_append.h"

#include <unistd.h>

#include <algorithm>

namespace ovra {

std::optional<std::string> cutUnterminatedTail(Env& env, int fd, std::int64_t& kept) {
  const SysResult end = env.lseek(fd, 0, SEEK_END);
  if (!end.ok()) return systemErrorText(end.error);
  const std::int64_t size = end.value;
  kept = 0;
  if (size == 0) return std::nullopt;
  // The common case, a file ending with "\n", costs one single-byte read; an
  // unterminated tail is scanned backwards a block at a time.
  char block[4096];
  std::int64_t upTo = size;
  std::size_t want = 1;
  while (upTo > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(upTo, want));
    const std::int64_t from = upTo - static_cast<std::int64_t>(count);
    const SysResult r = env.pread(fd, block, count, from);
    if (!r.ok()) return systemErrorText(r.error);
    if (r.value != static_cast<std::int64_t>(count)) {
      return "short read: " + std::to_string(r.value) + " of " + std::to_string(count) +
             " bytes at offset " + std::to_string(from);
    }
    const std::string_view got(block, count);
    const std::size_t newline = got.rfind('\n');
    if (newline != std::string_view::npos) {
      kept = from + static_cast<std::int64_t>(newline) + 1;
      break;
    }
    upTo = from;
    want = sizeof block;
  }
  if (kept == size) return std::nullopt;
  const SysResult cut = env.ftruncate(fd, kept);
  if (!cut.ok()) return systemErrorText(cut.error);
  return std::nullopt;
}

std::optional<std::string> appendWholeLines(Env& env, int fd, std::string_view bytes, bool flush) {
  std::int64_t kept = 0;
  if (std::optional<std::string> failure = cutUnterminatedTail(env, fd, kept)) return failure;

  // Append mode puts the single write at the end the cut left.
  const SysResult written = env.write(fd, bytes.data(), bytes.size());
  std::optional<std::string> failure;
  if (!written.ok()) {
    failure = systemErrorText(written.error);
  } else if (written.value != static_cast<std::int64_t>(bytes.size())) {
    failure = "short write: " + std::to_string(written.value) + " of " +
              std::to_string(bytes.size()) + " bytes written";
  } else if (flush) {
    // A batch reported as appended must survive a power loss; one that is
    // reported as failed must not be there for the caller's retry to double.
    const SysResult synced = env.fdatasync(fd);
    if (!synced.ok()) failure = systemErrorText(synced.error);
  }
  if (failure) {
    // Best effort: the error to report is the first one. The flush keeps a
    // batch reported as failed from coming back after a power loss.
    if (env.ftruncate(fd, kept).ok() && flush) env.fdatasync(fd);
  }
  return failure;
}

}  // namespace ovra
