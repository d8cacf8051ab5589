// The widget bundle as the widget host sees it: the board widget "Ovra" with
// its timeline provider and views, the two control widgets ("Start Next
// Task", "Finish Current Task"), the bundle that declares them (the controls
// only on systems from version 26.0 on) and its entry point.
//
// The declarations are values without fields; body() gives what the host
// keeps. A control's action names its intent by title for the intent host.
#ifndef OVRA_EXTENSION_OVRA_WIDGET_BUNDLE_H_
#define OVRA_EXTENSION_OVRA_WIDGET_BUNDLE_H_

#include <array>
#include <string_view>

#include "platform/widget_host.h"

namespace ovra {

struct OvraWidget {
  static constexpr std::string_view kind = "Ovra";
  static constexpr std::string_view displayName = "Ovra";
  static constexpr std::string_view description =
      "What you have in progress and how long it has been there.";
  static constexpr std::array<WidgetFamily, 3> families{
      WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge};

  // The static configuration: OvraTimelineProvider, each entry drawn as
  // OvraWidgetView on the tertiary fill.
  WidgetConfiguration body() const;
};

// Starts the next task of the current board.
struct StartNextControl {
  static constexpr std::string_view kind = "app.tamrel.ovra.start-next";
  ControlConfiguration body() const;
};

// Finishes the focus task of the current board.
struct FinishFocusControl {
  static constexpr std::string_view kind = "app.tamrel.ovra.finish-current";
  ControlConfiguration body() const;
};

// The first version whose hosts show control widgets.
inline constexpr SystemVersion controlsSince{26, 0};

struct OvraWidgetBundle {
  // OvraWidget, then (from controlsSince on) StartNextControl and
  // FinishFocusControl.
  WidgetBundleBody body(SystemVersion system) const;
};

// The extension's entry point: hands OvraWidgetBundle to the host's
// widget-bundle main. Returns 0.
int ovraWidgetMain(WidgetHost& host);

}  // namespace ovra

#endif  // OVRA_EXTENSION_OVRA_WIDGET_BUNDLE_H_
