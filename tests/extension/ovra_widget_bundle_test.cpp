// The bundle as the widget host takes it: the board widget's declaration and
// the controls, which only systems from version 26 on get.
#include "extension/ovra_widget_bundle.h"

#include <gtest/gtest.h>

#include "extension/intent_fixture.h"

namespace ovra {
namespace {

// The host is told its version by the test, so both sides of the boundary are covered on whatever
// system the tests run on.
TEST(WidgetBundle, TheControlsComeOnlyFromVersion26) {
  // 25.9 has a larger minor number than 26.0, so a check that weighed the minor before the major
  // would hand the old host its controls.
  for (const SystemVersion old : {SystemVersion{25, 9}, SystemVersion{18, 0}}) {
    WidgetHost host(old);
    EXPECT_EQ(ovraWidgetMain(host), 0);
    // The count must hold before the element is read, since indexing an empty list is undefined.
    ASSERT_EQ(host.widgets().size(), 1u);
    EXPECT_EQ(host.widgets()[0].kind, "Ovra");
    EXPECT_TRUE(host.controls().empty());
  }
  for (const SystemVersion recent : {SystemVersion{26, 0}, SystemVersion{27, 1}}) {
    WidgetHost host(recent);
    EXPECT_EQ(ovraWidgetMain(host), 0);
    ASSERT_EQ(host.controls().size(), 2u);
    const ControlConfiguration& start = host.controls()[0];
    EXPECT_EQ(start.kind, "app.tamrel.ovra.start-next");
    EXPECT_EQ(start.displayName, "Start Next Task");
    EXPECT_EQ(start.title, "Start Next Task");
    EXPECT_EQ(start.systemImage, "play.circle");
    EXPECT_EQ(start.action, (view::Action{"Start Next Task", {}}));
    const ControlConfiguration& finish = host.controls()[1];
    EXPECT_EQ(finish.kind, "app.tamrel.ovra.finish-current");
    EXPECT_EQ(finish.displayName, "Finish Current Task");
    EXPECT_EQ(finish.title, "Finish Current Task");
    EXPECT_EQ(finish.systemImage, "checkmark.circle");
    EXPECT_EQ(finish.action, (view::Action{"Finish Current Task", {}}));
    // This compares addresses: the lookup by kind has to return the element in the host's own
    // list, not an equal copy.
    EXPECT_EQ(host.control("app.tamrel.ovra.finish-current"), &finish);
  }
}

TEST(WidgetBundle, TheBoardWidgetsDeclaration) {
  WidgetHost host(SystemVersion{26, 0});
  ovraWidgetMain(host);
  const WidgetConfiguration* widget = host.widget("Ovra");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->displayName, "Ovra");
  EXPECT_EQ(widget->description, "What you have in progress and how long it has been there.");
  // Vector equality makes the order of the families part of the declaration.
  EXPECT_EQ(widget->families, (std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemMedium,
                                                          WidgetFamily::systemLarge}));
  EXPECT_EQ(widget->background, ContainerBackground::tertiaryFill);
}

class WidgetBundleHost : public testing::IntentTest {};

// The host's requests reach the provider and the views: the placeholder draws
// the sample for the family asked, a timeline draws twelve entries.
TEST_F(WidgetBundleHost, RequestsAreDrawnForTheFamilyAsked) {
  WidgetHost host(SystemVersion{26, 0});
  ovraWidgetMain(host);
  const WidgetConfiguration& widget = *host.widget("Ovra");
  const DrawnEntry small = widget.placeholder(TimelineContext{WidgetFamily::systemSmall, false});
  const std::vector<std::string> texts = view::texts(small.view);
  // Two texts are needed before the second and the last can be read. The title may be one of
  // three, so the test does not depend on which sample task leads.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1], "2/3");
  EXPECT_TRUE(texts.back() == "Quarterly report" || texts.back() == "Fix login bug" ||
              texts.back() == "Reply to Tovin")
      << texts.back();

  const DrawnEntry preview = widget.snapshot(TimelineContext{WidgetFamily::systemMedium, true});
  // Each row carries one finish button, so three actions mean three rows.
  EXPECT_EQ(view::actions(preview.view).size(), 3u) << "the sample's three rows";

  const Timeline<DrawnEntry> timeline = widget.timeline(TimelineContext{WidgetFamily::systemLarge, false});
  ASSERT_EQ(timeline.entries.size(), 12u);
  EXPECT_EQ(timeline.policy, TimelineReloadPolicy::atEnd);
  // Dates count in seconds, so the first two entries lie half an hour apart.
  EXPECT_EQ(timeline.entries[1].date - timeline.entries[0].date, 1800);
  // Nothing is in progress in this test, so a real entry has no finish buttons, while the sample
  // would bring three.
  EXPECT_TRUE(view::actions(timeline.entries[0].view).empty()) << "a real timeline never shows the sample";
}

}  // namespace
}  // namespace ovra
