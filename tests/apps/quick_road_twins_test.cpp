// The quick road against the whole road, as a property of the `ovra` host:
// two twin workspaces start as byte copies of one grown workspace (a journal
// large enough to be kept). Twin Q runs with a cache home of its own, so that
// what a command read is kept and the everyday commands answer from the kept
// summary; twin W runs with a cache home below a regular file, where nothing
// can be kept, so that every command replays the journal. Each step does one
// action, chosen by a seeded generator, on both twins: a command, or what
// another program does to the journal (an append of each change kind, a
// title letter rewritten in place, the last lines cut, the journal moved
// away over the older format's files). Then both must have answered alike
// and gained alike: the command's status and texts, one of the views (What's
// in Progress, the widget's three families), the state files, and the bytes
// each journal gained, with each twin's new identifiers numbered in order of
// appearance and the moments of this run (the host has no fixed clock) taken
// out. And Q must have answered most of the commands that could take the
// quick road from its summary, without opening its kept graph: twins that
// both read the whole journal would answer alike too.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/ovra_process.h"
#include "journal/graph_cache.h"
#include "journal/kept_state.h"
#include "json/json_value.h"
#include "model/board_catalog.h"
#include "platform/file_fault_env.h"
#include "platform/iso8601.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"
#include "workspace/journal_store.h"
#include "workspace/workspace_actor.h"

namespace ovra {
namespace {

using testing::Outcome;
using testing::TempFolder;

// The run CI makes: a schedule that reaches every action while a summary is
// kept. OVRA_TWINS_SEED and OVRA_TWINS_STEPS choose another run.
constexpr std::uint32_t kSeed = 36;
constexpr int kSteps = 32;

// A number from the environment (for a longer or another run), else `fallback`.
long fromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

Date nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The keeper a command leaves behind is a detached grandchild. This process
// adopts such orphans while it lives, so that it can wait until the kept
// state and summary are written before the next step.
class OrphanReaper {
 public:
  OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanReaper() {
    reap();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;
  // Waits for every child left.
  static void reap() {
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
  }
};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool isUUIDAt(std::string_view text, std::size_t at) {
  if (at + 36 > text.size()) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[at + i] != '-' : !isHex(text[at + i])) return false;
  }
  return at + 36 == text.size() || !isHex(text[at + 36]);
}

// Every identifier in `text`, in order of appearance.
std::vector<std::string> uuidsIn(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 36 <= text.size(); ++i) {
    if ((i == 0 || !isHex(text[i - 1])) && isUUIDAt(text, i)) {
      out.emplace_back(text.substr(i, 36));
      i += 35;
    }
  }
  return out;
}

// One of the two workspaces: its data home, the environment its commands run
// in, and the identifiers it made since the start (the fixture's are the
// same in both), numbered in order of appearance in what its journal gained.
struct Twin {
  std::string home;
  std::vector<std::string> environment;
  std::map<std::string, int> numbers;
  std::vector<std::string> byNumber;

  std::string folder() const { return home + "/host.test"; }
  std::string file(const std::string& name) const { return folder() + "/" + name; }
  std::string journal() const { return readFile(file("graph.jsonl")).value_or(""); }
};

// Takes out what differs between twins that behave alike: identifiers not in
// the fixture become "#n" by the twin's numbering, and moments within a few
// hours of this run "<now>" (moments written by the test days before, and
// the fixture's, stay).
class Normalizer {
 public:
  Normalizer(std::set<std::string> shared, Date now) : shared_(std::move(shared)), now_(now) {}

  // With `assign`, an identifier not yet numbered gets the next number;
  // without, it reads "#?".
  std::string operator()(Twin& twin, std::string_view text, bool assign) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if ((i == 0 || !isHex(text[i - 1])) && isUUIDAt(text, i)) {
        out += name(twin, std::string(text.substr(i, 36)), assign);
        i += 36;
      } else if (std::size_t end = momentEnd(text, i); end != i) {
        out += text.substr(i, end - i).starts_with("\"at\":") ? "\"at\":<now>" : "\"<now>\"";
        i = end;
      } else {
        out += text[i++];
      }
    }
    return out;
  }

 private:
  std::string name(Twin& twin, const std::string& id, bool assign) const {
    if (shared_.contains(id)) return id;
    if (auto found = twin.numbers.find(id); found != twin.numbers.end()) {
      return "#" + std::to_string(found->second);
    }
    if (!assign) return "#?";
    twin.numbers.emplace(id, static_cast<int>(twin.byNumber.size()));
    twin.byNumber.push_back(id);
    return "#" + std::to_string(twin.byNumber.size() - 1);
  }

  bool recent(Date moment) const { return std::abs(moment - now_) < 4 * 3600; }

  // The end of a recent moment starting at `at` ("at":<seconds> or a quoted
  // date-time), else `at`.
  std::size_t momentEnd(std::string_view text, std::size_t at) const {
    if (text.substr(at).starts_with("\"at\":")) {
      std::size_t end = at + 5;
      while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
      const std::string number(text.substr(at + 5, end - at - 5));
      return !number.empty() && recent(std::strtod(number.c_str(), nullptr)) ? end : at;
    }
    if (text[at] != '"' || at + 21 > text.size() || !isDigit(text[at + 1]) || text[at + 5] != '-' ||
        text[at + 11] != 'T') {
      return at;
    }
    const std::size_t close = text.find('"', at + 1);
    if (close == std::string_view::npos) return at;
    const std::optional<Date> moment = iso8601::parseMoment(text.substr(at + 1, close - at - 1));
    return moment && recent(*moment) ? close + 1 : at;
  }

  std::set<std::string> shared_;
  Date now_;
};

