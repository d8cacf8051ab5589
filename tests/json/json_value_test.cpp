#include "json/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace ovra {
namespace {

using Kind = JSONValue::Kind;

JSONValue arr(std::initializer_list<JSONValue> items) { return JSONValue(JSONValue::Array(items)); }

struct Accepted {
  std::string input;
  std::string compact;  // the value, written back compact
};

TEST(JSONValueParse, AcceptsAndWritesBack) {
  const std::vector<Accepted> cases = {
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {" \t\r\n[ 1 ,\n2\t, 3 ] \r\n", "[1,2,3]"},
      {"{ \"b\" : 1 , \"a\" : [ ] , \"c\" : { } }", "{\"b\":1,\"a\":[],\"c\":{}}"},
      // The number reading is more lenient than the JSON grammar.
      {"+1", "1"},
      {"01", "1"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0", "0"},
      {"1E2", "100"},
      {"1e+2", "100"},
      {"-2.5e-3", "-0.0025"},
      {"1e15", "1e15"},
      {"2E-04", "2e-4"},
      {"123456789012345678", "123456789012345680"},
      // Underflow reads as zero; a subnormal is kept.
      {"1e-400", "0"},
      {"-1e-400", "0"},
      {"[1e-310]", "[1e-310]"},
      // Literals need no delimiter; what follows decides.
      {"[true,false,null]", "[true,false,null]"},
      // Escapes.
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\n\r\t")"},
      {R"("\u0041\u00e9\u00E9")", "\"A\xC3\xA9\xC3\xA9\""},
      {R"("\u0000")", R"("\u0000")"},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      // Raw bytes from 0x80 up stay; ill-formed ones become U+FFFD, one per
      // maximal ill-formed part.
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"\"a\xC3\"", "\"a\xEF\xBF\xBD\""},
      {"\"\xFF\xFE\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\"\xE2\x82\"", "\"\xEF\xBF\xBD\""},
      {"\"\xED\xA0\x80\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
      // A run ends at an escape: the bytes on either side are decoded apart.
      {"\"\xC3\\n\xA9\"", "\"\xEF\xBF\xBD\\n\xEF\xBF\xBD\""},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.input);
    JSONValue value;
    ASSERT_NO_THROW(value = JSONValue::parse(c.input));
    EXPECT_EQ(value.serialized(), c.compact);
  }
}

struct Rejected {
  std::string input;
  std::size_t offset;
};

TEST(JSONValueParse, FailsAtTheNamedOffset) {
  const std::vector<Rejected> cases = {
      {"", 0},
      {"  \n\t", 4},
      {"[1,]", 3},
      {"[1 2]", 3},
      {"[1,2", 4},
      {"[", 1},
      {"]", 0},
      {"{\"a\":1,}", 7},
      {"{\"a\":1,\"a\":2}", 10},
      {"{\"a\":1, \"b\":2, \"a\" :3}", 18},
      {"{\"a\" 1}", 5},
      {"{\"a\":1", 6},
      {"{a:1}", 1},
      {"{", 1},
      {"{\"a\":}", 5},
      {"truex", 4},
      {"nul", 3},
      {"nulL", 3},
      {"tru", 3},
      {"fals e", 4},
      {"-", 0},
      {"1e", 0},
      {"1.2.3", 0},
      {"--1", 0},
      {"+-1", 0},
      {"[1, -]", 4},
      {"1 2", 2},
      {"\xEF\xBB\xBF{}", 0},
      {"Infinity", 0},
      {"NaN", 0},
      {"0x10", 1},
      // Overflow fails at the start of the number.
      {"1e400", 0},
      {"[0, -1e999]", 4},
      {"[0, 123456789e305]", 4},
      // Strings.
      {"\"a\tb\"", 3},
      {"\"a\nb\"", 3},
      {"\"abc", 4},
      {"\"", 1},
      {"\"\\x\"", 3},
      {"\"\\", 2},
      {"\"\\u12\"", 3},
      {"\"\\u12", 3},
      {"\"\\u+123\"", 3},
      {"\"\\u12G4\"", 3},
      {"\"\\ud800\"", 7},
      {"\"\\ud800", 7},
      {"\"\\ud800x\"", 7},
      {"\"\\ud800\\n\"", 8},
      {"\"\\ud800\\u0041\"", 13},
      {"\"\\ud800\\ud800\"", 13},
      {"\"\\ud800\\u00\"", 9},
      {"\"\\udc00\"", 7},
      {"{\"a\\u0000\":1,\"a\\u0000\":2}", 22},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      JSONValue::parse(c.input);
      ADD_FAILURE() << "parsed";
    } catch (const JSONParseError& error) {
      EXPECT_EQ(error.offset(), c.offset);
    }
  }
}

