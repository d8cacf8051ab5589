// The load path reads each line straight into its event; the record path
// parses each line into a JSON value first and reads the event from it. On
// every line the two must agree: the same events in the same order, the same
// records skipped, the same corrupt line reported, through load(), a session
// and both of the cache's reads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/graph_cache.h"
#include "journal/graph_store.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::appendBytes;
using testing::TempFolder;
using testing::writeBytes;

// What the journal's rules make of a line: an event, a record load() skips,
// or a corrupt line.
enum class Expect { event, skipped, corrupt };

// The outcome of one way of reading a journal. Events compare byte for byte
// (their identifiers' and written texts), not only canonically.
struct Outcome {
  std::vector<GraphEvent> events;
  std::optional<std::int64_t> corruptLine;

  std::vector<std::string> bytes() const {
    std::vector<std::string> out;
    for (const GraphEvent& e : events) {
      out.push_back(e.change().subject().rawValue() + " " + e.json().serialized());
    }
    return out;
  }
  friend bool operator==(const Outcome& a, const Outcome& b) {
    return a.events == b.events && a.corruptLine == b.corruptLine && a.bytes() == b.bytes();
  }
};

template <typename Read>
Outcome outcomeOf(Read read) {
  Outcome out;
  try {
    out.events = read();
  } catch (const GraphError& e) {
    const auto* corrupt = e.as<GraphError::CorruptJournal>();
    EXPECT_NE(corrupt, nullptr) << e.what();
    if (corrupt != nullptr) out.corruptLine = corrupt->line;
  }
  return out;
}

// The record path: records() and an event read from each record's value.
Outcome recordPath(const GraphStore& store) {
  return outcomeOf([&] {
    std::vector<GraphEvent> events;
    for (const JSONValue& record : store.records()) {
      if (std::optional<GraphEvent> event = GraphEvent::fromJSON(record)) events.push_back(*event);
    }
    return events;
  });
}

std::vector<GraphEvent> eventsOf(const Graph& graph) {
  std::vector<GraphEvent> out;
  for (const GraphEvent& e : graph.events()) out.push_back(e);
  return out;
}

// What the cache must give for a journal whose record path gave `expected`:
// the replay of its events, or the same corrupt line.
Outcome cacheExpected(const Outcome& expected) {
  if (expected.corruptLine) return expected;
  return Outcome{eventsOf(Graph(expected.events)), std::nullopt};
}

std::string nested(int levels) {
  std::string inner = "1";
  for (int i = 1; i < levels; ++i) inner = "[" + inner + "]";
  return "{\"k\":" + inner + "}";  // `levels` levels, the object included
}

