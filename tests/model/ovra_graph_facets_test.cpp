// Colours, coordinates, the board catalog, task types, limits and type
// schemas of an OvraGraph, on small hand-built graphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_change.h"
#include "graph/graph_event.h"
#include "graph/meta.h"
#include "model/ovra_graph.h"
#include "model/ovra_graph_catalog.h"
#include "model/ovra_graph_colors.h"
#include "model/ovra_graph_types.h"
#include "model/schema_cache.h"
#include "model/workspace_schema.h"

namespace ovra {
namespace {

JSONValue parse(const std::string& text) { return JSONValue::parse(text); }

// Builds a graph by structural apply: types with roles, containment relations
// between types, nodes and containment edges between nodes.
class Builder {
 public:
  // Types come before the relations, because each containment edge points at two type nodes. Key
  // and role are separate: list and shelf are boards too, and event is a task as well as an event.
  // No relation leads from shelf to a task type, and list takes task but not event; the tests on
  // task types depend on both gaps.
  Builder() {
    type("workspace", {"workspace"});
    type("space", {"space"});
    type("board", {"board"});
    type("list", {"board"});
    type("shelf", {"board"});
    type("project", {"project"});
    type("task", {"task"});
    type("event", {"task", "event"});
    type("place", {"location"});
    contains("workspace", "space");
    contains("workspace", "board");
    contains("space", "board");
    contains("space", "list");
    contains("space", "shelf");
    contains("space", "project");
    contains("project", "board");
    contains("board", "task");
    contains("board", "event");
    contains("list", "task");
    node("workspace", "workspace");
  }

  // An empty title falls back to the key, which is why a later test can expect the title "task"
  // from a type that was given none.
  void type(const std::string& key, std::vector<std::string> roles,
            std::optional<JSONValue> schema = std::nullopt, const std::string& title = "") {
    JSONValue::Array roleList;
    for (auto& r : roles) roleList.emplace_back(r);
    JSONObject values{{"key", JSONValue(key)}, {"title", JSONValue(title.empty() ? key : title)},
                      {"roles", JSONValue(roleList)}};
    if (schema) values.set("schema", *schema);
    apply(GraphChange::nodeCreated(Meta::typeID(key), Meta::type(), values));
  }

  // The relation's id is built from both type keys, and node() and link() build the same id again
  // to type their edges. Declare a pair of types here before placing nodes that use it.
  void contains(const std::string& from, const std::string& to) {
    apply(GraphChange::edgeCreated(Meta::relationID(from, "holds", to), Meta::relation(), Meta::typeID(from),
                                   Meta::typeID(to),
                                   JSONObject{{"key", JSONValue("holds")}, {"contains", JSONValue(true)}}));
  }

  // Creates the node and, when a parent is named, the edge that holds it. The parent must already
  // be in the graph, since its type is read from there without a check. The edge id joins the two
  // ids, as in "e:p>deep".
  void node(const std::string& id, const std::string& typeKey, JSONObject values = {},
            const std::string& parent = "") {
    apply(GraphChange::nodeCreated(GraphID(id), Meta::typeID(typeKey), std::move(values)));
    if (!parent.empty()) {
      GraphID parentType = graph_.node(GraphID(parent))->type;
      // Drops the five characters of "type:", so "type:space" becomes the key "space" that
      // relationID takes.
      std::string from = parentType.rawValue().substr(5);
      apply(GraphChange::edgeCreated(GraphID("e:" + parent + ">" + id),
                                     Meta::relationID(from, "holds", typeKey), GraphID(parent), GraphID(id),
                                     {}));
    }
  }

  // One more containment edge, from a node to a node that already exists.
  void link(const std::string& parent, const std::string& child) {
    // Both ends are looked up without a null check, so both must exist. A pair that node() has
    // already joined would get the same edge id a second time.
    std::string from = graph_.node(GraphID(parent))->type.rawValue().substr(5);
    std::string to = graph_.node(GraphID(child))->type.rawValue().substr(5);
    apply(GraphChange::edgeCreated(GraphID("e:" + parent + ">" + child), Meta::relationID(from, "holds", to),
                                   GraphID(parent), GraphID(child), {}));
  }

