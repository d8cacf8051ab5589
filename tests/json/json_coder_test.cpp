/*
 * Checks the exact text encodeJSON writes under different layout options, the member order
 * decodeJSON gives, and the kind and path of the errors raised when a value cannot be written or
 * read. The layout cases go round: a value built in memory is encoded, compared with literal text
 * and decoded again. The reader cases start from decoded text and walk into it through
 * CodingReader, whose errors name the keys and indices passed on the way.
 */
#include "json/json_coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ovra {
namespace {

using Path = std::vector<std::string>;

// Members stand out of key order, one text holds a slash, and null and empty containers are
// present, so that sorting, slash escaping and the pretty form of empty containers show in the
// output.
JSONValue catalog() {
  JSONObject board{{"type", "board"}, {"name", "Home/Work"}, {"id", "main"}, {"space", JSONValue()}};
  return JSONValue(JSONObject{
      {"spaces", JSONValue::Array{}},
      {"current", "main"},
      {"boards", JSONValue::Array{JSONValue(board)}},
      {"empty", JSONObject{}},
  });
}

TEST(JSONCoderEncode, Layouts) {
  struct Case {
    JSONEncodeOptions options;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, R"({"spaces":[],"current":"main","boards":[{"type":"board","name":"Home\/Work","id":"main","space":null}],"empty":{}})"},
      {{.pretty = false, .sortedKeys = true, .escapeSlashes = false},
       R"({"boards":[{"id":"main","name":"Home/Work","space":null,"type":"board"}],"current":"main","empty":{},"spaces":[]})"},
      {{.pretty = true, .sortedKeys = true},
       "{\n"
       "  \"boards\" : [\n"
       "    {\n"
       "      \"id\" : \"main\",\n"
       "      \"name\" : \"Home\\/Work\",\n"
       "      \"space\" : null,\n"
       "      \"type\" : \"board\"\n"
       "    }\n"
       "  ],\n"
       "  \"current\" : \"main\",\n"
       "  \"empty\" : {},\n"
       "  \"spaces\" : []\n"
       "}"},
  };
  for (const Case& c : cases) {
    const std::string text = encodeJSON(catalog(), c.options);
    EXPECT_EQ(text, c.text);
    // Decoding sorts members by key whatever order the text had, and equality takes member order
    // into account, so the catalog is sorted before comparing.
    EXPECT_EQ(decodeJSON(text), sortedByKeys(catalog()));
  }
  // Arrays of plain values still take one line per element when pretty.
  EXPECT_EQ(encodeJSON(JSONValue(JSONValue::Array{1, 2.5}), {.pretty = true}), "[\n  1,\n  2.5\n]");
}

