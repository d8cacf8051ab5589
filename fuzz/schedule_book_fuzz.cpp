// Stored schedule and window values are outside input: any journal may hold
// any values under a schedule or window node. The input is a JSON object (or
// an array of them) whose members become a schedule node's values; its
// "zones" array gives the values of the schedule's windows, and "replaces"
// (a number) links the schedule to an earlier one (or to itself). The book
// must read every such graph without an exception, keep only windows with
// valid, different times, report every window it leaves out, and answer the
// day questions for a fortnight without an exception.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "graph/graph.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "zones/schedule_book.h"
#include "zones/zone_occurrence_sequence.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "schedule_book_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// An identifier of a letter and a number, appended: g++ 12 misjudges
// `"s" + temporary` at -O3 as a copy of an impossible length (-Wrestrict).
ovra::GraphID numbered(char letter, int n) {
  std::string id(1, letter);
  id += std::to_string(n);
  return ovra::GraphID(id);
}

class Builder {
 public:
  Builder() : graph_(base()) {}

  void schedule(const ovra::JSONObject& values) {
    const ovra::GraphID id = numbered('s', ++count_);
    apply(ovra::GraphChange::nodeCreated(id, "type:schedule", values));
    link("space:main", id, "rel:space.schedules.schedule");
    if (const ovra::JSONValue* zones = values.get("zones"); zones != nullptr && zones->array()) {
      for (const ovra::JSONValue& zone : *zones->array()) {
        const ovra::GraphID window = numbered('w', ++count_);
        apply(ovra::GraphChange::nodeCreated(window, "type:zone", zone.object() ? *zone.object() : ovra::JSONObject()));
        // Every third window stays outside any schedule.
        if (count_ % 3 != 0) link(id, window, "rel:schedule.zones.zone");
      }
    }
    if (std::optional<double> n = values.get("replaces") ? values.get("replaces")->number() : std::nullopt) {
      if (*n >= 1 && *n <= count_) link(id, numbered('s', static_cast<int>(*n)), "rel:schedule.replaces.schedule");
    }
  }

  ovra::OvraGraph view() const { return ovra::OvraGraph(graph_); }

 private:
  static const ovra::Graph& base() {
    static const ovra::Graph graph = ovra::Markup::fresh(0);
    return graph;
  }
  void apply(ovra::GraphChange change) {
    try {
      graph_.apply(ovra::GraphEvent(1, std::move(change)));
    } catch (const ovra::GraphError&) {
      // An edge to a node that was never made: the graph stays as it was.
    }
  }
  void link(const ovra::GraphID& from, const ovra::GraphID& to, const char* relation) {
    apply(ovra::GraphChange::edgeCreated(numbered('e', ++count_), relation, from, to, {}));
  }

  ovra::Graph graph_;
  int count_ = 0;
};

void ask(const ovra::ScheduleBook& book, std::string_view input) {
  static const ovra::Calendar berlin(*ovra::TimeZone::named("Europe/Berlin"), 2);
  const ovra::DateInterval fortnight{1743285600, 14 * 86400.0};  // from 2025-03-29 22:00 UTC
  for (const ovra::Schedule& schedule : book.schedules()) {
    book.isActive(schedule.id, fortnight.start, berlin);
    for (const ovra::Zone& zone : schedule.zones) {
      if (zone.start == zone.end || zone.start.minutes() >= 1440) die("a window with unusable times", input);
      book.occurrence(zone.id, "2025-03-30", berlin);
    }
  }
  for (const ovra::ZoneOccurrence& o : book.occurrences(fortnight, berlin)) {
    if (!(o.end() > o.start()) || !(o.end() > fortnight.start) || !(o.start() < fortnight.end())) {
      die("an occurrence outside the interval", input);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<ovra::JSONValue> value = ovra::fuzz::parsedJSON(input);
  if (!value) return 0;
  Builder builder;
  if (const ovra::JSONObject* object = value->object()) builder.schedule(*object);
  if (const ovra::JSONValue::Array* array = value->array()) {
    for (const ovra::JSONValue& element : *array) {
      if (element.object()) builder.schedule(*element.object());
    }
  }
  try {
    for (const auto& rhythm : {std::optional<ovra::Rhythm>(), std::optional(ovra::Rhythm::standard())}) {
      ovra::ScheduleBook book(builder.view(), rhythm);
      ask(book, input);
    }
  } catch (...) {
    die("an exception escaped the schedule book", input);
  }
  return 0;
}
