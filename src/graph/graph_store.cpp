/*
 * Keeps a journal of graph events in one file, a JSON record per line, and reads it back as raw
 * records or as decoded events. Writing to an existing journal goes through a Session, which opens
 * the file, holds an exclusive lock while it lives and does its reads and appends on that one
 * descriptor. A batch is turned into text before the file is opened or created, so an event that
 * cannot be stored leaves the disk as it was. A whole new journal is instead written under a
 * temporary name and then linked into place.
 */
#include "graph/graph_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "graph/graph_error.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "graph/journal_reader.h"
#include "platform/file_lock.h"
#include "platform/line_append.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {


GraphError storageError(int error) { return GraphError::storage(systemErrorText(error)); }

// Folder flushes that the file system does not support are not failures.
bool folderSyncFailed(const SysResult& r) {
  return !r.ok() && r.error != EINVAL && r.error != ENOTSUP && r.error != EROFS;
}

}  // namespace

GraphStore::GraphStore(const std::string& folder, std::string_view name)
    : GraphStore(folder, name, Options()) {}

// `folder_` is computed from `path_`, so `path_` has to stay declared before it in the class.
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

// Checks the outer shape only: {"at": 12.5, "change": {"k": {}}} passes whatever "k" is, while a
// "change" with no key or with two is refused.
bool GraphStore::isRecord(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (object == nullptr) return false;
  const JSONValue* at = object->get("at");
  if (at == nullptr || !at->number()) return false;
  const JSONValue* change = object->get("change");
  return change != nullptr && change->object() != nullptr && change->object()->size() == 1;
}

namespace {

// Hands the records of the journal open at `fd`, whose lock the caller
// holds, to `visit` one at a time.
void visitRecords(Env& env, int fd, const std::string& path,
                  const std::function<void(JSONValue&&)>& visit) {
  JournalReader reader(env, fd, path);
  while (std::optional<std::string_view> piece = reader.next()) {
    if (piece->empty()) continue;
    std::optional<JSONValue> value;
    // The try covers the parse alone, so an exception thrown by `visit` is not mistaken for a
    // corrupt line. Records ahead of a bad line have already been visited when this throws.
    try {
      value = JSONValue::parse(*piece);
    } catch (const JSONParseError&) {
      throw GraphError::corruptJournal(reader.line());
    }
    if (!GraphStore::isRecord(*value)) throw GraphError::corruptJournal(reader.line());
    visit(std::move(*value));
  }
}

std::vector<JSONValue> collected(
    const std::function<void(const std::function<void(JSONValue&&)>&)>& read) {
  std::vector<JSONValue> result;
  read([&](JSONValue&& record) { result.push_back(std::move(record)); });
  return result;
}

}  // namespace

std::vector<JSONValue> GraphStore::records() const {
  return collected([&](const auto& visit) { forEachRecord(visit); });
}

// False means there was no file to read; a journal without records still gives true. `file` has to
// outlive the visit because the reader works on its descriptor.
bool GraphStore::forEachRecord(const std::function<void(JSONValue&&)>& visit) const {
  std::optional<JournalReader::SharedFile> file = JournalReader::open(*options_.env, path_);
  if (!file) return false;
  visitRecords(*options_.env, file->fd.get(), path_, visit);
  return true;
}

std::vector<GraphEvent> GraphStore::load() const {
  std::optional<JournalReader::SharedFile> file = JournalReader::open(*options_.env, path_);
  if (!file) return {};
  return JournalReader(*options_.env, file->fd.get(), path_).events();
}

// All or nothing: the first event with a problem throws, and the text built so far is dropped.
std::string GraphStore::lines(const std::vector<GraphEvent>& events) {
  std::string out;
  for (const GraphEvent& event : events) {
    // A line the parser would refuse to read back would make the whole
    // journal unreadable: refuse it before anything is written.
    const char* problem = event.change().storageProblem();
    // JSON has no form for NaN or infinity, and the moment lies outside the change, so it gets its
    // own check.
    if (problem == nullptr && !std::isfinite(event.at())) problem = GraphChange::kNotFinite;
    if (problem != nullptr) throw GraphError::invalidValues(event.change().subject(), {problem});
    event.json().write(out);
    out.push_back('\n');
  }
  return out;
}

