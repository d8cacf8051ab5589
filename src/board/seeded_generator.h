// SeededGenerator: a small deterministic source of uniformly distributed
// 64-bit values (SplitMix64), so that a forecast made with the same seed gives
// the same answer on every machine and in every build.
//
// The generator is seeded by storing the seed itself as its state; `state`
// may be read and set directly. Every operation that draws takes any type
// with a `std::uint64_t next()` member (the RandomSource concept), so a caller
// may pass another uniform 64-bit generator instead.
//
// Bounded draws (`uniformIndex`) use the multiply-and-reject method on the
// 128-bit product, never a standard-library distribution, whose results
// differ between library implementations.
#ifndef OVRA_BOARD_SEEDED_GENERATOR_H_
#define OVRA_BOARD_SEEDED_GENERATOR_H_

#include <concepts>
#include <cstdint>

namespace ovra {

template <typename G>
concept RandomSource = requires(G& g) {
  { g.next() } -> std::same_as<std::uint64_t>;
};

// A value in 0 ..< bound drawn uniformly from `g`. `bound` must be at least 1.
// With r the next draw and m = r × bound as a 128-bit product: when the low
// half of m lies below (2^64 − bound) mod bound, r is drawn again; the result
// is the high half of m.
template <RandomSource G>
std::uint64_t uniformIndex(G& g, std::uint64_t bound) {
  unsigned __int128 m = static_cast<unsigned __int128>(g.next()) * bound;
  auto low = static_cast<std::uint64_t>(m);
  if (low < bound) {
    const std::uint64_t threshold = (0 - bound) % bound;  // (2^64 − bound) mod bound
    while (low < threshold) {
      m = static_cast<unsigned __int128>(g.next()) * bound;
      low = static_cast<std::uint64_t>(m);
    }
  }
  return static_cast<std::uint64_t>(m >> 64);
}

struct SeededGenerator {
  std::uint64_t state = 0;

  SeededGenerator() = default;
  explicit SeededGenerator(std::uint64_t seed) : state(seed) {}

  // SplitMix64: advances the state by 0x9e3779b97f4a7c15 and returns the mix
  // of the new state; all arithmetic wraps at 64 bits.
  std::uint64_t next() {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A value in 0 ..< upperBound (see uniformIndex); upperBound ≥ 1.
  std::uint64_t next(std::uint64_t upperBound) { return uniformIndex(*this, upperBound); }

  friend bool operator==(const SeededGenerator&, const SeededGenerator&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_SEEDED_GENERATOR_H_
