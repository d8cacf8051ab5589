/*
 * Checks which record schemas meet the contract of their kind and what a schema offers for
 * editing. The cases start from a valid schema made by schemaOf, change it and compare the full
 * list of problems as text. The rules depend on the kind, so the same field can be fine in a
 * person and wrong in a task. The last test reads defaults, editable fields, custom fields and
 * stage titles from one task schema, with a person as the contrast.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/record_schema.h"

namespace ovra {
namespace {

using Kind = RecordSchema::Kind;
using Property = RecordSchema::Property;
using Options = RecordSchema::Options;

// The options get values but no titles. Their order is kept, though the contract does not depend
// on it, as the shuffled case shows.
Options stageOptions(std::vector<std::string> values) {
  Options out;
  for (std::string& v : values) out.items.push_back({std::move(v), {}, {}});
  return out;
}

// Each problem becomes a path and a rule, as in "properties.title: wrongShape". The list keeps the
// order of contractProblems(), so the tests fix that order too.
std::vector<std::string> problemsOf(const RecordSchema& schema) {
  std::vector<std::string> out;
  for (const SchemaProblem& p : schema.contractProblems()) out.push_back(p.description());
  return out;
}

// A schema of `kind` with a required text "title" (and for a task the four
// stages, required), followed by `extra` and with `required` added.
RecordSchema schemaOf(RecordKind kind, std::vector<Property> extra,
                      std::vector<std::string> required = {}) {
  // title is at index 0 and, in a task, stage is at index 1; the tests below change them by index.
  // The extra fields follow, from index 2 in a task and from index 1 in other kinds.
  RecordSchema schema;
  schema.kind = kind;
  schema.properties = {{.name = "title", .kind = Kind::text()}};
  schema.required = {"title"};
  if (kind == RecordKind::task) {
    schema.properties.push_back(
        {.name = "stage",
         .kind = Kind::choice(stageOptions({"queue", "active", "waiting", "done"}))});
    schema.required.push_back("stage");
  }
  for (Property& p : extra) schema.properties.push_back(std::move(p));
  for (std::string& r : required) schema.required.push_back(std::move(r));
  return schema;
}

TEST(RecordContractTest, EmptySchemasNeedTheirMandatoryFieldsInOrder) {
  RecordSchema task;
  task.kind = RecordKind::task;
  EXPECT_EQ(problemsOf(task), (std::vector<std::string>{"properties.title: ovraNeeds",
                                                        "properties.stage: ovraNeeds"}));
  RecordSchema person;
  person.kind = RecordKind::person;
  EXPECT_EQ(problemsOf(person), (std::vector<std::string>{"properties.title: ovraNeeds"}));
  // The base task schema has no problems of its own, so what the task cases below report comes
  // from their changes.
  EXPECT_TRUE(problemsOf(schemaOf(RecordKind::task, {})).empty());
}

// waitingFor and checkAt must stay optional. A checkAt that is both read-only and required reports
// two problems, the shape first, so a wrong shape does not end the check of that field.
TEST(RecordContractTest, ProblemsPerRule) {
  struct Case {
    const char* name;
    RecordSchema schema;
    std::vector<std::string> problems;
  };
  auto task = [](std::vector<Property> extra, std::vector<std::string> required = {}) {
    return schemaOf(RecordKind::task, std::move(extra), std::move(required));
  };
  auto of = [](RecordKind kind, std::vector<Property> extra,
               std::vector<std::string> required = {}) {
    return schemaOf(kind, std::move(extra), std::move(required));
  };
  RecordSchema longTitle = task({});
  longTitle.properties[0].kind = Kind::longText();
  RecordSchema readOnlyTitle = task({});
  readOnlyTitle.properties[0].readOnly = true;
  RecordSchema optionalTitle = task({});
  // Replaces the whole list of required names, so title is still a property but no longer
  // required.
  optionalTitle.required = {"stage"};
  RecordSchema shuffled = task({});
  // The order and the titles of the stages are free; what counts is the set of four values. A
  // fifth value or a renamed one breaks it, as the next two schemas show.
  shuffled.properties[1].kind = Kind::choice(Options(
      {{"done", "Готово", {}}, {"waiting", {}, {}}, {"queue", {}, {}}, {"active", {}, {}}}));
  RecordSchema fifth = task({});
  fifth.properties[1].kind =
      Kind::choice(stageOptions({"queue", "active", "waiting", "done", "later"}));
  RecordSchema renamed = task({});
  renamed.properties[1].kind = Kind::choice(stageOptions({"queue", "doing", "waiting", "done"}));
  RecordSchema activeDefault = task({});
  // A stage may have queue as its default but not active.
  activeDefault.properties[1].defaultValue = "active";
  RecordSchema queueDefault = task({});
  queueDefault.properties[1].defaultValue = "queue";
  RecordSchema readOnlyStage = task({});
  readOnlyStage.properties[1].readOnly = true;
  // The field is now read-only and also lacks three stages. Both are reported, first the shape and
  // then the values.
  readOnlyStage.properties[1].kind = Kind::choice(stageOptions({"queue"}));
  RecordSchema textStage = task({});
  // With the wrong kind of field only the shape is reported. The default active, which is refused
  // on a choice, adds no second problem here.
  textStage.properties[1].kind = Kind::text();
  textStage.properties[1].defaultValue = "active";

  // The id of a task must be a read-only uuid, while a person may have a read-only text. A custom
  // field that is required needs a default, so size passes with 1 and fails without. The check for
  // references comes before the others: a read-only links field named rank in a board reports
  // referenceNotAllowed alone, and neither the reserved name nor the read-only flag is mentioned.
  const Case cases[] = {
      {"title longText", longTitle, {"properties.title: wrongShape"}},
      {"title read-only", readOnlyTitle, {"properties.title: wrongShape"}},
      {"title optional", optionalTitle, {"properties.title: mustBeRequired"}},
      {"stages shuffled", shuffled, {}},
      {"fifth stage", fifth, {"properties.stage: stageValues"}},
      {"renamed stage", renamed, {"properties.stage: stageValues"}},
      {"stage default active", activeDefault, {"properties.stage: stageDefault"}},
      {"stage default queue", queueDefault, {}},
      {"stage read-only, one option",
       readOnlyStage,
       {"properties.stage: wrongShape", "properties.stage: stageValues"}},
      {"stage text", textStage, {"properties.stage: wrongShape"}},
      {"task id text",
       task({{.name = "id", .kind = Kind::text(), .readOnly = true}}),
       {"properties.id: wrongShape"}},
      {"task id editable",
       task({{.name = "id", .kind = Kind::uuid()}}),
       {"properties.id: wrongShape"}},
      {"person id text",
       of(RecordKind::person, {{.name = "id", .kind = Kind::text(), .readOnly = true}}),
       {}},
      {"createdAt editable",
       task({{.name = "createdAt", .kind = Kind::dateTime()}}),
       {"properties.createdAt: wrongShape"}},
      {"finishedAt date",
       task({{.name = "finishedAt", .kind = Kind::date(), .readOnly = true}}),
       {"properties.finishedAt: wrongShape"}},
      {"notes markdown required",
       task({{.name = "notes", .kind = Kind::markdown()}}, {"notes"}),
       {"properties.notes: requiredWithoutDefault"}},
      {"notes read-only",
       task({{.name = "notes", .kind = Kind::text(), .readOnly = true}}),
       {"properties.notes: wrongShape"}},
      {"waitingFor required",
       task({{.name = "waitingFor", .kind = Kind::text()}}, {"waitingFor"}),
       {"properties.waitingFor: mustBeOptional"}},
      {"waitingFor links",
       task({{.name = "waitingFor", .kind = Kind::links()}}),
       {"properties.waitingFor: wrongShape"}},
      {"checkAt read-only required",
       task({{.name = "checkAt", .kind = Kind::text(), .readOnly = true}}, {"checkAt"}),
       {"properties.checkAt: wrongShape", "properties.checkAt: mustBeOptional"}},
      {"checkAt date", task({{.name = "checkAt", .kind = Kind::date()}}), {}},
      {"board links",
       of(RecordKind::board, {{.name = "tasks", .kind = Kind::links()}}),
       {"properties.tasks: referenceNotAllowed"}},
      {"task links", task({{.name = "tasks", .kind = Kind::links()}}), {}},
      {"board uuid named id is no link",
       of(RecordKind::board, {{.name = "id", .kind = Kind::uuid(), .readOnly = true}}),
       {}},
      {"board uuid named startedAt is a built-in name",
       of(RecordKind::board, {{.name = "startedAt", .kind = Kind::uuid()}}),
       {}},
      {"person reference space",
       of(RecordKind::person, {{.name = "home", .kind = Kind::reference(RecordKind::space)}}),
       {"properties.home: referenceNotAllowed"}},
      {"person reference group",
       of(RecordKind::person, {{.name = "team", .kind = Kind::reference(RecordKind::group)}}),
       {}},
      {"rank reserved",
       task({{.name = "rank", .kind = Kind::number(), .readOnly = true}}),
       {"properties.rank: reserved"}},
      {"comments reserved in a person",
       of(RecordKind::person, {{.name = "comments", .kind = Kind::text()}}),
       {"properties.comments: reserved"}},
      {"board startedAt read-only",
       of(RecordKind::board, {{.name = "startedAt", .kind = Kind::dateTime(), .readOnly = true}}),
       {"properties.startedAt: readOnlyCustom"}},
      {"custom required without default",
       task({{.name = "size", .kind = Kind::number()}}, {"size"}),
       {"properties.size: requiredWithoutDefault"}},
      {"custom required with default",
       task({{.name = "size", .kind = Kind::number(), .defaultValue = 1}}, {"size"}),
       {}},
      {"reference checked first",
       of(RecordKind::board, {{.name = "rank", .kind = Kind::links(), .readOnly = true}}),
       {"properties.rank: referenceNotAllowed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(problemsOf(c.schema), c.problems) << c.name;
}

TEST(RecordContractTest, ViewsForEditing) {
  // The properties end up as title, stage, id, size, createdAt, notes, size. The name size occurs
  // twice, with the defaults 2 and 3, to show how each view treats duplicates.
  RecordSchema schema = schemaOf(
      RecordKind::task,
      {{.name = "id", .kind = Kind::uuid(), .readOnly = true},
       {.name = "size", .kind = Kind::number(), .defaultValue = 2},
       {.name = "createdAt", .kind = Kind::dateTime(), .defaultValue = "x", .readOnly = true},
       {.name = "notes", .kind = Kind::markdown(), .defaultValue = ""},
       {.name = "size", .kind = Kind::number(), .defaultValue = 3}});
  schema.properties[0].defaultValue = "Untitled";
  schema.properties[1].defaultValue = "queue";
  schema.properties[1].kind = Kind::choice(Options(
      {{"queue", "Очередь", {}}, {"active", {}, {}}, {"waiting", {}, {}}, {"done", {}, {}}}, true));
  std::map<std::string, JSONValue> defaults = schema.defaults();
  // For a repeated name the later default wins, so size is 3. title, stage and the read-only
  // createdAt have defaults too but are left out of the map.
  EXPECT_EQ(defaults, (std::map<std::string, JSONValue>{{"size", 3}, {"notes", ""}}));
  std::vector<std::string> editable;
  for (const Property& p : schema.editable()) editable.push_back(p.name);
  // Read-only fields and the stage of a task are left out. Both size entries stay, in schema
  // order, so a name can occur more than once.
  EXPECT_EQ(editable, (std::vector<std::string>{"title", "size", "notes", "size"}));
  std::vector<std::string> custom;
  for (const Property& p : schema.custom()) custom.push_back(p.name);
  // Built-in names such as title and notes are dropped here even though they are editable.
  EXPECT_EQ(custom, (std::vector<std::string>{"size", "size"}));
  EXPECT_EQ(schema.stageTitle(Stage::queue), "Очередь");
  // active is a valid option but has no title, so the caller gets nothing and not the raw value.
  EXPECT_FALSE(schema.stageTitle(Stage::active));
  RecordSchema person = schemaOf(RecordKind::person, {});
  person.properties.push_back(schema.properties[1]);
  // The person gets the same stage property, titles included, but stageTitle gives nothing for it
  // because the kind is not task.
  EXPECT_FALSE(person.stageTitle(Stage::queue));
  EXPECT_EQ(person.editable().size(), 2u);  // "stage" is an ordinary field of a person
}

}  // namespace
}  // namespace ovra
