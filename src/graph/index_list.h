// IndexList<T>: an append-ordered list for the graph's indexes, whose copies
// share storage.
//
// Most index lists are short (the events of one element, the edges of one
// node), a few are long (the nodes of a busy type). A short list is one shared
// immutable-unless-unique vector: a copy is a reference, an append to a shared
// list copies at most kSmall elements. Past kSmall elements the list moves to a
// PersistentVector, whose appends on a shared copy cost O(log n). Either way a
// copy costs O(1) and a change to one copy is never seen by another.
//
// Not safe for concurrent change of one object; distinct copies are
// independent.
#ifndef OVRA_GRAPH_INDEX_LIST_H_
#define OVRA_GRAPH_INDEX_LIST_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "graph/persistent_vector.h"

namespace ovra {

template <class T>
class IndexList {
 public:
  static constexpr std::size_t kSmall = 16;

  std::size_t size() const { return large_ ? large_->size() : (small_ ? small_->size() : 0); }
  bool empty() const { return size() == 0; }

  // Requires i < size().
  const T& operator[](std::size_t i) const { return large_ ? (*large_)[i] : (*small_)[i]; }
  // Requires !empty().
  const T& back() const { return large_ ? large_->back() : small_->back(); }

  void push_back(T value) {
    if (large_) {
      // The PersistentVector object itself is small; its nodes stay shared.
      if (!soleOwner(large_)) large_ = std::make_shared<PersistentVector<T>>(*large_);
      large_->push_back(std::move(value));
      return;
    }
    if (small_ && small_->size() >= kSmall) {
      auto moved = std::make_shared<PersistentVector<T>>(small_->begin(), small_->end());
      moved->push_back(std::move(value));
      large_ = std::move(moved);
      small_.reset();
      return;
    }
    editableSmall().push_back(std::move(value));
  }

  // Calls f(const T&) for each element in order.
  template <class F>
  void forEach(F&& f) const {
    if (large_) {
      for (const T& v : *large_) f(v);
    } else if (small_) {
      for (const T& v : *small_) f(v);
    }
  }

  // Removes every element equal to `value`, keeping the order of the others.
  // Linear in the size of the list.
  void removeAll(const T& value) {
    std::vector<T> kept;
    kept.reserve(size());
    forEach([&](const T& v) {
      if (!(v == value)) kept.push_back(v);
    });
    if (kept.size() == size()) return;
    *this = IndexList();
    for (T& v : kept) push_back(std::move(v));
  }

  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    forEach([&](const T& v) { out.push_back(v); });
    return out;
  }

  friend bool operator==(const IndexList& a, const IndexList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  // Whether this copy alone holds the storage, so it may change it in place
  // (the fence pairs with the release decrement of a copy dropped by another
  // thread after reading it).
  template <class P>
  static bool soleOwner(const std::shared_ptr<P>& p) {
    if (p.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  std::vector<T>& editableSmall() {
    if (!small_) {
      small_ = std::make_shared<std::vector<T>>();
    } else if (!soleOwner(small_)) {
      auto copy = std::make_shared<std::vector<T>>();
      copy->reserve(small_->size() + 1);
      copy->insert(copy->end(), small_->begin(), small_->end());
      small_ = std::move(copy);
    }
    return *small_;
  }

  // At most one of the two is set; neither while the list is empty.
  std::shared_ptr<std::vector<T>> small_;
  std::shared_ptr<PersistentVector<T>> large_;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_INDEX_LIST_H_
