/*
 * Runs ValueValidator over tables of a schema, a value and the exact problem messages expected, in
 * order. problems() checks a whole value, while patchProblems() checks a partial update together
 * with the object it leads to, and isBlobReference() answers one format question by itself. A
 * message starts with the path of the offending value, or with "(корень)" when that is the top
 * value. An empty list means the value is accepted. Because whole lists are compared, the tests
 * also fix the order of the checks and which checks stop the later ones.
 */
#include "graph/value_validator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/json_value.h"

namespace ovra {
namespace {

using Problems = std::vector<std::string>;

// One row of a table. The expected problems are compared as a list, so their order and number
// matter as well as their text.
struct Case {
  const char* schema;
  const char* value;
  Problems expected;
};

// One validator serves all rows, so a result must not depend on the rows checked before it. A
// failing row is reported with its schema and value, and the rest still run.
void runTable(const std::vector<Case>& cases) {
  ValueValidator validator;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("schema ") + c.schema + " value " + c.value);
    // The validator takes the value first and the schema second, the reverse of the order in Case.
    EXPECT_EQ(validator.problems(JSONValue::parse(c.value), JSONValue::parse(c.schema)), c.expected);
  }
}

TEST(ValueValidatorTest, SchemaKindsAndTypes) {
  // The schema false refuses everything. True, and schemas that are neither an object nor a
  // boolean, such as 3 or "text", accept everything. In a list of types, entries that are not
  // strings are skipped and left out of the message, and an empty list sets no limit. An unknown
  // name such as "float" is not ignored, though: no value fits it, so 1 is refused. A whole number
  // fits both "integer" and "number", while 2.5 fits only "number".
  runTable({
      {"false", "1", {"(корень): значение запрещено"}},
      {"true", "{\"a\":1}", {}},
      {"3", "\"x\"", {}},
      {"\"text\"", "null", {}},
      {"{}", "[1,2]", {}},
      // A failing "type" ends the check: enum and minimum are not reported.
      {R"({"type":"string","enum":["a"],"minimum":10})", "5", {"(корень): ожидался тип string"}},
      {R"({"type":["string","null"]})", "1", {"(корень): ожидался тип string | null"}},
      {R"({"type":["string",3,"null"]})", "true", {"(корень): ожидался тип string | null"}},
      {R"({"type":[]})", "true", {}},
      {R"({"type":7})", "true", {}},
      {R"({"type":"integer"})", "2", {}},
      {R"({"type":"number"})", "2", {}},
      {R"({"type":"number"})", "2.5", {}},
      {R"({"type":"integer"})", "2.5", {"(корень): ожидался тип integer"}},
      {R"({"type":"number"})", "\"2\"", {"(корень): ожидался тип number"}},
      {R"({"type":"boolean"})", "false", {}},
      {R"({"type":"null"})", "null", {}},
      {R"({"type":"object"})", "[]", {"(корень): ожидался тип object"}},
      {R"({"type":"array"})", "[]", {}},
      {R"({"type":"float"})", "1", {"(корень): ожидался тип float"}},
      // Keywords of the wrong kind are ignored.
      {R"({"enum":"a","minLength":"3","maximum":"1","required":"a","properties":[]})", "\"x\"", {}},
  });
}

TEST(ValueValidatorTest, EnumConstAndCombinators) {
  // Numbers compare by value, so 1.0 is found in a list holding 1. An empty "enum", "anyOf" or
  // "oneOf" refuses everything, since nothing in it can match. allOf passes on the problems of its
  // parts, while anyOf and oneOf replace them with one message of their own. The value 1 fails
  // oneOf when it fits both "number" and a minimum of 0, and passes when the minimum is 5, because
  // then exactly one part fits.
  runTable({
      {R"({"enum":["a",1]})", "1.0", {}},
      {R"({"enum":["a",1]})", "\"b\"", {"(корень): значения нет в списке"}},
      {R"({"enum":[]})", "null", {"(корень): значения нет в списке"}},
      {R"({"const":{"a":[1,2.5,"x/y"]}})", "1", {R"((корень): ожидалось {"a":[1,2.5,"x/y"]})"}},
      {R"({"const":"ok"})", "\"ok\"", {}},
      {R"({"allOf":[{"minimum":5},{"maximum":1}]})", "3",
       {"(корень): меньше 5.0", "(корень): больше 1.0"}},
      {R"({"anyOf":[]})", "1", {"(корень): не подходит ни один вариант"}},
      {R"({"anyOf":[{"type":"string"},{"type":"number"}]})", "1", {}},
      {R"({"anyOf":[{"type":"string"},{"minimum":3}]})", "1", {"(корень): не подходит ни один вариант"}},
      {R"({"oneOf":[]})", "1", {"(корень): должен подойти ровно один вариант"}},
      {R"({"oneOf":[{"type":"number"},{"minimum":0}]})", "1",
       {"(корень): должен подойти ровно один вариант"}},
      {R"({"oneOf":[{"type":"number"},{"minimum":5}]})", "1", {}},
      // Nested alternatives report at the path of the value that holds them.
      {R"({"properties":{"a":{"anyOf":[false]}}})", R"({"a":1})", {"a: не подходит ни один вариант"}},
      // The order of the steps: kind group, blob format, allOf, anyOf, oneOf.
      {R"({"type":"string","minLength":3,"format":"blob","allOf":[{"maxLength":1}],"anyOf":[],"oneOf":[]})",
       "\"ab\"",
       {"(корень): короче 3", "(корень): не blob", "(корень): длиннее 1",
        "(корень): не подходит ни один вариант", "(корень): должен подойти ровно один вариант"}},
  });
}

