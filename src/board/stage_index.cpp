#include "board/stage_index.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace ovra {

namespace {

// A stage that fills and drains by the hundred (a replay adds tasks in runs
// and moves them on) does not regrow from nothing each time.
constexpr std::size_t kSmallestTable = 64;

}  // namespace

void StageIndex::moved(const Item& item, Stage from) {
  if (from == item.stage) return;
  byStage_[slot(from)].erase(&item);
  add(item);
}

std::size_t StageIndex::Tasks::home(const Item* item) const {
  // Items are aligned, so their low bits say little: the multiply spreads
  // every bit of the address into the top bits the table reads.
  const std::uint64_t address = reinterpret_cast<std::uintptr_t>(item);
  return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> shift_);
}

void StageIndex::Tasks::insert(const Item* item) {
  if ((size_ + 1) * 2 > slots_.size()) {
    resize(slots_.empty() ? kSmallestTable : slots_.size() * 2);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = home(item);
  while (slots_[at] != nullptr) {
    if (slots_[at] == item) return;
    at = (at + 1) & mask;
  }
  slots_[at] = item;
  ++size_;
}

void StageIndex::Tasks::erase(const Item* item) {
  if (size_ == 0) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = home(item);
  while (slots_[hole] != item) {
    if (slots_[hole] == nullptr) return;
    hole = (hole + 1) & mask;
  }
  // Entries after the hole whose home lies at or before it move back into
  // it, so every entry stays reachable from its home without gaps.
  for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr; next = (next + 1) & mask) {
    const std::size_t wanted = home(slots_[next]);
    const bool staysPut = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
    if (staysPut) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = nullptr;
  --size_;
  if (slots_.size() > kSmallestTable && size_ * 8 < slots_.size()) resize(slots_.size() / 2);
}

void StageIndex::Tasks::resize(std::size_t capacity) {
  std::vector<const Item*> old = std::exchange(slots_, std::vector<const Item*>(capacity, nullptr));
  shift_ = 64 - std::countr_zero(capacity);
  size_ = 0;
  for (const Item* item : old) {
    if (item != nullptr) insert(item);
  }
}

}  // namespace ovra
