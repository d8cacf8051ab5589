/*
 * Takes the workspace schema from its built-in text through look-ups and edits, back to text, and
 * on to files in a folder. Most tests copy the standard schema, change the copy and compare whole
 * schemas, so an unexpected side effect shows up as well as a missing change. Reading text either
 * gives a schema or throws the list of problems found, and the file tests show how that list
 * reaches a caller beside a fallback schema. Look-ups tend to fall back to a first entry, whereas
 * edits throw or do nothing.
 */
#include "model/workspace_schema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "model/ovra_core_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

using Kind = SchemaProblem::Kind;

// Copies the first standard schema of the kind and changes only the title, so the result stays
// well formed for that kind and can still be told apart in comparisons.
RecordSchema titled(RecordKind kind, const std::string& title) {
  RecordSchema schema = WorkspaceSchema::standard().types(kind).types.front().schema;
  schema.title = title;
  return schema;
}

// Turns the thrown problem list into a return value. An empty result means the text was accepted;
// an exception of another type passes through and fails the test.
std::vector<SchemaProblem> problemsOf(const std::string& text) {
  try {
    WorkspaceSchema::make(text);
  } catch (const SchemaIssues& issues) {
    return issues.problems();
  }
  return {};
}

// Walks down the keys and returns a reference into the given value, so a change made through it
// alters the document itself. Each key on the path must exist and hold an object, because each
// step is dereferenced at once.
JSONObject& member(JSONValue& value, std::initializer_list<const char*> path) {
  JSONValue* at = &value;
  for (const char* key : path) at = at->object()->get(key);
  return *at->object();
}

TEST(WorkspaceSchemaTest, StandardTextReadsAndWritesBackByteForByte) {
  const WorkspaceSchema& standard = WorkspaceSchema::standard();
  // The text is compared before the parsed value: equal schemas alone would not show a change in
  // key order or spacing.
  EXPECT_EQ(standard.text(), WorkspaceSchema::standardText());
  EXPECT_EQ(WorkspaceSchema::make(standard.text()), standard);
  EXPECT_FALSE(standard.id);
  EXPECT_EQ(standard.title, std::string("workspace"));
  EXPECT_EQ(standard.person.ids(), std::vector<std::string>{"person"});
  EXPECT_EQ(standard.group.ids(), std::vector<std::string>{"group"});
  // Must stop the test on failure, as front() on an empty list is undefined.
  ASSERT_EQ(standard.space.size(), 1u);
  const SpaceType& space = standard.space.front();
  EXPECT_EQ(space.id, "space");
  EXPECT_EQ(space.schema.kind, RecordKind::space);
  EXPECT_EQ(space.task.ids(), std::vector<std::string>{"task"});
  EXPECT_EQ(space.board.ids(), std::vector<std::string>{"board"});
  EXPECT_EQ(space.project.ids(), std::vector<std::string>{"project"});
  EXPECT_EQ(space.task.types.front().kind(), RecordKind::task);
  EXPECT_EQ(space.project.types.front().kind(), RecordKind::project);

  const RecordSchema& task = WorkspaceSchema::standardTaskSchema();
  EXPECT_EQ(task, space.task.types.front().schema);
  std::vector<std::string> names;
  // Names are gathered in stored order, so moving a property in the standard schema fails the
  // comparison below just as removing one does.
  for (const auto& p : task.properties) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "title", "stage", "notes", "project", "assignee",
                                             "waitingFor", "checkAt", "related", "createdAt",
                                             "startedAt", "finishedAt"}));
  EXPECT_EQ(task.required, (std::vector<std::string>{"id", "title", "stage"}));
  EXPECT_EQ(task.property("stage")->defaultValue, JSONValue("queue"));
  EXPECT_EQ(task.property("related")->kind, RecordSchema::Kind::links());
  EXPECT_EQ(task.property("assignee")->kind, RecordSchema::Kind::reference(RecordKind::person));
}

