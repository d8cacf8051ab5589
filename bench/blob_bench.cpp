// Blob store figures, each against its own yardstick in the same run:
//  - Streaming puts of a 1 GiB file: a copy (BM_PutCopy: read, hash and write
//    in one pass, then fsync), a move (BM_PutMove: one hashing read, fsync,
//    rename) and bytes from memory (BM_PutData), in GB/s beside the SHA-256
//    speed `openssl speed -bytes 1048576 sha256` reports in this run (run as a
//    child process) and beside libcrypto hashing the same bytes in 1 MiB
//    pieces in this process (BM_SHA256InPieces). Goal: puts at >= 90%. The
//    reads and writes alone (BM_ReadOnly, BM_WriteOnly) give the bound of a
//    put that reads, hashes and writes in turn, printed beside each put.
//  - The reference scan of a 300 MB journal (BM_ReferenceScan): MB/s, and the
//    peak resident growth during the scan as a share of the file size (goal:
//    well below it).
//  - Collection over 100k blobs in 256 shards (BM_Collect*): a dry run and a
//    real run that removes half of them. Goal: under 1 s.
// The files live in $OVRA_BENCH_DIR, else /dev/shm (so that the figures are
// the store's own work, not the disk's), else the temporary folder. On a disk
// the puts start write-back of what they wrote while they hash, which
// BM_WriteOnly does not, so there they may pass their serial bound.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "blob/blob_collection.h"
#include "blob/blob_references.h"
#include "blob/blob_store.h"
#include "journal/graph_store.h"
#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPutSize = std::size_t{1} << 30;
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kJournalSize = 300'000'000;
constexpr int kBlobs = 100'000;

// A scratch folder for the whole run, removed at exit.
const std::string& scratch() {
  static const std::string path = [] {
    std::string base;
    if (const char* given = std::getenv("OVRA_BENCH_DIR")) {
      base = given;
    } else if (fs::is_directory("/dev/shm")) {
      base = "/dev/shm";
    } else {
      base = fs::temp_directory_path().string();
    }
    std::string pattern = base + "/ovra-blob-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return path;
}

void fillPattern(char* data, std::size_t size, std::uint64_t seed) {
  std::uint64_t x = seed | 1;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(data + i, &x, 8);
  }
}

const std::string& gibibyte() {
  static const std::string data = [] {
    std::string d(kPutSize, '\0');
    fillPattern(d.data(), d.size(), 0x9E3779B97F4A7C15ull);
    return d;
  }();
  return data;
}

// The 1 GiB source file, written and flushed once.
const std::string& sourceFile() {
  static const std::string path = [] {
    std::string p = scratch() + "/source.bin";
    ovra::writeFileAtomically(p, gibibyte());
    return p;
  }();
  return path;
}

void BM_SHA256InPieces(benchmark::State& state) {
  const std::string& data = gibibyte();
  for (auto _ : state) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
      EVP_DigestUpdate(context, data.data() + at, kPiece);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPutSize));
}

// The two memory copies a streaming put adds to hashing, alone: 1 MiB reads
// of the source into one buffer, and 1 MiB writes of it into a new file in the
// same folder. With the hashing rate they give the bound of any put that
// reads, hashes and writes one piece after the other.
void BM_ReadOnly(benchmark::State& state) {
  const std::string& source = sourceFile();
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (auto _ : state) {
    int fd = ::open(source.c_str(), O_RDONLY);
    while (::read(fd, buffer.get(), kPiece) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPutSize));
}

void BM_WriteOnly(benchmark::State& state) {
  const std::string& data = gibibyte();
  const std::string path = scratch() + "/written.bin";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
      if (::write(fd, data.data() + at, kPiece) != static_cast<ssize_t>(kPiece)) std::abort();
    }
    ::fsync(fd);
    ::close(fd);
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPutSize));
}