// Laid-out text has runs of white space of every length; the parser steps
// over long ones many bytes at a time. A byte that is not JSON white space
// (a form feed) stops a run of any length at its own offset.
TEST(JSONValueParse, WhiteSpaceRunsOfEveryLength) {
  const std::string blanks = " \n\r\t";
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string run;
    for (std::size_t k = 0; k < length; ++k) run += blanks[(k * 7 + length) % 4];
    SCOPED_TRACE(length);
    EXPECT_EQ(JSONValue::parse("{" + run + "\"a\"" + run + ":" + run + "[" + run + "1" + run + "]" + run + "}" + run),
              JSONValue(JSONObject{{"a", arr({1})}}));
    for (std::size_t at = 0; at < length; ++at) {
      std::string stopped = run;
      stopped[at] = '\f';
      try {
        JSONValue::parse("[" + stopped + "1]");
        ADD_FAILURE() << "a form feed at " << at << " was taken for white space";
      } catch (const JSONParseError& error) {
        EXPECT_EQ(error.offset(), 1 + at);
      }
    }
  }
}

TEST(JSONValueParse, DuplicateKeysAreFoundUnderCanonicalEquivalence) {
  // "é" precomposed and decomposed, and "K" and KELVIN SIGN, are one key.
  EXPECT_THROW(JSONValue::parse("{\"\xC3\xA9\":1,\"e\xCC\x81\":2}"), JSONParseError);
  try {
    JSONValue::parse("{\"K\":1,\"\\u212A\":2}");
    ADD_FAILURE();
  } catch (const JSONParseError& error) {
    EXPECT_EQ(error.offset(), 15u);
  }
}

// Objects of every size around the point where the duplicate test stops
// scanning and starts indexing keys: a repeated key fails just after its
// closing quote wherever the key it repeats sits, in whatever canonically
// equivalent spelling, and an object's keys never clash with those of the
// objects nested in it.
TEST(JSONValueParse, DuplicateKeysOfObjectsOfAnySize) {
  const std::string precomposed = "\xC3\xA9";  // é
  const std::string decomposed = "e\xCC\x81";  // e + U+0301
  const std::string kelvin = "\\u212A";        // K, escaped
  struct Repeat {
    std::string stored;  // the spelling of the key at position `at`
    std::string again;   // the spelling of the repeated key at the end
  };
  const std::vector<Repeat> repeats = {
      {"k", "k"}, {"K", kelvin}, {precomposed, decomposed}, {decomposed, precomposed},
      // Text after an escape is judged as the text before one is.
      {"\\t" + precomposed, "\\t" + decomposed}, {"\\u0009" + decomposed, "\\t" + precomposed}};
  for (const std::size_t size : {2u, 15u, 16u, 17u, 40u, 300u}) {
    for (const std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
      for (const Repeat& r : repeats) {
        SCOPED_TRACE(testing::Message() << size << " members, the key at " << at << ": " << r.again);
        std::string text = "{";
        for (std::size_t k = 0; k < size; ++k) {
          // Every member but the last holds a nested object with the same keys.
          const std::string key = k == at ? r.stored + "x" : std::string("m").append(std::to_string(k));
          text += "\"" + key + "\":" + (k + 1 < size ? "{\"" + key + "\":[],\"z\":0}," : "0,");
        }
        std::string whole = text;
        whole.back() = '}';
        ASSERT_EQ(JSONValue::parse(whole).object()->size(), size);
        text += "\"" + r.again + "x\"";
        const std::size_t offset = text.size();
        text += ":1}";
        try {
          JSONValue::parse(text);
          ADD_FAILURE() << "the repeated key was accepted";
        } catch (const JSONParseError& error) {
          EXPECT_EQ(error.offset(), offset);
        }
      }
    }
  }
}