// What a journal says of its nodes and edges, read line by line as any
// reader would (a line that does not parse is passed over), in order of
// creation: enough to choose what an action works on.
struct JournalScan {
  struct NodeSeen {
    std::string type, title, stage;
    bool removed = false;
    std::size_t titleAt = std::string::npos;  // the journal offset of the title's text
  };
  struct EdgeSeen {
    std::string type, from, to;
    bool removed = false;
  };
  std::map<std::string, NodeSeen> nodes;
  std::map<std::string, EdgeSeen> edges;
  std::vector<std::string> nodeOrder, edgeOrder;

  explicit JournalScan(const std::string& bytes) {
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
      try {
        read(JSONValue::parse(std::string_view(bytes).substr(start, end - start)),
             std::string_view(bytes).substr(start, end - start), start);
      } catch (const JSONParseError&) {
      }
    }
  }

  bool live(const std::string& id) const {
    auto found = nodes.find(id);
    return found != nodes.end() && !found->second.removed;
  }

 private:
  static std::string text(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.get(key);
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
  }

  void values(NodeSeen& node, const JSONObject& values, std::string_view line, std::size_t offset) {
    if (const JSONValue* title = values.get("title"); title != nullptr && title->string() != nullptr) {
      node.title = *title->string();
      const std::size_t at = line.find("\"title\":\"");
      node.titleAt = at == std::string_view::npos ? std::string::npos : offset + at + 9;
    }
    if (const JSONValue* stage = values.get("stage"); stage != nullptr && stage->string() != nullptr) {
      node.stage = *stage->string();
    }
  }

  void read(const JSONValue& line, std::string_view bytes, std::size_t offset) {
    const JSONValue* change = line.object() != nullptr ? line.object()->get("change") : nullptr;
    if (change == nullptr || change->object() == nullptr || change->object()->begin() == change->object()->end()) {
      return;
    }
    const auto& [kind, body] = *change->object()->begin();
    if (body.object() == nullptr) return;
    const JSONObject& payload = *body.object();
    const std::string id = text(payload, "id");
    const JSONValue* given = payload.get("values");
    const JSONObject* values = given != nullptr ? given->object() : nullptr;
    if (kind == "nodeCreated" && !nodes.contains(id)) {
      nodeOrder.push_back(id);
      NodeSeen& node = nodes[id];
      node.type = text(payload, "type");
      if (values != nullptr) this->values(node, *values, bytes, offset);
    } else if (kind == "nodePatched" && nodes.contains(id) && values != nullptr) {
      this->values(nodes[id], *values, bytes, offset);
    } else if ((kind == "nodeRemoved" || kind == "nodeRestored") && nodes.contains(id)) {
      nodes[id].removed = kind == "nodeRemoved";
    } else if (kind == "edgeCreated" && !edges.contains(id)) {
      edgeOrder.push_back(id);
      edges[id] = EdgeSeen{text(payload, "type"), text(payload, "from"), text(payload, "to"), false};
    } else if ((kind == "edgeRemoved" || kind == "edgeRestored") && edges.contains(id)) {
      edges[id].removed = kind == "edgeRemoved";
    }
  }
};

// A task on a board, as the journal holds it.
struct Membership {
  std::string task, edge, board;
};

// The boards of a scope ("workspace", a space or a board) and their live
// tasks in order of creation (of the membership).
std::vector<Membership> tasksIn(const JournalScan& scan, const std::string& scope) {
  std::set<std::string> boards;
  for (const std::string& id : scan.edgeOrder) {
    const JournalScan::EdgeSeen& edge = scan.edges.at(id);
    if (edge.removed || edge.type != "rel:space.boards.board") continue;
    if (scope == "workspace" || edge.from == scope || edge.to == scope) boards.insert(edge.to);
  }
  std::vector<Membership> out;
  for (const std::string& id : scan.edgeOrder) {
    const JournalScan::EdgeSeen& edge = scan.edges.at(id);
    if (!edge.removed && edge.type == "rel:board.tasks.task" && boards.contains(edge.from) && scan.live(edge.to)) {
      out.push_back(Membership{edge.to, id, edge.from});
    }
  }
  return out;
}

// The scope a workspace folder chooses ("main" when it names none).
std::string chosenScope(const Twin& twin) {
  const std::string state = readFile(twin.file("current.json")).value_or("");
  const std::size_t at = state.find("\"board\":\"");
  if (at == std::string::npos) return "main";
  return state.substr(at + 9, state.find('"', at + 9) - at - 9);
}