// Rounds of one put of 1 GiB into the store in `folder`; `undo` runs untimed
// after each, so that every round starts from an empty store.
void putRounds(benchmark::State& state, const std::string& folder,
               const std::function<ovra::BlobRef(const ovra::BlobStore&)>& put,
               const std::function<void(const std::string& stored)>& undo) {
  ovra::BlobStore store(scratch() + "/" + folder);
  for (auto _ : state) {
    ovra::BlobRef ref = put(store);
    state.PauseTiming();
    undo(*store.existingFile(ref.hash()));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPutSize));
}

void removeStored(const std::string& stored) { fs::remove(stored); }

void BM_PutCopy(benchmark::State& state) {
  const std::string& source = sourceFile();
  putRounds(
      state, "copy", [&](const ovra::BlobStore& s) { return s.put(source, "audio/mp4", false); },
      removeStored);
}

void BM_PutMove(benchmark::State& state) {
  const std::string& source = sourceFile();
  putRounds(
      state, "move", [&](const ovra::BlobStore& s) { return s.put(source, "audio/mp4", true); },
      [&](const std::string& stored) {
        fs::rename(stored, source);  // back out for the next round
        fs::permissions(source, fs::perms::owner_write, fs::perm_options::add);
      });
}

void BM_PutData(benchmark::State& state) {
  const std::string_view data = gibibyte();
  putRounds(
      state, "data", [&](const ovra::BlobStore& s) { return s.put(data, "audio/mp4"); },
      removeStored);
}

// A journal of about 300 MB: task edits of about 300 bytes a line, one line
// in 50 attaching a recording.
const std::string& journalFolder() {
  static const std::string folder = [] {
    std::string f = scratch() + "/journal";
    fs::create_directories(f);
    std::ofstream out(f + "/graph.jsonl", std::ios::binary);
    std::string line;
    char hash[65];
    for (std::size_t n = 0, written = 0; written < kJournalSize; ++n) {
      line = R"({"at":)" + std::to_string(1700000000 + n) +
             R"(,"change":{"nodePatched":{"id":"5E1C0B7A-3F2D-4C5B-9A8E-)" +
             std::to_string(100000000000 + n % 50000) +
             R"(","values":{"title":"Позвонить подрядчику по поводу сроков поставки","_stage":"active","notes":"Обсудить график, уточнить объём и стоимость работ на следующую неделю")";
      if (n % 50 == 0) {
        std::snprintf(hash, sizeof hash, "%064zx", n);
        line += R"(,"blob":{"hash":")" + std::string(hash) +
                R"(","type":"audio/mp4","size":)" + std::to_string(n) + "}";
      }
      line += "}}}}\n";
      out << line;
      written += line.size();
    }
    return f;
  }();
  return folder;
}

std::int64_t statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

void BM_ReferenceScan(benchmark::State& state) {
  ovra::GraphStore journal(journalFolder());
  const auto size = static_cast<double>(fs::file_size(journal.fileURL()));
  double peakGrowth = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // peak resident = current
    const std::int64_t before = statusKiB("VmRSS:");
    state.ResumeTiming();
    ovra::BlobReferences references(journal);
    state.PauseTiming();
    found = references.refs.size();
    peakGrowth = std::max(peakGrowth, static_cast<double>(statusKiB("VmHWM:") - before) * 1024);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["journal_MB"] = size / 1e6;
  state.counters["refs"] = static_cast<double>(found);
  state.counters["peak_growth_MB"] = peakGrowth / 1e6;
  state.counters["peak_share_%"] = 100.0 * peakGrowth / size;
}

// 100k empty blob files in 256 shards, all older than the age limit.
const std::string& collectionFolder(const std::string& name) {
  static std::map<std::string, std::string> made;
  auto [it, fresh] = made.try_emplace(name);
  if (fresh) {
    it->second = scratch() + "/" + name;
    const std::string root = it->second + "/blobs";
    for (int shard = 0; shard < 256; ++shard) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", shard);
      fs::create_directories(root + "/" + digits);
    }
    char hash[65];
    for (int n = 0; n < kBlobs; ++n) {
      std::snprintf(hash, sizeof hash, "%02x%062x", n % 256, n);
      std::string path = root + "/" + std::string(hash, 2) + "/" + hash + ".m4a";
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0) std::abort();
      ::close(fd);
    }
  }
  return it->second;
}

