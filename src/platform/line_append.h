// Appending whole lines to a line file that several processes share (the
// graph journal, the older format's logs): the one place that cuts a dead
// writer's unterminated tail, writes a batch with one call and rolls back a
// write that failed or stopped short.
//
// Caller's guarantee: it holds the file's exclusive lock (FileLock) for the
// whole call, the descriptor is open for reading and appending (O_APPEND), and
// every writer of the file goes through here under that lock. Then readers
// that tolerate only a torn last line never find a partial line buried in the
// middle of the file.
//
// Failures are returned, not thrown, as the text the caller reports: the
// system's text for an error number, or a sentence for a short read or write.
#ifndef OVRA_PLATFORM_LINE_APPEND_H_
#define OVRA_PLATFORM_LINE_APPEND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace ovra {

// Cuts an unterminated last line off the open file. On success sets `kept` to
// the length kept (just after the last "\n", or 0) and returns absent.
std::optional<std::string> cutUnterminatedTail(Env& env, int fd, std::int64_t& kept);

// Cuts the unterminated tail, then writes `bytes` (whole lines) with one write
// call; with `flush`, syncs the data. On a failed or short write (or a failed
// sync) the file is truncated back to where the batch began (and synced with
// `flush`), and the first failure's text is returned. Absent on success.
std::optional<std::string> appendWholeLines(Env& env, int fd, std::string_view bytes, bool flush);

}  // namespace ovra

#endif  // OVRA_PLATFORM_LINE_APPEND_H_
