// Recent opens: normalising, recording opens, the stored JSON form (moments
// as seconds since 2001-01-01) and the older form.
#include "board/recent_opens.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ovra {
namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr Date kReference = 978307200;

// Entries run from newest to oldest, one second apart: with the default moment t0 is at 1000 and
// t3 at 997.
std::vector<RecentOpens::Entry> numbered(int count, Date at = 1000) {
  std::vector<RecentOpens::Entry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({std::string("t").append(std::to_string(i)), at - i});
  return entries;
}

TEST(RecentOpens, NormalisingKeepsTheFirstOfEachIDAndAtMostSixty) {
  // The second a is later, at 9, but is still dropped: the place in the list decides, not the
  // moment.
  const RecentOpens opens({{"a", 5}, {"b", 4}, {"a", 9}, {"c", 3}});
  EXPECT_EQ(opens.entries(), (std::vector<RecentOpens::Entry>{{"a", 5}, {"b", 4}, {"c", 3}}));
  const RecentOpens many(numbered(70));
  ASSERT_EQ(many.entries().size(), 60u);
  // Of t0 to t69 the first sixty stay, so the list ends at t59 and t60 is unknown.
  EXPECT_EQ(many.entries().back().id, "t59");
  EXPECT_EQ(many.openedAt("t3"), 997);
  EXPECT_EQ(many.openedAt("t60"), std::nullopt);
}

TEST(RecentOpens, NotingMovesAnIDToTheFrontAndDropsTheOldest) {
  RecentOpens opens(numbered(6));
  opens.note("t3", 2000);
  // The former t3 entry is removed, not kept beside the new one, so the list still has six
  // entries.
  EXPECT_EQ(opens.ids(), (std::vector<std::string>{"t3", "t0", "t1", "t2", "t4", "t5"}));
  EXPECT_EQ(opens.openedAt("t3"), 2000);

  RecentOpens full(numbered(60));
  full.note("new", 3000);
  ASSERT_EQ(full.entries().size(), 60u);
  EXPECT_EQ(full.entries().front(), (RecentOpens::Entry{"new", 3000}));
  // The list held t0 to t59. The new entry takes the front and pushes out t59, which leaves t58
  // last.
  EXPECT_EQ(full.entries().back().id, "t58");
}

TEST(RecentOpens, OlderFormIsDatedAtTheDistantPast) {
  std::vector<std::string> ids;
  for (int i = 0; i < 70; ++i) ids.push_back("id" + std::to_string(i));
  const RecentOpens opens = RecentOpens::legacy(ids);
  ASSERT_EQ(opens.entries().size(), 60u);
  for (const auto& entry : opens.entries()) {
    // 0001-01-01T00:00:00Z as the platform counts it: -63114076800 seconds
    // from 2001-01-01.
    EXPECT_EQ(entry.at, kReference - 63114076800.0);
  }
}

TEST(RecentOpens, StoredFormIsCompactWithMomentsSince2001) {
  const RecentOpens opens({{"a/b", kReference + 1.5}, {"c", kReference - 10}});
  // The slash in the id is escaped and a whole moment is written without a fraction. Moments
  // before the reference come out negative.
  EXPECT_EQ(opens.data(), R"([{"id":"a\/b","at":1.5},{"id":"c","at":-10}])");
  EXPECT_EQ(RecentOpens::fromData(opens.data()), opens);
  EXPECT_EQ(RecentOpens().data(), "[]");
  // A moment that cannot be written gives empty data.
  EXPECT_EQ(RecentOpens({{"x", std::numeric_limits<double>::infinity()}}).data(), "");
}

TEST(RecentOpens, ReadingIsByNameAndAllOrNothing) {
  struct Case {
    const char* data;
    std::vector<RecentOpens::Entry> expected;
  };
  // The first case covers three rules at once: keys may come in any order, unknown keys are
  // ignored, and of two entries with one id the first wins, giving 2 and not 3. In the later cases
  // one bad entry discards the good ones beside it.
  const Case cases[] = {
      {R"([{"at":2,"id":"x","extra":[1]},{"id":"x","at":3}])", {{"x", kReference + 2}}},
      {R"([])", {}},
      {R"(["a","b"])", {}},                       // the older plain form
      {R"([{"id":"a","at":1},{"id":"b"}])", {}},  // a missing key
      {R"([{"id":"a","at":"1"}])", {}},           // a text where a number is due
      {R"([{"id":1,"at":1}])", {}},
      {R"([{"id":"a","at":null}])", {}},
      {R"({"id":"a","at":1})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecentOpens::fromData(c.data).entries(), c.expected) << c.data;
  }
  // Stored data may hold more entries than the limit: 65 distinct ids are read and cut to 60, as
  // when a list is built directly.
  std::string many = "[";
  for (int i = 0; i < 65; ++i)
    many += std::string(i ? "," : "").append(R"({"id":"x)") + std::to_string(i) + R"(","at":0})";
  many += "]";
  EXPECT_EQ(RecentOpens::fromData(many).entries().size(), 60u);
}

}  // namespace
}  // namespace ovra
