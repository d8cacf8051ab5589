#include "graph/graph_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include "graph/graph_error.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/file_lock.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {


GraphError storageError(int error) { return GraphError::storage(systemErrorText(error)); }

std::string shortWriteText(std::int64_t written, std::size_t wanted) {
  return "short write: " + std::to_string(written) + " of " + std::to_string(wanted) +
         " bytes written";
}

// Folder flushes that the file system does not support are not failures.
bool folderSyncFailed(const SysResult& r) {
  return !r.ok() && r.error != EINVAL && r.error != ENOTSUP && r.error != EROFS;
}

}  // namespace

GraphStore::GraphStore(const std::string& folder, std::string_view name)
    : GraphStore(folder, name, Options()) {}

GraphStore::GraphStore(const std::string& folder, std::string_view name, Options options)
    : path_(joinPath(folder, name)),
      folder_(parentFolder(path_)),
      options_(options) {
  if (options_.env == nullptr) options_.env = &Env::posix();
}

bool GraphStore::exists() const {
  FileStatus status;
  return options_.env->stat(path_, status).ok();
}

bool GraphStore::isRecord(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (object == nullptr) return false;
  const JSONValue* at = object->get("at");
  if (at == nullptr || !at->number()) return false;
  const JSONValue* change = object->get("change");
  return change != nullptr && change->object() != nullptr && change->object()->size() == 1;
}

std::vector<JSONValue> GraphStore::records() const {
  std::optional<std::string> bytes;
  try {
    bytes = readFile(path_, *options_.env);
  } catch (const FileError& e) {
    throw GraphError::storage(e.description());
  }
  std::vector<JSONValue> result;
  if (!bytes) return result;
  const std::string_view text(*bytes);
  // Only "\n"-terminated lines count: an unterminated last line is a write in
  // progress or one a writer died in; the next append cuts it away.
  std::size_t start = 0;
  std::int64_t line = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    ++line;
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    std::optional<JSONValue> value;
    try {
      value = JSONValue::parse(piece);
    } catch (const JSONParseError&) {
      throw GraphError::corruptJournal(line);
    }
    if (!isRecord(*value)) throw GraphError::corruptJournal(line);
    result.push_back(std::move(*value));
  }
  return result;
}

std::vector<GraphEvent> GraphStore::load() const {
  std::vector<GraphEvent> events;
  for (const JSONValue& record : records()) {
    if (std::optional<GraphEvent> event = GraphEvent::fromJSON(record)) {
      events.push_back(std::move(*event));
    }
  }
  return events;
}

std::string GraphStore::lines(const std::vector<GraphEvent>& events) {
  std::string out;
  for (const GraphEvent& event : events) {
    // A line the parser would refuse to read back would make the whole
    // journal unreadable: refuse it before anything is written.
    const char* problem = event.change().storageProblem();
    if (problem == nullptr && !std::isfinite(event.at())) problem = GraphChange::kNotFinite;
    if (problem != nullptr) throw GraphError::invalidValues(event.change().subject(), {problem});
    event.json().write(out);
    out.push_back('\n');
  }
  return out;
}

