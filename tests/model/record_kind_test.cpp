/*
 * Pins the small building blocks under the schema code: the text forms of record kinds, the split
 * between known and custom field names, the printed form of schema problems, lookup by name, and
 * the conversion between JSON values and points in time. The tests share no state; each builds its
 * own values and compares exact results. Where a rule must hold for a whole enumeration, a loop
 * walks the kinds and checks that writing and reading undo each other.
 */
#include "model/record_kind.h"

#include <gtest/gtest.h>

#include "json/json_value.h"
#include "model/record_schema.h"
#include "model/task_date.h"
#include "model/task_field.h"

namespace ovra {
namespace {

TEST(RecordKindTest, RawValuesFormatsAndLevels) {
  EXPECT_EQ(record_kind::fromRawValue("task"), RecordKind::task);
  EXPECT_FALSE(record_kind::fromRawValue("Task"));
  // A task is spelled "task" as a raw value but "uuid" as a format, so the two lookups are not
  // interchangeable. A board uses the same word here as its format, and case matters in both
  // lookups.
  EXPECT_EQ(record_kind::fromFormat("uuid"), RecordKind::task);
  EXPECT_FALSE(record_kind::fromFormat("task"));
  EXPECT_EQ(record_kind::fromFormat("board"), RecordKind::board);
  EXPECT_FALSE(record_kind::fromFormat("Board"));
  EXPECT_FALSE(record_kind::fromFormat(""));
  for (RecordKind kind : record_kind::allCases) {
    EXPECT_EQ(record_kind::fromFormat(record_kind::format(kind)), kind);
    EXPECT_EQ(record_kind::fromJSON(record_kind::json(kind)), kind);
    // Compares both directions at once: a kind outside these three must answer false, not merely
    // go unchecked.
    EXPECT_EQ(record_kind::isSpaceLevel(kind),
              kind == RecordKind::task || kind == RecordKind::board || kind == RecordKind::project);
    EXPECT_FALSE(record_kind::referenceable(kind).contains(RecordKind::space));
    EXPECT_EQ(record_kind::referenceable(kind).contains(RecordKind::task),
              kind == RecordKind::task);
  }
  EXPECT_TRUE(record_kind::referenceable(RecordKind::board).contains(RecordKind::project));
  EXPECT_TRUE(record_kind::referenceable(RecordKind::board).contains(RecordKind::board));
}

TEST(TaskFieldTest, CustomNames) {
  EXPECT_FALSE(TaskField::isCustom("checkAt"));
  EXPECT_FALSE(TaskField::isCustom("createdAt"));
  EXPECT_TRUE(TaskField::isCustom("rank"));
  EXPECT_TRUE(TaskField::isCustom("priority"));
  // The count makes adding or removing a known name a visible change; the number has to move with
  // the list.
  EXPECT_EQ(TaskField::known().size(), 9u);
  // Whether a name is custom depends on the kind.
  EXPECT_TRUE(record_kind::isCustom(RecordKind::person, "stage"));
  EXPECT_FALSE(record_kind::isCustom(RecordKind::person, "notes"));
}

TEST(SchemaProblemTest, PrintsPathAndKind) {
  EXPECT_EQ((SchemaProblem{"properties.stage", SchemaProblem::Kind::stageValues()}).description(),
            "properties.stage: stageValues");
  EXPECT_EQ((SchemaProblem{"", SchemaProblem::Kind::notJSON(17)}).description(),
            "(root): notJSON(offset: 17)");
  // Quotes, backslashes and newlines in a name are printed escaped, so a problem stays on one
  // line.
  EXPECT_EQ(
      (SchemaProblem{"required", SchemaProblem::Kind::unknownRequired("a\"b\\c\n")}).description(),
      R"(required: unknownRequired("a\"b\\c\n"))");
  SchemaIssues issues({{"", SchemaProblem::Kind::notObject()}});
  EXPECT_STREQ(issues.what(), "(root): notObject");
}

TEST(RecordSchemaTest, LookupFindsTheFirstOfTwoEqualNames) {
  RecordSchema schema;
  // Properties are an ordered sequence, so equal names can both be stored; has, property and
  // isRequired go by name.
  schema.properties = {{.name = "a", .kind = RecordSchema::Kind::text(), .title = "first"},
                       {.name = "a", .kind = RecordSchema::Kind::number(), .title = "second"}};
  schema.required = {"a"};
  ASSERT_TRUE(schema.has("a"));
  EXPECT_EQ(schema.property("a")->title, "first");
  EXPECT_TRUE(schema.isRequired("a"));
  EXPECT_FALSE(schema.has("b"));
  RecordSchema::Options options({{"x", "X", {}}, {"y", {}, {}}});
  EXPECT_EQ(options.values(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(options.title("x"), "X");
  // An option without a title and a value that is no option both give nothing, so title alone
  // cannot tell them apart.
  EXPECT_FALSE(options.title("y"));
  EXPECT_FALSE(options.title("z"));
  EXPECT_FALSE(RecordSchema::Kind::list() == RecordSchema::Kind::list(options));
}

TEST(TaskDateTest, DaysAndMoments) {
  TimeZone tokyo = *TimeZone::named("Asia/Tokyo");
  TimeZone utc = TimeZone::utc();
  const Date dayStartUTC = 1704412800.0;  // 2024-01-05T00:00:00Z
  JSONValue day("2024-01-05");
  EXPECT_EQ(TaskDate::date(&day, utc), dayStartUTC);
  // A plain day starts at midnight in the given zone. Tokyo is nine hours ahead of UTC, so its
  // midnight comes 32400 seconds earlier.
  EXPECT_EQ(TaskDate::date(&day, tokyo), dayStartUTC - 9 * 3600);
  JSONValue moment("2024-01-05T10:00:00Z");
  // The text carries its own zone, so the Tokyo argument does not shift it: ten hours are 36000
  // seconds.
  EXPECT_EQ(TaskDate::date(&moment, tokyo), dayStartUTC + 36000);
  JSONValue fraction("2024-01-05T10:00:00.250Z");
  EXPECT_EQ(TaskDate::date(&fraction, utc), dayStartUTC + 36000.25);
  JSONValue number(5.0);
  EXPECT_FALSE(TaskDate::date(&number, utc));
  EXPECT_FALSE(TaskDate::date(nullptr, utc));
  EXPECT_FALSE(TaskDate::moment("2024-01-05"));
  EXPECT_TRUE(TaskDate::day("2024-02-29", utc));
  for (const char* bad : {" 2024-02-29", "2024-2-9", "2024-02-29T10:00:00Z", "2024-02-30"}) {
    EXPECT_FALSE(TaskDate::day(bad, utc)) << bad;
  }
  Date late = dayStartUTC + 20 * 3600;  // 2024-01-06 05:00 in Tokyo
  EXPECT_EQ(TaskDate::value(late, RecordSchema::Kind::date(), tokyo), JSONValue("2024-01-06"));
  for (const RecordSchema::Kind& kind :
       {RecordSchema::Kind::dateTime(), RecordSchema::Kind::text(), RecordSchema::Kind::number()}) {
    // Only the date kind uses the zone to pick a day. The kinds here get the UTC moment, 20:00 on
    // the 5th.
    EXPECT_EQ(TaskDate::value(late, kind, tokyo), JSONValue("2024-01-05T20:00:00Z"));
  }
  EXPECT_EQ(TaskDate::dayString(late, utc), "2024-01-05");
}

}  // namespace
}  // namespace ovra
