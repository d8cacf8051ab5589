// EnvironmentLookup: how the platform layer reads environment variables, as a
// function so that callers (and tests) can supply their own environment
// instead of the process's. No caching: every call reads afresh.
#ifndef OVRA_PLATFORM_ENVIRONMENT_H_
#define OVRA_PLATFORM_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>

namespace ovra {

// The value of one variable, or absent when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment (getenv); safe as long as nothing sets variables
// concurrently.
std::optional<std::string> processEnvironment(const std::string& name);

}  // namespace ovra

#endif  // OVRA_PLATFORM_ENVIRONMENT_H_
