// Blob hashing speed. 1 GiB held in memory is hashed by the SHA-256 hasher
// in 1 MiB pieces (BM_HasherInPieces) and as the blob store hashes a file,
// through the streaming digest (BM_StreamingDigest: 1 MiB "reads" copied
// into its one buffer, as read(2) copies from the page cache, then hashed).
// References in the same run: OpenSSL's own one-shot SHA256() over the same
// 1 GiB buffer, and the same call on one cache-hot 16 KiB block repeated to
// 1 GiB, which is what `openssl speed sha256` reports for its largest block;
// BM_HasherCacheHot16K is the hasher fed the same way. Figures are bytes per
// second; after the table every row is printed as a share of both references
// (goal: at least 90% of the `openssl speed` figure).
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "blob/blob_digest.h"
#include "platform/sha256.h"

namespace {

constexpr std::size_t kSize = std::size_t{1} << 30;
constexpr std::size_t kPiece = std::size_t{1} << 20;

const unsigned char* buffer() {
  static const std::unique_ptr<unsigned char[]> data = [] {
    std::unique_ptr<unsigned char[]> d(new unsigned char[kSize]);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < kSize; i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(d.get() + i, &x, 8);
    }
    return d;
  }();
  return data.get();
}

// Serves reads of descriptor 0 from the in-memory buffer, as a file would.
class MemoryEnv : public ovra::EnvWrapper {
 public:
  MemoryEnv() : EnvWrapper(ovra::Env::posix()) {}
  ovra::SysResult read(int, void* into, std::size_t count) override {
    std::size_t n = std::min(count, kSize - offset_);
    std::memcpy(into, buffer() + offset_, n);
    offset_ += n;
    return ovra::SysResult::success(static_cast<std::int64_t>(n));
  }
  void rewind() { offset_ = 0; }

 private:
  std::size_t offset_ = 0;
};

void BM_OpenSSLOneShot(benchmark::State& state) {
  const unsigned char* data = buffer();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA256(data, kSize, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_OpenSSLSpeed16K(benchmark::State& state) {
  constexpr std::size_t kBlock = 16384;
  const unsigned char* data = buffer();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    for (std::size_t n = 0; n < kSize / kBlock; ++n) {
      SHA256(data, kBlock, digest);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_HasherInPieces(benchmark::State& state) {
  const unsigned char* data = buffer();
  for (auto _ : state) {
    ovra::SHA256 hasher;
    for (std::size_t at = 0; at < kSize; at += kPiece) hasher.update(data + at, kPiece);
    benchmark::DoNotOptimize(hasher.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The wrapper on cache-hot data, as `openssl speed` feeds OpenSSL: shows what
// the wrapper itself costs, apart from memory traffic.
void BM_HasherCacheHot16K(benchmark::State& state) {
  constexpr std::size_t kBlock = 16384;
  const unsigned char* data = buffer();
  for (auto _ : state) {
    for (std::size_t n = 0; n < kSize / kBlock; ++n) {
      benchmark::DoNotOptimize(ovra::SHA256::hash(data, kBlock));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_StreamingDigest(benchmark::State& state) {
  MemoryEnv env;
  for (auto _ : state) {
    env.rewind();
    benchmark::DoNotOptimize(ovra::BlobDigest::stream(0, std::nullopt, env));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_OpenSSLSpeed16K)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OpenSSLOneShot)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_HasherInPieces)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_HasherCacheHot16K)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StreamingDigest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps every row's rate to print the shares after the table.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      std::string name = run.run_name.function_name;
      // With repetitions the best run counts: the machine may be shared.
      rates_[name] = std::max(rates_[name], found->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double speed = rates_["BM_OpenSSLSpeed16K"];
    double oneShot = rates_["BM_OpenSSLOneShot"];
    if (speed <= 0 || oneShot <= 0) return;
    std::printf(
        "\nSHA-256 throughput (GB/s = 1e9 bytes/s), best run, as a share of\n"
        "`openssl speed` (16 KiB cache-hot) and of OpenSSL one-shot over 1 GiB:\n");
    for (const auto& [name, rate] : rates_) {
      std::printf("  %-22s %7.3f GB/s  %6.1f%% of speed  %6.1f%% of one-shot\n", name.c_str(),
                  rate / 1e9, 100.0 * rate / speed, 100.0 * rate / oneShot);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  buffer();  // filled once, outside every timing
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