// Keys alike in length, head and tail (as "profile_text_color" and
// "profile_link_color" nearly are) stay distinct members, and a repeat of
// any of them is found, in objects on both sides of the point where the
// keys start being indexed.
TEST(JSONValueParse, KeysAlikeAtBothEndsStayDistinct) {
  for (const std::size_t size : {3u, 63u, 64u, 65u, 130u}) {
    std::string text = "{";
    for (std::size_t k = 0; k < size; ++k) {
      if (k > 0) text += ",";
      text += "\"abcd" + std::to_string(1000 + k) + "yz\":" + std::to_string(k);
    }
    const JSONValue whole = JSONValue::parse(text + "}");
    ASSERT_EQ(whole.object()->size(), size) << size;
    EXPECT_EQ(*whole.object()->get("abcd" + std::to_string(1000 + size - 1) + "yz"), JSONValue(static_cast<double>(size - 1)));
    for (const std::size_t at : {std::size_t{0}, size - 1}) {
      const std::string repeated = text + ",\"abcd" + std::to_string(1000 + at) + "yz\"";
      try {
        JSONValue::parse(repeated + ":0}");
        ADD_FAILURE() << size << " members, the key at " << at << " repeated";
      } catch (const JSONParseError& error) {
        EXPECT_EQ(error.offset(), repeated.size()) << size;
      }
    }
  }
}

// The string scanner reads eight bytes at a time; put each kind of byte that
// stops it at every position of strings of several lengths.
TEST(JSONValueParse, StringBytesAtEveryPosition) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(testing::Message() << length << " " << at);
      const std::string pad(length, 'a');
      auto with = [&](const std::string& piece) { return "\"" + pad.substr(0, at) + piece + pad.substr(at) + "\""; };
      EXPECT_EQ(*JSONValue::parse(with("\\n")).string(), pad.substr(0, at) + "\n" + pad.substr(at));
      EXPECT_EQ(*JSONValue::parse(with("\xC3\xA9")).string(), pad.substr(0, at) + "\xC3\xA9" + pad.substr(at));
      EXPECT_EQ(*JSONValue::parse(with("\xFF")).string(), pad.substr(0, at) + "\xEF\xBF\xBD" + pad.substr(at));
      try {
        JSONValue::parse(with("\x1F"));
        ADD_FAILURE();
      } catch (const JSONParseError& error) {
        EXPECT_EQ(error.offset(), at + 2);
      }
      // A quote ends the string early; what follows it is trailing content.
      try {
        JSONValue::parse(with("\""));
        ADD_FAILURE();
      } catch (const JSONParseError& error) {
        EXPECT_EQ(error.offset(), at + 2);
      }
      // A key that differs from an earlier one only by a canonically
      // equivalent non-ASCII spelling is a duplicate wherever that spelling sits.
      const std::string first = pad.substr(0, at) + "K" + pad.substr(at);
      const std::string second = pad.substr(0, at) + "\xE2\x84\xAA" + pad.substr(at);
      EXPECT_THROW(JSONValue::parse("{\"" + first + "\":1,\"" + second + "\":2}"), JSONParseError);
      EXPECT_THROW(JSONValue::parse("{\"" + second + "\":1,\"" + first + "\":2}"), JSONParseError);
    }
  }
}

