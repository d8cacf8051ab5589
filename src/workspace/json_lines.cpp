/*
 * Reads and appends files of one JSON record per line under a file lock. `openLocked` serves both
 * directions: `appendEncoded` locks exclusively to write, while `loadLines` locks shared, copies
 * the whole file and decodes the copy afterwards. A line that `decode` rejects is dropped as a
 * torn tail, skipped if `isFutureRecord` accepts it, or reported as corrupt.
 */
#include "workspace/json_lines.h"

#include <fcntl.h>

#include <optional>

#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/file_lock.h"
#include "platform/line_append.h"
#include "platform/whole_file.h"

namespace ovra {

JSONEncodeOptions JSONLines::encoder() {
  JSONEncodeOptions options;
  options.sortedKeys = true;
  options.escapeSlashes = false;
  return options;
}

// Judges only the outer shape, so a kind of change unknown to `decode` can be skipped:
// {"at":5,"change":{"x":{}}} passes, while an empty "change" or one with two members does not.
bool JSONLines::isFutureRecord(std::string_view line) {
  std::optional<JSONValue> value;
  try {
    value = JSONValue::parse(line);
  } catch (const JSONParseError&) {
    return false;
  }
  const JSONObject* object = value->object();
  if (object == nullptr) return false;
  const JSONValue* at = object->get("at");
  if (at == nullptr || (!at->number() && !at->boolean())) return false;
  const JSONValue* change = object->get("change");
  return change != nullptr && change->object() != nullptr && change->object()->size() == 1;
}

namespace {

// The file opened by `flags` under its lock of `mode`; absent when missing
// (only without O_CREAT). Throws OvraCoreError::storage.
struct LockedFile {
  FileDescriptor fd;
  FileLock lock;  // after fd: released before the file is closed
};

std::optional<LockedFile> openLocked(const std::string& path, int flags, FileLock::Mode mode,
                                     Env& env) {
  std::optional<LockedFile> file;
  try {
    // Never through a link: an append would cut and fill the file it leads to.
    std::optional<FileDescriptor> fd = openRegularFile(path, flags | O_NOFOLLOW, 0644, env);
    if (!fd) {
      // With O_CREAT an absent file becomes an error, which lets `appendEncoded` use the result
      // without testing it.
      if ((flags & O_CREAT) != 0) throw OvraCoreError::storage(systemErrorText(ENOENT));
      return std::nullopt;
    }
    file.emplace(LockedFile{std::move(*fd), FileLock()});
  } catch (const FileError& e) {
    throw OvraCoreError::storage(e.error() != 0 && e.operation() == "open"
                                     ? systemErrorText(e.error())
                                     : e.description());
  }
  // The lock is stored beside its descriptor, so it is held for as long as the caller keeps the
  // returned value.
  if (int e = FileLock::acquire(env, file->fd.get(), mode, file->lock); e != 0) {
    throw OvraCoreError::storage(systemErrorText(e));
  }
  return file;
}

}  // namespace

void JSONLines::appendEncoded(const std::string& bytes, const std::string& fileURL, Env& env) {
  if (bytes.empty()) return;
  std::optional<LockedFile> file =
      openLocked(fileURL, O_RDWR | O_APPEND | O_CREAT, FileLock::Mode::exclusive, env);
  if (std::optional<std::string> failure =
          appendWholeLines(env, file->fd.get(), bytes, /*flush=*/false)) {
    throw OvraCoreError::storage(*failure);
  }
}

void JSONLines::loadLines(const std::string& fileURL, Env& env,
                          const std::function<bool(std::string_view)>& decode) {
  std::string contents;
  {
    // The enclosing block releases the lock before decoding starts, so a slow `decode` does not
    // hold up writers.
    std::optional<LockedFile> file = openLocked(fileURL, O_RDONLY, FileLock::Mode::shared, env);
    if (!file) return;
    if (int e = readToEnd(env, file->fd.get(), contents); e != 0) {
      throw OvraCoreError::storage(FileError("read", fileURL, e).description());
    }
  }
  const bool endsWithFeed = !contents.empty() && contents.back() == '\n';
  const std::string_view all(contents);
  std::int64_t line = 0;
  std::size_t start = 0;
  // The `<=` admits an empty piece after a final feed: "a\nb\n" has size 4 and gives "a", "b" and,
  // at start 4, an empty piece that ends the loop. Empty pieces are counted but not decoded, which
  // keeps reported line numbers true to the file.
  while (start <= all.size()) {
    const std::size_t feed = all.find('\n', start);
    const bool last = feed == std::string_view::npos;
    const std::string_view piece = all.substr(start, last ? std::string_view::npos : feed - start);
    ++line;
    if (!piece.empty() && !decode(piece)) {
      // This test precedes the shape check because an unfinished last line may be cut anywhere;
      // one that still decodes is kept.
      if (last && !endsWithFeed) return;  // a torn tail: a writer died there
      if (!isFutureRecord(piece)) throw OvraCoreError::corruptJournal(line);
    }
    if (last) break;
    start = feed + 1;
  }
}

}  // namespace ovra