// The older format's files of a workspace, as they stood before its journal:
// a catalogue whose current board is "b2" and whose third board has an older
// name, and board journals with a few tasks, one of them started.
std::map<std::string, std::string> legacyFiles(const std::string& scratch) {
  BoardCatalog catalog = BoardCatalog::standard();
  catalog.boards.front().name = "Main";
  catalog.spaces.push_back(SpaceInfo{"two", "Two", std::nullopt});
  catalog.boards.push_back(BoardInfo{"b2", "b2", std::nullopt, std::nullopt, std::nullopt});
  catalog.boards.push_back(BoardInfo{"b3", "Older third", "two", std::nullopt, std::nullopt});
  catalog.current = "b2";
  catalog.save(scratch);
  auto task = [](int n) { return *UUID::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n)); };
  auto added = [](const UUID& id, const std::string& title) {
    return Change::Added{id, title, std::nullopt, std::nullopt};
  };
  const Date at = fixture::kStart - 86400;
  JournalStore(scratch, "main").append({JournalEvent(at, added(task(1), "旧 older one")),
                                        JournalEvent(at + 1, added(task(2), "older two 🗂")),
                                        JournalEvent(at + 2, Change::Moved{task(1), Stage::active, std::nullopt})});
  JournalStore(scratch, "b2").append({JournalEvent(at + 3, added(task(3), "older on b2"))});
  std::map<std::string, std::string> files;
  for (const std::string name : {"boards.json", "journal.jsonl", "journal-b2.jsonl"}) {
    files[name] = readFile(scratch + "/" + name).value_or("");
  }
  return files;
}

// The actions a step may take: commands run on both twins, then what other
// programs do to both journals.
enum class Act {
  add, addElsewhere, startNext, finishCurrent, finishTask, finishOther, switchBoard, setBoard, controlStart,
  controlFinish, press,
  theirAdd, theirStartedAt, theirStart, theirRetitle, theirRank, theirMove, theirRemove, theirRestore,
  theirLimits, theirComment,
  rewriteLetter, truncate, legacyAway, journalBack,
};

// Every action at least once (the commonest commands more often), then
// commands drawn at random up to `steps`, shuffled; the journal comes back a
// few steps after it went away.
std::vector<Act> schedule(std::mt19937& random, int steps) {
  using enum Act;
  const std::vector<std::pair<Act, int>> each = {
      {add, 3}, {addElsewhere, 1}, {startNext, 2}, {finishCurrent, 2}, {finishTask, 2}, {finishOther, 1},
      {switchBoard, 2}, {setBoard, 1}, {controlStart, 1}, {controlFinish, 1}, {press, 1}, {theirAdd, 1},
      {theirStartedAt, 1}, {theirStart, 1}, {theirRetitle, 1}, {theirRank, 1}, {theirMove, 1},
      {theirRemove, 1}, {theirRestore, 1}, {theirLimits, 1}, {theirComment, 1}, {rewriteLetter, 1},
      {truncate, 1}, {legacyAway, 1}};
  std::vector<Act> acts;
  for (const auto& [act, times] : each) acts.insert(acts.end(), times, act);
  const std::vector<Act> commands = {add, startNext, finishCurrent, finishTask, press, switchBoard};
  while (static_cast<int>(acts.size()) + 1 < steps) {
    acts.push_back(commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(random)]);
  }
  std::shuffle(acts.begin(), acts.end(), random);
  const auto away = std::find(acts.begin(), acts.end(), legacyAway) - acts.begin();
  const auto back = std::min<std::ptrdiff_t>(away + 4, static_cast<std::ptrdiff_t>(acts.size()));
  acts.insert(acts.begin() + back, journalBack);
  return acts;
}

// The commands a user runs every day, which the quick road answers.
const std::vector<Act> kEveryday = {Act::add,   Act::startNext,    Act::finishCurrent, Act::finishTask,
                                    Act::press, Act::controlStart, Act::controlFinish};

// What a step does: its description, the command each twin then runs, the
// view to compare after it (empty: the step's turn chooses), and whether the
// quick road could answer the command while a summary holds: an everyday
// one on the chosen scope (no board named), on a row or task that scope
// holds open, and no other program changed the journal just before.
struct Plan {
  std::string what;
  std::vector<std::string> onQ, onW;
  std::vector<std::string> view;
  bool quick = false;
};

// Of Q's commands that could take the quick road (views, or actions), how
// many did.
struct RoadCount {
  int could = 0, took = 0;
  void count(bool couldTake, bool tookIt) {
    could += couldTake ? 1 : 0;
    took += couldTake && tookIt ? 1 : 0;
  }
};

const std::vector<std::vector<std::string>> kViews = {{"whats-in-progress"},
                                                      {"widget", "--family", "small", "--plain"},
                                                      {"widget", "--family", "medium", "--plain"},
                                                      {"widget", "--family", "large", "--plain"}};

std::string words(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& word : arguments) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The widget's ages ("1m", "2h", "3d") taken out.
std::string withoutAges(const std::string& text) {
  static const std::regex age("[0-9]+[mhd]\\b");
  return std::regex_replace(text, age, "<age>");
}

// A line of the journal as another program appends it, at the present moment.
std::string line(const std::string& kind, JSONObject payload) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", std::floor(nowSeconds() * 1000) / 1000);
  return "{\"at\":" + std::string(at) + ",\"change\":{\"" + kind + "\":" + JSONValue(std::move(payload)).serialized() +
         "}}\n";
}

JSONObject patchOf(const std::string& id, JSONObject values) {
  JSONObject payload;
  payload.set("id", JSONValue(id));
  payload.set("values", JSONValue(std::move(values)));
  return payload;
}

JSONObject nodeOf(const std::string& id, const std::string& type, JSONObject values) {
  JSONObject payload;
  payload.set("id", JSONValue(id));
  payload.set("type", JSONValue(type));
  payload.set("values", JSONValue(std::move(values)));
  return payload;
}

