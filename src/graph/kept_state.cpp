#include "graph/kept_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "graph/binary_events.h"
#include "graph/event_prefix.h"
#include "graph/graph_codec.h"
#include "platform/app_folders.h"
#include "platform/build_identity.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

constexpr std::string_view kMagic = "OVRAKEPT";
// Bumped whenever the layout or a binary form in it changes. What a replay
// applies may change with any build: the build's identity is kept too.
constexpr std::uint32_t kVersion = 4;
// A kept file: the header (magic, version, the checksums of the head and the
// extras together and of the events, the lengths of the head and of the
// extras), then the head (what the file reflects, the graph's state), the
// extras, and the events.
constexpr std::size_t kHeader = kMagic.size() + sizeof(std::uint32_t) + 4 * sizeof(std::uint64_t);
constexpr std::int64_t kStaleSeconds = 3600;

// The checksum of a part of a kept file: four independent lanes over 8-byte
// words, each step a bijection of the lane, so that any one damaged word (and
// so any one damaged byte) always changes the result; other damage goes
// unnoticed with a chance of about 2^-64. It guards against damage, not
// against forgery: only this user can write the folder, and what the file
// claims about the journal is checked against the journal itself. Several
// times faster than a cryptographic digest, which a fresh process would pay
// on every start. Fed in pieces of any size, it gives what one call would.
class Checksum {
 public:
  void update(std::string_view bytes) {
    length_ += bytes.size();
    if (pending_ > 0) {
      const std::size_t take = std::min(bytes.size(), sizeof block_ - pending_);
      std::memcpy(block_ + pending_, bytes.data(), take);
      pending_ += take;
      bytes.remove_prefix(take);
      if (pending_ < sizeof block_) return;
      blockAt(block_);
      pending_ = 0;
    }
    for (; bytes.size() >= sizeof block_; bytes.remove_prefix(sizeof block_)) blockAt(bytes.data());
    std::memcpy(block_, bytes.data(), bytes.size());
    pending_ = bytes.size();
  }

  std::uint64_t finish() const {
    std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    for (std::size_t i = 0, at = 0; at < pending_; ++i, at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, block_ + at, std::min<std::size_t>(pending_ - at, 8));
      step(lanes[i], word);
    }
    std::uint64_t h = length_;
    for (std::uint64_t lane : lanes) {
      h ^= lane;
      h *= 0xD6E8FEB86659FD93ull;
      h ^= h >> 32;
    }
    return h;
  }

  static std::uint64_t of(std::string_view bytes) {
    Checksum sum;
    sum.update(bytes);
    return sum.finish();
  }

 private:
  static void step(std::uint64_t& lane, std::uint64_t word) {
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
    lane = (lane << 31) | (lane >> 33);
  }
  void blockAt(const char* p) {
    for (int i = 0; i < 4; ++i) {
      std::uint64_t word;
      std::memcpy(&word, p + 8 * i, 8);
      step(lanes_[i], word);
    }
  }

  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  char block_[32] = {};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
};

template <typename T>
void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Reads fixed-width fields from the checked part of a kept file.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    if (bytes_.size() < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data(), sizeof(T));
    bytes_.remove_prefix(sizeof(T));
    return true;
  }
  bool text(std::string_view& value) {
    std::uint64_t n = 0;
    if (!get(n) || n > bytes_.size()) return false;
    value = bytes_.substr(0, n);
    bytes_.remove_prefix(n);
    return true;
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

void putStatus(std::string& out, const FileStatus& s) {
  put(out, s.size);
  put(out, s.modifiedSeconds);
  put(out, s.modifiedNanoseconds);
  put(out, s.changedSeconds);
  put(out, s.changedNanoseconds);
}

bool getStatus(Fields& in, FileStatus& s) {
  return in.get(s.size) && in.get(s.modifiedSeconds) && in.get(s.modifiedNanoseconds) &&
         in.get(s.changedSeconds) && in.get(s.changedNanoseconds);
}

// The same file, not written since: identity, size and both times.
bool sameStatus(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
         a.changedNanoseconds == b.changedNanoseconds;
}

std::string hex(const SHA256::Digest& digest, std::size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 15]);
  }
  return out;
}

