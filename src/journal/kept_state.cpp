#include "journal/kept_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <latch>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "graph/event_prefix.h"
#include "graph/graph_error.h"
#include "journal/binary_events.h"
#include "journal/graph_codec.h"
#include "journal/kept_fields.h"
#include "journal/piece_digest.h"
#include "platform/app_folders.h"
#include "platform/build_identity.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/sha256.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

using kept::Checksum;
using kept::Fields;
using kept::put;

constexpr std::string_view kMagic = "OVRAKEPT";
// Bumped whenever the layout or a binary form in it changes. What a replay
// applies may change with any build: the build's identity is kept too.
constexpr std::uint32_t kVersion = 6;
// A kept file: the header (magic, version, then the length and the checksum
// of each part), then its four parts: the head (what the file reflects: the
// build, the journal and its prefix; the number of events and the last), the
// extras, the graph's state and the events. Each part is checked on its own,
// so that a process reads only the parts it uses.
constexpr std::size_t kParts = 4;
constexpr std::size_t kHeader =
    kMagic.size() + sizeof(std::uint32_t) + kParts * 2 * sizeof(std::uint64_t);
constexpr std::int64_t kStaleSeconds = 3600;

std::string hex(const SHA256::Digest& digest, std::size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 15]);
  }
  return out;
}

// Hands the bytes [from, to) of the file open at `fd` to `take` in pieces of
// at most 64 KiB, in order; false when they cannot all be read. A buffer that
// small stays in the core's cache between the read and the digest, and on
// the reading thread's stack it costs no allocation and no clearing.
template <typename Take>
bool forEachPiece(Env& env, int fd, std::uint64_t from, std::uint64_t to, Take take) {
  std::array<char, 64 << 10> buffer;
  for (std::uint64_t at = from; at < to;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, buffer.size()));
    if (readExactly(env, fd, buffer.data(), n, static_cast<std::int64_t>(at)) != 0) return false;
    take(std::string_view(buffer.data(), n));
    at += n;
  }
  return true;
}

// One part of a kept file: where it lies, its length and checksum.
struct Part {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t sum = 0;
};

struct Layout {
  Part head, extras, state, events;
};

// Bytes read for a part, not zeroed first.
struct Bytes {
  std::shared_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(data.get(), size); }
};

// The layout from the header of the kept file open at `fd`, with `status`:
// its parts must fill the file exactly.
bool readLayout(Env& env, int fd, const FileStatus& status, Layout& layout) {
  char header[kHeader];
  if (status.size < kHeader ||
      readExactly(env, fd, header, kHeader, 0) != 0 ||
      std::string_view(header, kMagic.size()) != kMagic) {
    return false;
  }
  Fields fields(std::string_view(header + kMagic.size(), kHeader - kMagic.size()));
  std::uint32_t version = 0;
  if (!fields.get(version) || version != kVersion) return false;
  std::uint64_t at = kHeader;
  for (Part* part : {&layout.head, &layout.extras, &layout.state, &layout.events}) {
    if (!fields.get(part->length) || !fields.get(part->sum) ||
        part->length > status.size - at) {
      return false;
    }
    part->offset = at;
    at += part->length;
  }
  return at == status.size;
}

// The bytes of a part, when they can be read and match its checksum.
std::optional<Bytes> readPart(Env& env, int fd, const Part& part) {
  Bytes bytes{std::shared_ptr<char[]>(new char[part.length]), part.length};
  if (readExactly(env, fd, bytes.data.get(), bytes.size, static_cast<std::int64_t>(part.offset)) !=
          0 ||
      Checksum::of(bytes.view()) != part.sum) {
    return std::nullopt;
  }
  return bytes;
}

// Whether a part can be read and matches its checksum, read piece by piece.
bool checkPart(Env& env, int fd, const Part& part) {
  Checksum sum;
  return forEachPiece(env, fd, part.offset, part.offset + part.length,
                      [&](std::string_view piece) { sum.update(piece); }) &&
         sum.finish() == part.sum;
}

// The events of the events part, when they can be read and are exactly `count`.
std::optional<std::vector<GraphEvent>> readEvents(Env& env, int fd, const Part& part,
                                                  std::uint64_t count) {
  std::optional<Bytes> bytes = readPart(env, fd, part);
  if (!bytes) return std::nullopt;
  std::optional<std::vector<GraphEvent>> events = BinaryEvents::decode(bytes->view());
  if (!events || events->size() != count) return std::nullopt;
  return events;
}