GraphStore::Session GraphStore::openSession() const {
  Env& env = *options_.env;
  constexpr int flags = O_RDWR | O_APPEND | O_NOFOLLOW;
  bool created = false;
  std::optional<FileDescriptor> fd;
  try {
    // Opening first without O_CREAT is what tells an existing journal from a new one. If another
    // process makes the file between the two opens, `created` is still true, which costs at most
    // an extra folder flush.
    fd = openRegularFile(path_, flags, 0, env);
    if (!fd) {
      fd = openRegularFile(path_, flags | O_CREAT, 0644, env);
      created = true;
    }
  } catch (const FileError& e) {
    // An open failure reads as the system's text alone, as it always has.
    throw e.error() != 0 && e.operation() == "open" ? storageError(e.error())
                                                     : GraphError::storage(e.description());
  }
  if (!fd) throw storageError(ENOENT);  // removed between the two opens
  return Session(*this, std::move(*fd), created);
}

GraphStore::Session::Session(const GraphStore& store, FileDescriptor fd, bool created)
    : store_(store), fd_(std::move(fd)), created_(created) {
  // If this throws, ~Session does not run, and cleanup is left to the members' own destructors.
  if (int e = FileLock::acquire(store_.env(), fd_.get(), FileLock::Mode::exclusive, lock_);
      e != 0) {
    throw storageError(e);
  }
}

GraphStore::Session::~Session() {
  if (!fd_.valid()) return;  // moved from
  lock_.unlock();
  fd_.close();
  // A journal this session created needs its name flushed too; the lines are
  // already in place, so this is best effort.
  if (created_ && appended_ && store_.options_.flush) {
    // Runs after the lock is released, so other writers need not wait for it; the result is
    // dropped.
    store_.env().syncDirectory(store_.folder_);
  }
}

std::vector<JSONValue> GraphStore::Session::records() const {
  return collected([&](const auto& visit) { forEachRecord(visit); });
}

void GraphStore::Session::forEachRecord(const std::function<void(JSONValue&&)>& visit) const {
  visitRecords(store_.env(), fd_.get(), store_.path_, visit);
}

std::vector<GraphEvent> GraphStore::Session::load() const {
  return JournalReader(store_.env(), fd_.get(), store_.path_).events();
}

void GraphStore::Session::append(const std::vector<GraphEvent>& events) {
  if (events.empty()) return;
  write(lines(events));
}

void GraphStore::Session::write(const std::string& bytes) {
  if (std::optional<std::string> failure =
          appendWholeLines(store_.env(), fd_.get(), bytes, store_.options_.flush)) {
    throw GraphError::storage(*failure);
  }
  // Set only once a write has succeeded, so a session that created the file but wrote nothing
  // skips the folder flush.
  appended_ = true;
}

void GraphStore::append(const std::vector<GraphEvent>& events) const {
  if (events.empty()) return;
  // Built before the file is touched: an event that cannot be stored changes
  // nothing, not even a missing journal.
  const std::string bytes = lines(events);
  Session session = openSession();
  // Calls write() rather than Session::append(), which would build the same lines again.
  session.write(bytes);
}

// Returns false, changing nothing at `path_`, when something already has that name. Unlike
// append(), an empty batch is not skipped: it makes an empty journal.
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
        FileDescriptor::open(env, temporary, O_WRONLY | O_CREAT | O_EXCL, 0666, &error);
    if (!fd.valid()) throw GraphError::storage(FileError("create", temporary, error).description());
    // Always throws, so callers need no return after it. The error code is passed in beforehand,
    // so the close and unlink here cannot overwrite it.
    auto fail = [&](const char* operation, int e, std::string reason = {}) {
      fd.close();
      env.unlink(temporary);
      throw GraphError::storage(FileError(operation, temporary, e, std::move(reason)).description());
    };
    if (int e = writeAll(env, fd.get(), bytes); e != 0) {
      // A negative result carries no system error, so 0 is passed with a text in its place.
      if (e < 0) fail("write", 0, "the write stopped short without an error");
      fail("write", e);
    }
    // The journal must never become visible before its lines are on disk.
    if (options_.flush) {
      if (SysResult r = env.fsync(fd.get()); !r.ok()) fail("sync", r.error);
    }
    // Some file systems report a failed write only at close, so the result counts. The descriptor
    // is already given up here, hence no call to `fail`.
    if (SysResult r = fd.close(); !r.ok()) {
      env.unlink(temporary);
      throw GraphError::storage(FileError("close", temporary, r.error).description());
    }
  }

  // link() refuses an existing target with EEXIST, where rename() would replace it; of two
  // concurrent creators, one wins and the other gets false.
  const SysResult linked = env.link(temporary, path_);
  env.unlink(temporary);
  if (!linked.ok()) {
    if (linked.error == EEXIST) return false;
    throw storageError(linked.error);
  }
  if (options_.flush) {
    // The journal is already visible by now: after this throw the file exists, and a second
    // create() would return false.
    if (SysResult r = env.syncDirectory(folder_); folderSyncFailed(r)) throw storageError(r.error);
  }
  return true;
}

}  // namespace ovra