JSONObject edgeOf(const std::string& id, const std::string& type, const std::string& from, const std::string& to) {
  JSONObject payload;
  payload.set("id", JSONValue(id));
  payload.set("type", JSONValue(type));
  payload.set("from", JSONValue(from));
  payload.set("to", JSONValue(to));
  payload.set("values", JSONValue(JSONObject()));
  return payload;
}

JSONObject idOf(const std::string& id) {
  JSONObject payload;
  payload.set("id", JSONValue(id));
  return payload;
}

// Appends whole lines as every writer of the journal does: an unterminated
// tail a dead writer left is cut first.
void appendLines(const std::string& path, const std::string& lines) {
  const std::string bytes = readFile(path).value_or("");
  if (!bytes.empty() && bytes.back() != '\n') {
    const std::size_t last = bytes.rfind('\n');
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(last == std::string::npos ? 0 : last + 1)), 0);
  }
  std::ofstream(path, std::ios::app | std::ios::binary) << lines;
}

// The tasks of the scope a twin chose, started (active or waiting) and queued.
struct ScopeTasks {
  std::string board;  // the scope's board, or "main" for a wider scope
  std::vector<Membership> started, queued;
};

ScopeTasks scopeTasks(const JournalScan& scan, const std::string& scope) {
  ScopeTasks out;
  const auto node = scan.nodes.find(scope);
  out.board = node != scan.nodes.end() && node->second.type == "type:board" ? scope : "main";
  for (const Membership& task : tasksIn(scan, scope)) {
    const std::string& stage = scan.nodes.at(task.task).stage;
    (stage == "active" || stage == "waiting" ? out.started : out.queued).push_back(task);
  }
  return out;
}

// The twins and the steps on them.
class Twins {
 public:
  Twins(const TempFolder& temp, const std::string& grown, std::uint32_t seed)
      : random_(seed), normalize_(sharedIdentifiers(grown), nowSeconds()), legacy_(legacyScratch(temp)) {
    q_ = twin(temp, "Q", "XDG_CACHE_HOME=" + temp.file("cache-q"), grown);
    keptFolder_ = temp.file("cache-q/ovra/kept");
    keptName_ = std::filesystem::path(KeptState(keptFolder_).fileFor(q_.file("graph.jsonl"))).filename();
    writeFileAtomically(temp.file("nocache-file"), "not a folder");
    w_ = twin(temp, "W", "XDG_CACHE_HOME=" + temp.file("nocache-file/cache"), grown);
  }

  std::mt19937& random() { return random_; }
  bool summaryKept() const { return summaryKept_; }
  const RoadCount& actions() const { return actions_; }
  const RoadCount& views() const { return views_; }
  // Whether the file the counts watch for is the kept graph's (were it not,
  // every command would count as quick).
  bool watchesKeptGraph() const { return std::filesystem::exists(keptFolder_ + "/" + keptName_); }

  // Does `act` on both twins and compares them; `turn` chooses the views.
  void step(Act act, std::size_t turn) {
    const Plan plan = prepare(act);
    SCOPED_TRACE(plan.what);
    const std::string beforeQ = q_.journal(), beforeW = w_.journal();
    const bool actionCould = plan.quick && summaryMayHold();
    const auto [onQ, onW] = runBoth(plan.onQ, plan.onW);
    actions_.count(actionCould, tookQuickRoad_);
    expectAlike(words(plan.onW), onQ, onW);
    const bool viewCould = summaryMayHold();
    compareView(plan.view.empty() ? kViews[turn % kViews.size()] : plan.view);
    views_.count(viewCould, tookQuickRoad_);
    compareGains(beforeQ, beforeW);
  }

 private:
  // Whether a summary may hold for Q's next command, as far as the steps
  // tell: once a command has run (the cache home starts empty), while the
  // workspace's own journal is in place (the older format's import standing
  // in for it is too small to be kept) and ends in a whole line (a summary
  // is of whole lines; a torn tail stands until a writer cuts it).
  bool summaryMayHold() const {
    if (commandsOnQ_ == 0 || away_) return false;
    const std::string bytes = q_.journal();
    return !bytes.empty() && bytes.back() == '\n';
  }

  void compareView(const std::vector<std::string>& view) {
    auto [onQ, onW] = runBoth(view, view);
    // A minute may have turned between the moments the twins stored: ask
    // again once when only the ages differ.
    if (onQ.out != onW.out && withoutAges(onQ.out) == withoutAges(onW.out)) {
      std::tie(onQ, onW) = runBoth(view, view);
    }
    expectAlike(words(view), onQ, onW);
  }

  static std::set<std::string> sharedIdentifiers(const std::string& grown) {
    const std::vector<std::string> found = uuidsIn(readFile(grown + "/graph.jsonl").value_or(""));
    return std::set<std::string>(found.begin(), found.end());
  }

  static std::map<std::string, std::string> legacyScratch(const TempFolder& temp) {
    std::filesystem::create_directories(temp.file("legacy"));
    return legacyFiles(temp.file("legacy"));
  }

  static Twin twin(const TempFolder& temp, const std::string& label, const std::string& cache,
                   const std::string& grown) {
    Twin made;
    made.home = temp.file("data-" + label);
    std::filesystem::create_directories(made.home);
    std::filesystem::copy(grown, made.folder(), std::filesystem::copy_options::recursive);
    ::chmod(made.home.c_str(), 0700);
    ::chmod(made.folder().c_str(), 0700);
    const std::string run = temp.file("run-" + label);
    ::mkdir(run.c_str(), 0700);
    made.environment = {"XDG_DATA_HOME=" + made.home, "OVRA_APP_GROUP_ID=host.test", "XDG_RUNTIME_DIR=" + run,
                        "LC_ALL=en_US.UTF-8", "HOME=" + temp.path(), cache};
    return made;
  }

