// Bundle: the running program's information dictionary, the stand-in for a
// platform bundle's information keys.
//
// A value: the host fills it from its own configuration (the command-line
// host reads its environment, see fromEnvironment) and hands it to whoever
// asks for information values. Values keep their type (text, number or flag)
// so that readers can tell a text from something else. Nothing here touches a
// file; nothing fails.
#ifndef OVRA_PLATFORM_BUNDLE_H_
#define OVRA_PLATFORM_BUNDLE_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/environment.h"

namespace ovra {

class Bundle {
 public:
  // One information value.
  using Value = std::variant<std::string, double, bool>;

  // The information key naming the application group.
  static constexpr std::string_view appGroupIDKey = "AppGroupID";
  // The environment variable the command-line host takes "AppGroupID" from.
  static constexpr std::string_view appGroupIDVariable = "OVRA_APP_GROUP_ID";

  Bundle() = default;
  explicit Bundle(std::map<std::string, Value, std::less<>> info) : info_(std::move(info)) {}

  // The bundle of the command-line host: "AppGroupID" is the text of
  // OVRA_APP_GROUP_ID when that variable is set (an empty value included);
  // nothing else is filled. `lookup` defaults to the process environment.
  static Bundle fromEnvironment(const EnvironmentLookup& lookup = processEnvironment);

  // The value under `key`, else absent.
  const Value* infoValue(std::string_view key) const;
  // Sets (replaces) the value under `key`.
  void setInfoValue(std::string key, Value value);

  friend bool operator==(const Bundle&, const Bundle&) = default;

 private:
  std::map<std::string, Value, std::less<>> info_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_BUNDLE_H_