TEST(WorkspaceSchemaTest, MetaTextIsWriterShapedAndNamesTheRecordMetaSchema) {
  const std::string& meta = WorkspaceSchema::metaText();
  JSONValue value = JSONValue::parse(meta);
  // Parsing and writing again must give the same bytes. The writer ends without a newline, so one
  // is added to match the stored text.
  EXPECT_EQ(value.serialized(true) + "\n", meta);
  EXPECT_EQ(*value.object()->get("title"), JSONValue("workspace (meta)"));
  EXPECT_EQ(*value.object()->get("$schema"), JSONValue(RecordSchema::dialect));
  const std::string& id = *value.object()->get("$id")->string();
  EXPECT_TRUE(id.ends_with("/workspace.meta.json")) << id;
  JSONValue record = JSONValue::parse(RecordSchema::recordText());
  const std::string& recordID = *record.object()->get("$id")->string();
  // The identifier is taken from the record meta-schema itself, so changing it there without
  // changing the references here makes these searches fail.
  EXPECT_NE(meta.find("\"$ref\": \"" + recordID + "\""), std::string::npos);
  EXPECT_NE(meta.find("\"$ref\": \"" + recordID + "#/properties/properties\""), std::string::npos);
  EXPECT_NE(meta.find("\"$ref\": \"" + recordID + "#/properties/required\""), std::string::npos);
}

TEST(WorkspaceSchemaTest, TypeIdentifiers) {
  // An identifier starts with a lower-case letter and goes on with ASCII letters and digits.
  // Hyphen, space, underscore and the two-byte letter at the end of the last bad name are all
  // refused.
  for (const char* ok : {"a", "homeTask", "x9Y"}) EXPECT_TRUE(WorkspaceSchema::isTypeID(ok)) << ok;
  for (const char* bad : {"", "Task", "9task", "home-task", "home task", "home_task", "t\xC3\xA9"}) {
    EXPECT_FALSE(WorkspaceSchema::isTypeID(bad)) << bad;
  }
}

TEST(WorkspaceSchemaTest, LookUps) {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  // The space type has to be added before the task type that names it; under an unknown space
  // type, \"bug\" would land in the first one.
  schema.addType("office", RecordKind::space, std::nullopt, titled(RecordKind::space, "Office"));
  schema.addType("bug", RecordKind::task, std::string("office"), titled(RecordKind::task, "Bug"));

  // The set for spaces has no title of its own, only the space types in their order.
  TypeSet spaces = schema.types(RecordKind::space);
  EXPECT_EQ(spaces.kind(), RecordKind::space);
  EXPECT_EQ(spaces.ids(), (std::vector<std::string>{"space", "office"}));
  EXPECT_FALSE(spaces.title);
  EXPECT_EQ(spaces.types[1].schema.title, std::string("Office"));

  EXPECT_EQ(schema.spaceType(std::string("office")).id, "office");
  // An unknown or absent identifier falls back to the first space type instead of failing.
  EXPECT_EQ(schema.spaceType(std::string("nope")).id, "space");
  EXPECT_EQ(schema.spaceType(std::nullopt).id, "space");
  EXPECT_EQ(schema.types(RecordKind::task, std::string("office")).ids(),
            (std::vector<std::string>{"task", "bug"}));
  // The fallback carries over to the task set: \"nope\" gives the tasks of \"space\", which lack
  // \"bug\".
  EXPECT_EQ(schema.types(RecordKind::task, std::string("nope")).ids(), std::vector<std::string>{"task"});
  // Person types belong to the whole workspace, so the space type has no effect on this look-up.
  EXPECT_EQ(schema.types(RecordKind::person, std::string("office")), schema.person);
  // Asked directly, a space type has no set for a kind kept at workspace level.
  EXPECT_FALSE(schema.spaceType(std::nullopt).types(RecordKind::person));
  EXPECT_EQ(schema.findTypes(RecordKind::task, std::string("office")),
            schema.types(RecordKind::task, std::string("office")));

  // Without space types a task, board or project has no set to take; the
  // other kinds still have theirs.
  WorkspaceSchema spaceless = schema;
  spaceless.space.clear();
  for (RecordKind kind : {RecordKind::task, RecordKind::board, RecordKind::project}) {
    // findTypes reports the lack of a set with an empty optional, since there is no first space
    // type left to fall back to.
    EXPECT_FALSE(spaceless.findTypes(kind, std::nullopt)) << record_kind::rawValue(kind);
  }
  EXPECT_EQ(spaceless.findTypes(RecordKind::person, std::nullopt), schema.person);

  // contains is strict about the space type when one is named: \"task\" under \"nope\" is not
  // found, although types would fall back for the same name. Without a space type the first one is
  // searched, and \"bug\" is not in it.
  EXPECT_TRUE(schema.contains(SchemaPath(RecordKind::task, "bug", std::string("office"))));
  EXPECT_FALSE(schema.contains(SchemaPath(RecordKind::task, "bug")));
  EXPECT_FALSE(schema.contains(SchemaPath(RecordKind::task, "task", std::string("nope"))));
  EXPECT_TRUE(schema.contains(SchemaPath(RecordKind::person, "person", std::string("ignored"))));
  // The path drops the space type on construction for a kind that does not live in a space, which
  // is why the look-up above succeeds.
  EXPECT_FALSE(SchemaPath(RecordKind::person, "person", std::string("ignored")).spaceType);

  EXPECT_EQ(schema.schema(SchemaPath(RecordKind::task, "bug", std::string("office"))).title,
            std::string("Bug"));
  // An unknown type name gives the schema of the first type in the set that was reached.
  EXPECT_EQ(schema.schema(SchemaPath(RecordKind::task, "missing", std::string("office"))),
            schema.spaceType(std::string("office")).task.types.front().schema);
  EXPECT_EQ(schema.types(RecordKind::task).type(std::string("missing")).id, "task");

  // Goes into the first space type only, so the two task sets now differ in which numbered names
  // are free.
  schema.addType("task2", RecordKind::task, std::nullopt, titled(RecordKind::task, "T2"));
  // A free name is returned as it is; a taken one gets the lowest free number from 2 up. In the
  // first space type \"task\" and \"task2\" are taken, giving \"task3\", while \"office\" holds
  // only \"task\" and \"bug\", giving \"task2\".
  EXPECT_EQ(schema.freeTypeID("person", RecordKind::person), "person2");
  EXPECT_EQ(schema.freeTypeID("task", RecordKind::task), "task3");
  EXPECT_EQ(schema.freeTypeID("task", RecordKind::task, std::string("office")), "task2");
  EXPECT_EQ(schema.freeTypeID("chore", RecordKind::task), "chore");
}

