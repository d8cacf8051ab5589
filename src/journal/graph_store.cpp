/*
 * Reads, appends to and creates a journal of one JSON record per line, turning file failures into
 * GraphError. Reading goes either through a file that JournalReader::open supplies or through a
 * Session's own locked descriptor, and both share the same record visitor and event reader. An
 * append turns its events into bytes first, then opens a Session, whose constructor takes the
 * exclusive lock, and hands it the bytes as one write. Creation uses no Session: it fills a hidden
 * temporary file and links it to the journal's name. A non-negative anchor() sends file access
 * through the open folder instead of the path.
 */
#include "journal/graph_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "graph/graph_error.h"
#include "journal/journal_reader.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/file_lock.h"
#include "platform/line_append.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {


GraphError storageError(int error) { return GraphError::storage(systemErrorText(error)); }

// An open failure reads as the system's text alone, as it always has.
GraphError openError(const FileError& e) {
  // An error of 0 has no system text to show, so such a failure falls through to the full
  // description.
  return e.error() != 0 && e.operation() == "open" ? storageError(e.error())
                                                   : GraphError::storage(e.description());
}

// Folder flushes that the file system does not support are not failures.
bool folderSyncFailed(const SysResult& r) {
  // Only create() asks this; a session's destructor ignores the flush result altogether.
  return !r.ok() && r.error != EINVAL && r.error != ENOTSUP && r.error != EROFS;
}

}  // namespace

GraphStore::GraphStore(const std::string& folder, std::string_view name)
    : GraphStore(folder, name, Options()) {}

// Folder and name are cut from the joined path, so path_ must stay declared before them: members
// initialise in declaration order.
GraphStore::GraphStore(const std::string& folder, std::string_view name, Options options)
    : path_(joinPath(folder, name)),
      folder_(parentFolder(path_)),
      name_(lastComponent(path_)),
      options_(std::move(options)) {
  // Lets env() dereference the pointer unchecked.
  if (options_.env == nullptr) options_.env = &Env::posix();
}

// The copy shares ownership of the open folder and keeps path_ and folder_. A null `folder` gives
// a store that works by path, since anchor() is then -1.
GraphStore GraphStore::anchoredTo(std::shared_ptr<const FileDescriptor> folder) const {
  GraphStore anchored = *this;
  anchored.anchor_ = std::move(folder);
  return anchored;
}

// Any failed stat reads as false, not just a missing entry.
bool GraphStore::exists() const {
  FileStatus found;
  return status(found).ok();
}

SysResult GraphStore::status(FileStatus& status, bool follow) const {
  Env& env = *options_.env;
  if (anchor() >= 0) return env.statAt(anchor(), name_, status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  return follow ? env.stat(path_, status) : env.lstat(path_, status);
}

std::optional<FileDescriptor> GraphStore::openFile(int flags, mode_t mode) const {
  // Covers the last path component only; links among the parent folders are still followed when
  // opening by path.
  flags |= O_NOFOLLOW;
  if (anchor() >= 0) return openRegularFileAt(anchor(), name_, path_, flags, mode, *options_.env);
  return openRegularFile(path_, flags, mode, *options_.env);
}

SysResult GraphStore::syncFolder() const {
  if (anchor() >= 0) return options_.env->fsync(anchor());
  return options_.env->syncDirectory(folder_);
}

// {"at":5,"change":{"a":{}},"x":1} passes; a change of {} or one with two members does not.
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
    // An empty piece is not valid JSON and would otherwise be reported as a corrupt line.
    if (piece->empty()) continue;
    // Declared outside the try so that `visit` runs outside it too: a JSONParseError thrown by the
    // visitor is not taken for a corrupt line.
    std::optional<JSONValue> value;
    try {
      value = JSONValue::parse(*piece);
    } catch (const JSONParseError&) {
      throw GraphError::corruptJournal(reader.line());
    }
    if (!GraphStore::isRecord(*value)) throw GraphError::corruptJournal(reader.line());
    visit(std::move(*value));
  }
}

// Adapts a visitor-style read to a vector. If the read throws, the records gathered so far are
// lost with it.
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

bool GraphStore::forEachRecord(const std::function<void(JSONValue&&)>& visit) const {
  std::optional<JournalReader::SharedFile> file = JournalReader::open(*this);
  if (!file) return false;
  visitRecords(*options_.env, file->fd.get(), path_, visit);
  return true;
}

std::vector<GraphEvent> GraphStore::load() const {
  std::optional<JournalReader::SharedFile> file = JournalReader::open(*this);
  if (!file) return {};
  return JournalReader(*options_.env, file->fd.get(), path_).events();
}

std::string GraphStore::lines(const std::vector<GraphEvent>& events) {
  std::string out;
  for (const GraphEvent& event : events) {
    // A line the parser would refuse to read back would make the whole
    // journal unreadable: refuse it before anything is written.
    const char* problem = event.change().storageProblem();
    // Checked only when the change itself has no problem, so one reason is reported per throw. A
    // single bad event discards the text of the whole batch.
    if (problem == nullptr && !std::isfinite(event.at())) problem = GraphChange::kNotFinite;
    if (problem != nullptr) throw GraphError::invalidValues(event.change().subject(), {problem});
    event.json().write(out);
    out.push_back('\n');
  }
  return out;
}

