// The older format's logs are outside input: an older version, another
// process or a damaged disk may have written them. Arbitrary bytes as
// "records.jsonl" or as a board journal either load or fail with
// OvraCoreError only, and what loads is appended and read back unchanged.
// The first inputs (the seed corpus, which the replay driver runs first) and
// then one in 256 also go through the whole import, which costs far more than
// a load: the catalogue names a second board whose journal holds the bytes,
// and the import builds a graph or fails with legacyUnreadable, nothing else.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/journal_event.h"
#include "model/board_catalog.h"
#include "model/ovra_core_error.h"
#include "workspace/json_lines.h"
#include "workspace/legacy_migration.h"
#include "workspace/records_log.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "legacy_import_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// One private folder for the whole run, removed at exit. Plain arrays: the
// exit handler runs after static objects are gone.
char gFolder[] = "/tmp/ovra-legacy-fuzz-XXXXXX";
constexpr const char* kFiles[] = {"records.jsonl", "journal.jsonl", "journal-b2.jsonl", "boards.json",
                                  "workspace.schema.json", "record.schema.json",
                                  "workspace.meta.json", "copy.jsonl"};

std::string path(const char* name) { return std::string(gFolder) + "/" + name; }

void removeFolder() {
  for (const char* name : kFiles) std::remove(path(name).c_str());
  rmdir(gFolder);
}

const char* folder() {
  static bool made = false;
  if (!made) {
    if (mkdtemp(gFolder) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit(removeFolder);
    made = true;
  }
  return gFolder;
}

void writeFile(const std::string& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write a file", bytes);
}

template <class Line>
void roundTrip(const std::string& file, std::string_view input) {
  std::vector<Line> lines;
  try {
    lines = ovra::JSONLines::load<Line>(file);
  } catch (const ovra::OvraCoreError& e) {
    if (e.kind() != ovra::OvraCoreError::Kind::corruptJournal) die("load failed but not as corrupt", input);
    return;
  }
  const std::string copy = path("copy.jsonl");
  std::remove(copy.c_str());
  try {
    ovra::JSONLines::append(lines, copy);
    if (ovra::JSONLines::load<Line>(copy) != lines) die("appended lines read back differently", input);
  } catch (const ovra::OvraCoreError&) {
    die("loaded lines could not be appended and read back", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string root = folder();
  writeFile(path("records.jsonl"), input);
  // Each input is read as one line type, the two taking turns.
  static long calls = 0;
  const long n = calls++;
  if (n % 2 == 0) {
    roundTrip<ovra::RecordEvent>(path("records.jsonl"), input);
  } else {
    roundTrip<ovra::JournalEvent>(path("records.jsonl"), input);
  }
  if (n >= 16 && n % 256 != 0) return 0;
  ovra::BoardCatalog catalog = ovra::BoardCatalog::standard();
  catalog.boards.push_back(ovra::BoardInfo{"b2", "Two", std::nullopt, std::nullopt, std::nullopt});
  writeFile(path("boards.json"), catalog.encoded());
  writeFile(path("journal.jsonl"), "");
  writeFile(path("journal-b2.jsonl"), input);
  try {
    (void)ovra::LegacyMigration::graph(root, 1'700'000'000);
  } catch (const ovra::OvraCoreError& e) {
    if (e.kind() != ovra::OvraCoreError::Kind::legacyUnreadable) die("import failed but not as unreadable", input);
  } catch (...) {
    die("import threw something other than OvraCoreError", input);
  }
  return 0;
}
