// What the widget host does with a timeline over time, and which system
// version it stands in for.
#include "platform/widget_host.h"

#include <map>

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(TimelineStep, DrawsTheEntryWhoseDateHasComeAndWakesForTheNext) {
  const std::vector<Date> dates{100, 200, 300};
  struct Case {
    Date now;
    TimelineReloadPolicy policy;
    TimelineStep step;
  };
  const auto atEnd = TimelineReloadPolicy::atEnd, never = TimelineReloadPolicy::never;
  for (const Case& c : {
           Case{50, atEnd, {0, 200, false}},    // before the first: the first is drawn
           Case{100, atEnd, {0, 200, false}},
           Case{199, atEnd, {0, 200, false}},
           Case{200, atEnd, {1, 300, true}},    // the last entry's date is the reload
           Case{300, atEnd, {2, 300, true}},    // at the last entry: ask again now
           Case{500, atEnd, {2, 500, true}},
           Case{250, never, {1, 300, false}},
           Case{300, never, {2, std::nullopt, false}},
       }) {
    EXPECT_EQ(timelineStep(dates, c.policy, c.now), c.step) << c.now;
  }
  EXPECT_EQ(timelineStep({}, atEnd, 7), (TimelineStep{0, 7, true}));
  EXPECT_EQ(timelineStep({}, never, 7), (TimelineStep{0, std::nullopt, false}));
  EXPECT_EQ(timelineStep({100}, atEnd, 50), (TimelineStep{0, 100, true}));
}

TEST(SystemVersion, TakenFromTheEnvironmentElse26) {
  const std::map<std::string, SystemVersion> cases{
      {"25", {25, 0}}, {"26.1", {26, 1}}, {"18.4", {18, 4}}, {"", {26, 0}},
      {"x", {26, 0}},  {"26.", {26, 0}},  {"-1", {26, 0}},   {"25.1.2", {26, 0}}};
  for (const auto& [text, version] : cases) {
    const SystemVersion got = SystemVersion::current([&text = text](const std::string& name) {
      return name == "OVRA_SYSTEM_VERSION" ? std::optional<std::string>(text) : std::nullopt;
    });
    EXPECT_EQ(got, version) << text;
  }
  EXPECT_EQ(SystemVersion::current([](const std::string&) { return std::nullopt; }), (SystemVersion{26, 0}));
}

}  // namespace
}  // namespace ovra
