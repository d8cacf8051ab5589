// Runs a fuzz target without libFuzzer: every file of the seed corpus, then a
// fixed-seed batch of mutations of them (byte flips, cuts, insertions and
// splices). The run is the same every time, so it can stand in the test suite;
// `make fuzz` does the open-ended, coverage-guided search.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

Bytes mutate(const Bytes& seed, const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
  Bytes out = seed;
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    const size_t n = out.size();
    switch (rng() % 6) {
      case 0:  // flip a bit
        if (n) out[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // replace a byte with an interesting one
        if (n) {
          static const uint8_t kInteresting[] = {0, '"', '\\', '{', '}', '[', ']', ',', ':',
                                                 '\n', '\r', 0x7f, 0x80, 0xc3, 0xed, 0xff};
          out[rng() % n] = kInteresting[rng() % sizeof kInteresting];
        }
        break;
      case 2:  // cut the tail
        if (n) out.resize(rng() % n);
        break;
      case 3:  // remove a range
        if (n) {
          const size_t at = rng() % n;
          const size_t len = 1 + rng() % std::min<size_t>(16, n - at);
          out.erase(out.begin() + at, out.begin() + at + len);
        }
        break;
      case 4: {  // duplicate a range
        if (n) {
          const size_t at = rng() % n;
          const size_t len = 1 + rng() % std::min<size_t>(32, n - at);
          Bytes piece(out.begin() + at, out.begin() + at + len);
          out.insert(out.begin() + rng() % (n + 1), piece.begin(), piece.end());
        }
        break;
      }
      default: {  // splice in a piece of another seed
        const Bytes& other = corpus[rng() % corpus.size()];
        if (!other.empty()) {
          const size_t at = rng() % other.size();
          const size_t len = 1 + rng() % std::min<size_t>(64, other.size() - at);
          out.insert(out.begin() + rng() % (n + 1), other.begin() + at, other.begin() + at + len);
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS]\n", argv[0]);
    return 2;
  }
  const long mutations = argc > 2 ? std::atol(argv[2]) : 20000;
  std::vector<Bytes> corpus;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(argv[1])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) corpus.emplace_back();
  for (const Bytes& seed : corpus) run(seed);
  std::mt19937_64 rng(0x0f5a11ce);
  for (long i = 0; i < mutations; ++i) run(mutate(corpus[i % corpus.size()], corpus, rng));
  std::printf("%zu seeds, %ld mutations: no crash\n", corpus.size(), mutations);
  return 0;
}