std::int64_t GraphStore::dropPartialTail(Env& env, int fd) {
  const SysResult end = env.lseek(fd, 0, SEEK_END);
  if (!end.ok()) throw storageError(end.error);
  const std::int64_t size = end.value;
  if (size == 0) return 0;
  // The common case, a file ending with "\n", costs one single-byte read; an
  // unterminated tail is scanned backwards a block at a time.
  std::int64_t kept = 0;
  char block[4096];
  std::int64_t upTo = size;
  std::size_t want = 1;
  while (upTo > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(upTo, want));
    const std::int64_t from = upTo - static_cast<std::int64_t>(count);
    const SysResult r = env.pread(fd, block, count, from);
    if (!r.ok()) throw storageError(r.error);
    if (r.value != static_cast<std::int64_t>(count)) {
      throw GraphError::storage("short read: " + std::to_string(r.value) + " of " +
                                std::to_string(count) + " bytes at offset " +
                                std::to_string(from));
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
  if (kept == size) return size;
  const SysResult cut = env.ftruncate(fd, kept);
  if (!cut.ok()) throw storageError(cut.error);
  return kept;
}

void GraphStore::append(const std::vector<GraphEvent>& events) const {
  if (events.empty()) return;
  const std::string bytes = lines(events);
  Env& env = *options_.env;

  int error = 0;
  bool mayHaveCreated = false;
  FileDescriptor fd = FileDescriptor::open(env, path_, O_RDWR | O_APPEND, 0, &error);
  if (!fd.valid() && error == ENOENT) {
    fd = FileDescriptor::open(env, path_, O_RDWR | O_APPEND | O_CREAT, 0644, &error);
    mayHaveCreated = true;
  }
  if (!fd.valid()) throw storageError(error);

  // Declared after the descriptor: on every way out the lock is released
  // before the descriptor is closed.
  FileLock lock;
  if (int e = FileLock::acquire(env, fd.get(), FileLock::Mode::exclusive, lock); e != 0) {
    throw storageError(e);
  }
  const std::int64_t kept = dropPartialTail(env, fd.get());

  // Append mode puts the single write at the end the cut left.
  const SysResult written = env.write(fd.get(), bytes.data(), bytes.size());
  std::optional<std::string> failure;
  if (!written.ok()) {
    failure = systemErrorText(written.error);
  } else if (written.value != static_cast<std::int64_t>(bytes.size())) {
    failure = shortWriteText(written.value, bytes.size());
  } else if (options_.flush) {
    // A batch reported as appended must survive a power loss; one that is
    // reported as failed must not be there for the caller's retry to double.
    const SysResult synced = env.fdatasync(fd.get());
    if (!synced.ok()) failure = systemErrorText(synced.error);
  }
  if (failure) {
    // Best effort: the error to report is the first one. The flush keeps a
    // batch reported as failed from coming back after a power loss.
    if (env.ftruncate(fd.get(), kept).ok() && options_.flush) env.fdatasync(fd.get());
    lock.unlock();
    fd.close();
    throw GraphError::storage(*failure);
  }
  lock.unlock();
  fd.close();
  // A journal this call created needs its name flushed too; the lines are
  // already in place, so this is best effort.
  if (mayHaveCreated && options_.flush) env.syncDirectory(folder_);
}

bool GraphStore::create(const std::vector<GraphEvent>& events) const {
  const std::string bytes = lines(events);
  Env& env = *options_.env;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string&&.
  std::string hidden = ".";
  hidden += lastComponent(path_);
  hidden += '.';
  hidden += UUID::random().uuidString();
  const std::string temporary = joinPath(folder_, hidden);

  {
    int error = 0;
    FileDescriptor fd =
        FileDescriptor::open(env, temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666, &error);
    if (!fd.valid()) throw GraphError::storage(FileError("create", temporary, error).description());
    auto fail = [&](const char* operation, int e, std::string reason = {}) {
      fd.close();
      env.unlink(temporary);
      throw GraphError::storage(FileError(operation, temporary, e, std::move(reason)).description());
    };
    if (int e = writeAll(env, fd.get(), bytes); e != 0) {
      if (e < 0) fail("write", 0, "the write stopped short without an error");
      fail("write", e);
    }
    // The journal must never become visible before its lines are on disk.
    if (options_.flush) {
      if (SysResult r = env.fsync(fd.get()); !r.ok()) fail("sync", r.error);
    }
    if (SysResult r = fd.close(); !r.ok()) {
      env.unlink(temporary);
      throw GraphError::storage(FileError("close", temporary, r.error).description());
    }
  }

  const SysResult linked = env.link(temporary, path_);
  env.unlink(temporary);
  if (!linked.ok()) {
    if (linked.error == EEXIST) return false;
    throw storageError(linked.error);
  }
  if (options_.flush) {
    if (SysResult r = env.syncDirectory(folder_); folderSyncFailed(r)) throw storageError(r.error);
  }
  return true;
}

}  // namespace ovra