TEST(ValueValidatorTest, NumberBounds) {
  // minimum and maximum let the bound itself through; the exclusive forms do not, so 5 fails both
  // of them at 5. The two sides are checked independently: 50 against a minimum of 100 and a
  // maximum of -1 gives two problems. Bounds are printed as floating-point numbers, so a schema's
  // 10 appears as 10.0.
  runTable({
      {R"({"minimum":10})", "5", {"(корень): меньше 10.0"}},
      {R"({"minimum":5})", "5", {}},
      {R"({"maximum":1.5})", "2", {"(корень): больше 1.5"}},
      {R"({"maximum":0})", "0.1", {"(корень): больше 0.0"}},
      {R"({"minimum":-2})", "-3", {"(корень): меньше -2.0"}},
      {R"({"exclusiveMaximum":5})", "5", {"(корень): не меньше 5.0"}},
      {R"({"exclusiveMinimum":5})", "5", {"(корень): не больше 5.0"}},
      {R"({"exclusiveMinimum":5,"exclusiveMaximum":6})", "5.5", {}},
      {R"({"minimum":100,"maximum":-1})", "50", {"(корень): меньше 100.0", "(корень): больше -1.0"}},
  });
}

TEST(ValueValidatorTest, NonFiniteNumbers) {
  ValueValidator validator;
  // JSON text cannot spell infinity or NaN, so these values are built directly instead of being
  // parsed from a table row.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(validator.problems(JSONValue(inf), JSONValue::parse(R"({"minimum":0})")),
            Problems{"(корень): число должно быть конечным"});
  // The empty schema sets no limits, so this problem comes from the value alone.
  EXPECT_EQ(validator.problems(JSONValue(std::nan("")), JSONValue::parse("{}")),
            Problems{"(корень): число должно быть конечным"});
  // An infinite number is no "number" and no "integer".
  EXPECT_EQ(validator.problems(JSONValue(-inf), JSONValue::parse(R"({"type":"integer"})")),
            Problems{"(корень): ожидался тип integer"});
}