  // Runs a command on both twins at once (so that the moments they store lie
  // close), then waits for the keepers they left.
  std::pair<Outcome, Outcome> runBoth(const std::vector<std::string>& onQ, const std::vector<std::string>& onW) {
    const std::string qOut = q_.home + ".out", qErr = q_.home + ".err";
    const std::string wOut = w_.home + ".out", wErr = w_.home + ".err";
    // Q's command, and the keeper it leaves, open the kept graph unless the
    // command took the quick road; before anything is kept, none can.
    std::optional<testing::OpensIn> opens;
    if (std::filesystem::is_directory(keptFolder_, ignored_)) opens.emplace(keptFolder_);
    const pid_t q = testing::startOvra(onQ, q_.environment, qOut, qErr);
    const pid_t w = testing::startOvra(onW, w_.environment, wOut, wErr);
    std::pair<Outcome, Outcome> outcomes{testing::finishOvra(q, qOut, qErr), testing::finishOvra(w, wOut, wErr)};
    OrphanReaper::reap();
    tookQuickRoad_ = opens && !opens->opened(keptName_);
    ++commandsOnQ_;
    return outcomes;
  }

  void expectAlike(const std::string& what, const Outcome& onQ, const Outcome& onW) {
    EXPECT_EQ(onQ.status, onW.status) << what << ": exit status";
    EXPECT_EQ(normalize_(q_, onQ.out, false), normalize_(w_, onW.out, false)) << what << ": standard output";
    EXPECT_EQ(normalize_(q_, onQ.err, false), normalize_(w_, onW.err, false)) << what << ": standard error";
  }

  // What the journal gained since `before`: the lines after its last whole
  // one (an unterminated tail is cut by the next writer).
  static std::string gained(const std::string& before, const std::string& after) {
    const std::string whole = before.substr(0, before.rfind('\n') + 1);
    if (after.starts_with(whole)) return after.substr(whole.size());
    return "(the journal was replaced)\n" + after;
  }

  // The journals gained alike and the state files agree; where they do not,
  // Q is made W's copy again, so that later steps compare afresh.
  void compareGains(const std::string& beforeQ, const std::string& beforeW) {
    const std::string onQ = normalize_(q_, gained(beforeQ, q_.journal()), true);
    const std::string onW = normalize_(w_, gained(beforeW, w_.journal()), true);
    EXPECT_EQ(onQ, onW) << "the bytes the journals gained";
    bool alike = onQ == onW;
    for (const char* state : {"current.json", "focus.json"}) {
      const std::string inQ = normalize_(q_, readFile(q_.file(state)).value_or("(none)"), false);
      const std::string inW = normalize_(w_, readFile(w_.file(state)).value_or("(none)"), false);
      EXPECT_EQ(inQ, inW) << state;
      alike = alike && inQ == inW;
    }
    if (!alike) resync();
    for (const auto& entry : std::filesystem::directory_iterator(keptFolder_, ignored_)) {
      summaryKept_ = summaryKept_ || entry.path().extension() == ".scopes";
    }
  }

  void resync() {
    for (const char* name : {"graph.jsonl", "graph.jsonl.away", "current.json", "focus.json"}) {
      if (const std::optional<std::string> bytes = readFile(w_.file(name))) {
        writeFileAtomically(q_.file(name), *bytes);
      } else {
        std::filesystem::remove(q_.file(name));
      }
    }
    q_.numbers = w_.numbers;
    q_.byNumber = w_.byNumber;
  }

  // W's identifier as Q knows the same element.
  std::string onQ(const std::string& id) const {
    const auto found = w_.numbers.find(id);
    if (found == w_.numbers.end() || found->second >= static_cast<int>(q_.byNumber.size())) return id;
    return q_.byNumber[found->second];
  }

  // A text of W's with each identifier as Q knows it.
  std::string translated(const std::string& text) const {
    std::string out = text;
    for (const std::string& id : uuidsIn(text)) {
      const std::string other = onQ(id);
      for (std::size_t at = out.find(id); at != std::string::npos; at = out.find(id, at + 36)) {
        out.replace(at, 36, other);
      }
    }
    return out;
  }

  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  template <typename T>
  const T& any(const std::vector<T>& among) {
    return among[static_cast<std::size_t>(pick(static_cast<int>(among.size())))];
  }

  std::string freshUUID() {
    char text[37];
    std::uniform_int_distribution<std::uint32_t> word;
    const std::uint32_t a = word(random_), b = word(random_), c = word(random_), d = word(random_);
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%04X%08X", a, b >> 16, b & 0xFFF, 0x8000 | (c >> 18),
                  c & 0xFFFF, d);
    return text;
  }

  Plan prepare(Act act);
  Plan followedByCommand(const std::string& change, const std::vector<Act>& among = kEveryday);
  Plan command(Act act);
  Plan finishing(bool inProgress);
  Plan pressing();
  Plan theirs(Act act);
  std::string theirLines(Act act, std::string& what, bool& startGiven);
  std::string removal(bool restore, const JournalScan& scan, const ScopeTasks& tasks, std::string& what);
  Plan files(Act act);
  Plan rewriteTitleLetter();
  std::string title();

  std::mt19937 random_;
  Normalizer normalize_;
  std::map<std::string, std::string> legacy_;
  Twin q_, w_;
  std::string keptFolder_;  // Q's kept states and summaries
  std::string keptName_;    // the name of Q's kept graph there
  RoadCount actions_, views_;
  bool tookQuickRoad_ = false;  // whether Q's last command did
  int commandsOnQ_ = 0;
  bool away_ = false;  // whether the journal is moved away
  std::error_code ignored_;
  bool summaryKept_ = false;
  int made_ = 0;
};