// The named forms of the extras part, as views into its bytes.
bool readExtras(Env& env, int fd, const Part& part, KeptState::ReadExtras& extras) {
  std::optional<Bytes> bytes = readPart(env, fd, part);
  if (!bytes) return false;
  Fields named(bytes->view());
  std::uint32_t count = 0;
  if (!named.get(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view name;
    std::string_view form;
    if (!named.text(name) || !named.text(form)) return false;
    extras.forms.insert_or_assign(std::string(name), form);
  }
  extras.bytes = std::shared_ptr<const void>(bytes->data, bytes->data.get());
  return named.rest().empty();
}

// The graph from its state part, its history read from the events part
// only when asked for.
std::optional<Graph> readState(Env& env, std::shared_ptr<const FileDescriptor> file,
                               const Layout& layout, std::uint64_t count,
                               std::string_view lastForm) {
  std::optional<GraphEvent> last;
  if (count > 0) {
    std::optional<std::vector<GraphEvent>> one = BinaryEvents::decode(lastForm);
    if (!one || one->size() != 1) return std::nullopt;
    last = std::move(one->front());
  } else if (!lastForm.empty()) {
    return std::nullopt;
  }
  // The events are checked now and read again only when asked for: a fresh
  // process rarely needs them. The descriptor keeps the very file checked
  // now: writers replace kept files, never change one in place.
  std::optional<Bytes> state = readPart(env, file->get(), layout.state);
  if (!state || !checkPart(env, file->get(), layout.events)) return std::nullopt;
  EventPrefix::Loader load = [&env, file = std::move(file), part = layout.events, count] {
    return readEvents(env, file->get(), part, count);
  };
  return GraphCodec::decode(
      state->view(), std::make_shared<const EventPrefix>(std::move(load), count, std::move(last)));
}

}  // namespace

std::optional<std::string> KeptState::defaultFolder(const EnvironmentLookup& environment) {
  std::optional<std::string> home = AppFolders::cacheHome(environment);
  if (!home) return std::nullopt;
  return joinPath(joinPath(*home, "ovra"), "kept");
}

KeptState::KeptState(std::string folder, Env& env) : folder_(std::move(folder)), env_(&env) {}

std::string KeptState::fileFor(const std::string& journalPath) const {
  return joinPath(folder_, nameFor(journalPath));
}

std::string KeptState::nameFor(const std::string& journalPath) {
  return hex(SHA256::hash(journalPath), 16) + ".kept";
}