bool readPrefix(Fields& in, KeptState::Prefix& prefix) {
  std::uint8_t hasStatus = 0;
  if (!in.get(prefix.device) || !in.get(prefix.inode) || !in.get(prefix.offset) ||
      !in.get(prefix.lines) || !in.get(prefix.skipped) || !in.get(hasStatus) || hasStatus > 1) {
    return false;
  }
  if (hasStatus == 1) {
    FileStatus status;
    if (!getStatus(in, status)) return false;
    status.device = prefix.device;
    status.inode = prefix.inode;
    prefix.status = status;
  }
  std::uint32_t pieces = 0;
  if (!in.get(pieces) || pieces > KeptState::kMaxPieces) return false;
  std::uint64_t previous = 0;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    KeptState::Piece piece;
    if (!in.get(piece.end) || !in.get(piece.digest) || piece.end <= previous) return false;
    previous = piece.end;
    prefix.pieces.push_back(piece);
  }
  // The pieces cover exactly the prefix; each line takes at least its "\n"
  // and each event passed over a line of its own (so that counting on from
  // them never overflows).
  return previous == prefix.offset && prefix.lines >= 0 && prefix.skipped >= 0 &&
         static_cast<std::uint64_t>(prefix.lines) <= prefix.offset &&
         prefix.skipped <= prefix.lines;
}

// The graph into the head: the number of events behind it, the last of
// them and its state. The events themselves go into `events`.
void writeGraph(std::string& head, std::string& events, const Graph& graph) {
  const EventLog& log = graph.events();
  put(head, static_cast<std::uint64_t>(log.size()));
  std::string form;
  if (!log.empty()) {
    EventLog last;
    last.append(log.back());
    BinaryEvents::encode(last, form);
  }
  put(head, static_cast<std::uint64_t>(form.size()));
  head.append(form);
  form.clear();
  GraphCodec::encode(graph, form);
  put(head, static_cast<std::uint64_t>(form.size()));
  head.append(form);
  BinaryEvents::encode(log, events);
}

// The part of a kept file after its head: where it lies and its checksum.
struct EventsPart {
  std::int64_t offset = 0;
  std::size_t length = 0;
  std::uint64_t sum = 0;
};

// The graph from the head; its history is read from the events part of the
// kept file open at `file` only when asked for.
std::optional<Graph> readGraph(Fields& in, Env& env, std::shared_ptr<const FileDescriptor> file,
                               const EventsPart& part) {
  std::uint64_t count = 0;
  std::string_view lastForm;
  std::string_view stateForm;
  if (!in.get(count) || !in.text(lastForm) || !in.text(stateForm) || !in.rest().empty()) {
    return std::nullopt;
  }
  std::optional<GraphEvent> last;
  if (count > 0) {
    std::optional<std::vector<GraphEvent>> one = BinaryEvents::decode(lastForm);
    if (!one || one->size() != 1) return std::nullopt;
    last = std::move(one->front());
  } else if (!lastForm.empty()) {
    return std::nullopt;
  }
  // An event takes at least ten bytes: a count the part cannot hold was
  // never written.
  if (count > part.length / 10) return std::nullopt;
  // The descriptor keeps the very file checked now: writers replace kept
  // files, never change one in place.
  EventPrefix::Loader load = [&env, file = std::move(file), part]() -> std::optional<std::string> {
    std::string bytes(part.length, '\0');
    if (readExactly(env, file->get(), bytes.data(), bytes.size(), part.offset) != 0 ||
        Checksum::of(bytes) != part.sum) {
      return std::nullopt;
    }
    return bytes;
  };
  return GraphCodec::decode(stateForm,
                            std::make_shared<const EventPrefix>(std::move(load), count, std::move(last)));
}

