/*
 * Exercises the arithmetic of a scrolling timeline: outer bounds, a window inside them, the
 * visible span inside the window, and the offsets that map between them. The visible span is
 * clamped to the bounds, then the window is drawn around it and widened to local midnights. Later
 * cases turn widths and offsets into spans and back, and step or rescale the visible span.
 * Everything is passed by value, so the tests share no state.
 */
#include "timeline/timeline_viewport.h"

#include <gtest/gtest.h>

#include "timeline_fixture.h"

namespace ovra {
namespace {

using namespace timeline_test;

constexpr double kDay = 86400;

struct Wall {
  int year, month, day, hour, minute;
};

// Compares the zone's own clock reading rather than the instant, so one expectation holds for each
// zone in a loop.
void expectWall(const Calendar& calendar, Date date, Wall wall) {
  DateFields f = calendar.fields(date);
  EXPECT_EQ(f.year, wall.year);
  EXPECT_EQ(f.month, wall.month);
  EXPECT_EQ(f.day, wall.day);
  EXPECT_EQ(f.hour, wall.hour);
  EXPECT_EQ(f.minute, wall.minute);
}

TEST(TimelineViewportTest, BoundsSpan73050CalendarDaysFromMidnightToMidnight) {
  // 100 years back from 2025-03-30 hold 25 leap days (36525 days); 100 years
  // on hold only 24 (2100 is no leap year), so the end is one day later.
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    Calendar calendar = in(zone);
    DateInterval bounds = TimelineViewport::bounds(utc("2025-03-30T12:00:00Z"), calendar);
    EXPECT_EQ(calendar.daysBetween(bounds.start, bounds.end()), 73050) << zone;
    expectWall(calendar, bounds.start, {1925, 3, 30, 0, 0});
    expectWall(calendar, bounds.end(), {2125, 3, 31, 0, 0});
  }
}

TEST(TimelineViewportTest, OnADayWithoutMidnightBoundsAndWindowMeet) {
  // In Santiago 2024-09-08 begins at 01:00; a century earlier it began at
  // midnight, so the lower bound is that day's 00:00, not 01:00.
  Calendar santiago = in("America/Santiago");
  Date now = utc("2024-09-08T18:00:00Z");
  DateInterval bounds = TimelineViewport::bounds(now, santiago);
  expectWall(santiago, bounds.start, {1924, 9, 8, 0, 0});
  EXPECT_EQ(bounds.start, santiago.startOfDay(bounds.start));
  EXPECT_EQ(santiago.daysBetween(bounds.start, bounds.end()), 73050);

  // Clamping moves the day before the bounds onto their first day. The window would reach three
  // days further back and is cut at the lower bound, which works with whole days only if that
  // bound is itself a start of day.
  DateInterval visible = TimelineViewport::clamp(DateInterval{bounds.start - kDay, kDay}, bounds);
  DateInterval window = TimelineViewport::window(visible, bounds, santiago);
  EXPECT_EQ(window.start, bounds.start);

  // A window of the day itself is that one 23-hour day.
  Date today = santiago.startOfDay(now);
  // An empty visible span adds no reach on either side, which leaves just the widening to whole
  // days: 01:00 to the next midnight.
  DateInterval day = TimelineViewport::window(DateInterval{today, 0}, bounds, santiago);
  EXPECT_EQ(day.start, today);
  EXPECT_EQ(day.duration, 23 * 3600);
}

TEST(TimelineViewportTest, ShortestWindowIsOneCalendarDay) {
  Calendar berlin = in("Europe/Berlin");
  DateInterval bounds = TimelineViewport::bounds(utc("2025-03-01T12:00:00Z"), berlin);
  Date midnight = utc("2025-03-29T23:00:00Z");  // 2025-03-30 00:00, a 23-hour day
  DateInterval window = TimelineViewport::window(DateInterval{midnight, 0}, bounds, berlin);
  EXPECT_EQ(window.start, midnight);
  EXPECT_EQ(window.end(), utc("2025-03-30T22:00:00Z"));  // 2025-03-31 00:00
}

TEST(TimelineViewportTest, ClampMovesShortensOrKeeps) {
  // The bounds run from 1000 to 6000, so a span of 100 starts at 5900 at the latest.
  DateInterval bounds{1000, 5000};
  struct Case {
    DateInterval in, out;
  };
  const Case cases[] = {
      {{500, 100}, {1000, 100}},   // starts before: moved to the start
      {{5950, 100}, {5900, 100}},  // ends after: moved back
      {{0, 9000}, {1000, 5000}},   // longer: the bounds
      {{2000, 100}, {2000, 100}},  // inside: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(TimelineViewport::clamp(c.in, bounds), c.out);
}

TEST(TimelineViewportTest, WindowReachesThreeVisibleLengthsWidenedToWholeDays) {
  Calendar calendar = in("UTC");
  DateInterval bounds = TimelineViewport::bounds(utc("2025-03-10T00:00:00Z"), calendar);
  DateInterval visible{utc("2025-03-10T12:00:00Z"), 14 * kDay};
  DateInterval window = TimelineViewport::window(visible, bounds, calendar);
  EXPECT_EQ(window.start, utc("2025-01-27T00:00:00Z"));  // 42 days back, to its midnight
  EXPECT_EQ(window.end(), utc("2025-05-06T00:00:00Z"));  // 42 days on, to the next one

  DateInterval early{bounds.start + kDay / 2, 14 * kDay};
  EXPECT_EQ(TimelineViewport::window(early, bounds, calendar).start, bounds.start);
}

TEST(TimelineViewportTest, NeedsRecentreNearAnEdgeUnlessTheWindowTouchesTheBounds) {
  DateInterval bounds{0, 1000};
  struct Case {
    DateInterval visible, window;
    bool recentre;
  };
  // With 100 visible, a gap of 50 to the window's edge asks for a new window and a gap of 200 does
  // not. Where the window touches the bounds on that side there is nothing more to bring in, so
  // the same 50 gives false.
  const Case cases[] = {
      {{300, 100}, {100, 500}, false},  // 200 left, 200 right
      {{150, 100}, {100, 500}, true},   // 50 left
      {{50, 100}, {0, 500}, false},     // window at the bounds' start
      {{450, 100}, {100, 420}, true},   // 70 right
      {{850, 100}, {500, 500}, false},  // window at the bounds' end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineViewport::needsRecentre(c.visible, c.window, bounds), c.recentre)
        << c.visible.start;
  }
}

TEST(TimelineViewportTest, WidthVisibleAndOffsetOverTheWindow) {
  // The content is as much wider than the viewport as the window is longer than the visible span:
  // 300 times 10 days over 1 day is 3000. A visible span of zero cannot be divided by, so the
  // plain width comes back.
  EXPECT_EQ(TimelineViewport::width(300, DateInterval{0, 10 * kDay}, 0), 300);
  EXPECT_EQ(TimelineViewport::width(300, DateInterval{0, 10 * kDay}, kDay), 3000);

  Calendar calendar = in("UTC");
  // Ten days over a width of 1000 give 100 a day, so offset 100 with width 200 is day 1 for two
  // days. A negative width counts as zero. Offsets stop at 1000 less the viewport: day 20 would be
  // 2000 and becomes 800.
  TimelineGeometry geometry(DateInterval{0, 10 * kDay}, TimelineScale::week, 1000, calendar);
  EXPECT_EQ(TimelineViewport::visible(geometry, 100, 200), (DateInterval{kDay, 2 * kDay}));
  EXPECT_EQ(TimelineViewport::visible(geometry, 100, -50), (DateInterval{kDay, 0}));
  EXPECT_EQ(TimelineViewport::offset(-kDay, geometry, 200), 0);
  EXPECT_EQ(TimelineViewport::offset(3 * kDay, geometry, 200), 300);
  EXPECT_EQ(TimelineViewport::offset(20 * kDay, geometry, 200), 800);
  EXPECT_EQ(TimelineViewport::offset(3 * kDay, geometry, 2000), 0);  // content narrower
}

TEST(TimelineViewportTest, StepRescaleInitialAndAnchor) {
  Calendar calendar = in("UTC");
  DateInterval bounds = TimelineViewport::bounds(utc("2025-03-10T00:00:00Z"), calendar);
  DateInterval march{utc("2025-03-15T00:00:00Z"), 30 * kDay};
  EXPECT_EQ(TimelineViewport::step(march, -1, TimelineScale::month, bounds, calendar),
            (DateInterval{utc("2025-02-15T00:00:00Z"), 30 * kDay}));
  // A step past the bounds is clamped back, so here it changes nothing.
  DateInterval first{bounds.start, 30 * kDay};
  EXPECT_EQ(TimelineViewport::step(first, -1, TimelineScale::month, bounds, calendar), first);

  DateInterval day{utc("2025-03-15T00:00:00Z"), kDay};
  // Rescaling keeps the middle: noon of 15 March less seven days is noon of 8 March.
  EXPECT_EQ(TimelineViewport::rescaled(day, TimelineScale::week, bounds),
            (DateInterval{utc("2025-03-08T12:00:00Z"), 14 * kDay}));

  Date at = utc("2025-03-15T15:00:00Z");
  EXPECT_EQ(TimelineViewport::initial(at, TimelineScale::day, at, calendar),
            (DateInterval{utc("2025-03-15T00:00:00Z"), kDay}));
  // The week view opens three days before the date and the month view fourteen, with fixed lengths
  // of 14 and 30 days.
  EXPECT_EQ(TimelineViewport::initial(at, TimelineScale::week, at, calendar),
            (DateInterval{utc("2025-03-12T00:00:00Z"), 14 * kDay}));
  EXPECT_EQ(TimelineViewport::initial(at, TimelineScale::month, at, calendar),
            (DateInterval{utc("2025-03-01T00:00:00Z"), 30 * kDay}));

  DateInterval week{utc("2025-03-12T00:00:00Z"), 14 * kDay};
  // On the week scale this undoes the three-day lead of the opening span. On the month scale the
  // same span gives its middle, 12 March plus 7 days.
  EXPECT_EQ(TimelineViewport::anchorDay(week, TimelineScale::week, calendar),
            utc("2025-03-15T00:00:00Z"));
  EXPECT_EQ(TimelineViewport::anchorDay(week, TimelineScale::month, calendar),
            utc("2025-03-19T00:00:00Z"));
}

}  // namespace
}  // namespace ovra
