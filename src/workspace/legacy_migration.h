// LegacyMigration: the first-run import of a workspace kept in the older
// JSON-lines format, as Workspace::load() sees it.
//
// When a data folder has no "graph.jsonl" yet, the workspace asks hasLegacy()
// whether any of the older format's files exist there; when they do, graph()
// builds the initial graph from them and its events become the new journal.
// Until the importer is built, no folder counts as holding older files, so
// every first run starts from the fresh base graph.
#ifndef OVRA_WORKSPACE_LEGACY_MIGRATION_H_
#define OVRA_WORKSPACE_LEGACY_MIGRATION_H_

#include <string>

#include "graph/graph.h"
#include "platform/date.h"
#include "platform/env.h"

namespace ovra {

struct LegacyMigration {
  LegacyMigration() = delete;

  // True when any of the older format's files exists in the folder.
  static bool hasLegacy(const std::string& folder, Env& env = Env::posix());

  // The graph imported from the folder's older files at `now`. Throws
  // OvraCoreError (legacyUnreadable for a file that exists but cannot be
  // read); nothing is written then.
  static Graph graph(const std::string& folder, Date now, Env& env = Env::posix());
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_LEGACY_MIGRATION_H_