TEST(JSONValueParse, KeepsMemberOrderAndRoundTripsBytes) {
  const std::string text = R"({"z":1,"a":{"y":[1,"x",null],"b":true},"m":"\u001b/"})";
  const JSONValue value = JSONValue::parse(text);
  EXPECT_EQ(value.object()->keys(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(value.serialized(), text);
  EXPECT_EQ(JSONValue::parse(value.serialized(true)), value);
  // The raw-bytes form reads the same bytes the same way.
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(JSONValue::parse(bytes).serialized(), text);
  const std::vector<std::uint8_t> bad = {'[', '1', ',', ']'};
  EXPECT_EQ(JSONParseError(3), [&] {
    try {
      JSONValue::parse(bad);
    } catch (const JSONParseError& error) {
      return error;
    }
    return JSONParseError(0);
  }());
}

std::string nested(int levels, char open, char close) {
  std::string out;
  for (int i = 0; i < levels; ++i) out += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  out += "0";
  for (int i = 0; i < levels; ++i) out += close;
  return out;
}

// Wide containers, nested in one another, so that members and elements of
// several open levels are held at once, beyond any small preset room.
TEST(JSONValueParse, WideNestedContainersKeepEveryMemberInOrder) {
  std::string text = "{";
  for (int k = 0; k < 70; ++k) {
    text += "\"k" + std::to_string(k) + "\":[";
    for (int e = 0; e < 40; ++e) {
      if (e) text += ',';
      text += e % 2 ? "\"a longer text, not inline\"" : "{\"x\":1}";
    }
    text += "],";
  }
  const std::string lastKey = "\"k0\"";
  text += lastKey + ":0}";
  try {
    JSONValue::parse(text);
    FAIL() << "the repeated key was accepted";
  } catch (const JSONParseError& error) {
    EXPECT_EQ(error.offset(), text.size() - 3);  // just after the repeated key
  }
  text.replace(text.size() - lastKey.size() - 3, lastKey.size(), "\"k70\"");
  const JSONValue value = JSONValue::parse(text);
  EXPECT_EQ(value.serialized(), text);
  ASSERT_EQ(value.object()->size(), 71u);
  EXPECT_EQ(value.object()->entries()[69].key, "k69");
  EXPECT_EQ(value.object()->get("k69")->array()->size(), 40u);
}

TEST(JSONValueParse, NestingStopsAtTheBracketOneLevelTooDeep) {
  const int limit = JSONValue::kMaxDepth;
  for (const auto& [open, close] : std::vector<std::pair<char, char>>{{'[', ']'}, {'{', '}'}}) {
    SCOPED_TRACE(open);
    const JSONValue deepest = JSONValue::parse(nested(limit, open, close));
    // The deepest accepted value writes, compares, hashes and copies.
    EXPECT_EQ(JSONValue::parse(deepest.serialized()), deepest);
    EXPECT_EQ(JSONValue::parse(deepest.serialized(true)), deepest);
    EXPECT_EQ(JSONValue(deepest).hash(), deepest.hash());

    const std::string tooDeep = nested(limit + 1, open, close);
    const std::size_t bracket = open == '[' ? static_cast<std::size_t>(limit) : static_cast<std::size_t>(limit) * 5;
    ASSERT_EQ(tooDeep[bracket], open);
    try {
      JSONValue::parse(tooDeep);
      ADD_FAILURE() << "parsed";
    } catch (const JSONParseError& error) {
      EXPECT_EQ(error.offset(), bracket);
    }
  }
  // Far deeper input fails the same way instead of exhausting the stack.
  const std::string huge(1'000'000, '[');
  try {
    JSONValue::parse(huge);
    ADD_FAILURE();
  } catch (const JSONParseError& error) {
    EXPECT_EQ(error.offset(), static_cast<std::size_t>(limit));
  }
}

TEST(JSONValueParse, NumbersAreDoubles) {
  EXPECT_EQ(JSONValue::parse("-0").number(), 0.0);
  EXPECT_TRUE(std::signbit(*JSONValue::parse("-0").number()));
  EXPECT_TRUE(std::signbit(*JSONValue::parse("-1e-400").number()));
  EXPECT_EQ(JSONValue::parse("0.1").number(), 0.1);
  EXPECT_EQ(JSONValue::parse("9007199254740993").number(), 9007199254740992.0);
  EXPECT_EQ(JSONValue::parse("1.7976931348623157e308").number(), std::numeric_limits<double>::max());
  EXPECT_EQ(JSONValue::parse("4.9e-324").number(), std::numeric_limits<double>::denorm_min());
}

struct Written {
  JSONValue value;
  std::string compact;
  std::string pretty;
};

TEST(JSONValueWrite, CompactAndPretty) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Written> cases = {
      {JSONValue(), "null", "null"},
      {JSONValue(true), "true", "true"},
      {JSONValue(3), "3", "3"},
      {JSONValue(-42), "-42", "-42"},
      {JSONValue(-0.0), "0", "0"},
      {JSONValue(0.5), "0.5", "0.5"},
      {JSONValue(2.25), "2.25", "2.25"},
      {JSONValue(-0.1), "-0.1", "-0.1"},
      {JSONValue(1734260000.123), "1734260000.123", "1734260000.123"},
      {JSONValue(999999999999999.0), "999999999999999", "999999999999999"},
      // Exponents are written without "+" and leading zeros.
      {JSONValue(1e15), "1e15", "1e15"},
      {JSONValue(-1e15), "-1e15", "-1e15"},
      {JSONValue(1.5e300), "1.5e300", "1.5e300"},
      {JSONValue(2e-4), "2e-4", "2e-4"},
      {JSONValue(-2.5e-7), "-2.5e-7", "-2.5e-7"},
      {JSONValue(1e-10), "1e-10", "1e-10"},
      {JSONValue(1e100), "1e100", "1e100"},
      {JSONValue(std::nan("")), "null", "null"},
      {JSONValue(inf), "null", "null"},
      {JSONValue(-inf), "null", "null"},
      {JSONValue("a/b \xC3\xA9"), "\"a/b \xC3\xA9\"", "\"a/b \xC3\xA9\""},
      {JSONValue(std::string("\x08\x0c\x1f\x1b\x7f\"\\\n\r\t\0", 11)),
       R"("\u0008\u000c\u001f\u001b)" "\x7f" R"(\"\\\n\r\t\u0000")",
       R"("\u0008\u000c\u001f\u001b)" "\x7f" R"(\"\\\n\r\t\u0000")"},
      {JSONValue(JSONValue::Array{}), "[]", "[]"},
      {JSONValue(JSONObject{}), "{}", "{}"},
      {arr({1, "x", nullptr, false}), "[1,\"x\",null,false]", "[1, \"x\", null, false]"},
      {arr({arr({})}), "[[]]", "[\n  []\n]"},
      {arr({1, JSONObject{}}), "[1,{}]", "[\n  1,\n  {}\n]"},
      {JSONValue(JSONObject{{"n", arr({1, 2, 3})}, {"e", JSONObject{}}}), "{\"n\":[1,2,3],\"e\":{}}",
       "{\n  \"n\": [1, 2, 3],\n  \"e\": {}\n}"},
      {JSONValue(JSONObject{{"a", JSONObject{{"b", arr({arr({1}), "t"})}}}}), "{\"a\":{\"b\":[[1],\"t\"]}}",
       "{\n  \"a\": {\n    \"b\": [\n      [1],\n      \"t\"\n    ]\n  }\n}"},
      {JSONValue(JSONObject{{"q\"", 1}}), "{\"q\\\"\":1}", "{\n  \"q\\\"\": 1\n}"},
  };
  for (const Written& c : cases) {
    SCOPED_TRACE(c.compact);
    EXPECT_EQ(c.value.serialized(), c.compact);
    EXPECT_EQ(c.value.serialized(true), c.pretty);
  }
}