namespace {

// The folder `name` inside the folder open at `above`, opened without
// following a link (with `create`, made private first when it is missing),
// when it is this user's and nobody else may write into it: another user who
// could would plant files of their own there, or a link that leads this
// user's files elsewhere.
std::optional<FileDescriptor> openPrivateFolderAt(Env& env, int above, const std::string& name,
                                                  bool create) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  SysResult opened = env.openAt(above, name, kFlags);
  if (!opened.ok() && opened.error == ENOENT && create) {
    // Made by another keeper meanwhile is as good.
    if (SysResult made = env.mkdirAt(above, name, 0700); !made.ok() && made.error != EEXIST) {
      return std::nullopt;
    }
    opened = env.openAt(above, name, kFlags);
  }
  if (!opened.ok()) return std::nullopt;
  FileDescriptor folder(env, static_cast<int>(opened.value));
  FileStatus status;
  if (!env.fstat(folder.get(), status).ok() || !status.isDirectory() || !status.isPrivate(env)) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::optional<FileDescriptor> KeptState::openFolder(bool create) const {
  // The folder and the one holding it ("ovra/kept" in the cache home) are
  // each opened relative to the one above without following a link and
  // checked on the descriptor, so that every later step happens in the very
  // folder checked, whatever is put at a path meanwhile. The cache home is
  // the user's to choose and may be a link; a folder in it that another user
  // made (a link to another of this user's folders, say) never passes.
  const std::string holder = parentFolder(folder_);
  const std::string home = parentFolder(holder);
  SysResult opened = env_->open(home, O_RDONLY | O_DIRECTORY);
  if (!opened.ok() && opened.error == ENOENT && create) {
    try {
      AppFolders::createFolders(home, *env_);
    } catch (const FileError&) {
      return std::nullopt;
    }
    opened = env_->open(home, O_RDONLY | O_DIRECTORY);
  }
  if (!opened.ok()) return std::nullopt;
  const FileDescriptor above(*env_, static_cast<int>(opened.value));
  const std::optional<FileDescriptor> held =
      openPrivateFolderAt(*env_, above.get(), lastComponent(holder), create);
  if (!held) return std::nullopt;
  return openPrivateFolderAt(*env_, held->get(), lastComponent(folder_), create);
}

namespace {

// A run of consecutive pieces checked together, on one thread, from `from`;
// `merged` (when asked for) gets the one piece that covers them.
struct Run {
  std::uint64_t from = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  bool merge = false;
  KeptState::Piece merged;
};

bool check(Env& env, int fd, const KeyedHash::Key& key,
           const std::vector<KeptState::Piece>& pieces, Run& run) {
  std::optional<KeyedHash> whole;
  if (run.merge) whole.emplace(key);
  KeyedHash hash(key);
  std::uint64_t from = run.from;
  for (std::size_t i = run.first; i < run.end; ++i) {
    const bool read = forEachPiece(env, fd, from, pieces[i].end, [&](std::string_view bytes) {
      hash.update(bytes);
      if (whole) whole->update(bytes);
    });
    if (!read || hash.finish() != pieces[i].digest) return false;
    from = pieces[i].end;
  }
  if (whole) run.merged = KeptState::Piece{from, whole->finish()};
  return true;
}

// The bytes one more thread must have to check before it pays: a fresh
// thread costs its stack and its own heap arena, and reading a file the page
// cache holds scales poorly past a few threads. Measured in fresh processes,
// a journal of 10 MiB is checked as fast on one thread as on three, and 25%
// slower on eight; one of 70 MiB three times as fast on eight.
constexpr std::uint64_t kBytesPerWorker = 8 * PieceDigest::kPieceBytes;

// Checks the runs, on several threads when `share` and there is enough to
// share.
bool checkAll(Env& env, int fd, const KeyedHash::Key& key,
              const std::vector<KeptState::Piece>& pieces, std::vector<Run>& runs, bool share) {
  const std::uint64_t bytes = pieces.empty() ? 0 : pieces.back().end - runs.front().from;
  const unsigned cores = share ? std::max(1u, std::thread::hardware_concurrency()) : 1;
  const std::size_t workers =
      std::min<std::uint64_t>({runs.size(), cores, 8, bytes / kBytesPerWorker});
  if (workers < 2) {
    for (Run& run : runs) {
      if (!check(env, fd, key, pieces, run)) return false;
    }
    return true;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i; !failed && (i = next++) < runs.size();) {
      if (!check(env, fd, key, pieces, runs[i])) failed = true;
    }
  };
  // A thread that started at once could take this one's core before the
  // others are started, and the scheduler gives it back only after a slice:
  // the threads wait until all are there.
  std::latch started(1);
  const auto startedWork = [&] {
    started.wait();
    work();
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(startedWork);
  } catch (const std::system_error&) {
    // No thread to be had: this one does the rest.
  }
  started.count_down();
  work();
  for (std::thread& thread : threads) thread.join();
  return !failed;
}

}  // namespace

bool KeptState::matches(Env& env, int fd, const KeyedHash::Key& key,
                        const std::vector<Piece>& pieces) {
  std::vector<Run> runs;
  std::uint64_t from = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    runs.push_back(Run{from, i, i + 1, false, {}});
    from = pieces[i].end;
  }
  return runs.empty() || checkAll(env, fd, key, pieces, runs, true);
}