TEST(WorkspaceSchemaTest, EditsAndTheirFailures) {
  const WorkspaceSchema standard = WorkspaceSchema::standard();
  // Runs the edit on a copy and expects an error that carries the given text. The last comparison
  // checks that a refused edit leaves nothing half done.
  auto expectInvalidOn = [&](const WorkspaceSchema& base, const std::string& text,
                             const std::function<void(WorkspaceSchema&)>& edit) {
    WorkspaceSchema copy = base;
    try {
      edit(copy);
      ADD_FAILURE() << "no error for " << text;
    } catch (const OvraCoreError& error) {
      EXPECT_EQ(error, OvraCoreError::invalidValue(text));
    }
    EXPECT_EQ(copy, base);
  };
  auto expectInvalid = [&](const std::string& text, const std::function<void(WorkspaceSchema&)>& edit) {
    expectInvalidOn(standard, text, edit);
  };
  RecordSchema any = titled(RecordKind::task, "Any");
  // The name is already taken in the first space type, where a task goes when no space type is
  // given.
  expectInvalid("task", [&](WorkspaceSchema& s) { s.addType("task", RecordKind::task, std::nullopt, any); });
  // The name is free but breaks the identifier rule, and is refused with the same error.
  expectInvalid("Task", [&](WorkspaceSchema& s) { s.addType("Task", RecordKind::task, std::nullopt, any); });
  expectInvalid("space", [&](WorkspaceSchema& s) { s.addType("space", RecordKind::space, std::nullopt, any); });
  // Each standard set holds one type, and the last type of a set may not be removed; the same goes
  // for the last space type below.
  expectInvalid("task", [&](WorkspaceSchema& s) { s.removeType(SchemaPath(RecordKind::task, "task")); });
  expectInvalid("space", [&](WorkspaceSchema& s) { s.removeType(SchemaPath(RecordKind::space, "space")); });

  // A task type added under an unknown space type lands in the first one.
  WorkspaceSchema s = standard;
  s.addType("chore", RecordKind::task, std::string("nope"), any);
  EXPECT_EQ(s.space.front().task.ids(), (std::vector<std::string>{"task", "chore"}));
  // Two types, but none named so: the second check.
  expectInvalidOn(s, "zzz", [&](WorkspaceSchema& x) { x.removeType(SchemaPath(RecordKind::task, "zzz")); });
  // The same removal was refused above; it works here because \"chore\" keeps the set from
  // becoming empty.
  s.removeType(SchemaPath(RecordKind::task, "task"));
  EXPECT_EQ(s.space.front().task.ids(), std::vector<std::string>{"chore"});

  // A new space type gets the standard sets whatever the others hold.
  s.addType("office", RecordKind::space, std::nullopt, titled(RecordKind::space, "Office"));
  // The first space type now holds only \"chore\", so this tells the standard sets apart from a
  // copy of the neighbour's sets.
  EXPECT_EQ(s.space[1].task, standard.space.front().task);
  EXPECT_EQ(s.space[1].board, standard.space.front().board);
  EXPECT_EQ(s.space[1].schema.title, std::string("Office"));

  // setSchema only replaces the schema; unknown paths do nothing.
  WorkspaceSchema before = s;
  RecordSchema replaced = titled(RecordKind::board, "Replaced");
  s.setSchema(replaced, SchemaPath(RecordKind::board, "board", std::string("office")));
  EXPECT_EQ(s.space[1].board.types.front().schema, replaced);
  // Both space types have a board named \"board\", so the path's space type decides which one
  // changes.
  EXPECT_EQ(s.space[0].board, before.space[0].board);
  s.setSchema(replaced, SchemaPath(RecordKind::space, "office"));
  EXPECT_EQ(s.space[1].schema, replaced);
  // Taken after the real changes, so the comparison below covers only the two calls with unknown
  // names.
  WorkspaceSchema unchanged = s;
  s.setSchema(replaced, SchemaPath(RecordKind::group, "nope"));
  s.setSchema(replaced, SchemaPath(RecordKind::space, "nope"));
  EXPECT_EQ(s, unchanged);
  // Allowed because \"office\" remains, and it moves up to be the first space type.
  s.removeType(SchemaPath(RecordKind::space, "space"));
  EXPECT_EQ(s.types(RecordKind::space).ids(), std::vector<std::string>{"office"});
}