TEST(JSONValueWrite, WritesAtAGivenDepthIntoABuffer) {
  std::string into = "x=";
  JSONValue(JSONObject{{"a", arr({JSONObject{}})}}).write(into, 1, true);
  EXPECT_EQ(into, "x={\n    \"a\": [\n      {}\n    ]\n  }");
}

TEST(JSONValueWrite, FormatAndQuote) {
  EXPECT_EQ(JSONValue::format(1e21), "1e21");
  EXPECT_EQ(JSONValue::format(123.456), "123.456");
  EXPECT_EQ(JSONValue::format(5e-324), "5e-324");
  EXPECT_EQ(JSONValue::quote("\x01 \xF0\x9F\x98\x80"), "\"\\u0001 \xF0\x9F\x98\x80\"");
  // Ill-formed bytes (not reachable through the parser) are written as
  // U+FFFD, so what is written always parses back to what was meant.
  EXPECT_EQ(JSONValue::quote("a\xC3z"), "\"a\xEF\xBF\xBDz\"");
}

TEST(JSONValueWrite, EveryNumberReadsBackIdentically) {
  const std::vector<double> numbers = {0.1,     1.0 / 3,  2.0 / 3 * 1e-7, 123456.789e10, 1e15 + 0.5, 4.35,
                                       1e-5,    1e22,     9007199254740993.0, 5e-324,    1.7976931348623157e308,
                                       -1e-300, 1e15 - 1, 0.30000000000000004};
  for (const double d : numbers) {
    SCOPED_TRACE(d);
    EXPECT_EQ(*JSONValue::parse(JSONValue::format(d)).number(), d);
  }
}

TEST(JSONObject, MemberWriteRules) {
  JSONObject o;
  o.set("b", JSONValue(1));
  o.set("a", JSONValue(2));
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"b", "a"}));
  o.set("b", JSONValue(3));  // replaced in place
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(*o.get("b"), JSONValue(3));
  o.set("b", std::optional<JSONValue>());  // absent removes
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"a"}));
  o.set("missing", std::optional<JSONValue>());
  EXPECT_EQ(o.size(), 1u);
  o.set("n", nullptr);  // null is a stored member
  ASSERT_NE(o.get("n"), nullptr);
  EXPECT_TRUE(o.get("n")->isNull());
  EXPECT_EQ(o.get("zz"), nullptr);
  // Keys are found under canonical equivalence; the first spelling stays.
  o.set("\xC3\xA9", JSONValue(1));
  o.set("e\xCC\x81", JSONValue(2));
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"a", "n", "\xC3\xA9"}));
  EXPECT_EQ(*o.get("e\xCC\x81"), JSONValue(2));
  o.remove("\xC3\xA9");
  o.remove("nothing");
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"a", "n"}));
  o.set("t", "text");
  o.set("i", 7);
  o.set("f", false);
  EXPECT_EQ(JSONValue(o).serialized(), R"({"a":2,"n":null,"t":"text","i":7,"f":false})");
}

