/*
 * Checks the path between schema text and RecordSchema in both directions: which problems the
 * reader reports and in what order, what the writer emits, and that written schemas read back
 * equal. Two entry points are compared throughout: parse, which checks the document alone, and
 * make, which also holds it to the contract of a record kind. Both report failure by throwing
 * SchemaIssues, which carries the full list of problems. The last test goes through real files in
 * a temporary folder, where a failed read gives an empty result instead of an exception.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/record_schema.h"
#include "platform/whole_file.h"

namespace ovra {
namespace {

using Kind = RecordSchema::Kind;
using Property = RecordSchema::Property;

// The problems of a document, printed, in order; empty when it reads.
std::vector<std::string> problemsOf(const std::string& text) {
  // The parsed schema is dropped because only the problems matter. Any exception other than
  // SchemaIssues passes through and fails the calling test.
  try {
    RecordSchema::parse(text);
  } catch (const SchemaIssues& issues) {
    std::vector<std::string> out;
    for (const SchemaProblem& p : issues.problems()) out.push_back(p.description());
    return out;
  }
  return {};
}

// The members are pasted in unescaped, so callers pass finished JSON text. The frame has no
// "$schema", "required" or "additionalProperties", which shows that the reader does not insist on
// them.
std::string withProperties(const std::string& members) {
  return R"({"type": "object", "properties": {)" + members + "}}";
}

// The lists are compared as whole vectors, so the order of problems is part of what is fixed.
// Unknown keywords come first, in document order; known ones follow in the reader's own order. In
// the "foo" case the document has "type" before "$schema", yet "$schema" is reported first. A bad
// entry in "required" is reported once for the list, and then each unknown name again for every
// time it occurs, so "a" appears twice.
TEST(RecordSchemaDocumentTest, ReaderProblemsInWalkOrder) {
  struct Case {
    std::string document;
    std::vector<std::string> problems;
  };
  // Inside a property, conflicts with the type come before bad values, and one keyword can earn
  // both. With "minLength": 1.5 and "maximum": "3" on a string, the list is the conflict for
  // maximum, the bad minLength, then the bad maximum. Conflicts follow alphabetical order here,
  // not document order: the number case writes minLength, format, uniqueItems, enum and gets enum,
  // format, minLength, uniqueItems.
  const Case cases[] = {
      {"[]", {"(root): notObject"}},
      {"{}", {R"(type: missingKeyword("type"))", R"((root): missingKeyword("properties"))"}},
      {R"({"type": "object", "properties": []})", {R"(properties: invalidValue("properties"))"}},
      {R"({"foo": 1, "type": "thing", "$schema": 1, "additionalProperties": true, "title": 5,
          "properties": {}, "bar": 2, "required": ["a", "a", 3]})",
       {R"((root): unknownKeyword("foo"))", R"((root): unknownKeyword("bar"))",
        R"($schema: invalidValue("$schema"))", R"(type: invalidValue("type"))",
        R"(additionalProperties: invalidValue("additionalProperties"))",
        R"(title: invalidValue("title"))", R"(required: invalidValue("required"))",
        R"(required: unknownRequired("a"))", R"(required: unknownRequired("a"))"}},
      {R"({"type": "object", "properties": {}, "required": "a"})",
       {R"(required: invalidValue("required"))"}},
      {withProperties(R"("x": 5, "y": {"title": "t"}, "z": {"type": "date"})"),
       {"properties.x: notObject", R"(properties.y.type: missingKeyword("type"))",
        R"(properties.z.type: invalidValue("type"))"}},
      {withProperties(R"("Bad-name": {"type": "string"}, "snake_case": {"type": "string"})"),
       {"properties.Bad-name: badName", "properties.snake_case: badName"}},
      {withProperties(R"("x": {"type": "string", "format": "task"})"),
       {R"(properties.x.format: invalidValue("format"))"}},
      {withProperties(R"("x": {"type": "string", "format": 7})"),
       {R"(properties.x.format: invalidValue("format"))"}},
      {withProperties(R"("x": {"type": "string", "enum": ["a"], "format": "date"})"),
       {R"(properties.x: conflict("format"))"}},
      {withProperties(R"("x": {"type": "string", "enum": ["a"], "oneOf": [{"const": "a"}]})"),
       {R"(properties.x.oneOf: conflict("oneOf"))"}},
      {withProperties(
           R"("x": {"type": "string", "format": "date", "maxLength": 3, "minLength": 1})"),
       {R"(properties.x.maxLength: conflict("maxLength"))",
        R"(properties.x.minLength: conflict("minLength"))"}},
      {withProperties(
           R"("x": {"type": "number", "minLength": 1, "format": "x", "uniqueItems": true, "enum": ["a"]})"),
       {R"(properties.x.enum: conflict("enum"))", R"(properties.x.format: conflict("format"))",
        R"(properties.x.minLength: conflict("minLength"))",
        R"(properties.x.uniqueItems: conflict("uniqueItems"))"}},
      {withProperties(
           R"("x": {"type": "boolean", "readOnly": "yes", "uniqueItems": 1, "oops": 0})"),
       {R"(properties.x: unknownKeyword("oops"))",
        R"(properties.x.readOnly: invalidValue("readOnly"))",
        R"(properties.x.uniqueItems: conflict("uniqueItems"))",
        R"(properties.x.uniqueItems: invalidValue("uniqueItems"))"}},
      {withProperties(R"("x": {"type": "string", "minLength": -1, "maxLength": 1e300})"),
       {R"(properties.x.minLength: invalidValue("minLength"))",
        R"(properties.x.maxLength: invalidValue("maxLength"))"}},
      {withProperties(R"("x": {"type": "string", "minLength": 1.5, "maximum": "3"})"),
       {R"(properties.x.maximum: conflict("maximum"))",
        R"(properties.x.minLength: invalidValue("minLength"))",
        R"(properties.x.maximum: invalidValue("maximum"))"}},
      {withProperties(R"("x": {"type": "string", "contentMediaType": "text/html"})"),
       {R"(properties.x.contentMediaType: invalidValue("contentMediaType"))"}},
      {withProperties(
           R"("x": {"type": "string", "enum": []}, "y": {"type": "string", "enum": ["a", "a"]})"),
       {R"(properties.x.enum: invalidValue("enum"))",
        R"(properties.y.enum: invalidValue("enum"))"}},
      {withProperties(
           R"("x": {"type": "string", "oneOf": [{"const": "a", "x": 1}, {"const": "a"}]})"),
       {R"(properties.x.oneOf: unknownKeyword("x"))",
        R"(properties.x.oneOf: invalidValue("oneOf"))"}},
      {withProperties(R"("x": {"type": "string", "oneOf": [{"const": 1}, {"zzz": 1}]})"),
       {R"(properties.x.oneOf: invalidValue("oneOf"))"}},
      {withProperties(R"("x": {"type": "string", "default": null})"),
       {"properties.x.default: badDefault"}},
      {withProperties(R"("x": {"type": "integer", "minimum": 1, "default": 0})"),
       {"properties.x.default: badDefault"}},
      {withProperties(R"("x": {"type": "object"}, "y": {"type": "object", "format": "file"})"),
       {R"(properties.x.type: invalidValue("type"))",
        R"(properties.y.type: invalidValue("type"))"}},
      {withProperties(R"("x": {"type": "object", "format": "blob", "minimum": 1, "items": {}})"),
       {R"(properties.x.items: conflict("items"))",
        R"(properties.x.minimum: conflict("minimum"))"}},
      {withProperties(R"("x": {"type": "array"}, "y": {"type": "array", "items": []})"),
       {R"(properties.x: missingKeyword("items"))", "properties.y.items: notObject"}},
      {withProperties(R"("x": {"type": "array", "items": {"type": "number"}})"),
       {R"(properties.x.items.type: invalidValue("type"))"}},
      {withProperties(R"("x": {"type": "array", "items": {"format": "nope", "foo": 1}})"),
       {R"(properties.x.items: unknownKeyword("foo"))",
        R"(properties.x.items.type: missingKeyword("type"))",
        R"(properties.x.items.format: invalidValue("format"))"}},
      {withProperties(
           R"("x": {"type": "array", "items": {"type": "string", "format": "person", "enum": ["a"]}})"),
       {R"(properties.x.items.format: conflict("format"))"}},
      {withProperties(R"("x": {"type": "array", "items": {"type": "string", "format": "task"}})"),
       {R"(properties.x.items.format: invalidValue("format"))"}},
  };
  // Printing the document on failure is what identifies the case, since the table has no names.
  for (const Case& c : cases) EXPECT_EQ(problemsOf(c.document), c.problems) << c.document;
}

TEST(RecordSchemaDocumentTest, TextThatIsNotJSONGivesOneProblem) {
  try {
    RecordSchema::make(std::string_view(R"({"type": "object",)"), RecordKind::task);
    // Ends the test as failed when make returns normally; without it a missing exception would
    // pass unnoticed.
    FAIL();
  } catch (const SchemaIssues& issues) {
    ASSERT_EQ(issues.problems().size(), 1u);
    EXPECT_EQ(issues.problems()[0].path, "");
    EXPECT_EQ(issues.problems()[0].kind.tag(), SchemaProblem::Kind::Tag::notJSON);
    // The text breaks off after a comma, so the error lies past the start. The exact offset is
    // left open.
    EXPECT_GT(issues.problems()[0].kind.offset(), 0);
  }
}

// The same text goes through both entry points. Its one property is well formed, so parse accepts
// it, but a person schema must have a title, so make refuses it.
TEST(RecordSchemaDocumentTest, LenientParseSkipsTheContractStrictMakeDoesNot) {
  std::string text = withProperties(R"("notes": {"type": "string"})");
  EXPECT_EQ(RecordSchema::parse(text).properties.size(), 1u);
  try {
    RecordSchema::make(std::string_view(text), RecordKind::person);
    FAIL();
  } catch (const SchemaIssues& issues) {
    // The path names the property that is needed even though the document has no such entry.
    EXPECT_EQ(issues.problems(),
              (std::vector<SchemaProblem>{{"properties.title", SchemaProblem::Kind::ovraNeeds()}}));
  }
  // Reader problems come alone; the contract is not consulted then.
  try {
    // The document has no title either, so a contract check would add to the list; a count of one
    // shows that it did not run.
    RecordSchema::make(std::string_view(withProperties(R"("x": 1)")), RecordKind::task);
    FAIL();
  } catch (const SchemaIssues& issues) {
    EXPECT_EQ(issues.problems().size(), 1u);
  }
}

// A task schema that keeps the contract, with `extra` added.
RecordSchema taskSchema(std::vector<Property> extra) {
  // The default "queue" used below has to be one of these values, because the reader reports a
  // default that its own property would not accept.
  RecordSchema::Options stages(
      {{"queue", {}, {}}, {"active", {}, {}}, {"waiting", {}, {}}, {"done", {}, {}}});
  RecordSchema schema;
  schema.properties = {{.name = "title", .kind = Kind::text()},
                       {.name = "stage", .kind = Kind::choice(stages), .defaultValue = "queue"}};
  schema.required = {"title", "stage"};
  // Extras go after title and stage, so the first one sits at index 2. Tests below rely on that
  // position.
  for (Property& p : extra) schema.properties.push_back(std::move(p));
  return schema;
}

TEST(RecordSchemaDocumentTest, EveryKindRoundTripsThroughWriterAndStrictReader) {
  RecordSchema::Options plain({{"a", {}, {}}, {"b", {}, {}}});
  // The second argument asks for the labeled form even where an option has no title, so both
  // spellings of a choice take part in the round trip.
  RecordSchema::Options labeled({{"a", "A", "first"}, {"b", {}, {}}}, true);
  // References to a task or a space are left out because they do not survive this loop; they are
  // handled separately after it. A new kind has to be added by hand.
  const std::vector<Kind> kinds = {Kind::choice(plain),
                                   Kind::choice(labeled),
                                   Kind::list(),
                                   Kind::list(plain),
                                   Kind::list(labeled),
                                   Kind::reference(RecordKind::person),
                                   Kind::reference(RecordKind::group),
                                   Kind::reference(RecordKind::board),
                                   Kind::reference(RecordKind::project),
                                   Kind::references(RecordKind::person),
                                   Kind::references(RecordKind::project),
                                   Kind::text(),
                                   Kind::longText(),
                                   Kind::markdown(),
                                   Kind::date(),
                                   Kind::dateTime(),
                                   Kind::time(),
                                   Kind::url(),
                                   Kind::email(),
                                   Kind::color(),
                                   Kind::uuid(),
                                   Kind::number(),
                                   Kind::integer(),
                                   Kind::boolean(),
                                   Kind::links(),
                                   Kind::blob()};
  for (const Kind& kind : kinds) {
    Property p{.name = "field", .kind = kind, .title = "Field", .description = "About it"};
    // Bounds are set only on kinds that take them. On others, such as a date with minLength, the
    // reader reports a conflict and the round trip would throw. The comma joins both assignments
    // under the one if.
    if (kind.tag() == Kind::Tag::text) p.minLength = 1, p.maxLength = 40;
    if (kind.tag() == Kind::Tag::number) p.minimum = -1.5, p.maximum = 1e9;
    // False is used here and true for links, because an explicit false must come back as false and
    // not as unset.
    if (kind.tag() == Kind::Tag::list) p.uniqueItems = false;
    if (kind.tag() == Kind::Tag::links) p.uniqueItems = true;
    RecordSchema schema = taskSchema({p});
    schema.id = "urn:x";
    schema.title = "Task";
    schema.description = "A task";
    RecordSchema read = RecordSchema::make(std::string_view(schema.text()), RecordKind::task);
    EXPECT_EQ(read, schema) << schema.text();
    // Passing true gives the form without "$schema". It goes in as a JSON value rather than as
    // text, so this covers the other way into make.
    RecordSchema nested = RecordSchema::make(schema.json(true), RecordKind::task, {});
    EXPECT_EQ(nested, schema);
  }
  // A task is spelled "uuid": its reference reads back as uuid, its list as links.
  RecordSchema refs = taskSchema({{.name = "one", .kind = Kind::reference(RecordKind::task)},
                                  {.name = "many", .kind = Kind::references(RecordKind::task)}});
  RecordSchema read = RecordSchema::parse(refs.text());
  // Indexes 2 and 3 are the two extras, behind title and stage. The equality check used in the
  // loop would fail here, since the kinds change on the way back.
  EXPECT_EQ(read.properties[2].kind, Kind::uuid());
  EXPECT_EQ(read.properties[3].kind, Kind::links());
  // No kind may reference a space, so only the lenient reader takes it back.
  RecordSchema space = taskSchema({{.name = "where", .kind = Kind::reference(RecordKind::space)}});
  EXPECT_EQ(RecordSchema::parse(space.text()), space);
}

TEST(RecordSchemaDocumentTest, WriterKeywordsAndOrder) {
  RecordSchema empty;
  // An empty schema still writes type, properties and additionalProperties, while an unset id,
  // title and description and an empty required list leave no keyword behind.
  EXPECT_EQ(empty.json().serialized(),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","type":"object",)"
            R"("properties":{},"additionalProperties":false})");
  EXPECT_EQ(empty.json(true).serialized(),
            R"({"type":"object","properties":{},"additionalProperties":false})");
  EXPECT_EQ(RecordSchema::parse(empty.text()), empty);
  EXPECT_EQ(empty.text().back(), '\n');

  // The two false flags are treated differently: readOnly is written only when true, whereas
  // uniqueItems is written whenever it is set, even to false.
  Property flags{.name = "tags", .kind = Kind::list(), .readOnly = false, .uniqueItems = false};
  EXPECT_EQ(JSONValue(flags.json()).serialized(),
            R"({"type":"array","items":{"type":"string"},"uniqueItems":false})");
  Property all{.name = "n",
               .kind = Kind::integer(),
               .title = "N",
               .description = "d",
               .defaultValue = 3,
               .readOnly = true,
               .minimum = 1,
               .maximum = 9};
  // The writer uses a fixed keyword order, with the bounds before default and readOnly last. Whole
  // numbers are written without a decimal point, although bounds can hold fractions such as the
  // -1.5 used above.
  EXPECT_EQ(JSONValue(all.json()).serialized(),
            R"({"type":"integer","title":"N","description":"d","minimum":1,"maximum":9,)"
            R"("default":3,"readOnly":true})");
  RecordSchema::Options options({{"a", {}, {}}, {"b", {}, {}}});
  EXPECT_EQ(JSONValue(Property{.name = "c", .kind = Kind::choice(options)}.json()).serialized(),
            R"({"type":"string","enum":["a","b"]})");
  // The flag alone switches the output from "enum" to "oneOf", even though neither option has a
  // title to show.
  options.labeled = true;
  EXPECT_EQ(JSONValue(Property{.name = "c", .kind = Kind::choice(options)}.json()).serialized(),
            R"({"type":"string","oneOf":[{"const":"a"},{"const":"b"}]})");
  // A single title is enough to get "oneOf" without passing the flag, since "enum" has no place
  // for titles.
  RecordSchema::Options titled(std::vector<RecordSchema::Option>{{"a", "A", {}}});
  EXPECT_EQ(JSONValue(Property{.name = "c", .kind = Kind::choice(titled)}.json()).serialized(),
            R"({"type":"string","oneOf":[{"const":"a","title":"A"}]})");
  // The format is what makes this object readable again: the reader refuses a property of type
  // object that has no format or another one.
  EXPECT_EQ(JSONValue(Property{.name = "f", .kind = Kind::blob()}.json()).serialized(),
            R"({"type":"object","format":"blob"})");
}

TEST(RecordSchemaDocumentTest, RecordMetaSchemaText) {
  const std::string& text = RecordSchema::recordText();
  // Fixes the length of the text in lines, so any edit that adds or removes a line must update
  // this number too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 147);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 2), "{\n");
  EXPECT_NE(text.find(R"(  "required": ["type", "properties"],)"), std::string::npos);
  JSONValue doc = JSONValue::parse(text);
  const JSONObject& root = *doc.object();
  // The keys are compared as a vector, so their order in the text counts as well.
  EXPECT_EQ(root.keys(),
            (std::vector<std::string>{"$schema", "$id", "title", "description", "type", "required",
                                      "additionalProperties", "properties", "$defs"}));
  EXPECT_EQ(*root.get("$schema")->string(), RecordSchema::dialect);
  const std::string& id = *root.get("$id")->string();
  // Only the last path segment of the identifier is compared, which leaves the part before it free
  // to change.
  EXPECT_EQ(id.substr(id.rfind('/')), "/record.schema.json");
  // The meta-schema describes exactly the keywords the reader accepts.
  const JSONObject& property =
      *root.get("$defs")->object()->get("property")->object()->get("properties")->object();
  NameSet keys;
  for (const std::string& k : property.keys()) keys.insert(k);
  // Comparing sets ignores order but works both ways: a keyword known to only one side fails the
  // test. Adding a property keyword therefore means changing the reader and the meta-schema
  // together.
  EXPECT_EQ(keys, RecordSchema::propertyKeywords());
}

TEST(RecordSchemaDocumentTest, LegacyTaskSchemaFiles) {
  // The identifier "main" maps to the name without a suffix; other identifiers become part of the
  // file name. A trailing slash on the folder is not doubled.
  EXPECT_EQ(RecordSchema::legacyURL("/w", "main"), "/w/task.schema.json");
  EXPECT_EQ(RecordSchema::legacyURL("/w/", "b-1"), "/w/task-b-1.schema.json");
  // These cover the empty name, the dot names, separators, an embedded null character and excess
  // length. The explicit length 3 is needed because a string built from the bare literal would end
  // at the null and be just "a". The longest accepted identifier has 200 characters, so 201 is the
  // first refused.
  for (const std::string& unsafe :
       {std::string(), std::string("."), std::string(".."), std::string("../x"), std::string("a/b"),
        std::string("a\0b", 3), std::string(201, 'x')}) {
    EXPECT_FALSE(RecordSchema::legacyURL("/w", unsafe)) << unsafe;
  }
  EXPECT_TRUE(RecordSchema::legacyURL("/w", std::string(200, 'x')));

  // mkdtemp writes the unique name over the six X characters, so the pattern must be a writable
  // array and not a pointer to a literal.
  char pattern[] = "/tmp/ovra-legacy-XXXXXX";
  std::string folder = mkdtemp(pattern);
  RecordSchema schema = taskSchema({{.name = "due", .kind = Kind::date()}});
  writeFileAtomically(folder + "/task.schema.json", schema.text());
  writeFileAtomically(folder + "/task-bad.schema.json", "{not json");
  // This file is a readable schema but has no properties, so only the contract check can reject
  // it. That shows legacy reads strictly.
  writeFileAtomically(folder + "/task-loose.schema.json", withProperties(""));
  // A fully valid schema, so if the lookup below ever reached it, a schema would come back and the
  // test would fail.
  writeFileAtomically(folder + "/evil.schema.json", schema.text());
  // The folder task-a has to exist for the path d/task-a/../../evil.schema.json to resolve on
  // disk. Without it the lookup would fail for lack of a folder and prove nothing about the
  // identifier check.
  std::system(("mkdir -p '" + folder + "/d/task-a'").c_str());
  EXPECT_EQ(RecordSchema::legacy(folder, "main"), schema);
  // Broken JSON, a schema that misses the contract and an absent file all look the same to the
  // caller: no schema and no exception.
  EXPECT_FALSE(RecordSchema::legacy(folder, "bad"));
  EXPECT_FALSE(RecordSchema::legacy(folder, "loose"));
  EXPECT_FALSE(RecordSchema::legacy(folder, "missing"));
  // "a/../../evil" would reach folder/evil.schema.json from folder/d; an
  // identifier holding "/" never becomes part of a path.
  EXPECT_FALSE(RecordSchema::legacy(folder + "/d", "a/../../evil"));
  // The checks above use EXPECT, which does not end the test, so the folder is removed even after
  // one of them fails.
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace ovra
