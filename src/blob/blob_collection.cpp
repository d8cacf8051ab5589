#include "blob/blob_collection.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "blob/blob_error.h"
#include "blob/blob_store.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

double modified(const FileStatus& status) {
  return static_cast<double>(status.modifiedSeconds) +
         static_cast<double>(status.modifiedNanoseconds) / 1e9;
}

// The stem of a shard entry's name: its first non-empty piece between dots,
// or the whole name when there is none.
std::string_view stem(std::string_view name) {
  std::size_t start = name.find_first_not_of('.');
  if (start == std::string_view::npos) return name;
  std::size_t end = name.find('.', start);
  return name.substr(start, end == std::string_view::npos ? end : end - start);
}

struct Failure {
  std::string path;
  int error = 0;
};

// Removes the entry at `path` whatever its kind: a folder with everything in
// it, anything else (a symbolic link included) by unlinking its name. Links
// are never followed. An entry already gone counts as removed.
std::optional<Failure> removeEntry(Env& env, const std::string& path) {
  FileStatus status;
  if (SysResult r = env.lstat(path, status); !r.ok()) {
    if (r.error == ENOENT) return std::nullopt;
    return Failure{path, r.error};
  }
  if (!status.isDirectory()) {
    SysResult r = env.unlink(path);
    if (r.ok() || r.error == ENOENT) return std::nullopt;
    return Failure{path, r.error};
  }
  std::vector<std::string> names;
  if (SysResult r = env.listDirectory(path, names); !r.ok()) {
    if (r.error == ENOENT) return std::nullopt;
    return Failure{path, r.error};
  }
  for (const std::string& name : names) {
    if (std::optional<Failure> f = removeEntry(env, joinPath(path, name))) return f;
  }
  SysResult r = env.rmdir(path);
  if (r.ok() || r.error == ENOENT) return std::nullopt;
  return Failure{path, r.error};
}

}  // namespace

std::vector<std::string> BlobStore::names(const std::string& folder) const {
  std::vector<std::string> names;
  if (SysResult r = env_->listDirectory(folder, names); !r.ok()) {
    if (r.error == ENOENT) return {};
    throw BlobError::storageAt(folder, r.error);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void BlobStore::remove(const std::string& path, bool dryRun) const {
  if (dryRun) return;
  SysResult r = env_->unlink(path);
  if (!r.ok() && r.error != ENOENT) throw BlobError::storageAt(path, r.error);
}

BlobCollection BlobStore::collect(const std::unordered_set<BlobHash>& keeping, double olderThan,
                                  bool dryRun, Date now, const CancelCheck& cancelled) const {
  BlobCollection result;
  result.dryRun = dryRun;
  FileStatus status;
  if (SysResult r = env_->stat(root_, status); !r.ok() && r.error == ENOENT) return result;
  // A real run excludes puts: one that found its contents stored must not
  // lose them to this run between its lookup and its return.
  std::optional<Lock> held;
  if (!dryRun) held.emplace(lock(true));

  const double cutoff = now - olderThan;
  auto check = [&] {
    if (cancelled && cancelled()) throw BlobError::cancelled();
  };
  for (const std::string& name : names(root_)) {
    check();
    const std::string path = joinPath(root_, name);
    if (name.starts_with(temporaryPrefix)) {
      if (!env_->lstat(path, status).ok() || !(modified(status) < cutoff)) continue;
      if (!dryRun) {
        if (std::optional<Failure> f = removeEntry(*env_, path)) {
          throw BlobError::storageAt(f->path, f->error);
        }
      }
      result.temporary.push_back(name);
      result.bytes += static_cast<std::int64_t>(status.size);
      continue;
    }
    if (name.size() != 2) continue;
    if (!env_->lstat(path, status).ok() || !status.isDirectory()) continue;
    for (const std::string& entry : names(path)) {
      check();
      const std::string_view digits = stem(entry);
      if (!BlobHash::isValid(digits) || digits.substr(0, 2) != name) continue;
      BlobHash hash(digits);
      if (keeping.contains(hash)) continue;
      const std::string file = joinPath(path, entry);
      if (!env_->lstat(file, status).ok() || status.isDirectory() ||
          !(modified(status) < cutoff)) {
        continue;
      }
      remove(file, dryRun);
      result.removed.push_back(std::move(hash));
      result.bytes += static_cast<std::int64_t>(status.size);
    }
  }
  std::sort(result.removed.begin(), result.removed.end());
  std::sort(result.temporary.begin(), result.temporary.end());
  return result;
}

}  // namespace ovra