// Every other blob is kept.
std::unordered_set<ovra::BlobHash> halfKept() {
  std::unordered_set<ovra::BlobHash> keep;
  char hash[65];
  for (int n = 0; n < kBlobs; n += 2) {
    std::snprintf(hash, sizeof hash, "%02x%062x", n % 256, n);
    keep.insert(ovra::BlobHash(hash));
  }
  return keep;
}

void collectRun(benchmark::State& state, bool dryRun) {
  const std::string folder = collectionFolder(dryRun ? "collect-dry" : "collect-real");
  ovra::BlobStore store(folder);
  const std::unordered_set<ovra::BlobHash> keep = halfKept();
  const double future = static_cast<double>(std::time(nullptr)) + 7 * 86400;
  std::size_t removed = 0;
  for (auto _ : state) {
    removed = store.collect(keep, 86400, dryRun, future).removed.size();
  }
  state.counters["blobs"] = kBlobs;
  state.counters["removed"] = static_cast<double>(removed);
}

void BM_CollectDryRun(benchmark::State& state) { collectRun(state, true); }
void BM_CollectRealRun(benchmark::State& state) { collectRun(state, false); }

BENCHMARK(BM_SHA256InPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CollectDryRun)->Unit(benchmark::kMillisecond)->UseRealTime();
// Removes half the blobs once; a second round would find nothing to remove.
BENCHMARK(BM_CollectRealRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// `openssl speed` for SHA-256 over 1 MiB blocks, in bytes per second; 0 when
// the tool is not there.
double opensslSpeed() {
  FILE* pipe = ::popen("openssl speed -seconds 1 -bytes 1048576 sha256 2>/dev/null", "r");
  if (pipe == nullptr) return 0;
  char line[512];
  double rate = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    double thousands = 0;
    if (std::sscanf(line, "sha256 %lfk", &thousands) == 1) rate = thousands * 1000;
  }
  ::pclose(pipe);
  return rate;
}

// Prints every put's rate as a share of both SHA-256 yardsticks.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  explicit ShareReporter(double speed) : speed_(speed) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto found = run.counters.find("bytes_per_second");
      if (run.run_type == Run::RT_Iteration && found != run.counters.end()) {
        rates_[run.run_name.function_name] = found->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double inProcess = rates_["BM_SHA256InPieces"];
    std::printf("\nSHA-256: `openssl speed` %.3f GB/s, libcrypto in 1 MiB pieces %.3f GB/s\n",
                speed_ / 1e9, inProcess / 1e9);
    // Seconds per byte of each step, and the serial bound of each put.
    auto cost = [&](const char* name) { return rates_[name] > 0 ? 1 / rates_[name] : 0.0; };
    const double hash = cost("BM_SHA256InPieces");
    const std::map<std::string, double> bound = {
        {"BM_PutCopy", 1 / (hash + cost("BM_ReadOnly") + cost("BM_WriteOnly"))},
        {"BM_PutMove", 1 / (hash + cost("BM_ReadOnly"))},
        {"BM_PutData", 1 / (hash + cost("BM_WriteOnly"))},
    };
    for (const auto& [name, limit] : bound) {
      const double rate = rates_[name];
      if (rate <= 0) continue;
      std::printf(
          "  %-12s %6.3f GB/s  %6.1f%% of openssl speed  %6.1f%% of in-process"
          "  %6.1f%% of its serial bound (%.3f GB/s)\n",
          name.c_str(), rate / 1e9, speed_ > 0 ? 100 * rate / speed_ : 0.0,
          inProcess > 0 ? 100 * rate / inProcess : 0.0, 100 * rate / limit, limit / 1e9);
    }
  }

 private:
  double speed_;
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter(opensslSpeed());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  return 0;
}
