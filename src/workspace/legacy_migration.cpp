#include "workspace/legacy_migration.h"

#include "model/markup.h"

namespace ovra {

bool LegacyMigration::hasLegacy(const std::string&, Env&) { return false; }

Graph LegacyMigration::graph(const std::string&, Date now, Env&) { return Markup::fresh(now); }

}  // namespace ovra
