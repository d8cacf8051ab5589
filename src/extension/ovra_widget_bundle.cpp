/*
 * Builds the plain values the widget host reads: a configuration for the board widget, which ties
 * the timeline provider to the view drawn for an entry, and one for each control. The bundle
 * gathers them for the system version it is given, and ovraWidgetMain hands the bundle type to the
 * host.
 */
#include "extension/ovra_widget_bundle.h"

#include <string>

#include "extension/ovra_timeline_provider.h"
#include "extension/task_intents.h"
#include "extension/widget_views.h"

namespace ovra {

WidgetConfiguration OvraWidget::body() const {
  WidgetConfiguration configuration = staticConfiguration(
      std::string(kind), OvraTimelineProvider{},
      [](const OvraEntry& entry, WidgetFamily family) { return OvraWidgetView{entry, family}.body(); });
  configuration.displayName = displayName;
  configuration.description = description;
  configuration.families.assign(families.begin(), families.end());
  configuration.background = ContainerBackground::tertiaryFill;
  return configuration;
}

ControlConfiguration StartNextControl::body() const {
  // The action carries no parameters, so the intent runs with its board unset, which means the
  // current board.
  const std::string title(StartNextTaskIntent::title);
  return {std::string(kind), title, title, "play.circle", view::Action{title, {}}};
}

ControlConfiguration FinishFocusControl::body() const {
  const std::string title(FinishFocusTaskIntent::title);
  return {std::string(kind), title, title, "checkmark.circle", view::Action{title, {}}};
}

WidgetBundleBody OvraWidgetBundle::body(SystemVersion system) const {
  WidgetBundleBody body;
  body.widgets.push_back(OvraWidget{}.body());
  if (system >= controlsSince) {
    body.controls.push_back(StartNextControl{}.body());
    body.controls.push_back(FinishFocusControl{}.body());
  }
  return body;
}

int ovraWidgetMain(WidgetHost& host) { return widgetBundleMain<OvraWidgetBundle>(host); }

}  // namespace ovra
