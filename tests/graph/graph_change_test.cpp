/*
 * Checks the value side of the journal: changes, events and errors, how they compare and hash, and
 * how changes and events turn into JSON and back. One list with a change of each kind feeds the
 * tests for subjects and for the exact JSON text, and both rely on its order. The read tests draw
 * the line between input that is tolerated, such as extra members or missing values, and input
 * that yields no change or event at all.
 */
#include "graph/graph_change.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "graph/graph_error.h"
#include "graph/graph_event.h"
#include "graph/graph_transaction.h"

namespace ovra {
namespace {

using C = GraphChange;

// The order must match the numbering of GraphChange::Kind, with the five node kinds before the
// four edge kinds. The tests below use an entry's index as its kind and as its row in the table of
// expected texts.
std::vector<GraphChange> oneOfEach() {
  return {
      C::nodeCreated("n", "type:task", JSONObject{{"title", "x"}}),
      C::nodePatched("n", JSONObject{{"title", nullptr}, {"a", 1}}, "why"),
      C::nodeRetyped("n", "type:note"),
      C::nodeRemoved("n"),
      C::nodeRestored("n"),
      C::edgeCreated("e", "rel:a.b.c", "n", "m", JSONObject{{"w", 2}}),
      C::edgePatched("e", JSONObject{{"w", 3}}),
      C::edgeRemoved("e"),
      C::edgeRestored("e"),
  };
}

TEST(GraphChangeTest, SubjectKindAndEdgeFlag) {
  std::vector<GraphChange> all = oneOfEach();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Ties the enum's numeric values to the list: a reordered or inserted kind fails here.
    EXPECT_EQ(static_cast<std::size_t>(all[i].kind()), i);
    EXPECT_EQ(all[i].subject(), GraphID(i < 5 ? "n" : "e"));
    EXPECT_EQ(all[i].isEdgeChange(), i >= 5) << i;
  }
}

// Compares text and not parsed values, so the order of members counts: for an edge it is id, type,
// from, to, values. An absent note is left out altogether, while a null inside a patch is written,
// because it stands for deleting that key.
TEST(GraphChangeTest, JSONFormsAreExact) {
  const char* expected[] = {
      R"({"nodeCreated":{"id":"n","type":"type:task","values":{"title":"x"}}})",
      R"({"nodePatched":{"id":"n","values":{"title":null,"a":1},"note":"why"}})",
      R"({"nodeRetyped":{"id":"n","type":"type:note"}})",
      R"({"nodeRemoved":{"id":"n"}})",
      R"({"nodeRestored":{"id":"n"}})",
      R"({"edgeCreated":{"id":"e","type":"rel:a.b.c","from":"n","to":"m","values":{"w":2}}})",
      R"({"edgePatched":{"id":"e","values":{"w":3}}})",
      R"({"edgeRemoved":{"id":"e"}})",
      R"({"edgeRestored":{"id":"e"}})",
  };
  std::vector<GraphChange> all = oneOfEach();
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].json().serialized(), expected[i]);
    // Reads the expected text and not the text just produced, so writing and reading are checked
    // independently.
    std::optional<GraphChange> back = GraphChange::fromJSON(JSONValue::parse(expected[i]));
    ASSERT_TRUE(back.has_value()) << expected[i];
    EXPECT_EQ(*back, all[i]);
    // Equal changes must hash alike, or hash-based containers would miss them.
    EXPECT_EQ(back->hash(), all[i].hash());
  }
}

