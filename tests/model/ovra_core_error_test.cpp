/*
 * Checks OvraCoreError as a value: equality depends on both the case and its payload, and the
 * accessors kind(), what() and as() agree with the factory that built the error.
 */
#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "model/ovra_core_error.h"

namespace ovra {
namespace {

TEST(OvraCoreErrorTest, EqualityCoversCaseAndPayload) {
  EXPECT_EQ(OvraCoreError::limitReached(Stage::active, 3),
            OvraCoreError::limitReached(Stage::active, 3));
  EXPECT_NE(OvraCoreError::limitReached(Stage::active, 3),
            OvraCoreError::limitReached(Stage::active, 4));
  EXPECT_NE(OvraCoreError::unknownBoard("x"), OvraCoreError::unknownSpace("x"));
  EXPECT_EQ(OvraCoreError::graph(GraphError::unknown("a")),
            OvraCoreError::graph(GraphError::unknown("a")));
  EXPECT_NE(OvraCoreError::graph(GraphError::unknown("a")),
            OvraCoreError::graph(GraphError::duplicate("a")));
  EXPECT_EQ(OvraCoreError::emptyTitle().kind(), OvraCoreError::Kind::emptyTitle);
  EXPECT_STREQ(OvraCoreError::mainSpaceIsPermanent().what(), "mainSpaceIsPermanent");
  const OvraCoreError error = OvraCoreError::legacyUnreadable("boards.json");
  // as() gives a pointer to the payload of the named case, so this must stop the test on null
  // before the next line dereferences it.
  ASSERT_NE(error.as<OvraCoreError::LegacyUnreadable>(), nullptr);
  EXPECT_EQ(error.as<OvraCoreError::LegacyUnreadable>()->file, "boards.json");
}

}  // namespace
}  // namespace ovra
