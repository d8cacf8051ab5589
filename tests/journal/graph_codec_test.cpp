#include "journal/graph_codec.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/event_prefix.h"
#include "graph/field_change.h"
#include "graph/graph_error.h"
#include "journal/binary_events.h"
#include "journal/kept_history.h"

namespace ovra {
namespace {

using testing::KeptHistory;

// A graph as a fresh process gets it from a kept state: the state decoded,
// the events behind it kept in their binary form, unread.
struct Restored {
  std::shared_ptr<const EventPrefix> history;
  Graph graph;
};

Restored restore(const Graph& graph) {
  std::string form;
  GraphCodec::encode(graph, form);
  std::string events;
  BinaryEvents::encode(graph.events(), events);
  auto history = std::make_shared<const EventPrefix>(
      [events] { return BinaryEvents::decode(events); }, graph.eventCount(),
      graph.lastEvent() ? std::optional<GraphEvent>(*graph.lastEvent()) : std::nullopt);
  std::optional<Graph> decoded = GraphCodec::decode(form, history);
  EXPECT_TRUE(decoded.has_value());
  if (!decoded) return Restored{history, Graph()};
  EXPECT_EQ(decoded->skipped(), 0);
  decoded->countSkipped(graph.skipped());  // as the kept state's reader does
  return Restored{history, std::move(*decoded)};
}

// Applies each event, as a replay does (a failure is passed over).
void applyAll(Graph& graph, const std::vector<GraphEvent>& events) {
  for (const GraphEvent& event : events) {
    try {
      graph.apply(event);
    } catch (const GraphError&) {
    }
  }
}

std::vector<std::string> ids(const std::vector<Node>& nodes) {
  std::vector<std::string> out;
  for (const Node& node : nodes) out.push_back(node.id.rawValue());
  return out;
}

std::vector<std::string> ids(const std::vector<Edge>& edges) {
  std::vector<std::string> out;
  for (const Edge& edge : edges) out.push_back(edge.id.rawValue());
  return out;
}

// Random histories with retypes, removals, restores and edges: the restored
// graph answers every query as the graph it was kept from, applies what
// follows the same way, and reads the events behind it only for a question
// about the history.
TEST(GraphCodec, RestoredGraphIsTheKeptOneAndReadsItsHistoryOnlyWhenAsked) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    KeptHistory history(seed);
    std::vector<GraphEvent> events = history.start();
    for (const GraphEvent& e : history.next(400)) events.push_back(e);
    Graph original(events);
    Restored restored = restore(original);
    Graph& graph = restored.graph;

    EXPECT_EQ(graph.eventCount(), original.events().size());
    ASSERT_NE(graph.lastEvent(), nullptr);
    EXPECT_TRUE(*graph.lastEvent() == original.events().back());
    EXPECT_EQ(ids(graph.liveNodes()), ids(original.liveNodes()));
    EXPECT_EQ(ids(graph.liveEdges()), ids(original.liveEdges()));
    // Retypes move a node to the end of its new type's list.
    for (const char* type : {"type:task", "type:note"}) {
      EXPECT_EQ(ids(graph.nodesOfType(GraphID(type))), ids(original.nodesOfType(GraphID(type))));
    }
    for (const std::string& id : history.nodes()) {
      EXPECT_EQ(ids(graph.outgoing(GraphID(id))), ids(original.outgoing(GraphID(id)))) << id;
      EXPECT_EQ(ids(graph.incoming(GraphID(id))), ids(original.incoming(GraphID(id)))) << id;
      EXPECT_TRUE(graph.nodes().find(GraphID(id)) == nullptr
                      ? original.nodes().find(GraphID(id)) == nullptr
                      : *graph.nodes().find(GraphID(id)) == *original.nodes().find(GraphID(id)))
          << id;
    }
    const std::size_t kept = original.events().size();
    const std::vector<GraphEvent> more = history.next(60);
    applyAll(graph, more);
    applyAll(original, more);
    EXPECT_EQ(graph.eventCount(), original.events().size());
    EXPECT_EQ(ids(graph.liveNodes()), ids(original.liveNodes()));
    // The events applied since come without the kept ones.
    const std::vector<const GraphEvent*> since = graph.eventsFrom(kept);
    ASSERT_EQ(since.size(), original.events().size() - kept);
    for (std::size_t i = 0; i < since.size(); ++i) EXPECT_TRUE(*since[i] == original.events()[kept + i]) << i;
    EXPECT_FALSE(restored.history->isRead());
    const Graph unread = graph;

