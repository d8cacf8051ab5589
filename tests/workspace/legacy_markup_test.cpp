// The older workspace schema as a type document: sanitised and claimed keys,
// relations from reference properties, and schemas without types.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/workspace_schema.h"
#include "workspace/legacy_migration.h"

namespace ovra {
namespace {

using Builder = LegacyMigration::Builder;

// The relation entries of a document with that key and source.
std::vector<JSONObject> relations(const JSONValue& document, std::string_view key, std::string_view from) {
  std::vector<JSONObject> out;
  for (const JSONValue& entry : *document.object()->get("relations")->array()) {
    const JSONObject& object = *entry.object();
    if (*object.get("key")->string() == key && *object.get("from")->string() == from) out.push_back(object);
  }
  return out;
}

const JSONObject* typeEntry(const JSONValue& document, std::string_view key) {
  for (const JSONValue& entry : *document.object()->get("types")->array()) {
    if (*entry.object()->get("key")->string() == key) return entry.object();
  }
  return nullptr;
}

SpaceType spaceTypeLike(const WorkspaceSchema& schema, std::string id) {
  SpaceType copy = schema.space.front();
  copy.id = std::move(id);
  return copy;
}

TEST(LegacyMarkup, SanitisesIdentifiersIntoGraphKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"2fa-Code", "faCode"}, {"Task", "task"},     {"my type", "mytype"}, {"ABC", "aBC"},
      {"123", "type"},        {"Задача", "type"},   {"", "type"},          {"é-x9", "x9"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(LegacyMigration::sanitize(text), key) << text;
}

TEST(LegacyMarkup, KeysAreClaimedOnceAcrossKindsAndSpaceTypes) {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  schema.space.push_back(spaceTypeLike(schema, "home"));
  schema.space.push_back(spaceTypeLike(schema, "Home"));
  RecordType note = schema.person.types.front();
  note.id = "note";
  schema.person.types.push_back(note);
  Builder builder(schema, BoardCatalog::standard());
  const JSONValue document = builder.markup();

  EXPECT_EQ(builder.key(RecordKind::person, "note", std::nullopt), "note2");  // "note" is a base type
  EXPECT_EQ(builder.key(RecordKind::task, "task", "space"), "task");
  EXPECT_EQ(builder.key(RecordKind::task, "task", "home"), "taskHome");
  EXPECT_EQ(builder.key(RecordKind::task, "task", "Home"), "taskHome2");
  // Unknown identifiers fall back to the first type and the first space type.
  EXPECT_EQ(builder.key(RecordKind::task, "nope", "nowhere"), "task");
  EXPECT_EQ(builder.key(RecordKind::person, std::nullopt, std::nullopt), "person");
  EXPECT_EQ(Builder::path(RecordKind::task, "task", "home"), "task/home/task");
  EXPECT_EQ(Builder::path(RecordKind::person, "person", "home"), "person//person");

  // The base entries come first and last; "Person" titles the untitled person type.
  const auto& types = *document.object()->get("types")->array();
  EXPECT_EQ(*types.front().object()->get("key")->string(), "workspace");
  EXPECT_EQ(*types.back().object()->get("key")->string(), "note");
  ASSERT_NE(typeEntry(document, "person"), nullptr);
  EXPECT_EQ(*typeEntry(document, "person")->get("title")->string(), "Person");
  EXPECT_EQ(*typeEntry(document, "note2")->get("title")->string(), "note");

  // Containment: each board type holds each task type of its own space type.
  EXPECT_EQ(relations(document, "tasks", "boardHome").size(), 1u);
  EXPECT_EQ(*relations(document, "tasks", "boardHome")[0].get("to")->string(), "taskHome");
  EXPECT_EQ(relations(document, "comments", "taskHome2").size(), 1u);
}

TEST(LegacyMarkup, EarlierKindsTakeNamesFirstAndARepeatedTypeLeadsToItsLaterKey) {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  RecordType first = schema.person.types.front();
  first.id = "task";  // visited before every space type
  RecordType comment = first;
  comment.id = "comment";
  RecordType again = first;
  again.id = "task";
  schema.person.types = {first, comment, again};
  Builder builder(schema, BoardCatalog::standard());
  const JSONValue document = builder.markup();

  // The person types "task" took "task" and "task2", so the first space
  // type's task type carries its space type's name.
  EXPECT_EQ(builder.key(RecordKind::person, "task", std::nullopt), "task2");
  EXPECT_EQ(builder.key(RecordKind::person, "comment", std::nullopt), "comment2");
  EXPECT_EQ(builder.key(RecordKind::task, "task", "space"), "taskSpace");
  EXPECT_NE(typeEntry(document, "task"), nullptr);
  EXPECT_NE(typeEntry(document, "task2"), nullptr);
  EXPECT_EQ(relations(document, "comments", "taskSpace").size(), 1u);
}

TEST(LegacyMarkup, ReferencePropertiesBecomeRelationsToEveryTargetType) {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  RecordType client = schema.space.front().project.types.front();
  client.id = "client";
  client.schema.title.reset();
  schema.space.front().project.types.push_back(client);
  RecordSchema::Property ref;
  ref.name = "mentor-id";
  ref.kind = RecordSchema::Kind::uuid();
  schema.person.types.front().schema.properties.push_back(ref);
  Builder builder(schema, BoardCatalog::standard());
  const JSONValue document = builder.markup();

  const std::vector<JSONObject> project = relations(document, "project", "task");
  ASSERT_EQ(project.size(), 2u);
  EXPECT_EQ(*project[0].get("to")->string(), "project");
  EXPECT_EQ(*project[1].get("to")->string(), "client");
  EXPECT_EQ(project[0],
            JSONObject({{"key", "project"}, {"from", "task"}, {"to", "project"}, {"title", "Project"},
                        {"inverseTitle", "Tasks"}}));

  const std::vector<JSONObject> related = relations(document, "related", "task");
  ASSERT_EQ(related.size(), 1u);
  EXPECT_EQ(*related[0].get("title")->string(), "Related Tasks");
  EXPECT_EQ(*related[0].get("many")->boolean(), true);

  // A person's reference to groups; a uuid property other than "id" links to
  // tasks of the first space type, titled by its own name.
  EXPECT_EQ(*relations(document, "groups", "person")[0].get("inverseTitle")->string(), "Members");
  const std::vector<JSONObject> mentor = relations(document, "mentorid", "person");
  ASSERT_EQ(mentor.size(), 1u);
  EXPECT_EQ(mentor[0], JSONObject({{"key", "mentorid"}, {"from", "person"}, {"to", "task"},
                                   {"title", "mentor-id"}}));

  // The properties that became relations leave the schema and its required list.
  const JSONObject& taskSchema = *typeEntry(document, "task")->get("schema")->object();
  const JSONObject& properties = *taskSchema.get("properties")->object();
  EXPECT_FALSE(properties.contains("project"));
  EXPECT_FALSE(properties.contains("related"));
  EXPECT_TRUE(properties.contains("id"));
  EXPECT_EQ(*typeEntry(document, "client")->get("title")->string(), "client");
}

TEST(LegacyMarkup, EmptyTypeSetsGiveNoKeysAndNoRelations) {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  schema.space.front().project.types.clear();
  schema.group.types.clear();
  Builder builder(schema, BoardCatalog::standard());
  const JSONValue document = builder.markup();
  EXPECT_EQ(builder.key(RecordKind::project, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(builder.key(RecordKind::group, "group", std::nullopt), std::nullopt);
  EXPECT_TRUE(relations(document, "project", "task").empty());
  EXPECT_TRUE(relations(document, "groups", "person").empty());

  WorkspaceSchema bare(schema.person, schema.group, {});
  Builder none(bare, BoardCatalog::standard());
  const JSONValue noSpaces = none.markup();
  EXPECT_EQ(none.key(RecordKind::task, "task", std::nullopt), std::nullopt);
  EXPECT_EQ(none.key(RecordKind::space, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_TRUE(relations(noSpaces, "groups", "person").empty());
}

}  // namespace
}  // namespace ovra
