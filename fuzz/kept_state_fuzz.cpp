// A kept file is read back by a later process, after whatever happened to it
// on disk in between. Whatever its bytes, reading never crashes, and a graph
// that started from a kept file is the full replay of the journal. The first
// input byte picks what the rest is (its value modulo 6):
//  0  the whole kept file of a fixed small journal;
//  1  damage done to that journal's genuine kept file: records of four bytes
//     (operation modulo 3, offset high and low byte, argument): 0 xors the
//     byte at the offset with the argument, 1 cuts the file at the offset, 2
//     inserts the argument there;
//  2  bytes for BinaryEvents::decode: what it accepts encodes to a form that
//     decodes to equal events, and replays without failing;
//  3  a board's kept form for BoardCodec::decode: a board it accepts encodes
//     to a form that reads as the same board;
//  4  a graph's kept state for GraphCodec::decode: a graph it accepts
//     answers queries and encodes to a form that reads as the same graph;
//  5  damage (as in 1) done to the journal's genuine beside file: undamaged
//     it reads back as written, and a form it accepts is written back to one
//     that reads the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_codec.h"
#include "graph/graph.h"
#include "graph/graph_error.h"
#include "journal/binary_events.h"
#include "journal/graph_cache.h"
#include "journal/graph_codec.h"
#include "journal/graph_store.h"
#include "journal/kept_state.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "kept_state_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// One private folder for the whole run, removed at exit. A plain array: the
// exit handler runs after static objects are gone.
char gFolder[] = "/tmp/ovra-kept-fuzz-XXXXXX";

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write a file", bytes);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ovra::GraphEvent at(double seconds, ovra::GraphChange change) {
  return ovra::GraphEvent(seconds, std::move(change));
}

// A small journal of every kind of change, some that a replay skips among
// them, its full replay and the kept file a process wrote for all but its
// last lines.
struct Fixture {
  Fixture()
      : store(journalFolder(), ovra::GraphStore::fileName, {&ovra::Env::posix(), false}),
        kept(std::string(gFolder) + "/kept") {
    using ovra::GraphChange;
    using ovra::GraphID;
    using ovra::JSONValue;
    ::mkdir(kept.folder().c_str(), 0700);
    store.append({
        at(1, GraphChange::nodeCreated(GraphID("type:task"), GraphID("meta:type"),
                                       {{"key", JSONValue("task")}})),
        at(2, GraphChange::edgeCreated(GraphID("rel:dependsOn"), GraphID("meta:relation"),
                                       GraphID("type:task"), GraphID("type:task"), {})),
        at(3, GraphChange::nodeCreated(GraphID("t1"), GraphID("type:task"),
                                       {{"title", JSONValue("Письмо")}, {"n", JSONValue(-0.0)}})),
        at(4, GraphChange::nodeCreated(GraphID("t2"), GraphID("type:task"),
                                       {{"tags", JSONValue(JSONValue::Array{JSONValue(true)})}})),
        at(5, GraphChange::edgeCreated(GraphID("e1"), GraphID("rel:dependsOn"), GraphID("t2"),
                                       GraphID("t1"), {})),
        at(6, GraphChange::nodePatched(GraphID("t1"), {{"stage", JSONValue("done")}}, "готово")),
        at(7, GraphChange::nodeRemoved(GraphID("ghost"))),
        at(8, GraphChange::edgePatched(GraphID("e1"), {{"w", JSONValue(2.5)}})),
        at(9, GraphChange::edgeRemoved(GraphID("e1"))),
        at(10, GraphChange::nodeRemoved(GraphID("t2"))),
        at(11, GraphChange::nodeRestored(GraphID("t2"))),
    });
    ovra::GraphCache cache;
    cache.keepIn(kept);
    cache.keepFrom(1);
    const auto nodeCount = [](const ovra::Graph& graph) {
      return std::optional<std::string>(std::to_string(graph.liveNodes().size()) + " nodes");
    };
    cache.keepBeside("scopes", nodeCount);
    cache.graph(store);
    cache.keep();
    besideFile = kept.fileFor(store.fileURL()) + ".scopes";
    genuineBeside = readFile(besideFile);
    beside = kept.readBeside(store.fileURL(), "scopes");
    if (!beside || beside->form != nodeCount(ovra::Graph(store.load()))) {
      die("the genuine beside file is not read", genuineBeside);
    }
    // Lines after the kept part: a reader counts on from the kept lines, and
    // the journal's digests are checked.
    store.append({
        at(12, GraphChange::nodeRetyped(GraphID("t1"), GraphID("type:missing"))),
        at(13, GraphChange::edgeRestored(GraphID("e1"))),
    });
    replay = ovra::Graph(store.load());
    file = kept.fileFor(store.fileURL());
    genuine = readFile(file);
    // Undamaged, it is what the next process starts from.
    ovra::GraphCache next;
    next.keepIn(kept);
    if (!(next.graph(store) == replay) || next.reads().kept != 1) {
      die("the genuine kept file is not used", genuine);
    }
  }