    // The history of an element spans the kept events and those applied since.
    for (const std::string& id : history.nodes()) {
      EXPECT_TRUE(graph.history(GraphID(id)) == original.history(GraphID(id))) << id;
      EXPECT_TRUE(graph.fieldHistory(GraphID(id), "title") ==
                  original.fieldHistory(GraphID(id), "title"))
          << id;
    }
    EXPECT_TRUE(restored.history->isRead());
    EXPECT_TRUE(graph == original);
    // From inside the kept events on: read, then the original's.
    const std::vector<const GraphEvent*> tail = unread.eventsFrom(kept / 2);
    ASSERT_EQ(tail.size(), original.events().size() - kept / 2);
    EXPECT_TRUE(*tail.front() == original.events()[kept / 2]);
  }
}

// A copy made before the history was read reads it on its own and gets the
// same; equality reads both sides.
TEST(GraphCodec, CopiesShareTheUnreadHistory) {
  KeptHistory history(7);
  std::vector<GraphEvent> events = history.start();
  for (const GraphEvent& e : history.next(200)) events.push_back(e);
  const Graph original(events);
  Restored restored = restore(original);
  Graph copy = restored.graph;
  applyAll(copy, history.next(20));
  EXPECT_TRUE(restored.graph == original);
  EXPECT_EQ(copy.events().size(), copy.eventCount());
  EXPECT_EQ(copy.restoredFrom(), restored.graph.restoredFrom());
  Graph replayed(events);
  KeptHistory again(7);
  again.start();
  again.next(200);
  applyAll(replayed, again.next(20));
  EXPECT_TRUE(copy == replayed);
}

// Whatever a form is cut to, decoding refuses it without reading past it.
TEST(GraphCodec, CutFormsAreRefused) {
  KeptHistory history(11);
  std::vector<GraphEvent> events = history.start();
  for (const GraphEvent& e : history.next(40)) events.push_back(e);
  std::string form;
  GraphCodec::encode(Graph(events), form);
  for (std::size_t n = 0; n < form.size(); ++n) {
    const std::string cut = form.substr(0, n);  // its own buffer: a read past it is caught
    EXPECT_FALSE(GraphCodec::decode(cut, nullptr).has_value()) << n;
  }
  form.push_back('\0');
  EXPECT_FALSE(GraphCodec::decode(form, nullptr).has_value());
}

// A form naming one identifier for two elements is refused: a graph holds
// each identifier once, whatever bytes claim otherwise.
TEST(GraphCodec, TwoElementsOfOneIdentifierAreRefused) {
  const Graph graph(std::vector<GraphEvent>{
      GraphEvent(1, GraphChange::nodeCreated(GraphID("type:task"), GraphID("meta:type"), {})),
      GraphEvent(2, GraphChange::nodeCreated(GraphID("t1"), GraphID("type:task"), {})),
      GraphEvent(3, GraphChange::nodeCreated(GraphID("t2"), GraphID("type:task"), {})),
  });
  std::string form;
  GraphCodec::encode(graph, form);
  ASSERT_TRUE(GraphCodec::decode(form, nullptr).has_value());
  // Identifier texts are written once each, after their length.
  const std::size_t at = form.find(std::string("\x02t2"));
  ASSERT_NE(at, std::string::npos);
  form[at + 2] = '1';
  EXPECT_FALSE(GraphCodec::decode(form, nullptr).has_value());
}

