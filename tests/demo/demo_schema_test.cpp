/*
 * Pins the demo's task schemas and the space type that bundles them, by comparing them with
 * literal lists and with the standard workspace schema. The first test also tries sample values
 * against single properties. The second checks that the family space type carries the home task
 * schema while its board and project stay equal to the standard ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_data.h"

namespace ovra {
namespace {

// Keeps the schema's order, so a reordered property fails the comparisons just as a missing or
// extra one does.
std::vector<std::string> names(const RecordSchema& schema) {
  std::vector<std::string> out;
  for (const auto& p : schema.properties) out.push_back(p.name);
  return out;
}

TEST(DemoSchemaTest, HomeTasksKnowPlaceAndBudgetAndPurchasesLackWaitingAndLinks) {
  EXPECT_EQ(names(DemoData::homeTask()),
            (std::vector<std::string>{"id", "title", "stage", "notes", "place", "budget", "project",
                                      "assignee", "waitingFor", "checkAt", "related", "createdAt",
                                      "startedAt", "finishedAt"}));
  const auto* place = DemoData::homeTask().property("place");
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->title, std::optional<std::string>("Где"));
  ASSERT_TRUE(place->kind.options());
  EXPECT_EQ(place->kind.options()->values(), (std::vector<std::string>{"home", "dacha", "shop"}));
  EXPECT_EQ(place->kind.options()->title("dacha"), std::optional<std::string>("Дача"));
  // The options are a closed list: a string outside the three values is refused.
  EXPECT_FALSE(place->accepts(JSONValue("garage")));
  const auto* budget = DemoData::homeTask().property("budget");
  ASSERT_NE(budget, nullptr);
  EXPECT_FALSE(budget->accepts(JSONValue(-1)));
  EXPECT_TRUE(budget->accepts(JSONValue(3000)));

  // Compared with the home task, price and shop replace place and budget, and assignee,
  // waitingFor, checkAt and related are absent.
  EXPECT_EQ(names(DemoData::purchase()),
            (std::vector<std::string>{"id", "title", "stage", "notes", "price", "shop", "project",
                                      "createdAt", "startedAt", "finishedAt"}));
  EXPECT_EQ(DemoData::purchase().title, std::optional<std::string>("Покупка"));
  EXPECT_EQ(DemoData::purchase().required, WorkspaceSchema::standardTaskSchema().required);
}

TEST(DemoSchemaTest, TheFamilySpaceTypeHoldsBothTaskTypes) {
  const WorkspaceSchema& schema = DemoData::schema();
  // Must stop the test on failure, since space[1] is read below.
  ASSERT_EQ(schema.space.size(), 2u);
  EXPECT_EQ(schema.space[0], WorkspaceSchema::standard().space[0]);
  const SpaceType& home = schema.space[1];
  EXPECT_EQ(home.id, "home");
  EXPECT_EQ(home.schema.title, std::optional<std::string>("Семья"));
  EXPECT_EQ(home.task.ids(), (std::vector<std::string>{"task", "purchase"}));
  EXPECT_EQ(home.task.types[0].schema, DemoData::homeTask());
  EXPECT_EQ(home.board, WorkspaceSchema::standard().space[0].board);
  EXPECT_EQ(home.project, WorkspaceSchema::standard().space[0].project);
}

}  // namespace
}  // namespace ovra
