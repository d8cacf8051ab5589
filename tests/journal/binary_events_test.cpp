#include "journal/binary_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_value.h"

namespace ovra {
namespace {

using K = GraphChange::Kind;

const std::string kComposed = "\xC3\xA9";    // "é" as one code point
const std::string kDecomposed = "e\xCC\x81";  // "e" and a combining acute accent

// Builds forms by hand, as the binary form is laid out: counts as groups of
// seven bits (lowest first, high bit set on all but the last), numbers as their
// eight bytes, texts as their length and bytes, one byte for a tag or a case.
struct Form {
  std::string bytes;
  Form& count(std::uint64_t n) {
    for (; n >= 0x80; n >>= 7) bytes.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    bytes.push_back(static_cast<char>(n));
    return *this;
  }
  Form& byte(std::uint8_t b) {
    bytes.push_back(static_cast<char>(b));
    return *this;
  }
  Form& number(double d) {
    char raw[8];
    std::memcpy(raw, &d, 8);
    bytes.append(raw, 8);
    return *this;
  }
  Form& text(const std::string& t) {
    count(t.size());
    bytes += t;
    return *this;
  }
  Form& raw(const std::string& b) {
    bytes += b;
    return *this;
  }
  // Identifiers "a" and "type:task", one event at `at` creating node "a";
  // the members of its values object follow their count.
  static Form created(double at = 1, std::uint8_t kind = 0, std::uint64_t members = 1) {
    Form f;
    f.count(2).text("a").text("type:task").count(1).number(at).byte(kind).count(0).count(1);
    f.count(members);
    return f;
  }
};

enum Tag : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

std::string encode(const std::vector<GraphEvent>& events) {
  EventLog log;
  for (const GraphEvent& e : events) log.append(e);
  std::string out;
  BinaryEvents::encode(log, out);
  return out;
}

JSONValue nested(int levels) {
  JSONValue v;
  for (int i = 0; i < levels; ++i) v = JSONValue(JSONValue::Array{std::move(v)});
  return v;
}

JSONObject everyKind() {
  return JSONObject{
      {"null", JSONValue()},
      {"no", JSONValue(false)},
      {"yes", JSONValue(true)},
      {"zero", JSONValue(0.0)},
      {"minusZero", JSONValue(-0.0)},
      {"tiny", JSONValue(std::numeric_limits<double>::denorm_min())},
      {"huge", JSONValue(std::numeric_limits<double>::max())},
      {"negative", JSONValue(-123456.789)},
      {"text", JSONValue("Задача \xF0\x9F\x9A\x80 " + kDecomposed)},
      {"empty", JSONValue("")},
      {"ключ", JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue(JSONValue::Array{}),
                                          JSONValue(JSONObject{{"in", JSONValue("x")}})})},
      {"emptyObject", JSONValue(JSONObject{})},
      {"deep", JSONValue(JSONObject{{"a", JSONValue(JSONObject{{"b", nested(5)}})}})},
  };
}

std::vector<GraphEvent> allCases() {
  const JSONObject values = everyKind();
  return {
      GraphEvent(0, GraphChange::nodeCreated(GraphID("t1"), GraphID("type:task"), values)),
      GraphEvent(1.001, GraphChange::nodeCreated(GraphID("t2"), GraphID("type:task"), {})),
      GraphEvent(2, GraphChange::nodePatched(GraphID("t1"), values)),
      GraphEvent(3, GraphChange::nodePatched(GraphID("t1"), {{"x", JSONValue()}}, "заметка")),
      GraphEvent(4, GraphChange::nodePatched(GraphID("t1"), {}, "")),
      GraphEvent(5, GraphChange::nodeRetyped(GraphID("t1"), GraphID("type:note"))),
      GraphEvent(6, GraphChange::nodeRemoved(GraphID("t2"))),
      GraphEvent(7, GraphChange::nodeRestored(GraphID("t2"))),
      GraphEvent(-86400.5, GraphChange::edgeCreated(GraphID("e1"), GraphID("rel:dependsOn"),
                                                    GraphID("t1"), GraphID("t2"), values)),
      GraphEvent(1.7e12, GraphChange::edgePatched(GraphID("e1"), values, "why")),
      GraphEvent(9, GraphChange::edgePatched(GraphID("e1"), {})),
      GraphEvent(10, GraphChange::edgeRemoved(GraphID("e1"))),
      GraphEvent(11, GraphChange::edgeRestored(GraphID("e1"))),
  };
}

