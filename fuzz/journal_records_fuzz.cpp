// A journal file is outside input: another process, an older version or a
// damaged disk may have written it. Any bytes either read or fail with
// GraphError only; what load() reads replays into a graph without failing,
// the events it gives are written and read back unchanged, and the graph
// they build is kept (GraphCodec, the events behind it in their binary form)
// and read back as the same graph, in the form the writer writes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/event_prefix.h"
#include "graph/graph.h"
#include "graph/graph_error.h"
#include "graph/graph_event.h"
#include "journal/binary_events.h"
#include "journal/graph_codec.h"
#include "journal/graph_store.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "journal_records_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// One private folder for the whole run, removed at exit. Plain arrays: the
// exit handler runs after static objects are gone.
char gFolder[] = "/tmp/ovra-journal-fuzz-XXXXXX";
char gJournal[sizeof gFolder + 32] = "";

void removeFolder() {
  std::remove(gJournal);
  rmdir(gFolder);
}

const char* folder() {
  if (gJournal[0] == 0) {
    if (mkdtemp(gFolder) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::snprintf(gJournal, sizeof gJournal, "%s/%s", gFolder,
                  std::string(ovra::GraphStore::fileName).c_str());
    std::atexit(removeFolder);
  }
  return gFolder;
}

// The graph as a later process reads it from its kept state: its form and
// its events decoded, the events read only when asked.
void keptAndReadBack(const ovra::Graph& graph, std::string_view input) {
  std::string form;
  std::string events;
  try {
    ovra::GraphCodec::encode(graph, form);
    ovra::BinaryEvents::encode(graph.events(), events);
  } catch (const ovra::GraphError&) {
    die("a replayed graph cannot be kept", input);
  }
  const ovra::GraphEvent* last = graph.lastEvent();
  auto history = std::make_shared<const ovra::EventPrefix>(
      [events] { return ovra::BinaryEvents::decode(events); }, graph.eventCount(),
      last != nullptr ? std::optional<ovra::GraphEvent>(*last) : std::nullopt);
  std::optional<ovra::Graph> back = ovra::GraphCodec::decode(form, history);
  if (!back) die("a kept graph does not read back", input);
  if (!ovra::GraphCodec::isWrittenForm(*back, form)) die("a kept graph reads back in another form", input);
  back->countSkipped(graph.skipped());  // as the kept state's reader does
  if (!(*back == graph)) die("a kept graph reads back as another graph", input);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write the journal file", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ovra::GraphStore store(folder());
  writeFile(store.fileURL(), input);

  try {
    for (const ovra::JSONValue& record : store.records()) {
      if (!ovra::GraphStore::isRecord(record)) die("records() gave a value that is no record", input);
    }
  } catch (const ovra::GraphError&) {
  }

  std::vector<ovra::GraphEvent> events;
  try {
    events = store.load();
  } catch (const ovra::GraphError&) {
    return 0;
  }
  // Replay never fails: an event that does not apply is counted and passed over.
  const ovra::Graph graph(events);
  if (graph.events().size() + static_cast<std::size_t>(graph.skipped()) != events.size()) {
    die("replay lost events", input);
  }
  keptAndReadBack(graph, input);

  // What was read is written again and reads back equal.
  writeFile(store.fileURL(), ovra::GraphStore::lines(events));
  std::vector<ovra::GraphEvent> again;
  try {
    again = store.load();
  } catch (const ovra::GraphError&) {
    die("written events do not read back", input);
  }
  if (again != events) die("round trip changed the events", input);
  return 0;
}