std::string Twins::title() {
  static const std::vector<std::string> titles = {
      "Buy milk", "日本語のタスク", "🎉 Party prep 🎊", "Ünïcödé café crème", "עברית and English",
      "e\u0301te\u0301 combining", "数学の宿題 📐 math", "say \"hi\" \\ bye", "--looks-like-an-option",
      std::string(120, 'x') + " long"};
  const int which = pick(static_cast<int>(titles.size()) + 2);
  const std::string number = std::to_string(++made_);
  if (which == static_cast<int>(titles.size())) return "   ";  // no title at all
  if (which > static_cast<int>(titles.size())) return "  padded " + number + "  ";
  return titles[static_cast<std::size_t>(which)] + " " + number;
}

Plan Twins::prepare(Act act) {
  if (act >= Act::theirAdd && act <= Act::theirComment) return theirs(act);
  if (act >= Act::rewriteLetter) return files(act);
  return command(act);
}

// After a change another program made, the next command is one `among`
// (by default one of the everyday ones, which the quick road would answer).
// The summary kept is of the journal before the change: that command reads
// the whole journal.
Plan Twins::followedByCommand(const std::string& change, const std::vector<Act>& among) {
  Plan plan = command(any(among));
  plan.what = change + "; then " + plan.what;
  plan.quick = false;
  return plan;
}

Plan Twins::command(Act act) {
  using enum Act;
  auto same = [](const std::string& what, const std::vector<std::string>& arguments, bool quick = false) {
    return Plan{what, arguments, arguments, {}, quick};
  };
  static const std::vector<std::string> boards = {"Main", "b2", "b3"};
  // Mostly the main board, whose queue is long, or "b2", whose queue starts
  // empty.
  static const std::vector<std::string> scopes = {"Main", "Main",      "b2",        "b2",
                                                  "b3",   "space:two", "workspace", "gone"};
  switch (act) {
    case add: {
      const std::string text = title();
      if (text.starts_with("-")) return same("add", {"add-task-to-queue", "--", text}, true);
      return same("add", {"add-task-to-queue", "--title", text}, true);
    }
    case addElsewhere:
      return same("add to a board named", {"add-task-to-queue", "--board", any(boards), "--title", title()});
    case startNext:
      if (pick(4) == 0) return same("start on a board named", {"start-next-task", "--board", any(boards)});
      return same("start", {"start-next-task"}, true);
    case finishCurrent: return same("finish", {"finish-current-task"}, true);
    case finishTask:
    case finishOther: return finishing(act == finishTask);
    case switchBoard: return same("switch", {"switch-board", "--board", any(scopes)});
    case setBoard:
      if (pick(2) == 0) return same("focus filter", {"set-board"});
      return same("focus filter", {"set-board", "--board", any(boards)});
    case controlStart: return same("control", {"control", "start-next"}, true);
    case controlFinish: return same("control", {"control", "finish-current"}, true);
    default: return pressing();
  }
}

// Finishing a task by its identifier: one in progress in the chosen scope,
// or (`inProgress` false, or none started) a queued one, one in progress on
// a board outside the scope, or one the workspace never had.
Plan Twins::finishing(bool inProgress) {
  const JournalScan scan(w_.journal());
  const ScopeTasks tasks = scopeTasks(scan, chosenScope(w_));
  std::vector<std::pair<std::string, std::string>> candidates;  // what, identifier
  for (const Membership& task : tasks.started) candidates.emplace_back("in progress", task.task);
  if (!inProgress || candidates.empty()) {
    candidates.clear();
    if (!tasks.queued.empty()) candidates.emplace_back("queued", any(tasks.queued).task);
    for (const Membership& task : scopeTasks(scan, "workspace").started) {
      const auto same = [&](const Membership& in) { return in.task == task.task; };
      if (std::none_of(tasks.started.begin(), tasks.started.end(), same)) {
        candidates.emplace_back("in progress elsewhere", task.task);
      }
    }
    candidates.emplace_back("unknown", "6F9619FF-8B86-4011-B42D-00C04FC964FF");
  }
  const auto& [what, id] = any(candidates);
  return Plan{"finish a task " + what, {"finish-task", "--task", onQ(id)}, {"finish-task", "--task", id}, {},
              what == "in progress"};
}

// Pressing a row of the widget: one of the tasks in progress, or the row
// after the last.
Plan Twins::pressing() {
  const JournalScan scan(w_.journal());
  const int rows = static_cast<int>(scopeTasks(scan, chosenScope(w_)).started.size());
  const int pressed = 1 + pick(rows + 1);
  const std::string row = std::to_string(pressed);
  return Plan{"press row " + row, {"widget", "--press", row}, {"widget", "--press", row}, {}, pressed <= rows};
}