TEST(JSONCoderEncode, TextsAndNumbers) {
  // Backspace and form feed get short escapes here, where JSONValue::serialized writes the
  // four-digit form. Bytes 0x01 and 0x1F take that form, while 0x7F and the UTF-8 bytes pass
  // through raw.
  EXPECT_EQ(encodeJSON(JSONValue(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9", 14))),
            "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\"");
  EXPECT_EQ(encodeJSON(JSONValue("a/b"), {.escapeSlashes = false}), "\"a/b\"");
  EXPECT_EQ(encodeJSON(JSONValue("bad\xFF")), "\"bad\xEF\xBF\xBD\"");
  EXPECT_EQ(encodeJSON(JSONValue(JSONValue::Array{3, -0.0, 0.5, 1718000000.5, 1e15})), "[3,0,0.5,1718000000.5,1e15]");
  // Keys sort by code point: upper case before lower case, composed forms.
  const JSONValue keys(JSONObject{{"b", 1}, {"e\xCC\x81", 2}, {"B", 3}, {"a", 4}});
  EXPECT_EQ(encodeJSON(keys, {.sortedKeys = true}), "{\"B\":3,\"a\":4,\"b\":1,\"e\xCC\x81\":2}");
}

TEST(JSONCoderEncode, NonFiniteNumbersAreRefused) {
  // Infinity is the second element, so the error path is the member key followed by the zero-based
  // "Index 1".
  const JSONValue value(JSONObject{{"a", JSONValue::Array{1, std::numeric_limits<double>::infinity()}}});
  try {
    encodeJSON(value);
    ADD_FAILURE();
  } catch (const EncodingError& error) {
    EXPECT_EQ(error.kind(), EncodingError::Kind::invalidValue);
    EXPECT_EQ(error.codingPath(), (Path{"a", "Index 1"}));
  }
  EXPECT_THROW(encodeJSON(JSONValue(std::nan(""))), EncodingError);
}

TEST(JSONCoderDecode, MembersInAscendingKeyOrderAtEveryLevel) {
  // B (0x42) precedes a (0x61), and U+00E9 follows z (0x7A). The object inside the array is sorted
  // too.
  const JSONValue value = decodeJSON(R"({"z":{"y":1,"b":[{"d":1,"c":2}]},"a":null,"\u00e9":0,"B":true})");
  EXPECT_EQ(value.object()->keys(), (std::vector<std::string>{"B", "a", "z", "\xC3\xA9"}));
  EXPECT_EQ(value.object()->get("z")->object()->keys(), (std::vector<std::string>{"b", "y"}));
  EXPECT_EQ((*value.object()->get("z")->object()->get("b")->array())[0].object()->keys(),
            (std::vector<std::string>{"c", "d"}));
  // A leading byte order mark is skipped here, though JSONValue::parse refuses it at offset 0.
  EXPECT_EQ(decodeJSON("\xEF\xBB\xBF[1]"), JSONValue(JSONValue::Array{1}));
  EXPECT_EQ(decodeJSON(" \"x\" "), JSONValue("x"));
}

TEST(JSONCoderDecode, MalformedTextIsDataCorrupted) {
  for (const char* text : {"", "{", "[1,]", "{\"a\":1,\"a\":2}", "nul"}) {
    SCOPED_TRACE(text);
    try {
      decodeJSON(text);
      ADD_FAILURE();
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
      EXPECT_TRUE(error.codingPath().empty());
    }
  }
}

// Runs read and returns the DecodingError it throws. If nothing is thrown, a failure is recorded
// and a placeholder error returned, so the table loop can go on to its next case.
DecodingError errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const DecodingError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return DecodingError(DecodingError::Kind::dataCorrupted, {}, "");
}

TEST(CodingReader, ReadsMembersWithTheCoderErrors) {
  const JSONValue value = decodeJSON(
      R"({"active":3,"waiting":null,"name":"x","ok":true,"ratio":0.5,"list":[{"n":1},{"n":"two"}],"nested":{"deep":{}}})");
  const CodingReader reader(value);
  EXPECT_EQ(reader.requiredInteger("active"), 3);
  // An optional read gives nullopt both for a stored null and for an absent key; contains tells
  // the two apart.
  EXPECT_EQ(reader.optionalInteger("waiting"), std::nullopt);
  EXPECT_EQ(reader.optionalInteger("missing"), std::nullopt);
  EXPECT_EQ(reader.requiredString("name"), "x");
  EXPECT_EQ(reader.optionalString("name"), "x");
  EXPECT_EQ(reader.requiredBool("ok"), true);
  EXPECT_EQ(reader.requiredNumber("ratio"), 0.5);
  EXPECT_TRUE(reader.contains("waiting"));
  EXPECT_FALSE(reader.contains("missing"));
  const auto list = reader.required("list").elements();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].requiredInteger("n"), 1);

  struct Case {
    std::function<void()> read;
    DecodingError::Kind kind;
    Path path;
  };
  // A missing key is reported at the path of the object that lacks it: gone, looked up under
  // nested and deep, gives {nested, deep}. A null or a value of the wrong type is reported at its
  // own path, key included. Reading 0.5 as an integer is dataCorrupted, not typeMismatch, because
  // it is a number that does not fit. Asking a text for a member fails at the text, not at the
  // member.
  const std::vector<Case> cases = {
      {[&] { reader.requiredInteger("missing"); }, DecodingError::Kind::keyNotFound, {}},
      {[&] { reader.required("nested").required("deep").requiredString("gone"); },
       DecodingError::Kind::keyNotFound,
       {"nested", "deep"}},
      {[&] { reader.requiredInteger("waiting"); }, DecodingError::Kind::valueNotFound, {"waiting"}},
      {[&] { reader.requiredString("active"); }, DecodingError::Kind::typeMismatch, {"active"}},
      {[&] { reader.optionalBool("name"); }, DecodingError::Kind::typeMismatch, {"name"}},
      {[&] { list[1].requiredInteger("n"); }, DecodingError::Kind::typeMismatch, {"list", "Index 1", "n"}},
      {[&] { reader.requiredInteger("ratio"); }, DecodingError::Kind::dataCorrupted, {"ratio"}},
      {[&] { reader.required("name").requiredString("x"); }, DecodingError::Kind::typeMismatch, {"name"}},
      {[&] { reader.required("ok").elements(); }, DecodingError::Kind::typeMismatch, {"ok"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const DecodingError error = errorOf(cases[i].read);
    EXPECT_EQ(error.kind(), cases[i].kind);
    EXPECT_EQ(error.codingPath(), cases[i].path);
    EXPECT_FALSE(error.description().empty());
  }
  EXPECT_EQ(errorOf([&] { reader.requiredInteger("ratio"); }).description(),
            "Parsed JSON number <0.5> does not fit in Int.");
}

}  // namespace
}  // namespace ovra
