// GraphIDPool: one shared GraphID per distinct raw string, for a reader that
// meets the same identifiers over and over (a task's creation, its patches,
// the edges to it) and should store each text once.
//
// get(raw) returns an identifier whose raw string is `raw` byte for byte; two
// calls with the same bytes return identifiers that share storage. Texts that
// differ in bytes are never merged, even when canonically equivalent (they
// compare equal as GraphIDs all the same). The pool keeps every identifier it
// handed out alive until it is destroyed; it is meant to live as long as one
// read. Not safe for concurrent use.
#ifndef OVRA_GRAPH_GRAPH_ID_POOL_H_
#define OVRA_GRAPH_GRAPH_ID_POOL_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "graph/graph_id.h"

namespace ovra {

class GraphIDPool {
 public:
  GraphID get(std::string_view raw);

  // The number of distinct texts held.
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::size_t hash = 0;
    GraphID id;  // empty: a free slot
  };

  void grow();

  // Open addressing with linear probing; the capacity is a power of two and
  // at most half the slots are used.
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_GRAPH_ID_POOL_H_
