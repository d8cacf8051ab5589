#include "workspace/legacy_migration.h"

#include "model/markup.h"

namespace ovra {

// Until the importer is built, no folder holds older files that it reads, so
// graph() is never asked for; it answers with the fresh base graph.

bool LegacyMigration::hasLegacy(const std::string&, Env&) { return false; }

Graph LegacyMigration::graph(const std::string&, Date now, Env&) { return Markup::fresh(now); }

}  // namespace ovra