TEST(WorkspaceSchemaTest, MoveTypeClampsTheIndex) {
  // The index counts positions after the type has been taken out. From person, b, c, index 1
  // leaves b, c and puts person between them; 10 is clamped to 2, the end, and -3 to 0, the front.
  WorkspaceSchema s = WorkspaceSchema::standard();
  s.addType("b", RecordKind::person, std::nullopt, titled(RecordKind::person, "B"));
  s.addType("c", RecordKind::person, std::nullopt, titled(RecordKind::person, "C"));
  struct Case {
    long long index;
    std::vector<std::string> order;
  } cases[] = {{1, {"b", "person", "c"}}, {10, {"b", "c", "person"}}, {-3, {"person", "b", "c"}}};
  for (const auto& c : cases) {
    // A new copy for each row, so every move starts from the same order.
    WorkspaceSchema copy = s;
    copy.moveType(SchemaPath(RecordKind::person, "person"), c.index);
    EXPECT_EQ(copy.person.ids(), c.order) << c.index;
  }
  WorkspaceSchema copy = s;
  // An unknown name moves nothing and raises no error.
  copy.moveType(SchemaPath(RecordKind::person, "missing"), 0);
  EXPECT_EQ(copy, s);
  copy.addType("office", RecordKind::space, std::nullopt, titled(RecordKind::space, "O"));
  // Space types are kept apart from the other sets, so moving one gets its own check.
  copy.moveType(SchemaPath(RecordKind::space, "office"), 0);
  EXPECT_EQ(copy.types(RecordKind::space).ids(), (std::vector<std::string>{"office", "space"}));
}

