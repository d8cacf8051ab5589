/*
 * Interns raw strings in a linearly probed hash table, so that asking again for the same bytes
 * returns an identifier sharing the first one's storage.
 */
#include "graph/graph_id_pool.h"

#include <functional>
#include <utility>

namespace ovra {

GraphID GraphIDPool::get(std::string_view raw) {
  if (raw.empty()) return GraphID();
  // Keeps at least half the slots empty, so probing ends: 256 slots hold 128 entries before
  // doubling.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::size_t hash = std::hash<std::string_view>()(raw);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.id.empty()) {
      slot.hash = hash;
      slot.id = GraphID(raw);
      ++count_;
      return slot.id;
    }
    // Bytes are compared, so canonically equivalent spellings keep separate entries.
    if (slot.hash == hash && std::string_view(slot.id.rawValue()) == raw) return slot.id;
  }
}

void GraphIDPool::grow() {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 256 : 2 * slots_.size()));
  const std::size_t mask = slots_.size() - 1;
  for (Slot& slot : old) {
    if (slot.id.empty()) continue;
    std::size_t i = slot.hash & mask;
    while (!slots_[i].id.empty()) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }
}

}  // namespace ovra