// A type's node list is kept only for a type that is a node: an empty list
// under an identifier no element names is refused, not decoded into a graph
// that could not be encoded again.
TEST(GraphCodec, ListOfATypeThatIsNoNodeIsRefused) {
  // One identifier "x"; no nodes, no edges; one list: type 0 with no nodes.
  const std::string form("\x01\x01x\x00\x00\x01\x00\x00", 8);
  EXPECT_FALSE(GraphCodec::decode(form, nullptr).has_value());
}

// A form written by hand: identifiers by their numbers in `texts`.
struct HandForm {
  struct EdgeRow {
    std::size_t id, type, from, to;
  };
  std::vector<std::string> texts = {"meta:type", "type:task", "t1", "t2", "rel", "e1", "stray"};
  std::vector<std::pair<std::size_t, std::size_t>> nodes = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  std::vector<EdgeRow> edges = {{4, 4, 1, 1}, {5, 4, 2, 3}};
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> lists = {{0, {0, 1}}, {1, {2, 3}}};

  std::string bytes() const {
    std::string out;
    const auto count = [&](std::size_t n) { out.push_back(static_cast<char>(n)); };  // all below 128
    const auto moments = [&] {
      const double at = 1.0;
      for (int i = 0; i < 2; ++i) out.append(reinterpret_cast<const char*>(&at), sizeof at);
      out.push_back('\0');  // not removed
      count(0);              // no values
    };
    count(texts.size());
    for (const std::string& text : texts) {
      count(text.size());
      out += text;
    }
    count(nodes.size());
    for (const auto& [id, type] : nodes) {
      count(id);
      count(type);
      moments();
    }
    count(edges.size());
    for (const EdgeRow& edge : edges) {
      for (const std::size_t n : {edge.id, edge.type, edge.from, edge.to}) count(n);
      moments();
    }
    count(lists.size());
    for (const auto& [type, ids] : lists) {
      count(type);
      count(ids.size());
      for (const std::size_t id : ids) count(id);
    }
    return out;
  }
};

// A form is refused when an element names what is not there or not of its
// kind, or when a node is listed under another type or not at all; the
// same identifier in another spelling (another Unicode normal form, under
// another number) names the same element.
TEST(GraphCodec, FormsNamingWhatIsNotThereAreRefused) {
  ASSERT_TRUE(GraphCodec::decode(HandForm().bytes(), nullptr).has_value());

  const std::vector<std::pair<const char*, std::function<void(HandForm&)>>> refused = {
      {"a node of a type that is nothing", [](HandForm& f) { f.nodes[2].second = 6; }},
      {"a node of a type that is an edge", [](HandForm& f) { f.nodes[2].second = 4; }},
      {"an edge from nothing", [](HandForm& f) { f.edges[1].from = 6; }},
      {"an edge to an edge", [](HandForm& f) { f.edges[1].to = 4; }},
      {"an edge of a relation that is a node", [](HandForm& f) { f.edges[1].type = 1; }},
      {"an edge of a relation that is nothing", [](HandForm& f) { f.edges[1].type = 6; }},
      {"an edge named as a node", [](HandForm& f) { f.edges[1].id = 2; }},
      {"two edges of one name", [](HandForm& f) { f.edges[1].id = 4; }},
      {"a node listed under another type", [](HandForm& f) { f.lists = {{0, {0, 2}}, {1, {1, 3}}}; }},
      {"a node left out of the lists", [](HandForm& f) { f.lists[1].second = {2}; }},
      {"a list of a type that is an edge", [](HandForm& f) { f.lists.push_back({4, {}}); }},
  };
  for (const auto& [what, change] : refused) {
    SCOPED_TRACE(what);
    HandForm form;
    change(form);
    EXPECT_FALSE(GraphCodec::decode(form.bytes(), nullptr).has_value());
  }

  // "é" composed names the node; its decomposed spelling comes under a
  // number of its own, as an edge's end and in the node's list.
  HandForm spelled;
  spelled.texts[2] = "\xC3\xA9";
  spelled.texts.push_back("e\xCC\x81");
  spelled.edges[1].to = 7;
  spelled.lists[1].second = {7, 3};
  const std::optional<Graph> graph = GraphCodec::decode(spelled.bytes(), nullptr);
  ASSERT_TRUE(graph.has_value());
  ASSERT_TRUE(graph->edge(GraphID("e1")).has_value());
  EXPECT_EQ(graph->edge(GraphID("e1"))->to, GraphID("\xC3\xA9"));
  spelled.nodes.push_back({7, 1});  // and a second node of that identifier is refused
  EXPECT_FALSE(GraphCodec::decode(spelled.bytes(), nullptr).has_value());
}

