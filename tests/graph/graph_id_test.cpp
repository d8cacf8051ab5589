/*
 * Pins down how identifiers compare, hash, sort, convert to and from UUIDs and are copied between
 * threads, then how nodes and edges built on them expose their fields. Equality, hash and order
 * have to agree on canonically equal texts, because sets and maps keyed by identifiers depend on
 * all three. The node and edge tests read values through the subscript, which gives a null pointer
 * for a missing key, and through string.
 */
#include "graph/graph_id.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unordered_set>

#include "graph/edge.h"
#include "graph/node.h"
#include "platform/uuid.h"

namespace ovra {
namespace {

TEST(GraphIDTest, RawStringIsKeptUnchanged) {
  GraphID literal = "meta:type";
  EXPECT_EQ(literal.rawValue(), "meta:type");
  EXPECT_EQ(literal.description(), "meta:type");
  EXPECT_EQ(GraphID(std::string(" padded ")).rawValue(), " padded ");
  GraphID empty("");
  EXPECT_EQ(empty.rawValue(), "");
  EXPECT_EQ(empty, GraphID());
  EXPECT_FALSE(empty.uuid().has_value());
}

TEST(GraphIDTest, EqualityIsCanonicalAndHashAgrees) {
  GraphID composed(std::string("caf\xC3\xA9"));     // é as one scalar
  GraphID decomposed(std::string("cafe\xCC\x81"));  // e + combining acute
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hash(), decomposed.hash());
  EXPECT_NE(GraphID("a"), GraphID("A"));
  // The set holds just the composed form, so finding the decomposed one needs an equal hash and an
  // equal comparison together.
  std::unordered_set<GraphID, GraphIDHash> set{composed};
  EXPECT_TRUE(set.contains(decomposed));
}

TEST(GraphIDTest, OrderingIsByScalarsAndNeverLessThanEqual) {
  // Capital B is 0x42 and small a is 0x61, so B sorts first; an order that ignored case would put
  // them the other way round.
  EXPECT_LT(GraphID("B"), GraphID("a"));
  EXPECT_LT(GraphID("a"), GraphID("ab"));
  EXPECT_FALSE(GraphID("x") < GraphID("x"));
  GraphID composed(std::string("caf\xC3\xA9"));
  GraphID decomposed(std::string("cafe\xCC\x81"));
  // Neither form may be less than the other, or a sorted set would hold two entries for
  // identifiers that compare equal.
  EXPECT_FALSE(composed < decomposed);
  EXPECT_FALSE(decomposed < composed);
  std::set<GraphID> sorted{"b", "a", "c"};
  EXPECT_EQ(sorted.begin()->rawValue(), "a");
}

TEST(GraphIDTest, MadeIdentifiersAreUpperCaseVersion4Uuids) {
  GraphID a = GraphID::make();
  GraphID b = GraphID::make();
  EXPECT_NE(a, b);
  const std::string& raw = a.rawValue();
  ASSERT_EQ(raw.size(), 36u);
  for (char c : raw) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-');
  // In the 36-character form, index 14 is the version digit and index 19 the variant digit, whose
  // two top bits are 10, which leaves 8, 9, A or B.
  EXPECT_EQ(raw[14], '4');
  EXPECT_TRUE(raw[19] == '8' || raw[19] == '9' || raw[19] == 'A' || raw[19] == 'B');
  ASSERT_TRUE(a.uuid().has_value());
  EXPECT_EQ(GraphID(*a.uuid()), a);
}

TEST(GraphIDTest, LowerAndUpperCaseFormsAreDifferentIdentifiersOfOneUuid) {
  GraphID upper("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3");
  GraphID lower("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
  EXPECT_NE(upper, lower);
  ASSERT_TRUE(upper.uuid() && lower.uuid());
  EXPECT_EQ(*upper.uuid(), *lower.uuid());
  // The case of the text is lost on the way through a UUID: the lower-case identifier comes back
  // as the upper-case one.
  EXPECT_EQ(GraphID(*lower.uuid()), upper);
}

TEST(GraphIDTest, UuidNeedsTheHyphenatedForm) {
  // In turn: no hyphens, braces around the text, a last digit that is not hexadecimal, an
  // underscore where the last hyphen belongs, and a text that is no UUID at all.
  for (const char* text : {"0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3", "{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}",
                           "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2dg", "0a1b2c3d-4e5f-4a6b-8c7d_8e9fa0b1c2d3",
                           "type:task"}) {
    EXPECT_FALSE(GraphID(text).uuid().has_value()) << text;
  }
}

TEST(GraphIDTest, CopiesShareAcrossThreads) {
  GraphID shared = GraphID::make();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Captured by value, so each thread starts from its own copy, and the copies, moves and
    // destructions of all four threads overlap.
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        GraphID copy = shared;
        GraphID moved = std::move(copy);
        (void)moved;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.rawValue().size(), 36u);
}

TEST(NodeTest, FieldsDefaultsAndReads) {
  Node node("n", "type:task", JSONObject{{"title", "x"}, {"n", 3}, {"z", nullptr}, {"e", ""}}, 5);
  EXPECT_EQ(node.updatedAt, 5);
  EXPECT_FALSE(node.isRemoved());
  EXPECT_EQ(node.string("title"), "x");
  EXPECT_EQ(node.string("e"), "");
  // A number, a null and a missing key all read as no string, whereas the empty string above is a
  // present value.
  EXPECT_FALSE(node.string("n").has_value());
  EXPECT_FALSE(node.string("z").has_value());
  EXPECT_FALSE(node.string("missing").has_value());
  ASSERT_NE(node["n"], nullptr);
  EXPECT_EQ(*node["n"], JSONValue(3));
  EXPECT_EQ(node["missing"], nullptr);

  // With 5, 6 and 7 the update moment is 6 and the node counts as removed; with 5 alone, as above,
  // the update moment falls back to 5.
  Node removed("n", "type:task", JSONObject{}, 5, 6, 7);
  EXPECT_TRUE(removed.isRemoved());
  EXPECT_EQ(removed.updatedAt, 6);
}

TEST(NodeTest, EqualityCoversValueOrder) {
  Node a("n", "t", JSONObject{{"a", 1}, {"b", 2}}, 1);
  Node b("n", "t", JSONObject{{"b", 2}, {"a", 1}}, 1);
  EXPECT_NE(a, b);
  Node c = a;
  EXPECT_EQ(a, c);
  EXPECT_EQ(a.hash(), c.hash());
  c.removedAt = 3;
  EXPECT_NE(a, c);
}

TEST(EdgeTest, FieldsAndEquality) {
  Edge e("e", "rel:a.b.c", "from", "to", JSONObject{{"w", 1}}, 2);
  EXPECT_EQ(e.updatedAt, 2);
  EXPECT_FALSE(e.isRemoved());
  ASSERT_NE(e["w"], nullptr);
  EXPECT_EQ(e["x"], nullptr);
  Edge f = e;
  EXPECT_EQ(e, f);
  EXPECT_EQ(e.hash(), f.hash());
  f.to = "other";
  EXPECT_NE(e, f);
}

}  // namespace
}  // namespace ovra