bool KeptState::matchesMerging(Env& env, int fd, const KeyedHash::Key& key,
                               std::vector<Piece>& pieces, std::size_t maxPieces) {
  // Long pieces stay (for matches() to check each on a thread of its own);
  // each run of short ones (a quick writer's appends) becomes one.
  std::vector<Run> runs;
  std::uint64_t from = 0;
  for (std::size_t i = 0; i < pieces.size();) {
    std::size_t end = i + 1;
    if (pieces[i].end - from < PieceDigest::kPieceBytes) {
      for (std::uint64_t at = pieces[i].end;
           end < pieces.size() && pieces[end].end - at < PieceDigest::kPieceBytes; ++end) {
        at = pieces[end].end;
      }
    }
    runs.push_back(Run{from, i, end, end - i > 1, {}});
    from = pieces[end - 1].end;
    i = end;
  }
  if (runs.size() > maxPieces) {
    // Still too many: one piece for all.
    runs = {Run{0, 0, pieces.size(), true, {}}};
  }
  // Merging is the background's work (settling a status), which nobody
  // waits for: one thread leaves the other cores to the commands that may
  // follow at once.
  if (!runs.empty() && !checkAll(env, fd, key, pieces, runs, false)) return false;
  std::vector<Piece> merged;
  for (const Run& run : runs) {
    if (run.merge) {
      merged.push_back(run.merged);
    } else {
      merged.insert(merged.end(), pieces.begin() + static_cast<std::ptrdiff_t>(run.first),
                    pieces.begin() + static_cast<std::ptrdiff_t>(run.end));
    }
  }
  pieces = std::move(merged);
  return true;
}

std::chrono::nanoseconds KeptState::timestampGranularity(const FileStatus& status) {
  // Linux stamps files from a clock that steps once per scheduler tick (at
  // most 10 ms); file systems that keep whole seconds (or two, or
  // milliseconds) leave the nanoseconds at a round value.
  constexpr std::int64_t kMillisecond = 1'000'000;
  if (status.modifiedNanoseconds % kMillisecond == 0 && status.changedNanoseconds % kMillisecond == 0) {
    return std::chrono::seconds(2);
  }
  return std::chrono::milliseconds(20);
}