// One graph reads from forms that number its identifiers otherwise (with an
// entry no element names, or with two entries swapped) or list its types in
// another order. The writer numbers each identifier the graph names once, in
// one order, and lists the types in one order: at most one of two such forms
// is its own, and its own form is.
TEST(GraphCodec, OnlyTheWritersNumberingIsTakenForIt) {
  const HandForm stray;
  const std::optional<Graph> graph = GraphCodec::decode(stray.bytes(), nullptr);
  ASSERT_TRUE(graph.has_value());
  EXPECT_FALSE(GraphCodec::isWrittenForm(*graph, stray.bytes()));

  HandForm named = stray;
  named.texts.pop_back();
  HandForm swapped = named;
  std::swap(swapped.texts[2], swapped.texts[3]);
  swapped.nodes = {{0, 0}, {1, 0}, {3, 1}, {2, 1}};
  swapped.edges[1] = {5, 4, 3, 2};
  swapped.lists[1].second = {3, 2};
  const std::optional<Graph> fromNamed = GraphCodec::decode(named.bytes(), nullptr);
  const std::optional<Graph> fromSwapped = GraphCodec::decode(swapped.bytes(), nullptr);
  ASSERT_TRUE(fromNamed.has_value() && fromSwapped.has_value());
  EXPECT_EQ(fromSwapped->node(GraphID("t1")), fromNamed->node(GraphID("t1")));
  EXPECT_EQ(fromSwapped->edge(GraphID("e1")), fromNamed->edge(GraphID("e1")));
  EXPECT_FALSE(GraphCodec::isWrittenForm(*fromNamed, named.bytes()) &&
               GraphCodec::isWrittenForm(*fromSwapped, swapped.bytes()));
  HandForm reordered = named;
  std::swap(reordered.lists[0], reordered.lists[1]);
  const std::optional<Graph> fromReordered = GraphCodec::decode(reordered.bytes(), nullptr);
  ASSERT_TRUE(fromReordered.has_value());
  EXPECT_FALSE(GraphCodec::isWrittenForm(*fromNamed, named.bytes()) &&
               GraphCodec::isWrittenForm(*fromReordered, reordered.bytes()));

  std::string written;
  GraphCodec::encode(*graph, written);
  EXPECT_TRUE(GraphCodec::isWrittenForm(*graph, written));
}

