/*
 * Checks how a single property judges and reads record values: whether it accepts a value, which
 * tasks the value links to, and which ids it refers to. A large table runs accepts over the kinds,
 * and later tests cover bounds on kinds they do not concern and the link queries. Accepting is
 * strict, while the queries are lenient and skip entries they cannot use. The last part puts the
 * same properties into one schema and checks the queries that span all of them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/record_schema.h"

namespace ovra {
namespace {

using Kind = RecordSchema::Kind;
using Property = RecordSchema::Property;

// Builds a JSON array of strings; an empty list gives an empty array, which is not the same as
// null.
JSONValue strings(std::initializer_list<const char*> items) {
  JSONValue::Array out;
  for (const char* s : items) out.emplace_back(s);
  return JSONValue(std::move(out));
}

// Without a hash, 64 letters f stand in, a form the property accepts, so a case can vary the size
// alone. The size is a double so that values around 2^53 can be passed.
JSONValue blob(double size, const char* hash = nullptr) {
  std::string h = hash ? hash : std::string(64, 'f');
  return JSONValue(JSONObject{{"hash", h}, {"type", "audio/mp4"}, {"size", size}});
}

// The first two spell the same identifier in different case, which lets tests tell comparison by
// value from comparison by text.
const char* kUUID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const char* kUUIDLower = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
const char* kOther = "00000000-0000-4000-8000-000000000001";

TEST(RecordSchemaValuesTest, AcceptsPerKind) {
  RecordSchema::Options ab({{"a", {}, {}}, {"b", {}, {}}});
  const double inf = std::numeric_limits<double>::infinity();
  // Up to 2^53 a double holds every whole number exactly. The case above the limit adds 2, because
  // 2^53 + 1 has no double of its own and would round back to the accepted limit.
  const double two53 = 9007199254740992.0;
  struct Case {
    const char* name;
    // The properties carry no name, since accepting a value here turns on the kind and the limits
    // set beside it.
    Property property;
    JSONValue value;
    bool accepted;
  };
  // Some pairs are easy to misread. Length counts characters as a reader sees them: three letters
  // e, each with a combining accent, are six code points but fit a maximum of 3. A single
  // reference refuses text that is only white space, while a list of references refuses only the
  // empty string. Repeats are refused only when uniqueItems is true, not when it is false or
  // unset. Links compare as identifiers, so the upper and lower case spellings count as a repeat.
  const Case cases[] = {
      {"null is nothing", {.kind = Kind::text()}, JSONValue(), false},
      {"choice", {.kind = Kind::choice(ab)}, "a", true},
      {"choice case", {.kind = Kind::choice(ab)}, "A", false},
      {"choice number", {.kind = Kind::choice(ab)}, 1, false},
      {"list empty", {.kind = Kind::list()}, strings({}), true},
      {"list number", {.kind = Kind::list()}, JSONValue(JSONValue::Array{"a", 1}), false},
      {"list repeats", {.kind = Kind::list()}, strings({"a", "a"}), true},
      {"list repeats false",
       {.kind = Kind::list(), .uniqueItems = false},
       strings({"a", "a"}),
       true},
      {"list repeats unique",
       {.kind = Kind::list(), .uniqueItems = true},
       strings({"a", "a"}),
       false},
      {"list options", {.kind = Kind::list(ab)}, strings({"b", "a"}), true},
      {"list outside options", {.kind = Kind::list(ab)}, strings({"a", "c"}), false},
      {"reference blank", {.kind = Kind::reference(RecordKind::person)}, " \t ", false},
      {"reference text", {.kind = Kind::reference(RecordKind::person)}, "not-a-uuid", true},
      {"references space", {.kind = Kind::references(RecordKind::board)}, strings({" "}), true},
      {"references empty",
       {.kind = Kind::references(RecordKind::board)},
       strings({"a", ""}),
       false},
      {"references unique",
       {.kind = Kind::references(RecordKind::board), .uniqueItems = true},
       strings({"a", "a"}),
       false},
      {"text combining max 3",
       {.kind = Kind::text(), .maxLength = 3},
       "e\u0301e\u0301e\u0301",
       true},
      {"text 4 over max 3", {.kind = Kind::text(), .maxLength = 3}, "abcd", false},
      {"text under min", {.kind = Kind::markdown(), .minLength = 1}, "", false},
      {"date", {.kind = Kind::date()}, "2024-02-29", true},
      {"date invalid day", {.kind = Kind::date()}, "2024-02-30", false},
      {"date moment", {.kind = Kind::date()}, "2024-02-29T10:00:00Z", false},
      {"dateTime", {.kind = Kind::dateTime()}, "2024-02-29T10:00:00Z", true},
      {"dateTime fraction", {.kind = Kind::dateTime()}, "2024-02-29T10:00:00.5+01:00", true},
      {"dateTime day", {.kind = Kind::dateTime()}, "2024-02-29", false},
      {"time 24:00", {.kind = Kind::time()}, "24:00", true},
      {"time 24:01", {.kind = Kind::time()}, "24:01", false},
      {"time 7:30", {.kind = Kind::time()}, "7:30", false},
      {"url", {.kind = Kind::url()}, "https://example.org/a", true},
      {"url mailto", {.kind = Kind::url()}, "mailto:a@b", true},
      {"url bare host", {.kind = Kind::url()}, "example.org", false},
      {"email", {.kind = Kind::email()}, "a@b", true},
      {"email two ats", {.kind = Kind::email()}, "a@b@c", false},
      {"email space", {.kind = Kind::email()}, "a b@c", false},
      {"email nbsp", {.kind = Kind::email()}, "a\u00a0b@c", false},
      {"email nothing before", {.kind = Kind::email()}, "@c", false},
      {"color name", {.kind = Kind::color()}, "teal", true},
      {"color hex", {.kind = Kind::color()}, "#A0b0C0", true},
      {"color other", {.kind = Kind::color()}, "Teal", false},
      {"uuid", {.kind = Kind::uuid()}, kUUIDLower, true},
      {"uuid braces", {.kind = Kind::uuid()}, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
      {"number min 0", {.kind = Kind::number(), .minimum = 0}, 0, true},
      {"number below min", {.kind = Kind::number(), .minimum = 0}, -0.5, false},
      {"number above max", {.kind = Kind::number(), .maximum = 10}, 10.5, false},
      {"number infinite", {.kind = Kind::number()}, inf, false},
      {"number text", {.kind = Kind::number()}, "1", false},
      {"integer 2.0", {.kind = Kind::integer()}, 2.0, true},
      {"integer 2.5", {.kind = Kind::integer()}, 2.5, false},
      {"integer infinite", {.kind = Kind::integer()}, -inf, false},
      {"boolean", {.kind = Kind::boolean()}, false, true},
      {"boolean text", {.kind = Kind::boolean()}, "true", false},
      {"links", {.kind = Kind::links()}, strings({kUUID, kOther}), true},
      {"links one bad", {.kind = Kind::links()}, strings({kUUID, "x"}), false},
      {"links case repeat",
       {.kind = Kind::links(), .uniqueItems = true},
       strings({kUUID, kUUIDLower}),
       false},
      {"links case repeat allowed", {.kind = Kind::links()}, strings({kUUID, kUUIDLower}), true},
      {"blob", {.kind = Kind::blob()}, blob(0), true},
      {"blob 2^53", {.kind = Kind::blob()}, blob(two53), true},
      {"blob above 2^53", {.kind = Kind::blob()}, blob(two53 + 2), false},
      {"blob upper hash", {.kind = Kind::blob()}, blob(1, "ABC"), false},
      {"blob text", {.kind = Kind::blob()}, "ref", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.property.accepts(c.value), c.accepted) << c.name;
}

TEST(RecordSchemaValuesTest, BoundsApplyOnlyToTheirKinds) {
  // minLength means nothing to a number, minimum nothing to a text.
  EXPECT_TRUE((Property{.kind = Kind::number(), .minLength = 5}).accepts(1));
  EXPECT_TRUE((Property{.kind = Kind::text(), .minimum = 5}).accepts("a"));
  // A maximum length of 0 would refuse "a" if it applied to a choice; only membership in the
  // options counts.
  EXPECT_TRUE((Property{.kind = Kind::choice(RecordSchema::Options(
                            std::vector<RecordSchema::Option>{{"a", {}, {}}})),
                        .maxLength = 0})
                  .accepts("a"));
}

TEST(RecordSchemaValuesTest, LinksTargetsAndReferences) {
  Property related{.name = "related", .kind = Kind::links()};
  Property blocker{.name = "blocker", .kind = Kind::uuid()};
  // Has the same kind as blocker and differs only by name, yet it is not treated as a link. The
  // checks below show the name "waitingFor" being excluded for both uuid and links.
  Property waiting{.name = "waitingFor", .kind = Kind::uuid()};
  Property owner{.name = "owner", .kind = Kind::reference(RecordKind::person)};
  Property boards{.name = "boards", .kind = Kind::references(RecordKind::board)};

  JSONValue one(kUUID);
  // Of the four entries, 5 is no string and "x" is no identifier, so two targets remain. One bad
  // entry does not discard the rest, although accepts would refuse the whole value.
  JSONValue mixed(JSONValue::Array{kUUIDLower, 5, "x", kOther});
  EXPECT_EQ(blocker.targets(&one), (std::vector<UUID>{*UUID::parse(kUUID)}));
  EXPECT_EQ(blocker.targets(&mixed).size(), 2u);  // both shapes for both kinds
  EXPECT_EQ(related.targets(&one).size(), 1u);
  EXPECT_TRUE(waiting.targets(&one).empty());
  EXPECT_TRUE(related.targets(nullptr).empty());
  // The value is a valid identifier, but it points to a person, and targets covers only links
  // between tasks.
  EXPECT_TRUE(owner.targets(&one).empty());

  // The kind links names no record kind itself; its target is always a task.
  EXPECT_EQ(related.referenceKind(), RecordKind::task);
  EXPECT_FALSE((Property{.name = "waitingFor", .kind = Kind::links()}).referenceKind());
  EXPECT_EQ(owner.referenceKind(), RecordKind::person);
  EXPECT_FALSE((Property{.name = "x", .kind = Kind::text()}).referenceKind());
  EXPECT_TRUE(related.isLink());
  EXPECT_FALSE(waiting.isLink());

  JSONValue ids(JSONValue::Array{"a", "", 3, "b"});
  JSONValue id("a");
  // Only the number is dropped. The empty string stays, although accepts refuses a list that holds
  // one.
  EXPECT_EQ(boards.referenceIDs(&ids), (std::vector<std::string>{"a", "", "b"}));
  // Unlike targets, referenceIDs insists on the shape of the kind: a list property ignores a lone
  // string, and a single reference ignores an array.
  EXPECT_TRUE(boards.referenceIDs(&id).empty());
  EXPECT_EQ(owner.referenceIDs(&id), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(owner.referenceIDs(&ids).empty());
  EXPECT_TRUE(related.referenceIDs(&one).empty());
  EXPECT_TRUE(owner.referenceIDs(nullptr).empty());

  RecordSchema schema;
  // The kinds are interleaved on purpose of order: each query must filter and still return its
  // matches in schema order.
  schema.properties = {related, waiting,
                       owner,   boards,
                       blocker, {.name = "lead", .kind = Kind::reference(RecordKind::person)}};
  std::vector<std::string> links;
  for (const Property& p : schema.links()) links.push_back(p.name);
  EXPECT_EQ(links, (std::vector<std::string>{"related", "blocker"}));
  std::vector<std::string> people;
  for (const Property& p : schema.references(RecordKind::person)) people.push_back(p.name);
  EXPECT_EQ(people, (std::vector<std::string>{"owner", "lead"}));
  // Person comes from owner and lead but counts once, board from boards, and task from related and
  // blocker; waitingFor adds nothing.
  EXPECT_EQ(schema.referencedKinds(),
            (RecordKindSet{RecordKind::person, RecordKind::task, RecordKind::board}));
}

}  // namespace
}  // namespace ovra
