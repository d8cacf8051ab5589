// Schedule documents are outside input. Any JSON either reads or fails with
// ScheduleIssues holding at least one issue; nothing else escapes. A spec
// that reads is written again and reads back equal (a window rule that sets
// nothing comes back as none), and planning it into a fresh workspace either
// throws ScheduleIssues or gives changes the graph performs and the schedule
// book reads without an issue.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "graph/graph_error.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "zones/schedule_book.h"
#include "zones/schedule_planning.h"
#include "zones/schedule_spec.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "schedule_spec_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

void checkRoundTrip(const ovra::ScheduleSpec& spec, std::string_view input) {
  ovra::ScheduleSpec expected = spec;
  for (ovra::ZoneSpec& zone : expected.zones) {
    if (zone.recurrence && zone.recurrence->isEmpty()) zone.recurrence.reset();
  }
  try {
    if (!(ovra::ScheduleSpec::fromJSON(spec.json()) == expected)) die("round trip changed the spec", input);
  } catch (const ovra::ScheduleIssues&) {
    die("a written spec does not read back", input);
  }
}

void checkPlan(const ovra::ScheduleSpec& spec, std::string_view input) {
  static const ovra::Graph base = ovra::Markup::fresh(0);
  ovra::OvraGraph graph(base);
  std::optional<ovra::PlannedNode> planned;
  try {
    planned.emplace(ovra::scheduleChanges(graph, spec, ovra::GraphID("space:main")));
  } catch (const ovra::ScheduleIssues& issues) {
    if (issues.problems().empty()) die("a refused plan without issues", input);
    return;
  }
  try {
    graph.perform(planned->changes, 1);
  } catch (const ovra::GraphError&) {
    die("a planned schedule does not perform", input);
  }
  if (!ovra::ScheduleBook(graph, std::nullopt).issues().empty()) die("a planned schedule reads with issues", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<ovra::JSONValue> value = ovra::fuzz::parsedJSON(input);
  if (!value) return 0;
  std::optional<ovra::ScheduleSpec> spec;
  try {
    spec.emplace(ovra::ScheduleSpec::fromJSON(*value));
  } catch (const ovra::ScheduleIssues& issues) {
    if (issues.problems().empty()) die("a refused document without issues", input);
    return 0;
  } catch (...) {
    die("an unexpected exception", input);
  }
  checkRoundTrip(*spec, input);
  checkPlan(*spec, input);
  return 0;
}