  static std::string journalFolder() {
    if (mkdtemp(gFolder) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit(removeFolder);
    const std::string folder = std::string(gFolder) + "/journal";
    ::mkdir(folder.c_str(), 0700);
    return folder;
  }

  ovra::GraphStore store;
  ovra::KeptState kept;
  ovra::Graph replay;
  std::string file;
  std::string genuine;
  std::string besideFile;
  std::string genuineBeside;
  std::optional<ovra::KeptState::Beside> beside;
};

Fixture& fixture() {
  static Fixture* made = new Fixture();  // never destroyed: the folder goes at exit
  return *made;
}

// Reads the fixed journal through a fresh cache with `bytes` as its kept file.
void readWithKeptFile(std::string_view bytes, std::string_view input) {
  Fixture& f = fixture();
  writeFile(f.file, bytes);
  ovra::GraphCache cache;
  cache.keepIn(f.kept);
  ovra::Graph graph;
  try {
    graph = cache.graph(f.store);
  } catch (const ovra::GraphError&) {
    die("the journal failed to read", input);
  }
  if (!(graph == f.replay)) die("the graph is not the full replay", input);
}

// `bytes` with the damage records of `pattern` done to it.
std::string withDamage(std::string bytes, std::string_view pattern) {
  for (std::size_t i = 0; i + 4 <= pattern.size(); i += 4) {
    const auto op = static_cast<std::uint8_t>(pattern[i]) % 3;
    const std::size_t offset =
        (static_cast<std::uint8_t>(pattern[i + 1]) << 8 | static_cast<std::uint8_t>(pattern[i + 2])) %
        (bytes.size() + 1);
    const char arg = pattern[i + 3];
    if (op == 0 && offset < bytes.size()) bytes[offset] = static_cast<char>(bytes[offset] ^ arg);
    if (op == 1) bytes.resize(offset);
    if (op == 2) bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), arg);
  }
  return bytes;
}

void damaged(std::string_view pattern, std::string_view input) {
  readWithKeptFile(withDamage(fixture().genuine, pattern), input);
}

void besideDamaged(std::string_view pattern, std::string_view input) {
  Fixture& f = fixture();
  const std::string bytes = withDamage(f.genuineBeside, pattern);
  writeFile(f.besideFile, bytes);
  const std::string& path = f.store.fileURL();
  const std::optional<ovra::KeptState::Beside> read = f.kept.readBeside(path, "scopes");
  if (bytes == f.genuineBeside && read != f.beside) die("the genuine beside file reads otherwise", input);
  if (!read) return;
  const int fd = ::open(path.c_str(), O_RDONLY);
  (void)ovra::KeptState::holdsExactly(read->prefix, ovra::Env::posix(), fd);
  ::close(fd);
  if (!f.kept.writeBeside(path, "again", *read) || f.kept.readBeside(path, "again") != read) {
    die("a beside form read does not write back", input);
  }
}

void decoded(std::string_view bytes, std::string_view input) {
  const std::optional<std::vector<ovra::GraphEvent>> events = ovra::BinaryEvents::decode(bytes);
  if (!events) return;
  ovra::EventLog log;
  for (const ovra::GraphEvent& e : *events) log.append(e);
  std::string again;
  ovra::BinaryEvents::encode(log, again);
  const std::optional<std::vector<ovra::GraphEvent>> back = ovra::BinaryEvents::decode(again);
  if (!back || *back != *events) die("decoded events do not encode back", input);
  // Replaying them never fails, whatever they are.
  const ovra::Graph graph(*events);
}

void graphDecoded(std::string_view form, std::string_view input) {
  const std::optional<ovra::Graph> graph = ovra::GraphCodec::decode(form, nullptr);
  if (!graph) return;
  for (const ovra::Node& node : graph->liveNodes()) {
    (void)graph->descendants(node.id);
    (void)graph->parents(node.id);
    (void)graph->typeOf(node.id);
  }
  (void)graph->liveEdges();
  (void)graph->types();
  (void)graph->relations();
  std::string again;
  ovra::GraphCodec::encode(*graph, again);
  const std::optional<ovra::Graph> back = ovra::GraphCodec::decode(again, nullptr);
  if (!back || !(*back == *graph)) die("a decoded graph does not encode back", input);
}

// A board's kept form: reading never crashes, and a board it accepts is
// written back to a form that reads as the same board.
void boardDecoded(std::string_view form, std::string_view input) {
  const ovra::Board standard;
  const std::optional<ovra::Board> board = ovra::BoardCodec::decode(form, standard.types, std::nullopt);
  if (!board) return;
  std::string again;
  ovra::BoardCodec::encode(*board, again);
  const std::optional<ovra::Board> back = ovra::BoardCodec::decode(again, standard.types, std::nullopt);
  if (!back || !(*back == *board)) die("a decoded board does not encode back", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::string_view rest = input.substr(1);
  switch (static_cast<std::uint8_t>(input[0]) % 6) {
    case 0:
      readWithKeptFile(rest, input);
      break;
    case 1:
      damaged(rest, input);
      break;
    case 2:
      decoded(rest, input);
      break;
    case 3:
      boardDecoded(rest, input);
      break;
    case 5:
      besideDamaged(rest, input);
      break;
    default:
      graphDecoded(rest, input);
  }
  return 0;
}
