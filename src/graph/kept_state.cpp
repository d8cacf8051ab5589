#include "graph/kept_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "graph/binary_events.h"
#include "platform/app_folders.h"
#include "platform/build_identity.h"
#include "platform/file_descriptor.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

constexpr std::string_view kMagic = "OVRAKEPT";
// Bumped whenever the layout or the binary form of events changes. What a
// replay applies may change with any build: the build's identity is kept too.
constexpr std::uint32_t kVersion = 3;
constexpr std::size_t kHeader = kMagic.size() + sizeof(std::uint32_t) + sizeof(std::uint64_t);
constexpr std::int64_t kStaleSeconds = 3600;

// The checksum of a kept file's body: four independent lanes over 8-byte
// words, each step a bijection of the lane, so that any one damaged word (and
// so any one damaged byte) always changes the result; other damage goes
// unnoticed with a chance of about 2^-64. It guards against damage, not
// against forgery: only this user can write the folder, and what the file
// claims about the journal is checked against the journal itself. Several
// times faster than a cryptographic digest, which a fresh process would pay
// on every start.
std::uint64_t checksum(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  auto step = [&](std::uint64_t& lane, std::uint64_t word) {
    lane = (lane ^ word) * kMultiplier;
    lane = (lane << 31) | (lane >> 33);
  };
  for (; n >= 32; p += 32, n -= 32) {
    for (int i = 0; i < 4; ++i) {
      std::uint64_t word;
      std::memcpy(&word, p + 8 * i, 8);
      step(lanes[i], word);
    }
  }
  for (int i = 0; n > 0; ++i) {
    std::uint64_t word = 0;
    const std::size_t take = std::min<std::size_t>(n, 8);
    std::memcpy(&word, p, take);
    step(lanes[i], word);
    p += take;
    n -= take;
  }
  std::uint64_t h = bytes.size();
  for (std::uint64_t lane : lanes) {
    h ^= lane;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
  }
  return h;
}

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
  std::string bytes;
  try {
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
    bytes.reserve(status.size);
    if (readToEnd(*env_, file->get(), bytes) != 0) return std::nullopt;
  } catch (const FileError&) {
    return std::nullopt;
  }

  // Header: magic, version, then the digest of everything after it.
  if (bytes.size() < kHeader || std::string_view(bytes).substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  Fields header(std::string_view(bytes).substr(kMagic.size(), kHeader - kMagic.size()));
  std::uint32_t version = 0;
  std::uint64_t stored = 0;
  if (!header.get(version) || version != kVersion || !header.get(stored)) return std::nullopt;
  const std::string_view body = std::string_view(bytes).substr(kHeader);
  if (checksum(body) != stored) return std::nullopt;

  Fields in(body);
  std::string_view build;
  std::string_view path;
  Contents contents;
  // Only the build that kept the events knows they replay the same.
  if (!in.text(build) || build.empty() || build != buildIdentity() || !in.text(path) ||
      path != journalPath || !readPrefix(in, contents.prefix)) {
    return std::nullopt;
  }
  const Prefix& prefix = contents.prefix;
  if (prefix.device != journal.device || prefix.inode != journal.inode ||
      journal.size < prefix.offset) {
    return std::nullopt;
  }
  if (prefix.offset > 0) {
    // The prefix ends a line: what follows is read as whole lines.
    char last = 0;
    if (SysResult r = journalEnv.pread(fd, &last, 1, static_cast<std::int64_t>(prefix.offset - 1));
        !r.ok() || r.value != 1 || last != '\n') {
      return std::nullopt;
    }
  }
  if (!prefix.status || !sameStatus(*prefix.status, journal)) {
    // Written since: the journal must still start with the very bytes.
    std::uint64_t from = 0;
    for (const Piece& piece : prefix.pieces) {
      std::optional<Piece> now = digest(journalEnv, fd, from, piece.end);
      if (!now || now->digest != piece.digest) return std::nullopt;
      from = piece.end;
    }
  }
  std::uint32_t extras = 0;
  if (!in.get(extras)) return std::nullopt;
  for (std::uint32_t i = 0; i < extras; ++i) {
    std::string_view name;
    std::string_view form;
    if (!in.text(name) || !in.text(form)) return std::nullopt;
    contents.extras.insert_or_assign(std::string(name), std::string(form));
  }
  std::optional<std::vector<GraphEvent>> events = BinaryEvents::decode(in.rest());
  if (!events) return std::nullopt;
  contents.events = std::move(*events);
  return contents;
}

bool KeptState::write(const std::string& journalPath, const Prefix& prefix,
                      const EventLog& events, const Extras& extras) const {
  if (prefix.pieces.empty() ? prefix.offset != 0 : prefix.pieces.back().end != prefix.offset) {
    return false;
  }
  const std::string& build = buildIdentity();
  if (build.empty() || prefix.pieces.size() > kMaxPieces || !usableFolder()) return false;
  std::string bytes(kMagic);
  put(bytes, kVersion);
  bytes.append(sizeof(std::uint64_t), '\0');  // the checksum, once the body is there
  put(bytes, static_cast<std::uint64_t>(build.size()));
  bytes.append(build);
  put(bytes, static_cast<std::uint64_t>(journalPath.size()));
  bytes.append(journalPath);
  put(bytes, prefix.device);
  put(bytes, prefix.inode);
  put(bytes, prefix.offset);
  put(bytes, prefix.lines);
  put(bytes, prefix.skipped);
  put(bytes, static_cast<std::uint8_t>(prefix.status ? 1 : 0));
  if (prefix.status) putStatus(bytes, *prefix.status);
  put(bytes, static_cast<std::uint32_t>(prefix.pieces.size()));
  for (const Piece& piece : prefix.pieces) {
    put(bytes, piece.end);
    put(bytes, piece.digest);
  }
  put(bytes, static_cast<std::uint32_t>(extras.size()));
  for (const auto& [name, form] : extras) {
    put(bytes, static_cast<std::uint64_t>(name.size()));
    bytes.append(name);
    put(bytes, static_cast<std::uint64_t>(form.size()));
    bytes.append(form);
  }
  BinaryEvents::encode(events, bytes);
  const std::uint64_t sum = checksum(std::string_view(bytes).substr(kHeader));
  std::memcpy(bytes.data() + kHeader - sizeof sum, &sum, sizeof sum);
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