// Reads the head and the extras of the kept file open at `fd` and checks
// them and the events after them against their checksums.
bool readChecked(Env& env, int fd, std::string& head, std::string& extras, EventsPart& events) {
  FileStatus status;
  char header[kHeader];
  if (!env.fstat(fd, status).ok() || status.size < kHeader ||
      readExactly(env, fd, header, kHeader) != 0 ||
      std::string_view(header, kMagic.size()) != kMagic) {
    return false;
  }
  Fields fields(std::string_view(header + kMagic.size(), kHeader - kMagic.size()));
  std::uint32_t version = 0;
  std::uint64_t headSum = 0;
  std::uint64_t headLength = 0;
  std::uint64_t extrasLength = 0;
  if (!fields.get(version) || version != kVersion || !fields.get(headSum) ||
      !fields.get(events.sum) || !fields.get(headLength) || !fields.get(extrasLength) ||
      headLength > status.size - kHeader || extrasLength > status.size - kHeader - headLength) {
    return false;
  }
  // The extras outlive the head: the boards kept in them are read later.
  head.resize(headLength);
  extras.resize(extrasLength);
  Checksum sum;
  for (std::string* part : {&head, &extras}) {
    if (readExactly(env, fd, part->data(), part->size()) != 0) return false;
    sum.update(*part);
  }
  if (sum.finish() != headSum) return false;
  // The events are checked now and read again only when asked for: a fresh
  // process rarely needs them, and never needs them all in memory at once.
  events.offset = static_cast<std::int64_t>(kHeader + headLength + extrasLength);
  events.length = static_cast<std::size_t>(status.size - kHeader - headLength - extrasLength);
  sum = Checksum();
  char buffer[1 << 16];
  for (std::size_t left = events.length; left > 0;) {
    const std::size_t n = std::min(left, sizeof buffer);
    if (readExactly(env, fd, buffer, n) != 0) return false;
    sum.update(std::string_view(buffer, n));
    left -= n;
  }
  return sum.finish() == events.sum;
}

// Whether the journal open at `fd`, with status `journal`, still starts with
// the bytes the prefix reflects.
bool startsTheJournal(const KeptState::Prefix& prefix, const FileStatus& journal, Env& env,
                      int fd) {
  if (prefix.device != journal.device || prefix.inode != journal.inode ||
      journal.size < prefix.offset) {
    return false;
  }
  if (prefix.offset > 0) {
    // The prefix ends a line: what follows is read as whole lines.
    char last = 0;
    if (readExactly(env, fd, &last, 1, static_cast<std::int64_t>(prefix.offset - 1)) != 0 ||
        last != '\n') {
      return false;
    }
  }
  if (prefix.status && sameStatus(*prefix.status, journal)) return true;
  // Written since: the journal must still start with the very bytes.
  std::uint64_t from = 0;
  for (const KeptState::Piece& piece : prefix.pieces) {
    std::optional<KeptState::Piece> now = KeptState::digest(env, fd, from, piece.end);
    if (!now || now->digest != piece.digest) return false;
    from = piece.end;
  }
  return true;
}

}  // namespace

std::optional<std::string> KeptState::defaultFolder(const EnvironmentLookup& environment) {
  std::optional<std::string> home = AppFolders::cacheHome(environment);
  if (!home) return std::nullopt;
  return joinPath(joinPath(*home, "ovra"), "kept");
}

KeptState::KeptState(std::string folder, Env& env) : folder_(std::move(folder)), env_(&env) {}

std::string KeptState::fileFor(const std::string& journalPath) const {
  return joinPath(folder_, hex(SHA256::hash(journalPath), 16) + ".kept");
}

bool KeptState::usableFolder() const {
  FileStatus status;
  if (!env_->lstat(folder_, status).ok()) {
    try {
      AppFolders::createFolders(folder_, *env_);
    } catch (const FileError&) {
      return false;
    }
    if (!env_->lstat(folder_, status).ok()) return false;
  }
  // Another user who could write here could plant a kept file of their own.
  return status.isDirectory() && status.owner == ::geteuid() && (status.permissions() & 022) == 0;
}

std::optional<KeptState::Piece> KeptState::digest(Env& env, int fd, std::uint64_t from,
                                                  std::uint64_t to) {
  SHA256 hash;
  std::string buffer(std::min<std::uint64_t>(to - from, 1 << 20), '\0');
  for (std::uint64_t at = from; at < to;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, buffer.size()));
    const SysResult r = env.pread(fd, buffer.data(), want, static_cast<std::int64_t>(at));
    if (!r.ok() || r.value <= 0) return std::nullopt;
    hash.update(buffer.data(), static_cast<std::size_t>(r.value));
    at += static_cast<std::uint64_t>(r.value);
  }
  return Piece{to, hash.finish()};
}

