/*
 * Folds an edge's fields, in declaration order, into one seed, so that edges equal in all of them
 * hash alike in hashed containers.
 */
#include "graph/edge.h"

#include "json/hashing.h"

namespace ovra {

std::size_t Edge::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, type.hash());
  hashing::combine(seed, from.hash());
  hashing::combine(seed, to.hash());
  hashing::combine(seed, hashing::ofObject(values));
  hashing::combine(seed, hashing::ofDouble(createdAt));
  hashing::combine(seed, hashing::ofDouble(updatedAt));
  hashing::combine(seed, hashing::ofOptionalDate(removedAt));
  return seed;
}

}  // namespace ovra