TEST(BinaryEvents, EveryCaseAndValueComesBackEqual) {
  const std::vector<GraphEvent> events = allCases();
  const std::string form = encode(events);
  const std::optional<std::vector<GraphEvent>> back = BinaryEvents::decode(form);
  ASSERT_TRUE(back);
  ASSERT_EQ(*back, events);
  for (int k = 0; k <= static_cast<int>(K::edgeRestored); ++k) {
    EXPECT_TRUE(std::any_of(back->begin(), back->end(), [&](const GraphEvent& e) {
      return e.change().kind() == static_cast<K>(k);
    })) << k;
  }
  // What equality does not see: the sign of zero, the exact extremes, whether a
  // note is absent or empty.
  const JSONObject& values = back->front().change().as<GraphChange::NodeCreated>()->values;
  EXPECT_TRUE(std::signbit(*values.get("minusZero")->number()));
  EXPECT_EQ(*values.get("tiny")->number(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(*values.get("huge")->number(), std::numeric_limits<double>::max());
  EXPECT_EQ((*back)[4].change().as<GraphChange::NodePatched>()->note, std::optional<std::string>(""));
  EXPECT_EQ((*back)[2].change().as<GraphChange::NodePatched>()->note, std::nullopt);
  EXPECT_EQ(back->front().at(), 0.0);
  EXPECT_EQ((*back)[8].at(), -86400.5);
  EXPECT_EQ(BinaryEvents::decode(encode({})), std::vector<GraphEvent>{});
}

// Canonically equal spellings are equal events, but the bytes are what a
// replay of the journal held: each comes back as it was written.
TEST(BinaryEvents, CanonicallyEqualSpellingsKeepTheirBytes) {
  const std::vector<GraphEvent> events = {
      GraphEvent(1, GraphChange::nodeCreated(GraphID(kComposed), GraphID("type:task"),
                                             {{kComposed, JSONValue(kDecomposed)}})),
      GraphEvent(2, GraphChange::nodeCreated(GraphID(kDecomposed), GraphID("type:task"),
                                             {{kDecomposed, JSONValue(kComposed)}})),
      GraphEvent(3, GraphChange::nodePatched(GraphID(kDecomposed), {}, kDecomposed)),
  };
  const std::optional<std::vector<GraphEvent>> back = BinaryEvents::decode(encode(events));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  const auto& first = *(*back)[0].change().as<GraphChange::NodeCreated>();
  const auto& second = *(*back)[1].change().as<GraphChange::NodeCreated>();
  EXPECT_EQ(first.id.rawValue(), kComposed);
  EXPECT_EQ(second.id.rawValue(), kDecomposed);
  EXPECT_EQ((*back)[2].change().as<GraphChange::NodePatched>()->id.rawValue(), kDecomposed);
  EXPECT_EQ(first.values.begin()->key, kComposed);
  EXPECT_EQ(*first.values.begin()->value.string(), kDecomposed);
  EXPECT_EQ(second.values.begin()->key, kDecomposed);
  EXPECT_EQ(*(*back)[2].change().as<GraphChange::NodePatched>()->note, kDecomposed);
}

TEST(BinaryEvents, HandBuiltFormReadsAsTheEventItSpells) {
  Form f = Form::created(1.5);
  f.text("k").byte(kNumber).number(2);
  const std::optional<std::vector<GraphEvent>> back = BinaryEvents::decode(f.bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector<GraphEvent>{GraphEvent(
                       1.5, GraphChange::nodeCreated(GraphID("a"), GraphID("type:task"),
                                                     {{"k", JSONValue(2.0)}}))});
}

// Values nesting `levels` levels, the change's values object counted as one.
std::string valuesNesting(int levels, Tag container) {
  Form f = Form::created();
  f.text("k");
  for (int level = 2; level <= levels; ++level) {
    f.byte(container);
    if (container == kArray) f.count(1);
    else f.count(1).text("k");
  }
  f.byte(kNull);
  return f.bytes;
}

TEST(BinaryEvents, NestingUpToTheLimitIsRead) {
  for (Tag container : {kArray, kObject}) {
    EXPECT_TRUE(BinaryEvents::decode(valuesNesting(JSONValue::kMaxDepth, container))) << container;
    EXPECT_FALSE(BinaryEvents::decode(valuesNesting(JSONValue::kMaxDepth + 1, container))) << container;
  }
  // Far deeper than any stack would take, were it followed.
  EXPECT_FALSE(BinaryEvents::decode(valuesNesting(1'000'000, kArray)));
}

TEST(BinaryEvents, EveryTruncationAndATrailingByteAreRejected) {
  const std::string form = encode(allCases());
  for (std::size_t n = 0; n < form.size(); ++n) {
    EXPECT_FALSE(BinaryEvents::decode(std::string_view(form).substr(0, n))) << n;
  }
  for (char extra : {'\0', '\x01'}) EXPECT_FALSE(BinaryEvents::decode(form + extra));
}

std::string hugeCount() { return Form().count(std::uint64_t{1} << 62).bytes; }

TEST(BinaryEvents, FormsNeverWrittenAreRejected) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty input", ""},
      {"unknown tag", Form::created().text("k").byte(7).bytes},
      {"unknown change kind", Form::created(1, 9).bytes},
      {"identifier index out of range",
       Form().count(1).text("a").count(1).number(1).byte(static_cast<std::uint8_t>(K::nodeRemoved))
           .count(1).bytes},
      {"NaN value", Form::created().text("k").byte(kNumber).number(nan).bytes},
      {"infinite value", Form::created().text("k").byte(kNumber).number(-inf).bytes},
      {"NaN moment", Form::created(nan, 0, 0).bytes},
      {"infinite moment", Form::created(inf, 0, 0).bytes},
      {"moment between milliseconds", Form::created(1.0001, 0, 0).bytes},
      {"note flag neither 0 nor 1",
       Form().count(1).text("a").count(1).number(1).byte(static_cast<std::uint8_t>(K::nodePatched))
           .count(0).count(0).byte(2).bytes},
      {"count with more than 64 bits", Form().raw(std::string(10, '\x80')).byte(1).bytes},
      {"identifier count", hugeCount()},
      {"identifier length", Form().count(1).raw(hugeCount()).bytes},
      {"event count", Form().count(0).raw(hugeCount()).bytes},
      {"member count", Form().count(2).text("a").text("type:task").count(1).number(1).byte(0)
                           .count(0).count(1).raw(hugeCount()).bytes},
      {"array length", Form::created().text("k").byte(kArray).raw(hugeCount()).bytes},
      {"text length", Form::created().text("k").byte(kString).raw(hugeCount()).bytes},
      {"key length", Form::created().raw(hugeCount()).bytes},
      {"text one byte longer than what is left", Form::created().text("k").byte(kString).count(4).raw("abc")
                                                     .bytes},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(BinaryEvents::decode(c.bytes)) << c.name;
  }
}