TEST(WorkspaceSchemaTest, EditedSchemaRoundTripsThroughItsText) {
  WorkspaceSchema s = WorkspaceSchema::standard();
  // The standard schema has no identifier, so one is set here, along with a set title and
  // description, to make these optional fields take part in the round trip.
  s.id = "https://example.org/w.json";
  s.person.title = "People";
  s.person.description = "Folk";
  s.addType("office", RecordKind::space, std::nullopt, titled(RecordKind::space, "Office"));
  s.addType("bug", RecordKind::task, std::string("office"), titled(RecordKind::task, "Bug"));
  WorkspaceSchema back = WorkspaceSchema::make(s.text());
  EXPECT_EQ(back, s);
  // Equal schemas must also write equal text, so reading and saving without an edit does not alter
  // the document.
  EXPECT_EQ(back.text(), s.text());
}

TEST(WorkspaceSchemaTest, ReaderProblems) {
  const std::string standardText = WorkspaceSchema::standardText();
  // Each row changes one parsed copy of the standard text and lists the exact problems in order. A
  // path names the place by joining keys with dots, and the empty path is the root.
  struct Case {
    const char* name;
    std::function<void(JSONValue&)> mutate;
    std::vector<SchemaProblem> expected;
  } cases[] = {
      {"unknown root key", [](JSONValue& v) { v.object()->set("extra", JSONValue(1)); },
       {{"", Kind::unknownKeyword("extra")}}},
      {"other dialect",
       [](JSONValue& v) { v.object()->set("$schema", JSONValue("http://json-schema.org/draft-07/schema#")); },
       {{"$schema", Kind::invalidValue("$schema")}}},
      {"empty person kind", [](JSONValue& v) { member(v, {"$defs", "person"}).set("$defs", JSONValue(JSONObject())); },
       {{"$defs.person.$defs", Kind::noTypes()}}},
      {"badly named person type",
       [](JSONValue& v) {
         JSONObject& defs = member(v, {"$defs", "person", "$defs"});
         // Copied out before set changes the object it comes from. The old entry stays, so the bad
         // name is the only problem.
         JSONValue person = *defs.get("person");
         defs.set("Person", person);
       },
       {{"$defs.person.$defs.Person", Kind::badName()}}},
      {"type not an object",
       [](JSONValue& v) { member(v, {"$defs", "group", "$defs"}).set("group", JSONValue(3)); },
       {{"$defs.group.$defs.group.", Kind::notObject()}}},
      {"space type without $defs",
       [](JSONValue& v) { member(v, {"$defs", "space", "$defs", "space"}).remove("$defs"); },
       {{"$defs.space.$defs.space", Kind::missingKeyword("$defs")}}},
      {"space type without project",
       [](JSONValue& v) { member(v, {"$defs", "space", "$defs", "space", "$defs"}).remove("project"); },
       {{"$defs.space.$defs.space.$defs", Kind::missingKeyword("project")}}},
      {"root not an object", [](JSONValue& v) { v = JSONValue(JSONValue::Array{}); }, {{"", Kind::notObject()}}},
      {"no root $defs", [](JSONValue& v) { v.object()->remove("$defs"); }, {{"", Kind::missingKeyword("$defs")}}},
      {"unknown and missing kinds",
       [](JSONValue& v) {
         // Removing one kind and adding another gives two problems at the same path, the unknown
         // key before the missing one.
         member(v, {"$defs"}).remove("group");
         member(v, {"$defs"}).set("zone", JSONValue(JSONObject()));
       },
       {{"$defs", Kind::unknownKeyword("zone")}, {"$defs", Kind::missingKeyword("group")}}},
      {"task type breaking the contract",
       [](JSONValue& v) {
         // The property goes but its name stays in \"required\", so the problem is reported at
         // that list and not at \"properties\".
         member(v, {"$defs", "space", "$defs", "space", "$defs", "task", "$defs", "task", "properties"})
             .remove("title");
       },
       {{"$defs.space.$defs.space.$defs.task.$defs.task.required", Kind::unknownRequired("title")}}},
      {"problems of several places in one pass",
       [](JSONValue& v) {
         // The faults sit in the root, the person set and the group set. All are expected, so the
         // reader must go on after the first one.
         v.object()->set("x", JSONValue(true));
         member(v, {"$defs", "person"}).set("$defs", JSONValue(JSONObject()));
         member(v, {"$defs", "group"}).set("oops", JSONValue(1));
       },
       {{"", Kind::unknownKeyword("x")},
        {"$defs.person.$defs", Kind::noTypes()},
        {"$defs.group", Kind::unknownKeyword("oops")}}},
  };
  for (const auto& c : cases) {
    // Parsed again for each row, so changes from one row do not reach the next.
    JSONValue value = JSONValue::parse(standardText);
    c.mutate(value);
    EXPECT_EQ(problemsOf(value.serialized(true)), c.expected) << c.name;
  }

  // The text is ten bytes long and stops where a value should begin, so the reported position is
  // 10, the end of the input.
  EXPECT_EQ(problemsOf("{\"$defs\": "), (std::vector<SchemaProblem>{{"", Kind::notJSON(10)}}));

  // Accepted: no "$schema"; a non-string title is dropped without a problem.
  JSONValue value = JSONValue::parse(standardText);
  value.object()->remove("$schema");
  value.object()->set("title", JSONValue(5));
  WorkspaceSchema read = WorkspaceSchema::make(value.serialized());
  EXPECT_FALSE(read.title);
  // The spaces still match the standard, so dropping the title did not disturb the rest.
  EXPECT_EQ(read.space, WorkspaceSchema::standard().space);
}

