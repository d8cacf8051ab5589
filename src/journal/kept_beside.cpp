// Beside forms of KeptState (kept_state.h): small files next to a kept file,
// each with a prefix proof of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "journal/kept_fields.h"
#include "journal/kept_state.h"
#include "platform/build_identity.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

constexpr std::string_view kBesideMagic = "OVRAKEPB";
// Bumped whenever the layout changes.
constexpr std::uint32_t kBesideVersion = 2;
// The magic, the version and the checksum of everything after them.
constexpr std::size_t kBesideHeader =
    kBesideMagic.size() + sizeof(std::uint32_t) + sizeof(std::uint64_t);
// Names go into a file name: short enough for any file system, and nothing
// that could lead out of the folder or look like a temporary file.
constexpr std::size_t kMaxNameLength = 64;

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
  }
  return true;
}

// The body of a beside file, when its bytes are one this build wrote for
// `journalPath` and `name`.
std::optional<KeptState::Beside> decodeBeside(std::string_view bytes,
                                              const std::string& journalPath,
                                              std::string_view name) {
  if (bytes.size() < kBesideHeader || bytes.substr(0, kBesideMagic.size()) != kBesideMagic) {
    return std::nullopt;
  }
  kept::Fields header(bytes.substr(kBesideMagic.size(), kBesideHeader - kBesideMagic.size()));
  std::uint32_t version = 0;
  std::uint64_t sum = 0;
  const std::string_view body = bytes.substr(kBesideHeader);
  if (!header.get(version) || version != kBesideVersion || !header.get(sum) ||
      kept::Checksum::of(body) != sum) {
    return std::nullopt;
  }
  kept::Fields in(body);
  std::string_view build, path, named, form;
  KeptState::Beside beside;
  if (!in.text(build) || build.empty() || build != buildIdentity() || !in.text(path) ||
      path != journalPath || !in.text(named) || named != name ||
      !kept::readPrefix(in, beside.prefix, KeptState::kMaxBesidePieces) || !in.text(form) ||
      !in.rest().empty()) {
    return std::nullopt;
  }
  beside.form = std::string(form);
  return beside;
}

}  // namespace

std::optional<std::string> KeptState::besideNameFor(const std::string& journalPath,
                                                    std::string_view name) {
  if (!validName(name)) return std::nullopt;
  return nameFor(journalPath) + "." + std::string(name);
}

std::optional<KeptState::Beside> KeptState::readBeside(const std::string& journalPath,
                                                       std::string_view name) const {
  const std::optional<std::string> file = besideNameFor(journalPath, name);
  if (!file) return std::nullopt;
  std::string bytes;
  try {
    const std::optional<FileDescriptor> folder = openFolder(/*create=*/false);
    if (!folder) return std::nullopt;
    FileStatus status;
    const std::optional<FileDescriptor> opened = openOwn(folder->get(), *file, status);
    if (!opened || status.size > kMaxBesideBytes) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(status.size));
    if (readExactly(*env_, opened->get(), bytes.data(), bytes.size(), 0) != 0) return std::nullopt;
  } catch (const FileError&) {
    return std::nullopt;
  }
  return decodeBeside(bytes, journalPath, name);
}

bool KeptState::writeBeside(const std::string& journalPath, std::string_view name,
                            const Beside& beside) const {
  const std::optional<std::string> file = besideNameFor(journalPath, name);
  const std::string& build = buildIdentity();
  if (!file || build.empty() || !kept::wellFormed(beside.prefix, kMaxBesidePieces)) return false;
  std::string body;
  kept::putText(body, build);
  kept::putText(body, journalPath);
  kept::putText(body, name);
  kept::putPrefix(body, beside.prefix);
  kept::putText(body, beside.form);
  if (kBesideHeader + body.size() > kMaxBesideBytes) return false;
  std::string bytes(kBesideMagic);
  kept::put(bytes, kBesideVersion);
  kept::put(bytes, kept::Checksum::of(body));
  bytes.append(body);
  const std::optional<FileDescriptor> folder = openFolder(/*create=*/true);
  if (!folder) return false;
  try {
    // Its digests' key must stay the owner's.
    writeFileAtomicallyAt(folder->get(), *file, joinPath(folder_, *file), bytes, *env_,
                          /*durable=*/false, 0600);
  } catch (const FileError&) {
    return false;
  }
  // No sweep here: a quick command writes this form while the user waits,
  // and the keeper's next kept file sweeps the folder.
  return true;
}

bool KeptState::removeBeside(const std::string& journalPath, std::string_view name) const {
  const std::optional<std::string> file = besideNameFor(journalPath, name);
  if (!file) return false;
  const std::optional<FileDescriptor> folder = openFolder(/*create=*/false);
  if (!folder) return false;
  const SysResult removed = env_->unlinkAt(folder->get(), *file);
  return removed.ok() || removed.error == ENOENT;
}

bool KeptState::holdsExactly(const Prefix& prefix, Env& env, int fd) {
  FileStatus journal;
  return env.fstat(fd, journal).ok() && journal.size == prefix.offset &&
         kept::startsTheJournal(prefix, journal, env, fd);
}

}  // namespace ovra
