/*
 * Checks that applying a patch to a JSON object sets or replaces members, removes those given as
 * null, and leaves the receiver unchanged. An inverse is computed from the object as it was before
 * the patch, then applied to the patched one. A last test covers dropping keys by their leading
 * underscore.
 */
#include <gtest/gtest.h>

#include "json/json_value.h"

namespace ovra {
namespace {

JSONObject ab() { return JSONObject{{"a", 1}, {"b", 2}}; }

std::vector<std::string> keysOf(const JSONObject& o) { return o.keys(); }

TEST(JSONPatchTest, PatchedTable) {
  struct Case {
    JSONObject patch;
    JSONObject expected;
    std::vector<std::string> order;
  } cases[] = {
      {JSONObject{{"b", nullptr}, {"c", 3}}, JSONObject{{"a", 1}, {"c", 3}}, {"a", "c"}},
      {JSONObject{{"a", 5}}, JSONObject{{"a", 5}, {"b", 2}}, {"a", "b"}},
      {JSONObject{{"x", nullptr}}, ab(), {"a", "b"}},
      {JSONObject{}, ab(), {"a", "b"}},
      // Not merged recursively: an object replaces the whole old value.
      {JSONObject{{"a", JSONObject{{"k", 1}}}}, JSONObject{{"a", JSONObject{{"k", 1}}}, {"b", 2}},
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    JSONObject original = ab();
    JSONObject result = original.patched(c.patch);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(keysOf(result), c.order);
    EXPECT_EQ(original, ab());  // the receiver is unchanged
  }
}

TEST(JSONPatchTest, InverseRestoresValues) {
  JSONObject patch{{"b", nullptr}, {"c", 3}};
  // The patch removes b, so the inverse carries its old value 2; c is not in the object yet, so
  // the inverse carries null to remove it again.
  JSONObject inverse = ab().inverse(patch);
  EXPECT_EQ(inverse, (JSONObject{{"b", 2}, {"c", nullptr}}));
  EXPECT_EQ(ab().patched(patch).patched(inverse), ab());

  JSONObject removeA{{"a", nullptr}};
  JSONObject back = ab().inverse(removeA);
  EXPECT_EQ(back, (JSONObject{{"a", 1}}));
  JSONObject restored = ab().patched(removeA).patched(back);
  EXPECT_EQ(restored, (JSONObject{{"b", 2}, {"a", 1}}));  // same members, key comes back last

  JSONObject changeA{{"a", 7}, {"n", nullptr}};
  EXPECT_EQ(ab().inverse(changeA), (JSONObject{{"a", 1}, {"n", nullptr}}));
  EXPECT_EQ(ab().patched(changeA).patched(ab().inverse(changeA)), ab());
}

TEST(JSONPatchTest, UserFieldsDropSystemKeysOnly) {
  // A lone underscore is dropped as well, while a_b stays because its underscore is not first.
  JSONObject values{{"_rank", 1}, {"title", "x"}, {"a_b", 2}, {"_", 3}};
  EXPECT_EQ(values.userFields(), (JSONObject{{"title", "x"}, {"a_b", 2}}));
  EXPECT_TRUE(JSONObject{}.userFields().isEmpty());
}

}  // namespace
}  // namespace ovra