std::optional<KeptState::Contents> KeptState::read(const std::string& journalPath,
                                                   Env& journalEnv, int fd) const {
  FileStatus journal;
  if (!journalEnv.fstat(fd, journal).ok()) return std::nullopt;
  std::shared_ptr<FileDescriptor> file;
  Layout layout;
  std::optional<Bytes> head;
  try {
    std::optional<FileDescriptor> folder = openFolder(/*create=*/false);
    if (!folder) return std::nullopt;
    FileStatus status;
    std::optional<FileDescriptor> opened = openOwn(folder->get(), nameFor(journalPath), status);
    if (!opened) return std::nullopt;
    file = std::make_shared<FileDescriptor>(std::move(*opened));
    if (!readLayout(*env_, file->get(), status, layout)) return std::nullopt;
    head = readPart(*env_, file->get(), layout.head);
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (!head) return std::nullopt;

  Fields in(head->view());
  std::string_view build;
  std::string_view path;
  Contents contents;
  std::uint64_t count = 0;
  std::string_view lastForm;
  // Only the build that kept the graph knows it replays the same.
  if (!in.text(build) || build.empty() || build != buildIdentity() || !in.text(path) ||
      path != journalPath || !kept::readPrefix(in, contents.prefix, kMaxPieces) ||
      !in.get(count) || !in.text(lastForm) || !in.rest().empty() ||
      !kept::startsTheJournal(contents.prefix, journal, journalEnv, fd)) {
    return std::nullopt;
  }
  // An event takes at least ten bytes: a count the part cannot hold was
  // never written.
  if (count > layout.events.length / 10) return std::nullopt;
  if (!readExtras(*env_, file->get(), layout.extras, contents.extras)) return std::nullopt;
  std::optional<Graph> graph = readState(*env_, std::move(file), layout, count, lastForm);
  if (!graph) return std::nullopt;
  contents.graph = std::move(*graph);
  return contents;
}

std::optional<FileDescriptor> KeptState::openOwn(int folder, const std::string& name,
                                                FileStatus& status) const {
  std::optional<FileDescriptor> file = openRegularFileAt(folder, name, joinPath(folder_, name),
                                                         O_RDONLY | O_NOFOLLOW, 0, *env_);
  // A file another user could write may hold anything: it is passed over,
  // and the next write replaces it with one only this user may write.
  if (!file || !env_->fstat(file->get(), status).ok() || !status.isPrivate(*env_)) {
    return std::nullopt;
  }
  return file;
}

namespace {

// The whole kept file of `graph` as the prefix's, for this build; absent when
// the graph's history cannot be read back or a form of it cannot be written
// (GraphError), so that nothing is kept.
std::optional<std::string> keptFile(const std::string& build, const std::string& journalPath,
                                    const KeptState::Prefix& prefix, const Graph& graph,
                                    const KeptState::Extras& extras) {
  try {
    std::string head;
    kept::putText(head, build);
    kept::putText(head, journalPath);
    kept::putPrefix(head, prefix);
    const EventLog& events = graph.events();
    put(head, static_cast<std::uint64_t>(events.size()));
    std::string last;
    if (!events.empty()) {
      EventLog one;
      one.append(events.back());
      BinaryEvents::encode(one, last);
    }
    kept::putText(head, last);
    std::string named;
    put(named, static_cast<std::uint32_t>(extras.size()));
    for (const auto& [name, form] : extras) {
      kept::putText(named, name);
      kept::putText(named, form);
    }
    std::string state;
    GraphCodec::encode(graph, state);
    std::string history;
    BinaryEvents::encode(events, history);
    std::string bytes(kMagic);
    put(bytes, kVersion);
    for (const std::string* part : {&head, &named, &state, &history}) {
      put(bytes, static_cast<std::uint64_t>(part->size()));
      put(bytes, Checksum::of(*part));
    }
    for (const std::string* part : {&head, &named, &state, &history}) bytes.append(*part);
    return bytes;
  } catch (const GraphError&) {
    return std::nullopt;
  }
}

}  // namespace

bool KeptState::write(const std::string& journalPath, const Prefix& prefix, const Graph& graph,
                      const Extras& extras) const {
  if (prefix.pieces.empty() ? prefix.offset != 0 : prefix.pieces.back().end != prefix.offset) {
    return false;
  }
  const std::string& build = buildIdentity();
  if (build.empty() || prefix.pieces.size() > kMaxPieces) return false;
  const std::optional<std::string> bytes = keptFile(build, journalPath, prefix, graph, extras);
  if (!bytes) return false;
  const std::optional<FileDescriptor> folder = openFolder(/*create=*/true);
  if (!folder) return false;
  // Flushed before the rename, though it is disposable: the file system
  // would otherwise write its megabytes out with the next journal commit,
  // inside the next command's flush of its own append, whereas the keeper
  // writing it is nobody's wait. Only the owner reads it: it holds the key
  // of its digests.
  try {
    writeFileAtomicallyAt(folder->get(), nameFor(journalPath), fileFor(journalPath), *bytes, *env_,
                          /*durable=*/true, 0600);
  } catch (const FileError&) {
    return false;
  }
  sweep(folder->get());
  return true;
}

std::optional<FileDescriptor> KeptState::awaitKeepingTurn(const std::string& journalPath) const {
  try {
    const std::optional<FileDescriptor> folder = openFolder(/*create=*/true);
    if (!folder) return std::nullopt;
    // No beside form can take these names: theirs have no dot after the
    // kept file's.
    auto lockFile = [&](const std::string& name) {
      return openRegularFileAt(folder->get(), name, joinPath(folder_, name),
                               O_RDWR | O_CREAT | O_NOFOLLOW, 0600, *env_);
    };
    const std::string base = nameFor(journalPath);
    const std::optional<FileDescriptor> waiting = lockFile(base + ".waiting.lock");
    if (!waiting || !env_->flock(waiting->get(), LOCK_EX | LOCK_NB).ok()) return std::nullopt;
    std::optional<FileDescriptor> turn = lockFile(base + ".keeping.lock");
    if (!turn) return std::nullopt;
    SysResult locked = env_->flock(turn->get(), LOCK_EX);
    while (!locked.ok() && locked.error == EINTR) locked = env_->flock(turn->get(), LOCK_EX);
    if (!locked.ok()) return std::nullopt;
    return turn;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void KeptState::sweep(int folder) const {
  std::vector<std::string> names;
  if (!env_->listDirectoryAt(folder, names).ok()) return;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const std::string& name : names) {
    if (name.size() < 5 || name[0] != '.' || !name.ends_with(".tmp")) continue;
    FileStatus status;
    if (env_->statAt(folder, name, status, AT_SYMLINK_NOFOLLOW).ok() && status.isRegularFile() &&
        now - status.modifiedSeconds >= kStaleSeconds) {
      env_->unlinkAt(folder, name);
    }
  }
}

}  // namespace ovra