TEST(ValueValidatorTest, Texts) {
  // Fractional limits are cut down: 2.7 acts, and is printed, as 2. A pattern may match anywhere
  // in the text unless it is anchored, so "b" fits "abc" and "^b" does not. Date formats check the
  // shape, not the calendar: month 13 passes, but a one-digit month fails. A time may reach 24:00
  // but not 24:01. A date-time needs the T and a zone, and the zone may be written without a
  // colon. UUIDs are accepted in either letter case, whereas colour names must be lower case.
  // Unknown formats are ignored.
  runTable({
      // Four user-perceived characters in eight UTF-8 bytes.
      {R"({"maxLength":4})", "\"ёжик\"", {}},
      {R"({"minLength":5})", "\"ёжик\"", {"(корень): короче 5"}},
      {R"({"maxLength":2.7})", "\"abc\"", {"(корень): длиннее 2"}},
      {R"({"maxLength":1})", "\"e\u0301\"", {}},
      {R"({"minLength":1})", "\"\"", {"(корень): короче 1"}},
      // Three bytes, one character: bytes bound the count only from above.
      {R"({"minLength":2})", "\"e\u0301\"", {"(корень): короче 2"}},
      {R"({"minLength":1,"maxLength":2})", "\"ёж\"", {}},
      {R"({"maxLength":0})", "\"a\"", {"(корень): длиннее 0"}},
      {R"({"pattern":"b"})", "\"abc\"", {}},
      {R"({"pattern":"^b"})", "\"abc\"", {"(корень): не подходит под шаблон"}},
      {R"({"pattern":"^\\p{Lu}"})", "\"Ёлка\"", {}},
      {R"({"pattern":"^[a-z][A-Za-z0-9]*$"})", "\"Task\"", {"(корень): не подходит под шаблон"}},
      // A pattern that does not compile cannot be matched.
      {R"({"pattern":"(unclosed"})", "\"unclosed\"", {"(корень): не подходит под шаблон"}},
      {R"({"pattern":5})", "\"x\"", {}},
      {R"({"format":"date"})", "\"2024-13-45\"", {}},
      {R"({"format":"date"})", "\"2024-1-05\"", {"(корень): не date"}},
      {R"({"format":"date"})", "\"x2024-01-05\"", {"(корень): не date"}},
      {R"({"format":"time"})", "\"24:00\"", {}},
      {R"({"format":"time"})", "\"00:00\"", {}},
      {R"({"format":"time"})", "\"23:59\"", {}},
      {R"({"format":"time"})", "\"24:01\"", {"(корень): не time"}},
      {R"({"format":"time"})", "\"7:30\"", {"(корень): не time"}},
      {R"({"format":"color"})", "\"teal\"", {}},
      {R"({"format":"color"})", "\"#A0b1C2\"", {}},
      {R"({"format":"color"})", "\"Teal\"", {"(корень): не color"}},
      {R"({"format":"color"})", "\"#abc\"", {"(корень): не color"}},
      {R"({"format":"email"})", "\"a.b@example.org\"", {}},
      {R"({"format":"email"})", "\"a b@example.org\"", {"(корень): не email"}},
      {R"({"format":"email"})", "\"a@b@c\"", {"(корень): не email"}},
      {R"({"format":"uuid"})", "\"0f8fad5b-d9cb-469f-a165-70867728950e\"", {}},
      {R"({"format":"uuid"})", "\"0F8FAD5B-D9CB-469F-A165-70867728950E\"", {}},
      {R"({"format":"uuid"})", "\"0f8fad5bd9cb469fa16570867728950e\"", {"(корень): не uuid"}},
      {R"({"format":"uri"})", "\"https://example.org/a?b=c#d\"", {}},
      {R"({"format":"uri"})", "\"mailto:someone@example.org\"", {}},
      {R"({"format":"uri"})", "\"example.org/path\"", {"(корень): не uri"}},
      {R"({"format":"uri"})", "\"https://exa mple.org\"", {"(корень): не uri"}},
      {R"({"format":"date-time"})", "\"2024-05-01T07:30:00Z\"", {}},
      {R"({"format":"date-time"})", "\"2024-05-01T07:30:00.125+0200\"", {}},
      {R"({"format":"date-time"})", "\"2024-05-01 07:30:00Z\"", {"(корень): не date-time"}},
      {R"({"format":"date-time"})", "\"2024-05-01T07:30:00\"", {"(корень): не date-time"}},
      {R"({"format":"whatever"})", "\"x\"", {}},
      // "blob" on a text is reported once, by the blob step.
      {R"({"format":"blob"})", "\"x\"", {"(корень): не blob"}},
  });
}

TEST(ValueValidatorTest, BlobReferences) {
  // The accepted form is 64 characters; the upper-case twin and the 63 characters left by
  // substr(1) are both refused.
  const std::string hash(64, 'a');
  const std::string upper(64, 'A');
  // Owns its text, unlike Case: these rows are joined at run time, and a const char* into such a
  // temporary would dangle.
  struct BlobCase {
    std::string value;
    bool blob;
  };
  // A reference needs a hash, a type that is not blank and a size that is a whole number of at
  // least 0. Extra members such as "name" do no harm. Size 0 is allowed, while 1.5, -1, a text or
  // no size at all is not.
  const std::vector<BlobCase> cases = {
      {R"({"hash":")" + hash + R"(","type":"a","size":0})", true},
      {R"({"hash":")" + hash + R"(","type":"audio/m4a","size":12,"name":"x"})", true},
      {R"({"hash":")" + upper + R"(","type":"a","size":0})", false},
      {R"({"hash":")" + hash.substr(1) + R"(","type":"a","size":0})", false},
      {R"({"hash":")" + hash + R"(","type":" \t","size":0})", false},
      {R"({"hash":")" + hash + R"(","type":"a","size":1.5})", false},
      {R"({"hash":")" + hash + R"(","type":"a","size":-1})", false},
      {R"({"hash":")" + hash + R"(","type":"a","size":"1"})", false},
      {R"({"hash":")" + hash + R"(","type":"a"})", false},
      {R"(["x"])", false},
  };
  ValueValidator validator;
  for (const BlobCase& c : cases) {
    SCOPED_TRACE(c.value);
    JSONValue value = JSONValue::parse(c.value);
    // The same answer is asked for twice, directly and through the "blob" format, so the two
    // cannot drift apart.
    EXPECT_EQ(ValueValidator::isBlobReference(value), c.blob);
    Problems expected;
    if (!c.blob) expected.push_back("(корень): не blob");
    EXPECT_EQ(validator.problems(value, JSONValue::parse(R"({"format":"blob"})")), expected);
  }
}

TEST(ValueValidatorTest, ArraysAndPaths) {
  // Limits on the count are cut down as for texts, 1.9 to 1. Items repeat when they are equal by
  // value, so 1 and 1.0 do, even deep inside: in the row of 23 items only the last two match,
  // through [1] and [1.0]. Objects with the same members in another order count as different.
  // Paths are built while descending, as in a[1].b for the second item of "a", and the root adds
  // nothing in front, so an item of a top-level array is just [2].
  runTable({
      {R"({"minItems":2})", "[1]", {"(корень): меньше 2 элементов"}},
      {R"({"maxItems":1.9})", "[1,2]", {"(корень): больше 1 элементов"}},
      {R"({"uniqueItems":true})", "[1,1.0]", {"(корень): элементы повторяются"}},
      {R"({"uniqueItems":true})", R"([{"a":1,"b":2},{"b":2,"a":1}])", {}},
      {R"({"uniqueItems":false})", "[1,1]", {}},
      {R"({"uniqueItems":true})",
       "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,\"x\",{\"k\":[1]},{\"k\":[1.0]}]",
       {"(корень): элементы повторяются"}},
      {R"({"items":{"type":"number"}})", R"([1,2,"x"])", {"[2]: ожидался тип number"}},
      {R"({"items":false})", "[1,2]", {"[0]: значение запрещено", "[1]: значение запрещено"}},
      {R"({"properties":{"a":{"properties":{"b":{"type":"string"}}}}})", R"({"a":{"b":1}})",
       {"a.b: ожидался тип string"}},
      {R"({"properties":{"a":{"items":{"properties":{"b":{"minimum":1}}}}}})",
       R"({"a":[{"b":1},{"b":0}]})", {"a[1].b: меньше 1.0"}},
      {R"({"items":{"items":{"type":"string"}}})", "[[\"a\"],[\"b\",2]]", {"[1][1]: ожидался тип string"}},
  });
}

TEST(ValueValidatorTest, Objects) {
  // A required member marked readOnly may be missing, but readOnly set to false changes nothing.
  // With additionalProperties false, each unknown member gets its own problem; with a schema
  // there, unknown members are checked against it. A missing member is reported at the path it
  // would have had, as in a.q.
  runTable({
      {R"({"required":["id","name"],"properties":{"id":{"readOnly":true}}})", "{}",
       {"name: обязательно"}},
      {R"({"required":["id"],"properties":{"id":{"readOnly":false}}})", "{}", {"id: обязательно"}},
      {R"({"properties":{"a":{}},"additionalProperties":false})", R"({"a":1,"b":2,"c":3})",
       {"b: такого поля нет", "c: такого поля нет"}},
      {R"({"additionalProperties":{"type":"string"}})", R"({"x":1,"y":"s"})",
       {"x: ожидался тип string"}},
      {R"({"additionalProperties":true})", R"({"x":1})", {}},
      // Required members first, then the members in entry order.
      {R"({"required":["z"],"properties":{"a":{"type":"string"},"b":{"type":"string"}}})",
       R"({"b":1,"a":2})", {"z: обязательно", "b: ожидался тип string", "a: ожидался тип string"}},
      {R"({"properties":{"a":{"required":["q"]}}})", R"({"a":{}})", {"a.q: обязательно"}},
  });
}

TEST(ValueValidatorTest, CatastrophicPatternIsAProblemNotAHang) {
  ValueValidator validator;
  // Forty letters can be split between the nested repeats in about 2^39 ways, and the final "!"
  // makes all of them fail, so plain backtracking would practically never finish. There is no
  // timer here; a hang would show as a test that does not end.
  std::string text(40, 'a');
  text += '!';
  JSONValue schema = JSONValue::parse(R"({"pattern":"^(a+)+$"})");
  EXPECT_EQ(validator.problems(JSONValue(text), schema), Problems{"(корень): не подходит под шаблон"});
  // The same pattern on a text it does match, so the result above is not just a refusal of the
  // pattern itself.
  EXPECT_EQ(validator.problems(JSONValue(std::string(40, 'a')), schema), Problems{});
}

TEST(ValueValidatorTest, PatchProblems) {
  ValueValidator validator;
  JSONValue schema = JSONValue::parse(R"({
    "properties": {"title": {"type": "string", "minLength": 1},
                   "done": {"type": "boolean"},
                   "id": {"type": "string", "readOnly": true}},
    "required": ["title", "id"],
    "additionalProperties": false})");
  auto obj = [](const char* json) { return *JSONValue::parse(json).object(); };
  // patch holds the members being written, with null for a deletion, and result is the object
  // after the write. The two are given separately, and a row's result need not contain all of its
  // patch.
  struct PatchCase {
    const char* patch;
    const char* result;
    bool ignoreUnknown;
    bool requireAll;
    Problems expected;
  };
  // Members starting with "_" skip the schema, even where additional ones are forbidden. Deleting
  // "done" is fine because it is optional, and deleting "id" because it is readOnly. Deleting
  // "title" is a problem by itself; with requireAll it is found a second time as missing from the
  // result, hence the repeated message. Without requireAll, an untouched required member is not
  // asked for. Problems in the patch follow the order of its members.
  const std::vector<PatchCase> cases = {
      {R"({"_rank":"anything","_x":null})", "{}", false, false, {}},
      {R"({"done":null})", R"({"title":"a"})", false, false, {}},
      {R"({"id":null})", R"({"title":"a"})", false, false, {}},
      {R"({"title":null})", "{}", false, false, {"title: обязательно"}},
      {R"({"title":null})", "{}", false, true, {"title: обязательно", "title: обязательно"}},
      {R"({"title":""})", R"({"title":""})", false, false, {"title: короче 1"}},
      {R"({"other":1,"done":"no"})", R"({"title":"a"})", false, false,
       {"other: такого поля нет", "done: ожидался тип boolean"}},
      {R"({"other":1})", R"({"title":"a"})", true, false, {}},
      {R"({"done":true})", R"({"done":true})", false, true, {"title: обязательно"}},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.patch);
    EXPECT_EQ(validator.patchProblems(obj(c.patch), obj(c.result), schema, c.ignoreUnknown,
                                      c.requireAll),
              c.expected);
  }
  // Unknown members are still checked against a schema of additional ones.
  JSONValue additional = JSONValue::parse(R"({"additionalProperties":{"type":"string"}})");
  EXPECT_EQ(validator.patchProblems(obj(R"({"x":1})"), obj(R"({"x":1})"), additional, true, false),
            Problems{"x: ожидался тип string"});
  // Required keys missing from the result come in ascending order.
  JSONValue required = JSONValue::parse(R"({"required":["b","a","b"]})");
  // "b" is listed twice in the schema but reported once.
  EXPECT_EQ(validator.patchProblems(obj("{}"), obj("{}"), required, false, true),
            (Problems{"a: обязательно", "b: обязательно"}));
  // Boolean schemas work for patches too: false gives a single problem at the root instead of one
  // per member, and true has no required list for requireAll to enforce.
  EXPECT_EQ(validator.patchProblems(obj(R"({"a":1})"), obj("{}"), JSONValue(false), false, false),
            Problems{"(корень): значение запрещено"});
  EXPECT_EQ(validator.patchProblems(obj(R"({"a":1})"), obj("{}"), JSONValue(true), false, true),
            Problems{});
}

TEST(ValueValidatorTest, JoinedPaths) {
  // An empty base adds no dot, so top-level members are reported by their bare name. After an
  // index the dot is still needed before a member.
  EXPECT_EQ(ValueValidator::join("", "a"), "a");
  EXPECT_EQ(ValueValidator::join("a", "b"), "a.b");
  EXPECT_EQ(ValueValidator::join("[0]", "b"), "[0].b");
}

}  // namespace
}  // namespace ovra