TEST(GraphStoreLoad, LoadPathAgreesWithTheRecordPath) {
  // Every change kind as the writer writes it, texts and values of every sort.
  JSONObject values{{"text", JSONValue("a \"quoted\" }{][ \\ \n text")},
                    {"é", JSONValue("Задача ✓")},
                    {"n", JSONValue(-0.000125)},
                    {"big", JSONValue(1e21)},
                    {"list", JSONValue(JSONValue::Array{JSONValue(true), JSONValue(),
                                                        JSONValue(JSONObject{{"x", 1}})})},
                    {"_rank", JSONValue(3)}};
  const std::vector<GraphEvent> written = {
      GraphEvent(1, GraphChange::nodeCreated("n1", "type:task", values)),
      GraphEvent(2.0004, GraphChange::nodePatched("n1", values, std::string("moved"))),
      GraphEvent(2.0005, GraphChange::nodePatched("n1", JSONObject{}, std::string("«заметка»\t"))),
      GraphEvent(3, GraphChange::nodePatched("n1", JSONObject{{"k", nullptr}})),
      GraphEvent(4, GraphChange::nodeRetyped("n1", "type:other")),
      GraphEvent(5, GraphChange::nodeRemoved("идентификатор")),
      GraphEvent(6, GraphChange::nodeRestored("with \"quote\" and \\ slash")),
      GraphEvent(7, GraphChange::edgeCreated("e1", "rel:owner", "n1", "n2", values)),
      GraphEvent(8, GraphChange::edgePatched("e1", JSONObject{{"w", 2}}, std::string("n"))),
      GraphEvent(9, GraphChange::edgeRemoved("e1")),
      GraphEvent(-1700000000.125, GraphChange::edgeRestored("e1")),
  };
  struct Case {
    std::string line;
    Expect expect;
  };
  std::vector<Case> cases;
  for (const GraphEvent& e : written) {
    std::string line = GraphStore::lines({e});
    line.pop_back();
    cases.push_back({line, Expect::event});
  }
  const std::string removed = R"({"at":1,"change":{"nodeRemoved":{"id":"a"}}})";
  const std::vector<Case> handWritten = {
      {R"({"at":1,"change":{"nodeRemoved":{"id":"a"}},"by":"x"})", Expect::event},
      {R"({"change":{"nodeRemoved":{"id":"a"}},"at":1})", Expect::event},
      {" " + removed + " \t", Expect::event},
      {removed + "\r", Expect::event},
      {R"({ "at" : 1 , "change" : { "nodeRemoved" : { "id" : "a" } } })", Expect::event},
      {R"({"at":1e3,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":-0,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":1.00049999,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":0.1e-2,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      // The parser's lenient numbers, and the runs it refuses.
      {R"({"at":01,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":1.,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":+1,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":.5,"change":{"nodeRemoved":{"id":"a"}}})", Expect::event},
      {R"({"at":1e,"change":{"nodeRemoved":{"id":"a"}}})", Expect::corrupt},
      {R"({"at":--1,"change":{"nodeRemoved":{"id":"a"}}})", Expect::corrupt},
      {R"({"at":-,"change":{"nodeRemoved":{"id":"a"}}})", Expect::corrupt},
      {R"({"at":"1","change":{"nodeRemoved":{"id":"a"}}})", Expect::corrupt},
      {R"({"at":1,"change":{"nodeRemoved":{"id":"a\"b"}}})", Expect::event},
      {R"({"at":1,"change":{"nodeRemoved":{"id":"\u00e9\ud83d\ude00"}}})", Expect::event},
      {R"({"at":1,"change":{"nodeRemoved":{"id":"e\u0301"}}})", Expect::event},
      {"{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"bad \xff byte\"}}}", Expect::event},
      {"{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"a\x01\"}}}", Expect::corrupt},
      {"{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"a\x7f\"}}}", Expect::event},
      {R"({"at":1,"change":{"nodeRemoved":{"id":"a","values":{"x":1}}}})", Expect::event},
      {R"({"at":1,"change":{"nodeRemoved":{"\u0069d":"a"}}})", Expect::event},
      {R"({"at":1,"change":{"nodeRemoved":{"id":1}}})", Expect::skipped},
      {R"({"at":1,"change":{"nodeCreated":{"id":"a","values":{}}}})", Expect::skipped},
      {R"({"at":1,"change":{"edgeCreated":{"id":"e","type":"t","from":"a","values":{}}}})",
       Expect::skipped},
      {R"({"at":1,"change":{"somethingNew":{"id":"a"}}})", Expect::skipped},
      {R"({"at":1,"change":{"NodeRemoved":{"id":"a"}}})", Expect::skipped},
      {R"({"at":1,"change":{"nodeRemoved":"a"}})", Expect::skipped},
      {R"({"at":1,"change":{"nodeRemoved":{"id":"a"},"nodeRestored":{"id":"b"}}})",
       Expect::corrupt},
      {R"({"at":1,"change":{}})", Expect::corrupt},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{"k":1,"k":2}}}})", Expect::corrupt},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{"s":"}{][\\\"]"}}}})",
       Expect::event},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{"k":1}}}}})", Expect::corrupt},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{"k":1}}}})" " x", Expect::corrupt},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":[1]}}})", Expect::event},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{},"note":5}}})", Expect::event},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","note":"n","values":{}}}})", Expect::event},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{},"note":"x\u0000y"}}})",
       Expect::event},
      {R"({"at":1,"change":{"nodePatched":{"id":"a","values":{"t":"\/"}}}})", Expect::event},
      {R"({"at":1,"change":{"nodeCreated":{"id":"a","type":"t","values":)" +
           nested(JSONValue::kMaxDepth - 3) + "}}}",
       Expect::event},
      {R"({"at":1,"change":{"nodeCreated":{"id":"a","type":"t","values":)" +
           nested(JSONValue::kMaxDepth - 2) + "}}}",
       Expect::corrupt},
      {R"({"at":1,"change":{"nodeCreated":{"id":"a","type":"t","values":{"k":"[[[["}}}})",
       Expect::event},
      {"   ", Expect::corrupt},
      {"[1]", Expect::corrupt},
      {"{\"at\":1,\"change\":{\"nodeRemoved\":{\"id\":\"a", Expect::corrupt},
  };
  cases.insert(cases.end(), handWritten.begin(), handWritten.end());

  const std::string before = R"({"at":0.5,"change":{"nodeRemoved":{"id":"first"}}})";
  const std::string after = R"({"at":9,"change":{"nodeRemoved":{"id":"last"}}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempFolder folder;
    const GraphStore store(folder.path());
    // The case is line 3, after a blank line; a torn line ends the file.
    writeBytes(store.fileURL(), before + "\n\n" + c.line + "\n" + after + "\n{\"at\":9,\"cha");

    const Outcome expected = recordPath(store);
    switch (c.expect) {
      case Expect::event:
        EXPECT_EQ(expected.corruptLine, std::nullopt);
        EXPECT_EQ(expected.events.size(), 3u);
        break;
      case Expect::skipped:
        EXPECT_EQ(expected.corruptLine, std::nullopt);
        EXPECT_EQ(expected.events.size(), 2u);
        break;
      case Expect::corrupt:
        EXPECT_EQ(expected.corruptLine, std::optional<std::int64_t>(3));
        break;
    }
    EXPECT_EQ(outcomeOf([&] { return store.load(); }), expected);
    EXPECT_EQ(outcomeOf([&] { return store.openSession().load(); }), expected);
    GraphCache cache;
    EXPECT_EQ(outcomeOf([&] { return eventsOf(cache.graph(store)); }), cacheExpected(expected));

    // The same line as the tail of a journal the cache holds: a tail read
    // when it reads, a full read reporting the line when it does not.
    TempFolder grown;
    const GraphStore tail(grown.path());
    writeBytes(tail.fileURL(), before + "\n");
    GraphCache warm;
    warm.graph(tail);
    appendBytes(tail.fileURL(), "\n" + c.line + "\n");
    const Outcome tailExpected = recordPath(tail);
    EXPECT_EQ(outcomeOf([&] { return eventsOf(warm.graph(tail)); }), cacheExpected(tailExpected));
    if (!tailExpected.corruptLine) {
      EXPECT_EQ(warm.reads(), (GraphCache::Reads{1, 1}));
    }
  }
}

}  // namespace
}  // namespace ovra