// Appends what another program writes, the same to both journals (each
// identifier as that twin knows the element).
Plan Twins::theirs(Act act) {
  bool startGiven = false;
  std::string what;
  const std::string lines = theirLines(act, what, startGiven);
  appendLines(w_.file("graph.jsonl"), lines);
  appendLines(q_.file("graph.jsonl"), translated(lines));
  if (!startGiven) return followedByCommand("another program: " + what + "\n" + lines);
  // A start given by another program is for the next start to keep, and
  // the widget to show.
  Plan plan = followedByCommand("another program: " + what + "\n" + lines, {Act::startNext, Act::controlStart});
  plan.view = kViews[2];
  return plan;
}

// The lines of `act` on W's journal as it stands, and what they do; an
// action with nothing to work on adds a task instead.
std::string Twins::theirLines(Act act, std::string& what, bool& startGiven) {
  using enum Act;
  const JournalScan scan(w_.journal());
  const ScopeTasks tasks = scopeTasks(scan, chosenScope(w_));
  std::vector<Membership> all = tasks.started;
  all.insert(all.end(), tasks.queued.begin(), tasks.queued.end());
  const std::string number = std::to_string(++made_);
  std::string lines;
  auto values = [](std::initializer_list<std::pair<const char*, JSONValue>> members) {
    JSONObject object;
    for (const auto& [key, value] : members) object.set(key, value);
    return object;
  };
  const bool queued = !tasks.queued.empty(), some = !all.empty();
  if (act == theirStartedAt && queued) {
    // Ranked before every other, so that the next start takes it.
    const Membership& task = any(tasks.queued);
    what = "a queued task ranked first and given a start days before";
    startGiven = true;
    const std::string before = iso8601::formatDateTime(nowSeconds() - 3 * 86400 - 7 * 3600);
    lines = line("edgePatched", patchOf(task.edge, values({{"_rank", -2e6 - made_}}))) +
            line("nodePatched", patchOf(task.task, values({{"_startedAt", before}})));
  } else if (act == theirStart && queued) {
    what = "a queued task started";
    const std::string before = iso8601::formatDateTime(nowSeconds() - 2 * 3600 - 300);
    lines = line("nodePatched",
                 patchOf(any(tasks.queued).task, values({{"_startedAt", before}, {"stage", "active"}})));
  } else if (act == theirRetitle && some) {
    JSONObject payload = patchOf(any(all).task, values({{"title", "改名 ✎ renamed " + number}}));
    payload.set("note", JSONValue("renamed elsewhere"));
    what = "a task renamed";
    lines = line("nodePatched", std::move(payload));
  } else if (act == theirRank && queued) {
    what = "a queued task ranked first";
    lines = line("edgePatched", patchOf(tasks.queued.back().edge, values({{"_rank", -1e6 - made_}})));
  } else if (act == theirMove && some) {
    const Membership& task = any(all);
    what = "a task moved to another board";
    lines = line("edgeRemoved", idOf(task.edge)) +
            line("edgeCreated",
                 edgeOf(freshUUID(), "rel:board.tasks.task", task.board == "main" ? "b2" : "main", task.task));
  } else if ((act == theirRemove || act == theirRestore) && some) {
    lines = removal(act == theirRestore, scan, tasks, what);
  } else if (act == theirLimits) {
    what = "the board's limits changed";
    const JSONObject limits = values({{"active", 1 + pick(4)}, {"waiting", pick(3)}});
    lines = line("nodePatched", patchOf(tasks.board, values({{"_limits", limits}})));
  } else if (act == theirComment && some) {
    const std::string comment = freshUUID();
    what = "a task commented";
    lines = line("nodeCreated", nodeOf(comment, "type:comment", values({{"text", "コメント 💬 " + number}}))) +
            line("edgeCreated", edgeOf(freshUUID(), "rel:task.comments.comment", any(all).task, comment));
  } else {
    const std::string task = freshUUID();
    what = "a task added";
    const JSONObject created = values({{"title", "他のプログラム 🤖 " + number}, {"stage", "queue"}});
    lines = line("nodeCreated", nodeOf(task, "type:task", created)) +
            line("edgeCreated", edgeOf(freshUUID(), "rel:board.tasks.task", tasks.board, task));
  }
  return lines;
}

// A task removed (started ones as often as queued), or one removed before
// restored (removed and restored at once when none is).
std::string Twins::removal(bool restore, const JournalScan& scan, const ScopeTasks& tasks, std::string& what) {
  const std::vector<Membership>& among = !tasks.started.empty() && pick(2) == 0 ? tasks.started : tasks.queued;
  if (restore) {
    std::vector<std::string> removed;
    for (const std::string& id : scan.nodeOrder) {
      if (scan.nodes.at(id).type == "type:task" && scan.nodes.at(id).removed) removed.push_back(id);
    }
    if (!removed.empty()) {
      what = "a removed task restored";
      return line("nodeRestored", idOf(any(removed)));
    }
    const std::string id = any(among.empty() ? tasks.started : among).task;
    what = "a task removed and restored";
    return line("nodeRemoved", idOf(id)) + line("nodeRestored", idOf(id));
  }
  what = "a task removed";
  return line("nodeRemoved", idOf(any(among.empty() ? tasks.started : among).task));
}