TEST(WorkspaceSchemaTest, ReaderStepsWorkAlone) {
  JSONValue document = JSONValue::parse(WorkspaceSchema::standardText());
  WorkspaceSchema::Reader reader;
  // The "$defs" step records unknown keys, then missing ones, and still gives the object.
  const JSONObject* kinds = reader.defs(*document.object(), "", {"person", "zone"});
  // Later steps dereference this pointer, so a null has to end the test here.
  ASSERT_NE(kinds, nullptr);
  // The list passed by the caller decides what is known: \"group\" and \"space\" count as unknown
  // here because only \"person\" and \"zone\" were asked for.
  EXPECT_EQ(reader.problems, (std::vector<SchemaProblem>{{"$defs", Kind::unknownKeyword("group")},
                                                         {"$defs", Kind::unknownKeyword("space")},
                                                         {"$defs", Kind::missingKeyword("zone")}}));
  // Problems pile up in the reader, so the steps expected to succeed need a new one for the final
  // check to mean anything.
  WorkspaceSchema::Reader clean;
  EXPECT_EQ(clean.set(*kinds->get("group"), RecordKind::group, "$defs.group"), WorkspaceSchema::standard().group);
  EXPECT_EQ(clean.spaceTypes(*kinds->get("space"), "$defs.space"), WorkspaceSchema::standard().space);
  std::optional<WorkspaceSchema::Reader::Entries> entries = clean.entries(*kinds->get("person"), "$defs.person");
  ASSERT_TRUE(entries);
  // Guards the access to the first entry below.
  ASSERT_EQ(entries->entries.size(), 1u);
  EXPECT_EQ(entries->entries[0].first, "person");
  EXPECT_TRUE(clean.problems.empty());
}