// Values that are missing or not an object read as empty, a note that is not text reads as no
// note, and members that the kind does not use are ignored even when their type is odd.
TEST(GraphChangeTest, LenientReads) {
  struct Case {
    const char* text;
    GraphChange expected;
  } cases[] = {
      {R"({"nodePatched":{"id":"n"}})", C::nodePatched("n", JSONObject{})},
      {R"({"nodePatched":{"id":"n","values":[1],"note":5}})", C::nodePatched("n", JSONObject{})},
      {R"({"nodeCreated":{"id":"n","type":"t","extra":true}})",
       C::nodeCreated("n", "t", JSONObject{})},
      {R"({"edgeRemoved":{"id":"e","type":7}})", C::edgeRemoved("e")},
  };
  for (const Case& c : cases) {
    std::optional<GraphChange> read = GraphChange::fromJSON(JSONValue::parse(c.text));
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// A change needs exactly one known kind name holding an object, and that object needs each
// identifier its kind uses. A missing or null "to" is therefore fatal, unlike missing values.
TEST(GraphChangeTest, UnreadableChanges) {
  for (const char* text : {
           R"({})",
           R"({"nodeRemoved":{"id":"a"},"nodeRestored":{"id":"b"}})",
           R"({"nodeRemoved":"a"})",
           R"({"nodeRemoved":{}})",
           R"({"nodeRemoved":{"id":3}})",
           R"({"nodeCreated":{"id":"n","values":{}}})",
           R"({"nodeRetyped":{"id":"n"}})",
           R"({"edgeCreated":{"id":"e","type":"r","from":"a","values":{}}})",
           R"({"edgeCreated":{"id":"e","type":"r","from":"a","to":null}})",
           R"({"nodeDeleted":{"id":"n"}})",
           R"(["nodeRemoved"])",
           R"("nodeRemoved")",
       }) {
    EXPECT_FALSE(GraphChange::fromJSON(JSONValue::parse(text)).has_value()) << text;
  }
}

TEST(GraphChangeTest, NotesCompareAsTexts) {
  // "é" precomposed and decomposed are one text; a missing note is no note.
  EXPECT_EQ(C::nodePatched("n", {}, "\xC3\xA9"), C::nodePatched("n", {}, "e\xCC\x81"));
  // Equality ignores the spelling, so the hash has to ignore it too and cannot be taken from the
  // raw bytes.
  EXPECT_EQ(C::nodePatched("n", {}, "\xC3\xA9").hash(),
            C::nodePatched("n", {}, "e\xCC\x81").hash());
  EXPECT_NE(C::edgePatched("e", {}, "a"), C::edgePatched("e", {}, "b"));
  // An empty note is still a note and differs from none.
  EXPECT_NE(C::edgePatched("e", {}, ""), C::edgePatched("e", {}));
}

// Times are kept to whole milliseconds, with ties going away from zero. 2.0625 is exact in binary,
// so it is a true tie: 2062.5 milliseconds becomes 2063, and the negative one becomes -2063.
TEST(GraphEventTest, MillisecondRounding) {
  struct Case {
    double in;
    double out;
  } cases[] = {
      {1.2344, 1.234}, {1.2346, 1.235}, {2.0625, 2.063}, {-2.0625, -2.063},
      {-1.2344, -1.234}, {1700000000.5, 1700000000.5}, {0, 0}, {3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GraphEvent(c.in, C::nodeRemoved("n")).at(), c.out) << c.in;
    // The unrounded number is put into the JSON text, which shows that reading rounds in the same
    // way as the constructor.
    JSONValue json = JSONValue::parse(R"({"at":)" + JSONValue::format(c.in) +
                                      R"(,"change":{"nodeRemoved":{"id":"n"}}})");
    std::optional<GraphEvent> read = GraphEvent::fromJSON(json);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->at(), c.out) << c.in;
  }
}

TEST(GraphEventTest, JSONFormRoundTrips) {
  GraphEvent event(1700000000.123, C::edgeCreated("e", "r", "a", "b", JSONObject{}));
  EXPECT_EQ(event.json().serialized(),
            R"({"at":1700000000.123,"change":{"edgeCreated":{"id":"e","type":"r","from":"a","to":"b","values":{}}}})");
  // A whole number of seconds is written without a decimal point.
  EXPECT_EQ(GraphEvent(12, C::nodeRemoved("n")).json().serialized(),
            R"({"at":12,"change":{"nodeRemoved":{"id":"n"}}})");
  std::optional<GraphEvent> back = GraphEvent::fromJSON(event.json());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, event);
  std::unordered_set<GraphEvent, GraphEventHash> set{event};
  // Finds the event through a separately read copy, which works when hash and equality agree.
  EXPECT_TRUE(set.contains(*back));
}

// The time must be a number, and an unreadable change makes the whole event unreadable. Unknown
// members beside "at" and "change" do no harm.
TEST(GraphEventTest, UnreadableAndTolerantEvents) {
  for (const char* text : {
           R"({"at":"1","change":{"nodeRemoved":{"id":"n"}}})",
           R"({"change":{"nodeRemoved":{"id":"n"}}})",
           R"({"at":1})",
           R"({"at":1,"change":{"nodeRemoved":{}}})",
           R"([1])",
       }) {
    EXPECT_FALSE(GraphEvent::fromJSON(JSONValue::parse(text)).has_value()) << text;
  }
  std::optional<GraphEvent> extra =
      GraphEvent::fromJSON(JSONValue::parse(R"({"v":2,"at":1,"change":{"nodeRemoved":{"id":"n"}},"x":0})"));
  ASSERT_TRUE(extra.has_value());
  EXPECT_EQ(*extra, GraphEvent(1, C::nodeRemoved("n")));
}

// Errors are equal when both the case and its payload match, down to the list of texts in
// invalidValues.
TEST(GraphErrorTest, CasesCompareStructurally) {
  EXPECT_EQ(GraphError::unknown("a"), GraphError::unknown("a"));
  EXPECT_NE(GraphError::unknown("a"), GraphError::duplicate("a"));
  EXPECT_NE(GraphError::invalidValues("a", {"x"}), GraphError::invalidValues("a", {"y"}));
  EXPECT_EQ(GraphError::corruptJournal(3).kind(), GraphError::Kind::corruptJournal);
  EXPECT_EQ(GraphError::invalidDocument("t").kind(), GraphError::Kind::invalidDocument);
  GraphError e = GraphError::wrongEndpoints("r", "a", "b");
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(e.as<GraphError::WrongEndpoints>(), nullptr);
  EXPECT_EQ(e.as<GraphError::WrongEndpoints>()->to, GraphID("b"));
  // The message is the case name followed by its fields in the order they were passed.
  EXPECT_STREQ(e.what(), "wrongEndpoints(r, a, b)");
}

}  // namespace
}  // namespace ovra