  void remove(const std::string& id) { apply(GraphChange::nodeRemoved(GraphID(id))); }

  // Builds a view of the graph as it stands at the call. After a later change the tests ask for a
  // new one, as the tint test does once it has removed a space.
  OvraGraph view() const { return OvraGraph(graph_); }

  void apply(GraphChange change) { graph_.apply(GraphEvent(0, std::move(change))); }

 private:
  Graph graph_;
};

JSONObject titled(const std::string& title) { return JSONObject{{"title", JSONValue(title)}}; }

// A valid colour of the node's own wins; otherwise a board takes the colour of the space that
// holds it. "Green" and the number 3 are not valid, so both boards come out as the space's green,
// while the hex value keeps its mixed case. The task gets nothing although its board has a tint,
// and loose gets nothing because its parent is the workspace, not a space.
TEST(OvraGraphColorsTest, TintsOfNodesAndBoards) {
  Builder b;
  b.node("space:green", "space", JSONObject{{"color", JSONValue("green")}}, "workspace");
  b.node("space:blue", "space", JSONObject{{"color", JSONValue("blue")}}, "workspace");
  b.node("space:plain", "space", {}, "workspace");
  b.node("inherits", "board", JSONObject{{"color", JSONValue("Green")}}, "space:green");
  b.node("numbered", "board", JSONObject{{"color", JSONValue(3)}}, "space:green");
  b.node("own", "board", JSONObject{{"color", JSONValue("red")}}, "space:blue");
  b.node("hex", "board", JSONObject{{"color", JSONValue("#A0b1C2")}}, "space:plain");
  b.node("bare", "board", {}, "space:plain");
  b.node("loose", "board", {}, "workspace");
  b.node("task", "task", JSONObject{{"color", JSONValue("nope")}}, "inherits");
  OvraGraph g = b.view();
  struct Case {
    const char* id;
    std::optional<std::string> tint;
  } cases[] = {
      {"inherits", "green"}, {"numbered", "green"}, {"own", "red"},  {"space:blue", "blue"},
      {"hex", "#A0b1C2"},    {"bare", std::nullopt}, {"loose", std::nullopt},
      {"task", std::nullopt}, {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(g.tint(GraphID(c.id)), c.tint) << c.id;
  // Without its space the board has no tint. This shows that the earlier green was inherited and
  // not made by lower-casing the board's own "Green".
  b.remove("space:green");
  EXPECT_EQ(b.view().tint(GraphID("inherits")), std::nullopt);
}

TEST(OvraGraphColorsTest, BoardsThatAreSpacesInheritOneLevelOnly) {
  // A type that is both a board and a space, nested in a circle: asking for
  // a colour must not climb (or circle) past the first space.
  Builder b;
  b.type("hybrid", {"board", "space"});
  b.contains("hybrid", "hybrid");
  b.node("top", "hybrid", JSONObject{{"color", JSONValue("teal")}});
  b.node("middle", "hybrid", {}, "top");
  // The search for a colour ends at middle, the space that holds low. The teal of middle is itself
  // inherited from top, and an inherited colour is not passed on.
  b.node("low", "hybrid", {}, "middle");
  b.node("a", "hybrid");
  b.node("b", "hybrid", {}, "a");
  // Node a already holds b, so this edge closes the circle. The assertion on the parent of a makes
  // sure that the last two expectations really run on a loop.
  b.link("b", "a");
  OvraGraph g = b.view();
  EXPECT_EQ(g.tint(GraphID("middle")), std::string("teal"));
  EXPECT_EQ(g.tint(GraphID("low")), std::nullopt);
  ASSERT_EQ(g.parent(GraphID("a"), "space")->id, GraphID("b"));  // the circle is there
  EXPECT_EQ(g.tint(GraphID("a")), std::nullopt);
  EXPECT_EQ(g.tint(GraphID("b")), std::nullopt);
}

// The bounds themselves are accepted: latitude 90 and longitude -180 pass, latitude 90.5 does not.
// Both values must be present and be numbers, so the text "10" is not converted. A failure gives
// no coordinate at all, not a partial one.
TEST(OvraGraphColorsTest, Coordinates) {
  Builder b;
  b.node("edge", "place", JSONObject{{"latitude", JSONValue(90)}, {"longitude", JSONValue(-180)}});
  b.node("north", "place", JSONObject{{"latitude", JSONValue(90.5)}, {"longitude", JSONValue(0)}});
  b.node("text", "place", JSONObject{{"latitude", JSONValue("10")}, {"longitude", JSONValue(0)}});
  b.node("half", "place", JSONObject{{"latitude", JSONValue(10)}});
  OvraGraph g = b.view();
  EXPECT_EQ(g.coordinate(GraphID("edge")), (Coordinate{90, -180}));
  EXPECT_FALSE(g.coordinate(GraphID("north")));
  EXPECT_FALSE(g.coordinate(GraphID("text")));
  EXPECT_FALSE(g.coordinate(GraphID("half")));
  EXPECT_FALSE(g.coordinate(GraphID("missing")));
}

// The board list takes boards held directly by a space. Here deep sits in a project and rootBoard
// under the workspace, so neither appears. A title that is not text reads as empty, and a
// "_taskType" that is not text reads as absent.
TEST(OvraGraphCatalogTest, SpacesBoardsAndScope) {
  Builder b;
  b.node("space:main", "space", titled("Main"), "workspace");
  b.node("space:home", "space", JSONObject{{"title", JSONValue(7)}}, "workspace");
  b.node("main", "board", titled("Inbox"), "space:main");
  b.node("b2", "list", JSONObject{{"_taskType", JSONValue(2)}}, "space:main");
  b.node("b3", "board", JSONObject{{"title", JSONValue("Chores")}, {"_taskType", JSONValue("event")}},
         "space:home");
  b.node("b4", "board", titled("Four"), "space:home");
  b.node("p", "project", titled("Plan"), "space:home");
  b.node("deep", "board", titled("Deep"), "p");
  b.node("rootBoard", "board", titled("Root"), "workspace");
  OvraGraph g = b.view();

  BoardCatalog c = g.catalog("main");
  // Space ids lose their "space:" prefix in this list, and the boards below name their space by
  // the same short key.
  EXPECT_EQ(c.spaces, (std::vector<SpaceInfo>{{"main", "Main", std::string("type:space")},
                                               {"home", "", std::string("type:space")}}));
  EXPECT_EQ(c.boards,
            (std::vector<BoardInfo>{
                {"main", "Inbox", std::string("main"), std::string("type:board"), std::nullopt},
                {"b2", "", std::string("main"), std::string("type:list"), std::nullopt},
                {"b3", "Chores", std::string("home"), std::string("type:board"), std::string("event")},
                {"b4", "Four", std::string("home"), std::string("type:board"), std::nullopt}}));
  EXPECT_EQ(c.current, "main");
  // The current node is a board here, and a board gives no scope.
  EXPECT_FALSE(c.scope);

  struct Case {
    const char* current;
    std::optional<BoardInfo> scope;
  } cases[] = {
      {"workspace", BoardInfo{"workspace", "", {}, {}, {}}},
      {"space:main", BoardInfo{"space:main", "Main", {}, {}, {}}},
      {"p", BoardInfo{"p", "Plan", {}, {}, {}}},
      {"b3", std::nullopt},
      {"deep", std::nullopt},
      {"nowhere", std::nullopt},
  };
  // A scope entry carries just an id and a name, and unlike the space list it keeps the full id
  // "space:main". An unknown id gives no scope but still comes back as current, so current does
  // not tell whether the node exists.
  for (const auto& k : cases) {
    BoardCatalog at = g.catalog(k.current);
    EXPECT_EQ(at.scope, k.scope) << k.current;
    EXPECT_EQ(at.current, k.current);
  }

  // The builder's own root is still there; x is a second workspace node, this time with a title
  // and with no spaces under it.
  Builder titledRoot;
  titledRoot.node("x", "workspace", titled("Everything"));
  EXPECT_EQ(titledRoot.view().catalog("x").scope->name, "Everything");
  EXPECT_TRUE(titledRoot.view().catalog("x").spaces.empty());
}

class TypesTest : public ::testing::Test {
 protected:
  // The fixture covers a space with two kinds of board (space:two), one with a shelf that admits
  // no tasks (space:main) and one with nothing in it (space:empty). Board a is created before
  // main, which matters for the default target of the workspace.
  TypesTest() {
    b.node("space:main", "space", {}, "workspace");
    b.node("space:two", "space", {}, "workspace");
    b.node("space:empty", "space", {}, "workspace");
    b.node("a", "board", {}, "space:two");
    b.node("main", "board", {}, "space:main");
    b.node("b", "list", {}, "space:two");
    b.node("shelf", "shelf", {}, "space:main");
  }
  std::vector<std::string> keys(const std::vector<TypeInfo>& types) {
    std::vector<std::string> result;
    for (const auto& t : types) result.push_back(t.key);
    return result;
  }
  Builder b;
};

// A board's task types are those that its own type may contain. A space contains none directly and
// so gives an empty list, while an unknown id gives both task types of the graph.
TEST_F(TypesTest, TaskTypesAndDefaults) {
  b.node("picky", "board", JSONObject{{"_taskType", JSONValue("event")}}, "space:main");
  b.node("odd", "board", JSONObject{{"_taskType", JSONValue("list")}}, "space:main");
  b.node("numeric", "board", JSONObject{{"_taskType", JSONValue(1)}}, "space:main");
  OvraGraph g = b.view();
  EXPECT_EQ(keys(g.taskTypes(GraphID("main"))), (std::vector<std::string>{"task", "event"}));
  EXPECT_EQ(keys(g.taskTypes(GraphID("b"))), (std::vector<std::string>{"task"}));
  EXPECT_TRUE(g.taskTypes(GraphID("space:main")).empty());
  EXPECT_EQ(keys(g.taskTypes(GraphID("missing"))), (std::vector<std::string>{"task", "event"}));

  // The board's "_taskType" counts only if it names a type that the board admits. "list" is a type
  // but not one a board can hold, and 1 is not text, so both boards fall back to task, the first
  // admitted type.
  EXPECT_EQ(g.defaultTaskType(GraphID("picky"))->key, "event");
  EXPECT_EQ(g.defaultTaskType(GraphID("odd"))->key, "task");
  EXPECT_EQ(g.defaultTaskType(GraphID("numeric"))->key, "task");
  EXPECT_FALSE(g.defaultTaskType(GraphID("shelf")));
  // A space can have a default although its own list of task types is empty; space:empty, with no
  // boards, has none. The unknown id has no default either, even though taskTypes() lists types
  // for it.
  EXPECT_EQ(g.defaultTaskType(GraphID("space:main"))->key, "task");
  EXPECT_FALSE(g.defaultTaskType(GraphID("space:empty")));
  EXPECT_FALSE(g.defaultTaskType(GraphID("missing")));

  struct Case {
    const char* scope;
    const char* target;
  } cases[] = {{"space:main", "main"}, {"space:two", "a"}, {"a", "a"},
               {"space:empty", "space:empty"}, {"workspace", "main"}, {"missing", "missing"}};
  // A board is its own target, and a space leads to one of its boards. An empty space or an
  // unknown id comes back unchanged, so the result need not be a board. The workspace gives main
  // although a was created earlier, so the age of a board does not decide.
  for (const auto& c : cases) EXPECT_EQ(g.defaultTarget(GraphID(c.scope)), GraphID(c.target)) << c.scope;
}

// Role texts and type keys are texts: every question of the view compares
// them under canonical equivalence ("é" precomposed equals "e" followed by a
// combining acute), as the catalog's own lookups do.
TEST_F(TypesTest, RolesAndTypeKeysCompareCanonically) {
  const std::string composed = "caf\xC3\xA9";
  const std::string decomposed = "cafe\xCC\x81";
  // Builder::type would derive the node id from the key, whose spelling is what varies here. This
  // helper and the next take plain ids by hand, so two types with equal keys are still two
  // separate nodes.
  auto typeNode = [&](const char* id, const std::string& key, JSONValue::Array roles) {
    b.apply(GraphChange::nodeCreated(GraphID(id), Meta::type(),
                                     JSONObject{{"key", JSONValue(key)}, {"roles", JSONValue(std::move(roles))}}));
  };
  auto holds = [&](const char* id, const char* from, const char* to) {
    b.apply(GraphChange::edgeCreated(GraphID(id), Meta::relation(), GraphID(from), GraphID(to),
                                     JSONObject{{"key", JSONValue("holds")}, {"contains", JSONValue(true)}}));
  };
  // Two task types whose keys are one text spelled two ways; the first also
  // carries a role spelled decomposed. Board "a" admits the first, list "b"
  // the second.
  typeNode("type:cafe-a", decomposed, {JSONValue("task"), JSONValue(decomposed)});
  typeNode("type:cafe-b", composed, {JSONValue("task")});
  // The id has the form that Builder::node gets from relationID for "board" and "cafe-a", so the
  // edge that places c1 in board a refers to this relation.
  holds("rel:board.holds.cafe-a", "type:board", "type:cafe-a");
  holds("rel:list.holds.cafe-b", "type:list", "type:cafe-b");
  b.node("c1", "cafe-a", {}, "a");
  b.node("picky", "board", JSONObject{{"_taskType", JSONValue(composed)}}, "space:main");
  OvraGraph g = b.view();

  const Node c1 = *g.graph().node(GraphID("c1"));
  EXPECT_TRUE(g.has(c1, composed));
  EXPECT_EQ(g.children(GraphID("a"), composed).size(), 1u);
  EXPECT_EQ(g.nodes(composed).size(), 1u);
  // The stored text has the same bytes as the key of cafe-b, but picky is of type board, which
  // admits cafe-a and not cafe-b. The answer therefore comes from canonical comparison among the
  // admitted types, not from equal bytes.
  EXPECT_EQ(g.defaultTaskType(GraphID("picky"))->id, GraphID("type:cafe-a"));
  // The task set of a space holds each key once, first spelling first.
  EXPECT_EQ(g.taskSet(GraphID("space:two")).ids(), (std::vector<std::string>{"task", "event", decomposed}));
}

// Limits on the space itself win; otherwise those of its boards are added up and clamped. A
// waiting sum needs a waiting limit on each board: 2+5+1 gives 8 active but no waiting limit,
// because the third board lacks one. A board with unreadable limits counts as the standard 3
// active, hence 3+2=5.
TEST(ScopeLimitsTest, SumsAndFallBacks) {
  // A waiting sum of 0 discards the whole sum. Two boards with 1 active and 0 waiting add up to 2
  // and 0, and the answer is the standard 3 without a waiting limit; replacing each board by the
  // standard would have given 6. Two limits of 9000000000000000000 exceed a signed 64-bit integer
  // when added, so the addition must saturate before the clamp to 99.
  struct Case {
    const char* name;
    std::vector<std::string> boardLimits;  // "" for no "_limits"
    std::string spaceLimits;               // "" for none
    // The inner pair is the active limit and the optional waiting limit. The flag is true when the
    // limits come from the queried node itself; those are not clamped, so 0 and 200 pass through
    // as they are.
    ScopeLimits expected;
  } cases[] = {
      {"sums", {R"({"active":2,"waiting":1})", R"({"active":5,"waiting":4})"}, "", {{7, 5}, false}},
      {"one board without waiting",
       {R"({"active":2,"waiting":1})", R"({"active":5,"waiting":4})", R"({"active":1})"}, "", {{8, {}}, false}},
      {"unreadable limits count as standard", {R"("3")", R"({"active":2,"waiting":null})"}, "", {{5, {}}, false}},
      {"active clamped to 99", {R"({"active":60})", R"({"active":60})"}, "", {{99, {}}, false}},
      {"active raised to 1", {R"({"active":0})", R"({"active":-4})"}, "", {{1, {}}, false}},
      {"waiting clamped to 99", {R"({"active":1,"waiting":90})", R"({"active":1,"waiting":90})"}, "",
       {{2, 99}, false}},
      {"waiting 0 refused", {R"({"active":1,"waiting":0})", R"({"active":1,"waiting":0})"}, "", {{3, {}}, false}},
      {"huge sums saturate", {R"({"active":9000000000000000000})", R"({"active":9000000000000000000})"}, "",
       {{99, {}}, false}},
      {"own limits win", {R"({"active":9})"}, R"({"active":4})", {{4, {}}, true}},
      {"own limits unchecked", {}, R"({"active":0,"waiting":200})", {{0, 200}, true}},
      {"no boards", {}, "", {{3, {}}, false}},
      {"own limits unreadable", {}, R"({"waiting":2})", {{3, {}}, false}},
  };
  for (const auto& c : cases) {
    Builder b;
    JSONObject spaceValues;
    if (!c.spaceLimits.empty()) spaceValues.set("_limits", parse(c.spaceLimits));
    b.node("space:s", "space", spaceValues, "workspace");
    int n = 0;
    for (const auto& l : c.boardLimits) {
      JSONObject values;
      if (!l.empty()) values.set("_limits", parse(l));
      std::string id = "b";
      id.append(std::to_string(n++));  // not `"b" + ...`: GCC 12 warns falsely (-Wrestrict) when optimising
      b.node(id, "board", values, "space:s");
    }
    EXPECT_EQ(b.view().scopeLimits(GraphID("space:s")), c.expected) << c.name;
  }

  Builder b;
  b.node("space:s", "space", {}, "workspace");
  b.node("plain", "board", {}, "space:s");
  b.node("text", "board", JSONObject{{"_limits", JSONValue("3")}}, "space:s");
  b.node("own", "board", JSONObject{{"_limits", parse(R"({"active":2,"waiting":1,"x":true})")}}, "space:s");
  OvraGraph g = b.view();
  // A plain board has no boards below it to add up, so it shows its own limits or the standard 3.
  // An extra key such as "x" does not make limits unreadable, but a text in place of the object
  // does.
  EXPECT_EQ(g.scopeLimits(GraphID("plain")), (ScopeLimits{{3, {}}, false}));
  EXPECT_EQ(g.scopeLimits(GraphID("text")), (ScopeLimits{{3, {}}, false}));
  EXPECT_EQ(g.scopeLimits(GraphID("own")), (ScopeLimits{{2, 1}, true}));
  EXPECT_EQ(g.scopeLimits(GraphID("missing")), (ScopeLimits{{3, {}}, false}));
  // limits() gives the same reading without the flag, so its result alone does not show whether a
  // standard value was set on the board or filled in.
  EXPECT_EQ(g.limits(GraphID("own")), (Limits{2, 1}));
  EXPECT_EQ(g.limits(GraphID("text")), Limits::standard());
}

// The set of a space joins the types that its boards admit, without repeats: a brings task and
// event, the list b brings task again. A space without boards and a board that admits no tasks
// both get the task set of the first space in the standard workspace schema.
TEST_F(TypesTest, TaskSetsOfScopes) {
  OvraGraph g = b.view();
  TypeSet two = g.taskSet(GraphID("space:two"));
  EXPECT_EQ(two.kind(), RecordKind::task);
  EXPECT_EQ(two.ids(), (std::vector<std::string>{"task", "event"}));
  EXPECT_FALSE(two.title);
  EXPECT_EQ(g.taskSet(GraphID("b")).ids(), std::vector<std::string>{"task"});
  EXPECT_EQ(g.taskSet(GraphID("space:empty")), WorkspaceSchema::standard().space.front().task);
  EXPECT_EQ(g.taskSet(GraphID("shelf")), WorkspaceSchema::standard().space.front().task);
  // The task type here has no schema: the empty schema titled with the type.
  RecordSchema task = two.types.front().schema;
  EXPECT_EQ(task.kind, RecordKind::task);
  EXPECT_EQ(task.title, std::string("task"));
  EXPECT_TRUE(task.properties.empty());
}

TEST(TypeSchemaTest, StrictLenientAndEmptyReadings) {
  TypeInfo strict;
  strict.id = GraphID("type:chore");
  strict.key = "chore";
  strict.title = "Chore";
  strict.roles = {"zone", "task"};
  // Written out as JSON and read back, the standard task schema changes only in its title, which
  // the type's title replaces. The role "zone" comes first, yet the kind is task, so a role that
  // gives no kind is passed over.
  strict.schema = WorkspaceSchema::standardTaskSchema().json(false);
  RecordSchema read = OvraGraph::parsedSchema(strict);
  RecordSchema expected = RecordSchema::standard();
  expected.title = "Chore";
  EXPECT_EQ(read, expected);

  TypeInfo lenient = strict;
  // This schema lacks the title and stage properties that the standard one has, yet its size field
  // is still read. Its own title "Own" loses to the title of the type.
  lenient.schema = parse(R"({"type":"object","title":"Own","properties":{"size":{"type":"number"}}})");
  read = OvraGraph::parsedSchema(lenient);
  EXPECT_EQ(read.kind, RecordKind::task);
  EXPECT_EQ(read.title, std::string("Chore"));
  ASSERT_EQ(read.properties.size(), 1u);
  EXPECT_EQ(read.properties[0].name, "size");

  TypeInfo broken = strict;
  // A schema value that is not an object leads to an empty schema, not to an error. The kind is
  // taken from the roles all the same, and for location it is group.
  broken.roles = {"location"};
  broken.schema = JSONValue(5);
  read = OvraGraph::parsedSchema(broken);
  EXPECT_EQ(read, (RecordSchema(RecordKind::group, std::nullopt, std::string("Chore"), std::nullopt, {}, {})));

  TypeInfo unreadable = strict;
  // A schema with a property that cannot be read ends up without properties, again without an
  // exception.
  unreadable.schema = parse(R"({"type":"object","properties":{"Bad":{"type":"string"}}})");
  EXPECT_TRUE(OvraGraph::parsedSchema(unreadable).properties.empty());

  TypeInfo none = strict;
  none.schema.reset();
  none.roles = {"board"};
  EXPECT_EQ(OvraGraph::parsedSchema(none), (RecordSchema(RecordKind::board, std::nullopt, std::string("Chore"), std::nullopt, {}, {})));

  // Through the shared cache.
  EXPECT_EQ(OvraGraph::schema(lenient), OvraGraph::parsedSchema(lenient));
  // The order matters: the schema() call above has put its result into the shared cache, and this
  // looks it up with the type record as the key.
  EXPECT_EQ(SchemaCache::shared().get(lenient), OvraGraph::parsedSchema(lenient));
}

// The cache holds 512 entries. Storing one more new record first drops all of them, so the count
// falls from 512 to 1 and even entry 1, found just before, is gone. Callers must be ready for a
// miss at any time.
TEST(SchemaCacheTest, EmptiesWholeWhenFull) {
  SchemaCache cache;
  // Each number gives a different id and key, so 512 calls make 512 separate entries instead of
  // overwriting one.
  auto typeNumber = [](int n) {
    TypeInfo t;
    t.id = GraphID("type:t" + std::to_string(n));
    t.key = "t" + std::to_string(n);
    return t;
  };
  for (int n = 1; n <= 512; ++n) cache.set(typeNumber(n), RecordSchema());
  EXPECT_EQ(cache.count(), 512u);
  EXPECT_TRUE(cache.get(typeNumber(1)));
  cache.set(typeNumber(513), RecordSchema());
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.get(typeNumber(513)));
  EXPECT_FALSE(cache.get(typeNumber(1)));

  // A changed type record is a new key; absent removes.
  TypeInfo changed = typeNumber(513);
  changed.title = "other";
  EXPECT_FALSE(cache.get(changed));
  cache.set(typeNumber(513), std::nullopt);
  EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
}  // namespace ovra