// A count read back writes the bytes it was read from: one written in more
// groups than it needs, or with bits past the 64th, is not the writer's.
TEST(BinaryEvents, CountsAreReadOnlyInTheirShortestForm) {
  const std::string form = encode(allCases());
  ASSERT_LT(static_cast<unsigned char>(form[0]), 0x80u);  // the identifier count, one group
  ASSERT_TRUE(BinaryEvents::decode(form));
  const std::string rest = form.substr(1);
  const std::string first(1, static_cast<char>(form[0] | 0x80));
  // The same count in two and in three groups, the last ones zero.
  EXPECT_FALSE(BinaryEvents::decode(first + '\0' + rest));
  EXPECT_FALSE(BinaryEvents::decode(first + std::string("\x80\x00", 2) + rest));
  // In ten groups whose last holds a bit past the 64th: dropping that bit
  // would read the very count of the form.
  EXPECT_FALSE(BinaryEvents::decode(first + std::string(8, '\x80') + '\x02' + rest));
}

// Keys are told apart as the journal's objects tell them apart: canonically
// equal spellings are one key, so no object holds both.
TEST(BinaryEvents, RepeatedKeysAreRejectedInObjectsOfAnySize) {
  for (int others : {0, 12}) {
    for (const auto& [first, second] : {std::pair{std::string("k"), std::string("k")},
                                        std::pair{kComposed, kDecomposed}}) {
      Form f = Form::created(1, 0, 2 + others);
      f.text(first).byte(kNull);
      for (int i = 0; i < others; ++i) f.text(std::string("o").append(std::to_string(i))).byte(kNull);
      f.text(second).byte(kNull);
      EXPECT_FALSE(BinaryEvents::decode(f.bytes)) << others << " " << second;
    }
  }
}

}  // namespace
}  // namespace ovra
