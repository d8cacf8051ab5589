/*
 * Checks how an Item turns its loose values and its fixed fields into typed answers: text, a check
 * moment, computed names, a record in schema order, age and cycle time. Each test builds its item
 * through itemWith, changes the few fields it needs and reads the result back. Moments are seconds
 * since 1970 in UTC, and the current moment and the time zone are handed in as arguments.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/item.h"
#include "board_test_support.h"
#include "model/record_schema.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

using board_test::uid;

// 2024-05-01T10:00:00Z
constexpr Date kMay1At10 = 1714557600;

// Leaves startedAt and finishedAt unset, so a test that needs an age or a cycle time sets them
// itself.
Item itemWith(Item::Values values, Stage stage = Stage::queue) {
  Item item;
  item.id = uid(1);
  item.values = std::move(values);
  item.stage = stage;
  item.createdAt = kMay1At10;
  item.enteredStageAt = kMay1At10;
  return item;
}

TEST(ItemTest, TextReadersTakeStringsOnly) {
  // The number under "title" is present but is not text: title() falls back to an empty string,
  // while value("title") still returns the number.
  Item item = itemWith({{"title", JSONValue(5)}, {"notes", JSONValue("n")}});
  EXPECT_EQ(item.title(), "");
  EXPECT_EQ(item.value("title"), JSONValue(5));
  EXPECT_EQ(item.notes(), "n");
  EXPECT_EQ(item.waitingFor(), "");
}

TEST(ItemTest, CheckAtReadsMomentFractionalMomentThenDay) {
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  struct Case {
    JSONValue stored;
    std::optional<Date> expected;
  };
  // A bare day means midnight in the given zone, while a moment brings its own offset, so
  // 12:00+02:00 is again 10:00Z. A day without zero padding, a time without an offset and a plain
  // number give no moment.
  const Case cases[] = {
      // Midnight of 1 May in Berlin (summer time, UTC+2) is 22:00 UTC the day before.
      {JSONValue("2024-05-01"), 1714521600.0 - 7200},
      {JSONValue("2024-05-01T10:00:00Z"), kMay1At10},
      {JSONValue("2024-05-01T10:00:00.250Z"), kMay1At10 + 0.25},
      {JSONValue("2024-05-01T12:00:00+02:00"), kMay1At10},
      {JSONValue("2024-5-1"), std::nullopt},
      {JSONValue("soon"), std::nullopt},
      {JSONValue("2024-05-01T10:00:00"), std::nullopt},
      {JSONValue(1714557600), std::nullopt},
  };
  for (const Case& c : cases) {
    Item item = itemWith({{"checkAt", c.stored}});
    EXPECT_EQ(item.checkAt(berlin), c.expected) << c.stored.serialized();
  }
  EXPECT_EQ(itemWith({}).checkAt(berlin), std::nullopt);
  // The same day starts two hours later in UTC than in Berlin: 1714521600 against 1714514400.
  EXPECT_EQ(itemWith({{"checkAt", JSONValue("2024-05-01")}}).checkAt(TimeZone::utc()),
            1714521600.0);
}

TEST(ItemTest, ValueOfComputedNamesWinOverValues) {
  Item item = itemWith({{"stage", JSONValue("done")}, {"id", JSONValue("x")}, {"rank", JSONValue(9)}});
  UUID::Bytes bytes{};
  bytes[0] = 0xab;
  item.id = UUID(bytes);
  EXPECT_EQ(item.value("id"), JSONValue("AB000000-0000-0000-0000-000000000000"));
  EXPECT_EQ(item.value("stage"), JSONValue("queue"));
  EXPECT_EQ(item.value("createdAt"), JSONValue("2024-05-01T10:00:00Z"));
  EXPECT_EQ(item.value("startedAt"), std::nullopt);
  EXPECT_EQ(item.value("finishedAt"), std::nullopt);
  // Stored fields that the reader does not offer read from values.
  EXPECT_EQ(item.value("rank"), JSONValue(9));
  EXPECT_EQ(item.value("keptUntil"), std::nullopt);
  // The fraction is cut, not rounded: 61.9 seconds after 10:00:00 reads as 10:01:01.
  item.startedAt = kMay1At10 + 61.9;
  EXPECT_EQ(item.value("startedAt"), JSONValue("2024-05-01T10:01:01Z"));
}

TEST(ItemTest, RecordFollowsSchemaOrderAndSkipsAbsentValues) {
  RecordSchema schema;
  schema.properties = {{.name = "title"}, {.name = "stage"}, {.name = "notes"}};
  // "extra" is not in the schema and "notes" has no value, so both drop out; the stage comes from
  // the field, not from values.
  Item item = itemWith({{"extra", JSONValue(1)}, {"title", JSONValue("T")}}, Stage::active);
  JSONObject record = item.record(schema);
  EXPECT_EQ(record, (JSONObject{{"title", JSONValue("T")}, {"stage", JSONValue("active")}}));
  EXPECT_EQ(record.keys(), (std::vector<std::string>{"title", "stage"}));
}

TEST(ItemTest, DueForCheckOnlyWhileWaiting) {
  const TimeZone utc = TimeZone::utc();
  Item active = itemWith({{"checkAt", JSONValue("2024-05-01T10:00:00Z")}}, Stage::active);
  EXPECT_FALSE(active.isDueForCheck(kMay1At10 + 86400, utc));
  Item waiting = active;
  waiting.stage = Stage::waiting;
  // The bound is inclusive: due at the very moment, but not a millisecond before it.
  EXPECT_TRUE(waiting.isDueForCheck(kMay1At10, utc));
  EXPECT_FALSE(waiting.isDueForCheck(kMay1At10 - 0.001, utc));
  EXPECT_FALSE(itemWith({}, Stage::waiting).isDueForCheck(kMay1At10, utc));
}

TEST(ItemTest, AgeAndCycleTime) {
  Item waiting = itemWith({}, Stage::waiting);
  waiting.startedAt = kMay1At10 + 100;
  // Age runs from startedAt: 160 - 100 = 60 seconds. A moment before the start, here 100 seconds
  // early, gives 0 and not a negative age.
  EXPECT_EQ(waiting.age(kMay1At10), 0.0);
  EXPECT_EQ(waiting.age(kMay1At10 + 160), 60.0);
  EXPECT_EQ(waiting.cycleTime(), std::nullopt);
  EXPECT_EQ(itemWith({}, Stage::active).age(kMay1At10), std::nullopt);

  Item done = waiting;
  done.stage = Stage::done;
  done.finishedAt = kMay1At10 + 400;
  EXPECT_EQ(done.age(kMay1At10 + 500), std::nullopt);
  // Finish minus start, 400 - 100 = 300; it needs both ends and never drops below 0.
  EXPECT_EQ(done.cycleTime(), 300.0);
  done.finishedAt = kMay1At10;  // finished before it started
  EXPECT_EQ(done.cycleTime(), 0.0);
  done.startedAt.reset();
  EXPECT_EQ(done.cycleTime(), std::nullopt);
}

}  // namespace
}  // namespace ovra