std::optional<KeptState::Contents> KeptState::read(const std::string& journalPath,
                                                   Env& journalEnv, int fd) const {
  FileStatus journal;
  if (!journalEnv.fstat(fd, journal).ok()) return std::nullopt;
  std::shared_ptr<FileDescriptor> file;
  std::string head;
  auto extras = std::make_shared<std::string>();
  EventsPart events;
  try {
    std::optional<FileDescriptor> opened = openOwn(journalPath);
    if (!opened) return std::nullopt;
    file = std::make_shared<FileDescriptor>(std::move(*opened));
    if (!readChecked(*env_, file->get(), head, *extras, events)) return std::nullopt;
  } catch (const FileError&) {
    return std::nullopt;
  }

  Fields in(head);
  std::string_view build;
  std::string_view path;
  Contents contents;
  // Only the build that kept the graph knows it replays the same.
  if (!in.text(build) || build.empty() || build != buildIdentity() || !in.text(path) ||
      path != journalPath || !readPrefix(in, contents.prefix) ||
      !startsTheJournal(contents.prefix, journal, journalEnv, fd)) {
    return std::nullopt;
  }
  Fields named(*extras);
  std::uint32_t count = 0;
  if (!named.get(count)) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view name;
    std::string_view form;
    if (!named.text(name) || !named.text(form)) return std::nullopt;
    contents.extras.forms.insert_or_assign(std::string(name), form);
  }
  if (!named.rest().empty()) return std::nullopt;
  contents.extras.bytes = std::move(extras);
  std::optional<Graph> graph = readGraph(in, *env_, std::move(file), events);
  if (!graph) return std::nullopt;
  contents.graph = std::move(*graph);
  return contents;
}

std::optional<FileDescriptor> KeptState::openOwn(const std::string& journalPath) const {
  FileStatus folder;
  if (!env_->lstat(folder_, folder).ok() || !folder.isDirectory() ||
      folder.owner != ::geteuid() || (folder.permissions() & 022) != 0) {
    return std::nullopt;
  }
  std::optional<FileDescriptor> file =
      openRegularFile(fileFor(journalPath), O_RDONLY | O_NOFOLLOW, 0, *env_);
  FileStatus status;
  if (!file || !env_->fstat(file->get(), status).ok() || status.owner != ::geteuid()) {
    return std::nullopt;
  }
  return file;
}

bool KeptState::write(const std::string& journalPath, const Prefix& prefix, const Graph& graph,
                      const Extras& extras) const {
  if (prefix.pieces.empty() ? prefix.offset != 0 : prefix.pieces.back().end != prefix.offset) {
    return false;
  }
  const std::string& build = buildIdentity();
  if (build.empty() || prefix.pieces.size() > kMaxPieces || !usableFolder()) return false;
  std::string head;
  put(head, static_cast<std::uint64_t>(build.size()));
  head.append(build);
  put(head, static_cast<std::uint64_t>(journalPath.size()));
  head.append(journalPath);
  put(head, prefix.device);
  put(head, prefix.inode);
  put(head, prefix.offset);
  put(head, prefix.lines);
  put(head, prefix.skipped);
  put(head, static_cast<std::uint8_t>(prefix.status ? 1 : 0));
  if (prefix.status) putStatus(head, *prefix.status);
  put(head, static_cast<std::uint32_t>(prefix.pieces.size()));
  for (const Piece& piece : prefix.pieces) {
    put(head, piece.end);
    put(head, piece.digest);
  }
  std::string events;
  writeGraph(head, events, graph);
  std::string named;
  put(named, static_cast<std::uint32_t>(extras.size()));
  for (const auto& [name, form] : extras) {
    put(named, static_cast<std::uint64_t>(name.size()));
    named.append(name);
    put(named, static_cast<std::uint64_t>(form.size()));
    named.append(form);
  }
  Checksum headSum;
  headSum.update(head);
  headSum.update(named);
  std::string bytes(kMagic);
  put(bytes, kVersion);
  put(bytes, headSum.finish());
  put(bytes, Checksum::of(events));
  put(bytes, static_cast<std::uint64_t>(head.size()));
  put(bytes, static_cast<std::uint64_t>(named.size()));
  bytes.append(head);
  bytes.append(named);
  bytes.append(events);
  try {
    writeFileAtomically(fileFor(journalPath), bytes, *env_, /*durable=*/false);
  } catch (const FileError&) {
    return false;
  }
  sweep();
  return true;
}

void KeptState::sweep() const {
  std::vector<std::string> names;
  if (!env_->listDirectory(folder_, names).ok()) return;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const std::string& name : names) {
    if (name.size() < 5 || name[0] != '.' || !name.ends_with(".tmp")) continue;
    const std::string path = joinPath(folder_, name);
    FileStatus status;
    if (env_->lstat(path, status).ok() && status.isRegularFile() &&
        now - status.modifiedSeconds >= kStaleSeconds) {
      env_->unlink(path);
    }
  }
}

}  // namespace ovra