GraphStore::Session GraphStore::openSession() const {
  constexpr int flags = O_RDWR | O_APPEND;
  bool created = false;
  std::optional<FileDescriptor> fd;
  try {
    // Tried without O_CREAT first, to learn whether the file was there. With no O_EXCL on the
    // second open, another process may have made the file in between; `created` is then true as
    // well, which costs only an extra folder flush.
    fd = openFile(flags);
    if (!fd) {
      fd = openFile(flags | O_CREAT, 0644);
      created = true;
    }
  } catch (const FileError& e) {
    throw openError(e);
  }
  if (!fd) throw storageError(ENOENT);  // removed between the two opens
  return Session(*this, std::move(*fd), created);
}

std::optional<GraphStore::Session> GraphStore::openExistingSession() const {
  std::optional<FileDescriptor> fd;
  try {
    fd = openFile(O_RDWR | O_APPEND);
  } catch (const FileError& e) {
    throw openError(e);
  }
  if (!fd) return std::nullopt;
  return Session(*this, std::move(*fd), false);
}

GraphStore::Session::Session(const GraphStore& store, FileDescriptor fd, bool created)
    : store_(store), fd_(std::move(fd)), created_(created) {
  // If this throws, ~Session does not run; the members already built are destroyed on their own.
  if (int e = FileLock::acquire(store_.env(), fd_.get(), FileLock::Mode::exclusive, lock_);
      e != 0) {
    throw storageError(e);
  }
}

GraphStore::Session::~Session() {
  // The defaulted move copies created_ and appended_ unchanged, so without this return a
  // moved-from session could flush the folder as well.
  if (!fd_.valid()) return;  // moved from
  // Unlocking comes before the folder flush, so waiting processes are not held up by it.
  lock_.unlock();
  fd_.close();
  // A journal this session created needs its name flushed too; the lines are
  // already in place, so this is best effort.
  if (created_ && appended_ && store_.options_.flush) store_.syncFolder();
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
  // Reached only after a successful write: a session that created the file but appended nothing
  // skips the folder flush.
  appended_ = true;
}

void GraphStore::append(const std::vector<GraphEvent>& events) const {
  if (events.empty()) return;
  // Built before the file is touched: an event that cannot be stored changes
  // nothing, not even a missing journal.
  const std::string bytes = lines(events);
  // Being a local, the session gives up the lock on return and also when the write throws.
  Session session = openSession();
  session.write(bytes);
}

// An empty list still creates a journal, of zero bytes.
bool GraphStore::create(const std::vector<GraphEvent>& events) const {
  const std::string bytes = lines(events);
  Env& env = *options_.env;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string&&.
  std::string hidden = ".";
  // Gives ".graph.jsonl." plus a UUID for the default name. The file sits in the journal's own
  // folder because a hard link cannot cross file systems, and the UUID keeps concurrent creators
  // apart.
  hidden += name_;
  hidden += '.';
  hidden += UUID::random().uuidString();
  const std::string temporary = joinPath(folder_, hidden);
  // The temporary file and the link are reached as the journal is: by name in
  // the anchored folder when there is one.
  auto removeTemporary = [&] {
    if (anchor() >= 0) {
      env.unlinkAt(anchor(), hidden);
    } else {
      env.unlink(temporary);
    }
  };

  {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL;
    const SysResult opened =
        anchor() >= 0 ? env.openAt(anchor(), hidden, kCreate, 0644) : env.open(temporary, kCreate, 0644);
    if (!opened.ok()) {
      throw GraphError::storage(FileError("create", temporary, opened.error).description());
    }
    FileDescriptor fd(env, static_cast<int>(opened.value));
    // Always throws, so code after a call to it is not reached. The error number is passed by
    // value, so the cleanup calls cannot change it.
    auto fail = [&](const char* operation, int e, std::string reason = {}) {
      fd.close();
      removeTemporary();
      throw GraphError::storage(FileError(operation, temporary, e, std::move(reason)).description());
    };
    // A negative result means the write stopped short with no error number; a positive one is the
    // system's error.
    if (int e = writeAll(env, fd.get(), bytes); e != 0) {
      if (e < 0) fail("write", 0, "the write stopped short without an error");
      fail("write", e);
    }
    // The journal must never become visible before its lines are on disk.
    if (options_.flush) {
      if (SysResult r = env.fsync(fd.get()); !r.ok()) fail("sync", r.error);
    }
    // Checked because some file systems report a failed write only at close.
    if (SysResult r = fd.close(); !r.ok()) {
      removeTemporary();
      throw GraphError::storage(FileError("close", temporary, r.error).description());
    }
  }

  // A link fails with EEXIST when the name is taken, where a rename would replace the existing
  // journal. Of two concurrent creators, one gets true and the other false.
  const SysResult linked =
      anchor() >= 0 ? env.linkAt(anchor(), hidden, name_) : env.link(temporary, path_);
  // Done whatever the outcome: after a successful link the journal's name still holds the file's
  // contents.
  removeTemporary();
  if (!linked.ok()) {
    if (linked.error == EEXIST) return false;
    throw storageError(linked.error);
  }
  if (options_.flush) {
    // The journal is already linked by now, so a throw here leaves it in place.
    if (SysResult r = syncFolder(); folderSyncFailed(r)) throw storageError(r.error);
  }
  return true;
}

}  // namespace ovra
