/*
 * Turns environment lookups into folder paths and, for the application-support folder, makes that
 * folder exist. The path questions are answered from the lookup alone; only createFolders reaches
 * the file system, through the Env it is handed. groupContainer and applicationSupport both start
 * from dataHome, so a change to its fallback order moves both.
 */
#include "platform/app_folders.h"

#include <cerrno>

#include "platform/file_error.h"
#include "platform/file_name.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

// An unset variable, an empty one and a relative path all count as no answer, so callers go on to
// their next source.
bool isAbsolute(const std::optional<std::string>& path) {
  return path && !path->empty() && path->front() == '/';
}

}  // namespace

bool AppFolders::isPlainName(std::string_view name) {
  // A whole folder name may use the full length a file system allows.
  return isSafeFileNameComponent(name, 255);
}

std::optional<std::string> AppFolders::dataHome(const EnvironmentLookup& environment) {
  if (std::optional<std::string> xdg = environment("XDG_DATA_HOME"); isAbsolute(xdg)) return xdg;
  if (std::optional<std::string> home = environment("HOME"); isAbsolute(home)) {
    return joinPath(joinPath(*home, ".local"), "share");
  }
  return std::nullopt;
}

std::optional<std::string> AppFolders::cacheHome(const EnvironmentLookup& environment) {
  if (std::optional<std::string> xdg = environment("XDG_CACHE_HOME"); isAbsolute(xdg)) return xdg;
  if (std::optional<std::string> home = environment("HOME"); isAbsolute(home)) {
    return joinPath(*home, ".cache");
  }
  return std::nullopt;
}

std::optional<std::string> AppFolders::groupContainer(std::string_view groupID,
                                                      const EnvironmentLookup& environment) {
  if (!isPlainName(groupID)) return std::nullopt;
  std::optional<std::string> home = dataHome(environment);
  if (!home) return std::nullopt;
  return joinPath(*home, groupID);
}

std::string AppFolders::applicationSupport(const EnvironmentLookup& environment, Env& env) {
  std::optional<std::string> home = dataHome(environment);
  if (!home) {
    throw FileError("locate", "XDG_DATA_HOME", ENOENT,
                    "no absolute XDG_DATA_HOME or HOME to find the data folder in");
  }
  createFolders(*home, env);
  return *home;
}

// Works from the top down by recursion: with only /home/a present, the call for
// /home/a/.local/share first makes .local, then share. Any failed stat leads to the mkdir attempt,
// whose error is the one reported.
void AppFolders::createFolders(const std::string& path, Env& env) {
  FileStatus status;
  if (SysResult r = env.stat(path, status); r.ok()) {
    if (!status.isDirectory()) throw FileError("mkdir", path, ENOTDIR);
    return;
  }
  const std::string parent = parentFolder(path);
  // The recursion stops at "." and "/", and at a path that is its own parent.
  if (parent != path && parent != "." && parent != "/") createFolders(parent, env);
  SysResult made = env.mkdir(path, 0700);
  if (made.ok()) return;
  // Another process may have made it meanwhile.
  if (made.error == EEXIST && env.stat(path, status).ok() && status.isDirectory()) return;
  throw FileError("mkdir", path, made.error);
}

}  // namespace ovra