// Changes to the journal file itself, on both twins.
Plan Twins::files(Act act) {
  using enum Act;
  if (act == rewriteLetter) return rewriteTitleLetter();
  if (act == truncate) {
    const int lines = 1 + pick(3);
    const bool torn = pick(2) == 0;
    for (const Twin* twin : {&q_, &w_}) {
      const std::string bytes = twin->journal();
      std::size_t cut = bytes.size();
      for (int i = 0; i < lines && cut > 1; ++i) {
        const std::size_t previous = bytes.rfind('\n', cut - 2);
        cut = previous == std::string::npos ? 0 : previous + 1;
      }
      EXPECT_EQ(::truncate(twin->file("graph.jsonl").c_str(), static_cast<off_t>(cut + (torn ? 5 : 0))), 0);
    }
    return followedByCommand("the journal's last " + std::to_string(lines) + " line(s) cut" +
                             (torn ? ", the start of the first left" : ""));
  }
  if (act == legacyAway) {
    away_ = true;
    for (const Twin* twin : {&q_, &w_}) {
      std::filesystem::rename(twin->file("graph.jsonl"), twin->file("graph.jsonl.away"));
      for (const auto& [name, bytes] : legacy_) writeFileAtomically(twin->file(name), bytes);
    }
    // An addition, the commonest command, is the first to find the journal
    // missing.
    return followedByCommand("the journal moved away, the older format's files left", {Act::add});
  }
  const bool away = std::filesystem::exists(w_.file("graph.jsonl.away"));
  away_ = false;
  for (const Twin* twin : {&q_, &w_}) {
    if (away) std::filesystem::rename(twin->file("graph.jsonl.away"), twin->file("graph.jsonl"));
  }
  return followedByCommand(away ? "the journal moved back" : "the journal was not away");
}

// One letter of a task's title changed in place (the same length, the same
// file): a started task's where there is one, else a queued one's.
Plan Twins::rewriteTitleLetter() {
  const std::string bytes = w_.journal();
  const JournalScan scan(bytes);
  const ScopeTasks tasks = scopeTasks(scan, chosenScope(w_));
  auto letterAt = [](const std::string& text, std::size_t from) {
    for (std::size_t at = from; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] >= 'a' && text[at] <= 'y') return at;
    }
    return std::string::npos;
  };
  std::optional<std::string> chosen;
  for (const std::vector<Membership>* among : {&tasks.started, &tasks.queued}) {
    for (const Membership& task : *among) {
      const std::size_t at = scan.nodes.at(task.task).titleAt;
      if (!chosen && at != std::string::npos && letterAt(bytes, at) != std::string::npos) chosen = task.task;
    }
  }
  if (!chosen) return followedByCommand("no title to rewrite");
  for (const Twin* twin : {&q_, &w_}) {
    const std::string journal = twin->journal();
    const std::size_t title = JournalScan(journal).nodes[twin == &q_ ? onQ(*chosen) : *chosen].titleAt;
    const std::size_t at = letterAt(journal, title);
    if (at == std::string::npos) continue;
    std::fstream file(twin->file("graph.jsonl"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.put(static_cast<char>(journal[at] + 1));
  }
  return followedByCommand("a letter of the title of " + *chosen + " rewritten in place");
}

// The steps on twins of a grown workspace, from a fixed seed (another with
// OVRA_TWINS_SEED, and more steps with OVRA_TWINS_STEPS).
TEST(QuickRoadTwins, EveryStepAnswersAndWritesAsTheWholeRoadDoes) {
  const auto seed = static_cast<std::uint32_t>(fromEnvironment("OVRA_TWINS_SEED", kSeed));
  const int steps = static_cast<int>(fromEnvironment("OVRA_TWINS_STEPS", kSteps));
  const auto started = std::chrono::steady_clock::now();
  TempFolder temp;
  OrphanReaper reaper;
  const std::string grown = temp.file("grown");
  std::filesystem::create_directories(grown);
  fixture::grownTo(grown, GraphCache::kKeptFrom + 16 * 1024, seed);
  Twins twins(temp, grown, seed);
  const std::vector<Act> acts = schedule(twins.random(), steps);
  for (std::size_t i = 0; i < acts.size(); ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(i + 1));
    twins.step(acts[i], i);
  }
  EXPECT_TRUE(twins.summaryKept()) << "twin Q never kept a summary: the quick road was never open";
  // Both twins answering alike says nothing of which road Q took: the quick
  // road must have answered the commands that could take it, views and
  // actions each. One in four of either may still decline, for what the
  // steps do not tell: after an addition to a short queue (b2's starts
  // empty) the summary's head leaves the new task out, so the widget, whose
  // rows and pick that head must hold, reads the whole journal until a
  // keeper derives the summary again; a start whose pick lies past the head
  // declines too. Runs of several seeds lost at most four of 25 to 28 views
  // and none of 6 to 10 actions; with the road closed, they lose all.
  ASSERT_TRUE(twins.watchesKeptGraph()) << "the kept graph is not where the commands are watched opening it";
  for (const auto& [what, count] : {std::pair{"views", twins.views()}, std::pair{"actions", twins.actions()}}) {
    EXPECT_GT(count.could, 0) << what;
    EXPECT_GE(count.took, count.could - count.could / 4)
        << count.took << " of " << count.could << " " << what << " that could take the quick road took it";
  }
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  const double cpu = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                     static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
  std::printf("[ twins    ] seed %u, %zu steps in %.1f s; the commands took %.1f s of CPU; the quick road took "
              "%d of %d views and %d of %d actions that could take it\n",
              seed, acts.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              cpu, twins.views().took, twins.views().could, twins.actions().took, twins.actions().could);
}

}  // namespace
}  // namespace ovra
