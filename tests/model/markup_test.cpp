/*
 * Checks the built-in markup of a graph: the base types and relations, the seed of its first
 * nodes, and the upgrade that brings an older graph up to date without undoing the user's edits.
 * Seed and upgrade only return a list of changes; the graph moves on when a test performs them,
 * and a second plan is then expected to be empty. Removed identifiers and earlier titles influence
 * the plans, so the steps by which a test builds its graph matter as much as the final state.
 * Older graphs come from an edited copy of the base document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "graph/field_change.h"
#include "graph/graph.h"
#include "graph/meta.h"
#include "graph/type_graph_document.h"
#include "model/board_catalog.h"
#include "model/markup.h"
#include "model/role.h"

namespace ovra {
namespace {

using Changes = std::vector<GraphChange>;

// Returns a copy, because the parsed value is a temporary that ends with this statement. The text
// must be a JSON object; the result is not checked.
JSONObject obj(const char* json) { return *JSONValue::parse(json).object(); }

std::vector<std::string> keysOf(const std::vector<TypeInfo>& types) {
  std::vector<std::string> keys;
  for (const TypeInfo& t : types) keys.push_back(t.key);
  return keys;
}

// Names come in stored order, so tests can check where a property stands and not just that it
// exists. An unknown type or one without a schema gives an empty list.
std::vector<std::string> propertyNames(const Graph& graph, std::string_view typeKey) {
  std::vector<std::string> names;
  std::optional<TypeInfo> type = graph.typeWithKey(typeKey);
  if (!type || !type->schema) return names;
  return type->schema->object()->get("properties")->object()->keys();
}

// Each change becomes an event of its own, all with the same date, applied in list order. A node
// must therefore come before its edges, and a creation before its removal.
void applyAll(Graph& graph, const Changes& changes, Date at = Meta::origin) {
  for (const GraphChange& c : changes) graph.apply(GraphEvent(at, c));
}

TEST(MarkupVocabularyTest, Constants) {
  // Neither schedule nor zone is in this list, although the base graph has a type for both. Code
  // that walks Role::all will not meet them.
  EXPECT_EQ(Role::all.size(), 12u);
  EXPECT_EQ(std::count(Role::all.begin(), Role::all.end(), Role::schedule), 0);
  EXPECT_EQ(std::count(Role::all.begin(), Role::all.end(), Role::zone), 0);
  // Seed creates its nodes under these three identifiers. With other values it would no longer
  // recognise the nodes of a graph seeded earlier.
  EXPECT_EQ(Markup::root, GraphID(Role::workspace));
  EXPECT_EQ(Markup::mainBoard, GraphID("main"));
  EXPECT_EQ(Markup::mainBoard, GraphID(BoardInfo::mainID));
  EXPECT_EQ(Markup::mainSpace, GraphID("space:main"));
  EXPECT_EQ(Markup::System::zoneFactKey("2025-03-05"), "_zone@2025-03-05");
}

TEST(MarkupVocabularyTest, SystemValuesPassClosedSchemas) {
  // The base board schema forbids other properties; system values still pass.
  Graph graph = Markup::fresh(0);
  JSONObject values = obj(R"({"id":"b","title":"B","_taskType":"task"})");
  values.set(Markup::System::limits, JSONValue(obj(R"({"active":2,"waiting":1})")));
  // The day is part of the key, so a fixed list of schema properties could not cover it; the check
  // has to recognise system keys by themselves.
  values.set(Markup::System::zoneFactKey("2025-03-05"), JSONValue(true));
  EXPECT_NO_THROW(graph.perform({GraphChange::nodeCreated("B", "type:board", values)}, 1));
  // The counter-check: an ordinary unknown key "x" is refused, which proves that the schema is
  // closed and that the values above passed because they are system values.
  EXPECT_THROW(graph.perform({GraphChange::nodeCreated("C", "type:board",
                                                       obj(R"({"id":"c","title":"C","x":1})"))},
                             2),
               GraphError);
}

TEST(MarkupBaseTest, BaseGraphHoldsExactlyTheBaseTypesAndRelations) {
  Graph graph = Markup::baseGraph();
  // The list is compared with its order, which has an effect: seed takes the first type that has
  // the role it needs.
  std::vector<TypeInfo> types = graph.types();
  EXPECT_EQ(keysOf(types),
            (std::vector<std::string>{"workspace", "space", "board", "task", "project", "person",
                                      "group", "location", "event", "comment", "note", "audio",
                                      "schedule", "zone"}));
  EXPECT_EQ(graph.relations().size(), 33u);
  // The event type also carries the task role. Upgrade repairs a graph where that role is missing,
  // as the later tests show.
  EXPECT_EQ(graph.typeWithKey("event")->roles, (std::vector<std::string>{"task", "event"}));
  // A relation is stored as an edge between type nodes. The open end, written as * in the
  // identifier, is the node for types itself.
  EXPECT_EQ(graph.relation("rel:*.audio.audio")->from, Meta::type());
  EXPECT_TRUE(graph.relation("rel:board.tasks.event")->contains);
  // Every base element and event is dated at the origin; only the bootstrap
  // items and the base types and relations exist.
  EXPECT_EQ(graph.liveNodes().size(), 1u + 14u);
  EXPECT_EQ(graph.liveEdges().size(), 1u + 33u);
  // The graph has 15 nodes and 34 edges but only 47 events: the one bootstrap node and the one
  // bootstrap edge are present without an event.
  EXPECT_EQ(graph.events().size(), 14u + 33u);
  for (const Node& n : graph.liveNodes()) EXPECT_EQ(n.createdAt, 0) << n.id;
  for (const Edge& e : graph.liveEdges()) EXPECT_EQ(e.createdAt, 0) << e.id;
  // The document keeps its key order when stored.
  EXPECT_EQ(graph.typeWithKey("person")->schema->object()->keys(),
            (std::vector<std::string>{"type", "properties", "required", "additionalProperties"}));
  EXPECT_EQ(graph.typeWithKey("workspace")->schema->object()->keys(),
            (std::vector<std::string>{"type", "properties", "additionalProperties"}));
  EXPECT_EQ(propertyNames(graph, "location"),
            (std::vector<std::string>{"id", "title", "color", "address", "latitude", "longitude",
                                      "notes", "createdAt"}));
  // A type without a description reads as having none, not as having an empty one.
  EXPECT_EQ(graph.typeWithKey("person")->description, std::nullopt);
  // Exporting the base graph gives back the document.
  EXPECT_EQ(TypeGraphDocument::exportGraph(graph), Markup::base());
}

TEST(MarkupBaseTest, BaseGraphPassesTheCheckedPath) {
  // baseGraph() applies the document without checking values; every change
  // must pass perform's checks, and give the same events.
  Graph checked;
  // The changes are worked out against an empty graph, so the list holds the whole document: 14
  // types and 33 relations.
  const Changes changes = TypeGraphDocument::changes(Markup::base(), checked, false);
  ASSERT_EQ(changes.size(), 14u + 33u);
  // The date must be the origin, where baseGraph() puts its events, because the events are
  // compared whole below.
  ASSERT_NO_THROW(checked.perform(changes, Meta::origin));
  const Graph base = Markup::baseGraph();
  // An ASSERT, since the loop indexes both lists by the length of one.
  ASSERT_EQ(checked.events().size(), base.events().size());
  for (std::size_t i = 0; i < base.events().size(); ++i) {
    EXPECT_EQ(checked.events()[i], base.events()[i]) << i;
  }
}

TEST(MarkupBaseTest, SeedOfTheBaseGraph) {
  Changes seed = Markup::seed(Markup::baseGraph());
  // The order is part of the result: parents come first, and an edge follows both of its ends.
  // Edge identifiers are built from those ends, "seed:" then from, ">" and to, so a later seed can
  // tell that an edge was made before, even if it has been removed.
  Changes expected = {
      GraphChange::nodeCreated("workspace", "type:workspace", JSONObject()),
      GraphChange::nodeCreated("space:main", "type:space", JSONObject()),
      GraphChange::edgeCreated("seed:workspace>space:main", "rel:workspace.spaces.space",
                               "workspace", "space:main", JSONObject()),
      GraphChange::nodeCreated("main", "type:board", JSONObject()),
      GraphChange::edgeCreated("seed:space:main>main", "rel:space.boards.board", "space:main",
                               "main", JSONObject()),
  };
  EXPECT_EQ(seed, expected);
}

TEST(MarkupBaseTest, FreshGraph) {
  // Shows the rounding of dates to milliseconds. 1.0625 is exact in binary, so 1062.5 ms is a true
  // tie, and it goes up to 1.063; rounding to even would give 1.062.
  Graph graph = Markup::fresh(1.0625);
  EXPECT_TRUE(Markup::seed(graph).empty());
  EXPECT_TRUE(Markup::upgrade(graph).empty());
  std::set<std::string> plain;
  for (const Node& n : graph.liveNodes()) {
    // Types are nodes as well, including the bootstrap one, so they are filtered out to leave the
    // seeded nodes.
    if (n.type != Meta::type()) plain.insert(n.id.rawValue());
  }
  EXPECT_EQ(plain, (std::set<std::string>{"workspace", "space:main", "main"}));
  ASSERT_EQ(graph.events().size(), 14u + 33u + 5u);
  for (std::size_t i = 0; i < graph.events().size(); ++i) {
    // The first 47 events are the base markup at the origin; the last 5 are the seed, three nodes
    // and two edges, with the date given to fresh.
    EXPECT_EQ(graph.events()[i].at(), i < 47 ? 0.0 : 1.063) << i;
  }
  EXPECT_TRUE(graph.node("main")->values.isEmpty());
  EXPECT_EQ(graph.children("space:main").size(), 1u);
}

TEST(MarkupBaseTest, SeedRespectsWhatIsThereAndWhatWasRemoved) {
  Graph graph = Markup::fresh(5);
  // The main space lost its containment edge; the main board was removed.
  applyAll(graph, {GraphChange::edgeRemoved("seed:workspace>space:main"),
                   GraphChange::nodeRemoved("main")});
  // Neither comes back: both identifiers are in the graph's history, and creating them again would
  // undo the user's removal each time seed runs.
  EXPECT_TRUE(Markup::seed(graph).empty());

  // The edge id was never used, but a live edge of the relation leads there.
  Graph other = Markup::baseGraph();
  applyAll(other, {GraphChange::nodeCreated("workspace", "type:workspace", JSONObject()),
                   GraphChange::nodeCreated("space:main", "type:space", JSONObject()),
                   GraphChange::edgeCreated("mine", "rel:workspace.spaces.space", "workspace",
                                            "space:main", JSONObject())});
  Changes seed = Markup::seed(other);
  // Only the main board and its edge are left to create. A second edge from the workspace to the
  // space would repeat the containment that "mine" already provides.
  ASSERT_EQ(seed.size(), 2u);
  EXPECT_EQ(seed[0].subject(), GraphID("main"));
}

TEST(MarkupBaseTest, SeedTakesTheFirstTypeOfTheRole) {
  Graph graph = Markup::baseGraph();
  // The order of -1 puts this type ahead of the built-in board, which has the same role, so it is
  // the first one that seed finds.
  graph.perform({GraphChange::nodeCreated("type:lane", Meta::type(),
                                          obj(R"({"key":"lane","title":"Lane","roles":["board"],
                                                  "_order":-1})"))},
                1);
  Changes seed = Markup::seed(graph);
  ASSERT_EQ(seed.size(), 4u);  // no containment from space to lane: no edge
  EXPECT_EQ(seed[3], GraphChange::nodeCreated("main", "type:lane", JSONObject()));
}

// ---- Upgrades --------------------------------------------------------------

JSONValue::Array& arrayOf(JSONValue& doc, const char* key) {
  // The reference points into the document, so edits through it change the document itself. The
  // key must exist and hold an array.
  return *doc.object()->get(key)->array();
}

// Returns a reference so that callers edit the entry in place. An unknown key throws, so a test
// cannot go on with an older markup that was never changed.
JSONObject& typeEntry(JSONValue& doc, std::string_view key) {
  for (JSONValue& t : arrayOf(doc, "types")) {
    if (*t.object()->get("key")->string() == key) return *t.object();
  }
  throw std::runtime_error("no type");
}

// The key alone is not enough: "budget" leads to project, space and board. The from end is not
// compared, so the first entry with this key and target is the one returned.
JSONObject& relationEntry(JSONValue& doc, std::string_view key, std::string_view to) {
  for (JSONValue& r : arrayOf(doc, "relations")) {
    if (*r.object()->get("key")->string() == key && *r.object()->get("to")->string() == to) {
      return *r.object();
    }
  }
  throw std::runtime_error("no relation");
}

void dropRelations(JSONValue& doc, const std::function<bool(const JSONObject&)>& drop) {
  // Erasing moves the remaining entries, so references taken from relationEntry before this call
  // must not be used after it.
  std::erase_if(arrayOf(doc, "relations"), [&](const JSONValue& r) { return drop(*r.object()); });
}

JSONObject& propertiesOf(JSONObject& type) {
  return *type.get("schema")->object()->get("properties")->object();
}

// The markup of an earlier version: no "waitsFor", an event type without the
// task role and its relations, a location with "map" and without the
// coordinates and colour, an audio type without "timing", the old window and
// schedule wording, no added relations and no schedules of spaces.
JSONValue olderMarkup() {
  // Starting from the current base means the older form differs only in the edits below; whatever
  // is later added to the base appears here too unless it is taken out.
  JSONValue doc = Markup::base();
  JSONObject& event = typeEntry(doc, "event");
  event.set("roles", JSONValue(JSONValue::Array{"event"}));
  propertiesOf(event).remove("stage");
  JSONObject& location = typeEntry(doc, "location");
  for (const char* name : {"color", "latitude", "longitude"}) propertiesOf(location).remove(name);
  // This has to match the retired built-in form exactly. With another title, upgrade treats the
  // property as the user's and keeps it.
  propertiesOf(location).set("map", JSONValue(obj(R"({"type":"string","title":"Карта","format":"uri"})")));
  JSONObject& audio = typeEntry(doc, "audio");
  audio.set("title", JSONValue("Audio"));
  propertiesOf(audio).remove("timing");
  typeEntry(doc, "zone").set("title", JSONValue("Zone"));
  // The old wording comes from the table itself, because upgrade must recognise it to replace it.
  // The code relies on the table's order: entry 0 is for schedule, entry 1 for zone.
  typeEntry(doc, "zone").set("description", JSONValue(std::string(Markup::renamedDescriptions()[1].oldDescription)));
  typeEntry(doc, "schedule").set("description", JSONValue(std::string(Markup::renamedDescriptions()[0].oldDescription)));
  relationEntry(doc, "audio", "audio").set("title", JSONValue("Audio"));
  relationEntry(doc, "zones", "zone").set("title", JSONValue("Zones"));
  relationEntry(doc, "zone", "zone").set("title", JSONValue("Zone"));
  relationEntry(doc, "zone", "zone").set("inverseTitle", JSONValue("Zone Tasks"));
  for (const char* to : {"project", "space", "board"}) {
    relationEntry(doc, "budget", to).set("inverseTitle", JSONValue("Budget Zones"));
  }
  // This comes last, after the edits that look up relations. Dropping relations at either end of
  // event also removes tasks from board to event, which upgrade has to bring back.
  dropRelations(doc, [](const JSONObject& r) {
    std::string from = *r.get("from")->string();
    std::string to = *r.get("to")->string();
    std::string key = *r.get("key")->string();
    return from == "event" || to == "event" || key == "waitsFor" || key == "schedules" ||
           (key == "location" && (from == "person" || from == "project"));
  });
  return doc;
}

// Uses perform, so a document that breaks the graph's rules fails here and not later in the test.
// The dates match those of a real base graph.
Graph graphOf(const JSONValue& doc) {
  Graph graph;
  graph.perform(TypeGraphDocument::changes(doc, graph, false), Meta::origin);
  return graph;
}

TEST(MarkupUpgradeTest, OlderGraphComesUpToTheBaseMarkupAndStaysThere) {
  Graph graph = graphOf(olderMarkup());
  // One location has a value for "map" and the other has none. Upgrade must clear the first and
  // leave the second exactly as it is.
  graph.perform({GraphChange::nodeCreated("L1", "type:location",
                                          obj(R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Home","map":"https://m.example/1"})")),
                 GraphChange::nodeCreated("L2", "type:location", obj(R"({"id":"7F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Office"})"))},
                100);
  Changes plan = Markup::upgrade(graph);
  ASSERT_FALSE(plan.empty());
  graph.perform(plan, Meta::origin);
  // A plan that has been performed must leave nothing to do, or each further upgrade would add the
  // same events to the history again.
  EXPECT_TRUE(Markup::upgrade(graph).empty());
  // Every type and relation now matches the base document exactly.
  EXPECT_EQ(TypeGraphDocument::changes(Markup::base(), graph, false), Changes());
  EXPECT_FALSE(graph.node("L1")->values.contains("map"));
  EXPECT_EQ(graph.node("L2")->values, obj(R"({"id":"7F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Office"})"));
  EXPECT_EQ(propertyNames(graph, "location"),
            (std::vector<std::string>{"id", "title", "color", "address", "latitude", "longitude",
                                      "notes", "createdAt"}));
  EXPECT_TRUE(graph.relation("rel:board.tasks.event")->contains);
}

TEST(MarkupUpgradeTest, PassesKeepTheirOrderAndEmitNoDates) {
  Changes plan = Markup::upgrade(graphOf(olderMarkup()));
  // Pass 2 (event roles) comes first here, pass 9 (tasks of events) last.
  ASSERT_GE(plan.size(), 2u);
  EXPECT_EQ(plan.front().subject(), GraphID("type:event"));
  // The whole change is compared, so the titles and the many and contains flags must match as well
  // as the identifier.
  EXPECT_EQ(plan.back(), GraphChange::edgeCreated("rel:board.tasks.event", Meta::relation(),
                                                  "type:board", "type:event",
                                                  obj(R"({"key":"tasks","title":"Tasks",
                                                  "inverseTitle":"Boards","many":true,"contains":true})")));
  // Values are cleared before the type loses the property.
  auto at = [&](const GraphID& id) {
    return std::find_if(plan.begin(), plan.end(), [&](const GraphChange& c) { return c.subject() == id; });
  };
  // These relations never existed in the older graph, so they are created. Restoring is for an
  // edge whose identifier is already in the history.
  EXPECT_EQ(at("rel:*.waitsFor.*")->kind(), GraphChange::Kind::edgeCreated);
  EXPECT_EQ(at("rel:person.location.location")->kind(), GraphChange::Kind::edgeCreated);
  EXPECT_EQ(at("rel:space.schedules.schedule")->kind(), GraphChange::Kind::edgeCreated);
}

TEST(MarkupUpgradeTest, MissingTypeArrivesWithItsRelationsUnlessTheUserRemovedIt) {
  JSONValue doc = Markup::base();
  std::erase_if(arrayOf(doc, "types"), [](const JSONValue& t) { return *t.object()->get("key")->string() == "audio"; });
  // Relations that lead to the type must go with it, since an edge needs both of its ends.
  dropRelations(doc, [](const JSONObject& r) { return *r.get("to")->string() == "audio"; });
  Graph without = graphOf(doc);
  Changes plan = Markup::upgrade(without);
  // Just two changes, the type first: the edge of its relation cannot be created before the node
  // it leads to.
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].subject(), GraphID("type:audio"));
  EXPECT_EQ(plan[1].subject(), GraphID("rel:*.audio.audio"));

  // The user removed the type: it stays away, and so do its relations.
  Graph removed = Markup::fresh(0);
  // The edge is removed before the type it leads to, as a user would leave the graph with both
  // gone.
  applyAll(removed, {GraphChange::edgeRemoved("rel:*.audio.audio"), GraphChange::nodeRemoved("type:audio")}, 10);
  EXPECT_TRUE(Markup::upgrade(removed).empty());

  // Also when the removed type had another identifier.
  Graph renamed = graphOf(doc);
  // The removed type is "t-9", but its key is "audio". A search for "type:audio" alone would miss
  // it and bring the type back.
  applyAll(renamed, {GraphChange::nodeCreated("t-9", Meta::type(), obj(R"({"key":"audio","title":"A"})")),
                     GraphChange::nodeRemoved("t-9")}, 10);
  EXPECT_TRUE(Markup::upgrade(renamed).empty());
}

TEST(MarkupUpgradeTest, UserEditsAreKept) {
  Graph graph = Markup::fresh(0);
  std::optional<TypeInfo> location = graph.typeWithKey("location");
  // Works on copies and patches the result back, because a patch sets the whole "schema" value;
  // there is no change for a single property.
  JSONValue schema = *location->schema;
  // The user drops "color" from locations and renames the windows to "Zone"
  // from another title: neither comes back.
  JSONObject withoutColor = *schema.object();
  JSONObject props = *withoutColor.get("properties")->object();
  props.remove("color");
  withoutColor.set("properties", JSONValue(props));
  graph.perform({GraphChange::nodePatched("type:location", JSONObject{{"schema", JSONValue(withoutColor)}}),
                 GraphChange::nodePatched("type:zone", JSONObject{{"title", "Slots"}})},
                10);
  // The title goes from "Time Window" to "Slots" to "Zone". The last equals the old built-in
  // title, so only the history shows that the user chose it.
  graph.perform({GraphChange::nodePatched("type:zone", JSONObject{{"title", "Zone"}})}, 20);
  // A removed edge with an added relation's identifier is not created again.
  applyAll(graph, {GraphChange::edgeRemoved("rel:person.location.location")}, 30);
  // Nor is a removed schedules relation of spaces.
  applyAll(graph, {GraphChange::edgeRemoved("rel:space.schedules.schedule")}, 40);
  // One empty plan covers all the edits above: the dropped property, the title and the two removed
  // relations.
  EXPECT_TRUE(Markup::upgrade(graph).empty());
}

TEST(MarkupUpgradeTest, UntouchedOldTitleIsRenamed) {
  Graph graph = Markup::fresh(0);
  // Here "Zone" replaces the current built-in title directly, with no other title between; that
  // counts as the user's choice too.
  graph.perform({GraphChange::nodePatched("type:zone", JSONObject{{"title", "Zone"}})}, 10);
  // "Zone" was set over another title: the user's wording.
  EXPECT_TRUE(Markup::upgrade(graph).empty());
  // In this graph the type was created with the title "Zone", so nothing was replaced by it and
  // upgrade may rename it.
  Graph old = graphOf(olderMarkup());
  Changes plan = Markup::upgrade(old);
  // Whole changes are compared, so the title must arrive in a patch of its own, although the
  // description of this type is outdated as well.
  EXPECT_NE(std::find(plan.begin(), plan.end(),
                      GraphChange::nodePatched("type:zone", JSONObject{{"title", "Time Window"}})),
            plan.end());
}

TEST(MarkupUpgradeTest, RepairedEventRestoresARemovedTasksRelation) {
  Graph graph = Markup::fresh(0);
  // Without "task" the type no longer has the form upgrade expects, which starts the repair.
  JSONObject roles{{"roles", JSONValue(JSONValue::Array{"event"})}};
  applyAll(graph, {GraphChange::nodePatched("type:event", roles),
                   GraphChange::edgeRemoved("rel:board.tasks.event")}, 10);
  Changes plan = Markup::upgrade(graph);
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.front().subject(), GraphID("type:event"));
  // Restored, not created: the identifier is already taken by the removed edge. This relation
  // returns although it was removed, because the repair of the event type brings it along.
  EXPECT_EQ(plan.back(), GraphChange::edgeRestored("rel:board.tasks.event"));
  graph.perform(plan, Meta::origin);
  EXPECT_TRUE(Markup::upgrade(graph).empty());
}

TEST(MarkupUpgradeTest, RepairedEventLeavesARemovedRelationOfItsOwnAlone) {
  // The user removed one of the event's relations; the event type later lost
  // its task role. The repair must not create the relation's edge again: its
  // identifier is taken, and the plan would fail as a duplicate every time.
  Graph graph = Markup::fresh(0);
  JSONObject roles{{"roles", JSONValue(JSONValue::Array{"event"})}};
  applyAll(graph, {GraphChange::edgeRemoved("rel:event.comments.comment"),
                   GraphChange::nodePatched("type:event", roles)}, 10);
  Changes plan = Markup::upgrade(graph);
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.front().subject(), GraphID("type:event"));
  for (const GraphChange& change : plan) {
    EXPECT_NE(change.subject(), GraphID("rel:event.comments.comment"));
  }
  // Performing the plan shows that it holds no duplicate identifier. The role is then back while
  // the removed relation stays away.
  ASSERT_NO_THROW(graph.perform(plan, Meta::origin));
  EXPECT_TRUE(graph.typeWithKey("event")->has(Role::task));
  EXPECT_FALSE(graph.relation("rel:event.comments.comment"));
  EXPECT_TRUE(Markup::upgrade(graph).empty());
}

TEST(MarkupUpgradeTest, RetiredPropertyStaysWhenTheUserTouchedIt) {
  JSONValue doc = olderMarkup();
  Graph graph = graphOf(doc);
  // The user retitled "map": it is no longer the built-in form.
  JSONObject schema = *graph.typeWithKey("location")->schema->object();
  JSONObject props = *schema.get("properties")->object();
  // Only the title differs from the built-in form, which is enough to make the property the user's
  // own.
  props.set("map", JSONValue(obj(R"({"type":"string","title":"Map","format":"uri"})")));
  schema.set("properties", JSONValue(props));
  graph.perform({GraphChange::nodePatched("type:location", JSONObject{{"schema", JSONValue(schema)}})}, 10);
  Changes plan = Markup::upgrade(graph);
  graph.perform(plan, Meta::origin);
  std::vector<std::string> names = propertyNames(graph, "location");
  EXPECT_NE(std::find(names.begin(), names.end(), "map"), names.end());
  // Added properties go to their places from the base document, color after title and the
  // coordinates after address. "map" stays at the end, where the older markup had put it.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "title", "color", "address", "latitude", "longitude", "notes",
                                             "createdAt", "map"}));
}

TEST(MarkupUpgradeTest, PropertiesWithoutAnchorGoLastAndALateRetiredOneStays) {
  // Locations made without an address and the coordinates; "map" arrived
  // only later, in its built-in form: the schema once lacked it.
  JSONValue doc = Markup::base();
  for (const char* name : {"address", "latitude", "longitude"}) {
    propertiesOf(typeEntry(doc, "location")).remove(name);
  }
  Graph graph = graphOf(doc);
  JSONObject schema = *graph.typeWithKey("location")->schema->object();
  JSONObject props = *schema.get("properties")->object();
  // The form is taken from the retired table, so it is identical to the built-in one. What saves
  // the property is the history: the type was created without it.
  props.set("map", Markup::retired().front().spec);
  schema.set("properties", JSONValue(props));
  graph.perform({GraphChange::nodePatched("type:location", JSONObject{{"schema", JSONValue(schema)}})}, 10);

  Changes plan = Markup::upgrade(graph);
  graph.perform(plan, Meta::origin);
  // The coordinates normally follow "address"; without it they go to the end, even after "map".
  // "address" itself is not added again.
  EXPECT_EQ(propertyNames(graph, "location"),
            (std::vector<std::string>{"id", "title", "color", "notes", "createdAt", "map", "latitude",
                                      "longitude"}));
  EXPECT_TRUE(Markup::upgrade(graph).empty());
}

}  // namespace
}  // namespace ovra
