/*
 * Checks the two built-in items that describe types and relations, the helpers that build
 * identifiers, and the schemas that the values of types and relations must meet. The schema tests
 * run tables of values through the validator by way of fits and compare the verdict with the
 * expected one. The wildcard test covers the convention that the built-in type, used as an end of
 * a relation, stands for any type.
 */
#include "graph/meta.h"

#include <gtest/gtest.h>

#include "graph/relation_info.h"
#include "graph/value_validator.h"

namespace ovra {
namespace {

TEST(MetaTest, IdentifiersAndBuilders) {
  EXPECT_EQ(Meta::type(), GraphID("meta:type"));
  EXPECT_EQ(Meta::relation(), GraphID("meta:relation"));
  EXPECT_EQ(Meta::anyTypeKey, "*");
  EXPECT_EQ(Meta::origin, 0);
  // The test is for the prefix with its colon and in lower case: "meta:" alone passes, while
  // "meta" and "META:" do not.
  for (const char* yes : {"meta:type", "meta:relation", "meta:"}) EXPECT_TRUE(Meta::isMeta(yes));
  for (const char* no : {"type:task", "xmeta:type", "Meta:type", "META:", "meta", ""}) {
    EXPECT_FALSE(Meta::isMeta(no)) << no;
  }
  EXPECT_EQ(Meta::typeID("task"), GraphID("type:task"));
  // The builder puts the parts together without checking them; an empty key leaves the bare
  // prefix. Rejecting such a key is left to the schema.
  EXPECT_EQ(Meta::typeID(""), GraphID("type:"));
  EXPECT_EQ(Meta::relationID("board", "tasks", "task"), GraphID("rel:board.tasks.task"));
  EXPECT_EQ(Meta::relationID("*", "audio", "audio"), GraphID("rel:*.audio.audio"));
}

TEST(MetaTest, BootstrapItems) {
  Node type = Meta::typeNode();
  EXPECT_EQ(type.id, Meta::type());
  // The built-in type is its own type, which ends the chain of types.
  EXPECT_EQ(type.type, Meta::type());
  EXPECT_EQ(type.values.keys(), (std::vector<std::string>{"key", "title", "schema"}));
  EXPECT_EQ(type.string("key"), "type");
  EXPECT_EQ(type.string("title"), "Type");
  EXPECT_EQ(*type["schema"], Meta::typeSchema());
  EXPECT_EQ(type.createdAt, Meta::origin);
  EXPECT_EQ(type.updatedAt, Meta::origin);
  EXPECT_FALSE(type.isRemoved());

  Edge rel = Meta::relationEdge();
  EXPECT_EQ(rel.id, Meta::relation());
  EXPECT_EQ(rel.type, Meta::relation());
  // Both ends are the built-in type, so a relation is an edge from one type node to another.
  EXPECT_EQ(rel.from, Meta::type());
  EXPECT_EQ(rel.to, Meta::type());
  EXPECT_EQ(rel.values.keys(), (std::vector<std::string>{"key", "title", "many", "schema"}));
  EXPECT_EQ(*rel["many"], JSONValue(true));
  // A flag that is not set is absent, not stored as false, so readers have to allow for a null
  // pointer.
  EXPECT_EQ(rel["contains"], nullptr);
}

TEST(MetaTest, SchemaTextsKeepKeyOrder) {
  // The comparison is on the serialized text, so a change in the order of members fails here even
  // if the schema means the same.
  EXPECT_EQ(Meta::typeSchema().serialized(),
            R"({"type":"object","properties":{"key":{"type":"string","pattern":"^[a-z][A-Za-z0-9]*$"},)"
            R"("title":{"type":"string","minLength":1},"description":{"type":"string"},)"
            R"("schema":{"type":"object"},"roles":{"type":"array","items":{"type":"string"},"uniqueItems":true}},)"
            R"("required":["key","title"],"additionalProperties":false})");
  EXPECT_EQ(Meta::relationSchema().serialized(),
            R"({"type":"object","properties":{"key":{"type":"string","pattern":"^[a-z][A-Za-z0-9]*$"},)"
            R"("title":{"type":"string","minLength":1},"inverseTitle":{"type":"string"},)"
            R"("many":{"type":"boolean"},"contains":{"type":"boolean"},"schema":{"type":"object"},)"
            R"("roles":{"type":"array","items":{"type":"string"},"uniqueItems":true}},)"
            R"("required":["key","title"],"additionalProperties":false})");
}

// Values are checked without their system keys, as the checked batch does.
bool fits(const JSONObject& values, const JSONValue& schema) {
  // Dropping the system keys is what lets the case with _order pass, since the schema forbids
  // properties it does not list.
  return ValueValidator().problems(JSONValue(values.userFields()), schema).empty();
}

TEST(MetaTest, TypeSchemaAcceptsAndRejects) {
  // Each rejected row breaks one rule: a missing or empty title, a key that does not match the
  // pattern, a repeated or non-text role, or an unlisted property.
  struct Case {
    JSONObject values;
    bool ok;
  } cases[] = {
      {JSONObject{{"key", "task"}, {"title", "Task"}}, true},
      {JSONObject{{"key", "task"}, {"title", "Task"}, {"_order", 2}}, true},
      {JSONObject{{"key", "task"}, {"title", "Task"}, {"roles", JSONValue::Array{"a", "b"}}}, true},
      {JSONObject{{"key", "task"}}, false},
      {JSONObject{{"key", "task"}, {"title", ""}}, false},
      {JSONObject{{"key", "Task"}, {"title", "T"}}, false},
      {JSONObject{{"key", "1task"}, {"title", "T"}}, false},
      {JSONObject{{"key", "my_task"}, {"title", "T"}}, false},
      {JSONObject{{"key", ""}, {"title", "T"}}, false},
      {JSONObject{{"key", "t"}, {"title", "T"}, {"roles", JSONValue::Array{"a", "a"}}}, false},
      {JSONObject{{"key", "t"}, {"title", "T"}, {"roles", JSONValue::Array{"a", 1}}}, false},
      {JSONObject{{"key", "t"}, {"title", "T"}, {"colour", "red"}}, false},
  };
  for (const Case& c : cases) {
    // The values are printed on a mismatch, because the rows have no names.
    EXPECT_EQ(fits(c.values, Meta::typeSchema()), c.ok) << JSONValue(c.values).serialized();
  }
}

TEST(MetaTest, RelationSchemaAcceptsAndRejects) {
  // The flags have to be real booleans, so "yes" and 1 fail. A description is allowed on a type
  // but is not listed for a relation.
  struct Case {
    JSONObject values;
    bool ok;
  } cases[] = {
      {JSONObject{{"key", "tasks"}, {"title", "Tasks"}, {"many", true}, {"contains", false}}, true},
      {JSONObject{{"key", "tasks"}, {"title", "Tasks"}, {"many", "yes"}}, false},
      {JSONObject{{"key", "tasks"}, {"title", "Tasks"}, {"contains", 1}}, false},
      {JSONObject{{"key", "tasks"}, {"title", "Tasks"}, {"description", "d"}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fits(c.values, Meta::relationSchema()), c.ok) << JSONValue(c.values).serialized();
  }
}

TEST(MetaTest, WildcardEnds) {
  RelationInfo r;
  // The source is the wildcard and the target an ordinary type, so each check has to look at its
  // own end.
  r.from = Meta::type();
  r.to = "type:task";
  EXPECT_TRUE(Meta::isAnyType(r));
  EXPECT_FALSE(Meta::isAnyTarget(r));
  r.to = Meta::type();
  EXPECT_TRUE(Meta::isAnyTarget(r));
  r.from = "type:board";
  EXPECT_FALSE(Meta::isAnyType(r));
}

}  // namespace
}  // namespace ovra
