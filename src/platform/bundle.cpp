/*
 * Fills and reads the information dictionary, with the process environment as the default source
 * of the group identifier.
 */
#include "platform/bundle.h"

#include <cstdlib>

namespace ovra {

Bundle Bundle::fromEnvironment(const EnvironmentLookup& lookup) {
  Bundle bundle;
  if (std::optional<std::string> id = lookup(std::string(appGroupIDVariable))) {
    bundle.setInfoValue(std::string(appGroupIDKey), std::move(*id));
  }
  return bundle;
}

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The pointer refers to the map's own entry, so it must not outlive the bundle.
const Bundle::Value* Bundle::infoValue(std::string_view key) const {
  auto found = info_.find(key);
  return found == info_.end() ? nullptr : &found->second;
}

void Bundle::setInfoValue(std::string key, Value value) {
  info_.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace ovra