TEST(JSONObject, PairListKeepsFirstPositionAndLastValue) {
  const JSONObject o{{"x", 1}, {"y", 2}, {"x", 3}};
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*o.get("x"), JSONValue(3));
  const JSONObject p(std::vector<std::pair<std::string, JSONValue>>{{"k", 1}, {"k", 2}});
  EXPECT_EQ(JSONValue(p).serialized(), "{\"k\":2}");
}

TEST(JSONObject, ModifyReadsChangesAndWritesBack) {
  JSONObject o{{"a", 1}, {"b", 2}};
  o.modify("a", [](std::optional<JSONValue>& v) { v = JSONValue(*v->number() + 10); });
  o.modify("b", [](std::optional<JSONValue>& v) { v.reset(); });
  o.modify("c", [](std::optional<JSONValue>& v) {
    EXPECT_FALSE(v.has_value());
    v = JSONValue("new");
  });
  EXPECT_EQ(JSONValue(o).serialized(), "{\"a\":11,\"c\":\"new\"}");
}

TEST(JSONValueEquality, StructuralWithCanonicalTextsAndOrderedMembers) {
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
  EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
  EXPECT_NE(JSONValue(1), JSONValue(true));
  EXPECT_NE(JSONValue(), JSONValue(false));
  EXPECT_NE(JSONValue("1"), JSONValue(1));
  EXPECT_NE(JSONValue(JSONObject{{"a", 1}, {"b", 2}}), JSONValue(JSONObject{{"b", 2}, {"a", 1}}));
  EXPECT_EQ(JSONValue(JSONObject{{"a", 1}, {"b", 2}}), JSONValue(JSONObject{{"a", 1}, {"b", 2}}));
  EXPECT_NE(arr({1, 2}), arr({2, 1}));
  EXPECT_NE(arr({1}), arr({1, 1}));
  const JSONValue composed("\xC3\xA9");
  const JSONValue decomposed("e\xCC\x81");
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hash(), decomposed.hash());
  EXPECT_EQ(JSONValue(JSONObject{{"\xC3\xA9", 1}}), JSONValue(JSONObject{{"e\xCC\x81", 1}}));
  EXPECT_EQ(JSONValue(JSONObject{{"\xC3\xA9", 1}}).hash(), JSONValue(JSONObject{{"e\xCC\x81", 1}}).hash());

  std::unordered_set<JSONValue, JSONValueHash> set = {JSONValue(0.0), JSONValue("x"), arr({1, "e\xCC\x81"})};
  EXPECT_EQ(set.count(JSONValue(-0.0)), 1u);
  EXPECT_EQ(set.count(arr({1, "\xC3\xA9"})), 1u);
  EXPECT_EQ(set.count(JSONValue("y")), 0u);
}

TEST(JSONValueAccess, CasesAndFiniteness) {
  const JSONValue v = JSONValue::parse(R"([true, 1, "s", [], {}, null])");
  const auto& a = *v.array();
  const std::vector<Kind> kinds = {Kind::boolean, Kind::number, Kind::string, Kind::array, Kind::object, Kind::null};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(a[i].kind(), kinds[i]);
  EXPECT_EQ(a[0].boolean(), true);
  EXPECT_EQ(a[0].number(), std::nullopt);
  EXPECT_EQ(a[1].number(), 1.0);
  EXPECT_EQ(a[1].string(), nullptr);
  EXPECT_EQ(*a[2].string(), "s");
  EXPECT_TRUE(a[5].isNull());
  EXPECT_FALSE(a[4].isNull());
  EXPECT_TRUE(v.isFinite());

  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(JSONValue(inf).isFinite());
  EXPECT_FALSE(JSONValue(std::nan("")).isFinite());
  EXPECT_FALSE(arr({1, arr({-inf})}).isFinite());
  EXPECT_FALSE(JSONValue(JSONObject{{"a", JSONObject{{"b", std::nan("")}}}}).isFinite());
  EXPECT_TRUE(JSONValue(JSONObject{{"a", "inf"}}).isFinite());
}

TEST(JSONParseError, EqualByOffset) {
  EXPECT_EQ(JSONParseError(3), JSONParseError(3));
  EXPECT_FALSE(JSONParseError(3) == JSONParseError(4));
}

}  // namespace
}  // namespace ovra