TEST(WorkspaceSchemaTest, FilesReadLoadAndSave) {
  TempFolder folder;
  // With no file in the folder, read gives nothing, so a caller can tell this from a file with
  // problems; load hides the difference and gives the standard schema.
  EXPECT_FALSE(WorkspaceSchema::read(folder.path()));
  EXPECT_EQ(WorkspaceSchema::load(folder.path()), WorkspaceSchema::standard());
  EXPECT_EQ(WorkspaceSchema::url(folder.path()), folder.file("workspace.schema.json"));

  WorkspaceSchema s = WorkspaceSchema::standard();
  s.addType("office", RecordKind::space, std::nullopt, titled(RecordKind::space, "Office"));
  s.save(folder.path());
  // Saving writes the workspace schema together with the record and meta schemas, each exactly as
  // its text function gives it.
  EXPECT_EQ(testing::readBytes(folder.file("workspace.schema.json")), s.text());
  EXPECT_EQ(testing::readBytes(folder.file("record.schema.json")), RecordSchema::recordText());
  EXPECT_EQ(testing::readBytes(folder.file("workspace.meta.json")), WorkspaceSchema::metaText());
  auto result = WorkspaceSchema::read(folder.path());
  // The result is dereferenced below, so an empty one must stop the test.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->schema, s);
  EXPECT_TRUE(result->problems.empty());
  EXPECT_EQ(WorkspaceSchema::load(folder.path()), s);

  // A malformed document gives the standard schema with its problems.
  JSONValue value = JSONValue::parse(s.text());
  // The text still holds the added \"office\", so the comparison below also shows that one problem
  // discards the whole document and not just the faulty key.
  value.object()->set("extra", JSONValue(1));
  testing::writeBytes(folder.file("workspace.schema.json"), value.serialized(true));
  result = WorkspaceSchema::read(folder.path());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->schema, WorkspaceSchema::standard());
  EXPECT_EQ(result->problems, (std::vector<SchemaProblem>{{"", Kind::unknownKeyword("extra")}}));
  // The byte FF cannot occur in UTF-8. The file could still be read, so the result is present and
  // carries a problem.
  testing::writeBytes(folder.file("workspace.schema.json"), "\xFF not json");
  result = WorkspaceSchema::read(folder.path());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->problems.size(), 1u);
  // Only the sort of problem is compared, which leaves the reported position open.
  EXPECT_EQ(result->problems[0].kind.tag(), SchemaProblem::Kind::Tag::notJSON);
}

TEST(WorkspaceSchemaTest, SaveStopsAtTheFirstFailedFile) {
  TempFolder folder;
  fs::create_directory(folder.file("record.schema.json"));  // the second file cannot land
  // The title makes the text differ from the standard, so the check below shows that this schema
  // was the one written.
  WorkspaceSchema changed = WorkspaceSchema::standard();
  changed.title = "changed";
  try {
    changed.save(folder.path());
    ADD_FAILURE() << "save succeeded";
  } catch (const OvraCoreError& error) {
    // Callers get the library's own storage error, not one from the file system.
    EXPECT_EQ(error.kind(), OvraCoreError::Kind::storage);
  }
  EXPECT_EQ(testing::readBytes(folder.file("workspace.schema.json")), changed.text());  // written before the failure
  EXPECT_FALSE(fs::exists(folder.file("workspace.meta.json")));  // never reached
  // The exact listing also shows that the failed write left no temporary file behind.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"record.schema.json", "workspace.schema.json"}));
}

TEST(WorkspaceSchemaTest, FailedSaveKeepsTheFailedFileAsItWas) {
  TempFolder folder;
  // Puts complete files in place first, so there is old content that the failed save could damage.
  WorkspaceSchema::standard().save(folder.path());
  WorkspaceSchema changed = WorkspaceSchema::standard();
  changed.title = "changed";
  testing::FaultyEnv env;
  // The fault covers writes in general, so it strikes at the first file, the workspace schema.
  env.inject(testing::Op::write, testing::Fault::fail(ENOSPC));
  try {
    changed.save(folder.path(), env);
    ADD_FAILURE() << "save succeeded";
  } catch (const OvraCoreError& error) {
    EXPECT_EQ(error.kind(), OvraCoreError::Kind::storage);
  }
  // The old text must survive whole, which means the new text may not be written over the file in
  // place.
  EXPECT_EQ(testing::readBytes(folder.file("workspace.schema.json")), WorkspaceSchema::standard().text());
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"record.schema.json", "workspace.meta.json", "workspace.schema.json"}));

  // A document that cannot be read gives nothing, and load the standard schema.
  changed.save(folder.path());
  // A separate environment, so the write fault set above has no part in the reads.
  testing::FaultyEnv unreadable;
  unreadable.inject(testing::Op::read, testing::Fault::fail(EIO));
  EXPECT_FALSE(WorkspaceSchema::read(folder.path(), unreadable));
  // The file holds the changed schema at this point, so getting the standard one shows that the
  // read fault took effect.
  EXPECT_EQ(WorkspaceSchema::load(folder.path(), unreadable), WorkspaceSchema::standard());
  // Without the fault the same file loads, so the failed reads did not alter it.
  EXPECT_EQ(WorkspaceSchema::load(folder.path()), changed);
}

}  // namespace
}  // namespace ovra
