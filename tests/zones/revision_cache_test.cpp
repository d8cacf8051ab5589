// The revision cache: keys name a graph revision plus an owner's text;
// entries age out by the order of storing, never by use.
#include "zones/revision_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/flow_fixture.h"
#include "graph/graph.h"
#include "model/ovra_graph.h"

namespace ovra {
namespace {

using testing::FlowWorkspace;
using testing::taskID;

// The order of keys() is kept, so comparing the result checks age as well as content: the oldest
// entry comes first.
std::vector<std::string> extras(const RevisionCache<int>& cache) {
  std::vector<std::string> out;
  for (const RevisionKey& key : cache.keys()) out.push_back(key.extra);
  return out;
}

// Each key names the same empty graph, so two keys differ only when their texts do, and calling
// this twice with one text gives equal keys.
RevisionKey emptyKey(const std::string& extra) { return RevisionKey::of(OvraGraph(Graph()), extra); }

TEST(RevisionCacheTest, EvictsByAgeOfStoringNotByUse) {
  RevisionCache<int> cache(3);
  cache.store(emptyKey("A"), 1);
  cache.store(emptyKey("B"), 2);
  cache.store(emptyKey("C"), 3);
  // Reading A must not renew it. A cache that went by use would drop B at the next store; this one
  // drops A, which was stored first.
  EXPECT_EQ(cache.cached(emptyKey("A")), 1);
  cache.store(emptyKey("D"), 4);
  EXPECT_EQ(extras(cache), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_FALSE(cache.cached(emptyKey("A")));

  RevisionCache<int> two(2);
  two.store(emptyKey("A"), 1);
  two.store(emptyKey("B"), 2);
  two.store(emptyKey("C"), 3);
  EXPECT_EQ(extras(two), (std::vector<std::string>{"B", "C"}));
}

TEST(RevisionCacheTest, StoringAnEqualKeyReplacesAndMakesItNewest) {
  RevisionCache<int> cache(3);
  cache.store(emptyKey("A"), 1);
  cache.store(emptyKey("B"), 2);
  // The second store of A takes no third place: the entry moves behind B and holds 10 instead of
  // 1.
  cache.store(emptyKey("A"), 10);
  EXPECT_EQ(extras(cache), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(cache.cached(emptyKey("A")), 10);
}

TEST(RevisionCacheTest, KeysNameTheRevisionByCountLastEventAndText) {
  // Two different graphs without events share a key.
  Graph bare;
  Graph other(std::vector<GraphEvent>{});
  EXPECT_EQ(RevisionKey::of(OvraGraph(bare), "x"), RevisionKey::of(OvraGraph(other), "x"));
  EXPECT_EQ(RevisionKey::of(OvraGraph(bare), "x").events, 0u);
  EXPECT_FALSE(RevisionKey::of(OvraGraph(bare), "x").last);
  EXPECT_FALSE(RevisionKey::of(OvraGraph(bare), "x") == RevisionKey::of(OvraGraph(bare), "y"));

  // Same length, last events differing in time or in change.
  FlowWorkspace base;
  // Both copies are taken before the differing step, so the three histories have the same length
  // and part only in their last event: one in its time, the other in its task.
  FlowWorkspace later = base;
  FlowWorkspace otherTask = base;
  base.performAt(FlowWorkspace::taskChanges(taskID(1), {}), 2'000'000'000);
  later.performAt(FlowWorkspace::taskChanges(taskID(1), {}), 2'000'000'001);
  otherTask.performAt(FlowWorkspace::taskChanges(taskID(2), {}), 2'000'000'000);
  const RevisionKey a = RevisionKey::of(base.view(), "");
  EXPECT_EQ(a.events, base.graph().events().size());
  EXPECT_EQ(a, RevisionKey::of(OvraGraph(base.graph()), ""));
  // Equal keys must hash alike, even when each is built from its own OvraGraph.
  EXPECT_EQ(a.hash(), RevisionKey::of(OvraGraph(base.graph()), "").hash());
  EXPECT_FALSE(a == RevisionKey::of(later.view(), ""));
  EXPECT_FALSE(a == RevisionKey::of(otherTask.view(), ""));
}

TEST(RevisionCacheTest, ValueMakesOnlyOnAMiss) {
  RevisionCache<int> cache(2);
  int calls = 0;
  auto make = [&] {
    ++calls;
    return 7;
  };
  EXPECT_EQ(cache.value(emptyKey("k"), make), 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cache.cached(emptyKey("k")), 7);
  // This maker would raise the count to 2 and return it. Getting 7 with calls still at 1 shows
  // that a hit never runs the maker.
  EXPECT_EQ(cache.value(emptyKey("k"), [&] { return ++calls; }), 7);
  EXPECT_EQ(calls, 1);
  // Two texts on one revision occupy two entries.
  EXPECT_EQ(cache.value(emptyKey("j"), [] { return 8; }), 8);
  EXPECT_EQ(extras(cache), (std::vector<std::string>{"k", "j"}));
}

}  // namespace
}  // namespace ovra