// A type created in one Unicode normal form and named by nodes in another
// (as a journal edited by hand or merged by a sync tool may hold): the map of
// each type's nodes keeps the spelling a node was created or retyped with,
// also once that node has been retyped away and no element spells it so.
// Each such graph is kept and read back as it was, in the writer's form.
TEST(GraphCodec, ATypeSpelledTwoWaysIsKeptAndReadBack) {
  const GraphID composed("type:caf\xC3\xA9");
  const GraphID decomposed("type:cafe\xCC\x81");
  const auto created = [](const char* id, const GraphID& type) {
    return GraphEvent(2, GraphChange::nodeCreated(GraphID(id), type, {}));
  };
  const auto retyped = [](const char* id, const char* type) {
    return GraphEvent(3, GraphChange::nodeRetyped(GraphID(id), GraphID(type)));
  };
  const std::vector<GraphEvent> types = {
      GraphEvent(1, GraphChange::nodeCreated(composed, GraphID("meta:type"), {})),
      GraphEvent(1, GraphChange::nodeCreated(GraphID("type:task"), GraphID("meta:type"), {})),
  };
  struct Case {
    const char* name;
    std::vector<GraphEvent> events;
    std::vector<std::string> ofType;  // the live nodes of the type, in order
  };
  const std::vector<Case> cases = {
      {"created decomposed, retyped away", {created("n1", decomposed), retyped("n1", "type:task")}, {}},
      {"created decomposed, another composed, the first retyped away",
       {created("n1", decomposed), created("n2", composed), retyped("n1", "type:task")},
       {"n2"}},
      {"retyped to the decomposed spelling and away again",
       {created("n1", GraphID("type:task")), retyped("n1", "type:cafe\xCC\x81"), retyped("n1", "type:task"),
        created("n2", composed)},
       {"n2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GraphEvent> events = types;
    events.insert(events.end(), c.events.begin(), c.events.end());
    const Graph original(events);
    ASSERT_EQ(original.skipped(), 0);
    const Restored restored = restore(original);
    EXPECT_TRUE(restored.graph == original);
    for (const GraphID& type : {composed, decomposed}) EXPECT_EQ(ids(restored.graph.nodesOfType(type)), c.ofType);
    std::string form;
    GraphCodec::encode(original, form);
    EXPECT_TRUE(GraphCodec::isWrittenForm(restored.graph, form));
  }

  // A form may list a node under a spelling of its identifier that no
  // element gives it: the graph read is written, and read back the same.
  HandForm spelled;
  spelled.texts[2] = "\xC3\xA9";
  spelled.texts.back() = "e\xCC\x81";  // the entry no element names
  spelled.lists[1].second = {6, 3};
  const std::optional<Graph> graph = GraphCodec::decode(spelled.bytes(), nullptr);
  ASSERT_TRUE(graph.has_value());
  std::string written;
  GraphCodec::encode(*graph, written);
  const std::optional<Graph> back = GraphCodec::decode(written, nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == *graph);
  EXPECT_TRUE(GraphCodec::isWrittenForm(*back, written));
  EXPECT_EQ(ids(back->nodesOfType(GraphID("type:task"))), (std::vector<std::string>{"\xC3\xA9", "t2"}));
}

// History that cannot be had, or does not read back as the events it claims
// to be, fails the history's readers with a typed error, every time, and
// leaves the graph's state alone.
TEST(GraphCodec, UnreadableHistoryIsATypedError) {
  KeptHistory history(5);
  std::vector<GraphEvent> events = history.start();
  for (const GraphEvent& e : history.next(30)) events.push_back(e);
  const Graph original(events);
  std::string form;
  GraphCodec::encode(original, form);
  std::string shorter;
  EventLog fewer;
  for (std::size_t i = 0; i + 1 < original.events().size(); ++i) fewer.append(original.events()[i]);
  BinaryEvents::encode(fewer, shorter);
  const std::vector<std::optional<std::string>> forms = {std::nullopt, "not events", shorter};
  for (const std::optional<std::string>& bytes : forms) {
    auto load = [bytes] {
      return bytes ? BinaryEvents::decode(*bytes) : std::nullopt;
    };
    auto prefix = std::make_shared<const EventPrefix>(load,
                                                      original.eventCount(), *original.lastEvent());
    std::optional<Graph> graph = GraphCodec::decode(form, prefix);
    ASSERT_TRUE(graph.has_value());
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)graph->events();
        ADD_FAILURE() << "read an unreadable history";
      } catch (const GraphError& e) {
        EXPECT_EQ(e.kind(), GraphError::Kind::storage);
      }
    }
    EXPECT_EQ(ids(graph->liveNodes()), ids(original.liveNodes()));
    EXPECT_EQ(graph->eventCount(), original.eventCount());
  }
}

}  // namespace
}  // namespace ovra
