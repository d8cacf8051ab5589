// Widget host: what a widget provider and its views may ask of the host that
// draws them, for the command-line host that stands in for a desktop's one.
//
// A widget comes in three families; each has a size in points (the picture)
// and a box of terminal cells in the same proportions (a cell is about half
// as wide as it is tall). A provider answers with one entry or a timeline of
// entries and a reload policy; the host draws the entry whose date has come
// and asks again after the last one when the policy is "at end".
//
// A widget bundle declares its widgets and controls once, through
// widgetBundleMain(); the host keeps the declarations and calls them. A
// widget's configuration hides its provider and entry type behind functions
// that answer with drawn entries (view trees with their dates). A control
// runs one intent, named as the intent host knows it. Nothing here performs
// an intent or draws: the command-line host does both.
#ifndef OVRA_PLATFORM_WIDGET_HOST_H_
#define OVRA_PLATFORM_WIDGET_HOST_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/date.h"
#include "platform/environment.h"
#include "platform/view_render.h"

namespace ovra {

enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

namespace widget_family {

// "small", "medium" or "large".
std::string_view name(WidgetFamily family);
std::optional<WidgetFamily> fromName(std::string_view name);

view::PictureBox pictureBox(WidgetFamily family);
view::TerminalBox terminalBox(WidgetFamily family, bool colour);

}  // namespace widget_family

// What the host tells a provider about the request.
struct TimelineContext {
  WidgetFamily family = WidgetFamily::systemMedium;
  bool isPreview = false;
};

enum class TimelineReloadPolicy { atEnd, never };

template <typename Entry>
struct Timeline {
  std::vector<Entry> entries;
  TimelineReloadPolicy policy = TimelineReloadPolicy::atEnd;
};

// What a host does with a timeline at a moment: draw `entry` (the last entry
// whose date has come, else the first), then wake at `wake` (the next entry's
// date) to draw again, asking the provider anew when `reload` is set. Under
// "at end" the host asks again once the last entry's date has come (at once
// when it has come already, and also for an empty timeline); under "never"
// it does not wake after the last entry.
struct TimelineStep {
  std::size_t entry = 0;
  std::optional<Date> wake;
  bool reload = false;
  friend bool operator==(const TimelineStep&, const TimelineStep&) = default;
};
// `dates` are the entries' dates in order.
TimelineStep timelineStep(const std::vector<Date>& dates, TimelineReloadPolicy policy, Date now);

// One entry drawn for a family.
struct DrawnEntry {
  Date date = 0;
  view::View view;
};

// The background a widget's content is drawn on.
enum class ContainerBackground { tertiaryFill };

// A widget as its bundle declares it, with its provider and content view
// behind the three requests a host makes. Each answers for the context's
// family and never fails when the provider never does.
struct WidgetConfiguration {
  std::string kind;
  std::string displayName;
  std::string description;
  std::vector<WidgetFamily> families;
  ContainerBackground background = ContainerBackground::tertiaryFill;
  std::function<DrawnEntry(const TimelineContext&)> placeholder;
  std::function<DrawnEntry(const TimelineContext&)> snapshot;
  std::function<Timeline<DrawnEntry>(const TimelineContext&)> timeline;
};

// A static widget configuration from a provider and a content view. The
// provider answers placeholder(context), getSnapshot(context, completion) and
// getTimeline(context, completion), each completion called once before the
// call returns; `content(entry, family)` gives the view of one entry.
template <typename Provider, typename Content>
WidgetConfiguration staticConfiguration(std::string kind, Provider provider, Content content) {
  WidgetConfiguration configuration;
  configuration.kind = std::move(kind);
  configuration.placeholder = [provider, content](const TimelineContext& context) {
    const auto entry = provider.placeholder(context);
    return DrawnEntry{entry.date, content(entry, context.family)};
  };
  configuration.snapshot = [provider, content](const TimelineContext& context) {
    DrawnEntry drawn;
    provider.getSnapshot(context, [&](const auto& entry) {
      drawn = DrawnEntry{entry.date, content(entry, context.family)};
    });
    return drawn;
  };
  configuration.timeline = [provider, content](const TimelineContext& context) {
    Timeline<DrawnEntry> drawn;
    provider.getTimeline(context, [&](const auto& timeline) {
      drawn.policy = timeline.policy;
      for (const auto& entry : timeline.entries)
        drawn.entries.push_back(DrawnEntry{entry.date, content(entry, context.family)});
    });
    return drawn;
  };
  return configuration;
}

// A control as its bundle declares it: a button with a title and a system
// image whose action runs an intent.
struct ControlConfiguration {
  std::string kind;
  std::string displayName;
  std::string title;
  std::string systemImage;
  view::Action action;
};

// What a bundle's body declares, in order.
struct WidgetBundleBody {
  std::vector<WidgetConfiguration> widgets;
  std::vector<ControlConfiguration> controls;
};

// The version of the system the host stands in for.
struct SystemVersion {
  int major = 0;
  int minor = 0;
  friend auto operator<=>(const SystemVersion&, const SystemVersion&) = default;

  // This host's version: OVRA_SYSTEM_VERSION ("major" or "major.minor") when
  // it is set and reads as such, else 26.0.
  static SystemVersion current(const EnvironmentLookup& lookup = processEnvironment);
  static constexpr std::string_view variable = "OVRA_SYSTEM_VERSION";
};

class WidgetHost {
 public:
  explicit WidgetHost(SystemVersion version = SystemVersion::current()) : version_(version) {}

  SystemVersion systemVersion() const { return version_; }
  // Keeps what a bundle declared (called by widgetBundleMain).
  void load(WidgetBundleBody body) { body_ = std::move(body); }

  const std::vector<WidgetConfiguration>& widgets() const { return body_.widgets; }
  const std::vector<ControlConfiguration>& controls() const { return body_.controls; }
  // The declaration of that kind; nullptr when none.
  const WidgetConfiguration* widget(std::string_view kind) const;
  const ControlConfiguration* control(std::string_view kind) const;

  // The request to ask every provider again. This host keeps no timelines
  // between runs, and a watching host listens for the change notice that
  // comes with every change, so there is nothing more to do.
  static void reloadAllTimelines() {}

 private:
  SystemVersion version_;
  WidgetBundleBody body_;
};

// The widget-bundle main: hands the bundle's body for the host's system
// version to the host. Returns 0.
template <typename Bundle>
int widgetBundleMain(WidgetHost& host) {
  host.load(Bundle{}.body(host.systemVersion()));
  return 0;
}

}  // namespace ovra

#endif  // OVRA_PLATFORM_WIDGET_HOST_H_
