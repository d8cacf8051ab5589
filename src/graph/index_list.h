// IndexList<T>: an append-ordered list for the graph's indexes, whose copies
// share storage.
//
// Most index lists are short (the events of one element, the edges of one
// node), a few are long (the nodes of a busy type). The first kInline
// elements sit in the list object itself, so the many lists of one or two
// elements cost no allocation. Up to kSmall elements live in one shared block
// (header and elements in a single allocation), immutable unless this copy
// alone holds it: a copy is a reference, an append to a shared list copies at
// most kSmall elements. Past kSmall elements the list moves to a
// PersistentVector, whose appends on a shared copy cost O(log n). Either way
// a copy costs O(1), never allocates or throws, and a change to one copy is
// never seen by another.
//
// T must be nothrow copyable and movable, and cheap to default-construct.
// Not safe for concurrent change of one object; distinct copies are
// independent.
#ifndef OVRA_GRAPH_INDEX_LIST_H_
#define OVRA_GRAPH_INDEX_LIST_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "graph/persistent_vector.h"

namespace ovra {

template <class T>
class IndexList {
 public:
  static constexpr std::size_t kInline = 2;
  static constexpr std::size_t kSmall = 16;

  IndexList() = default;
  IndexList(const IndexList& other) noexcept : inline_(other.inline_), size_(other.size_), shared_(other.shared_) {
    if (shared_ != nullptr) shared_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  IndexList(IndexList&& other) noexcept
      : inline_(std::move(other.inline_)),
        size_(std::exchange(other.size_, 0)),
        shared_(std::exchange(other.shared_, nullptr)) {}
  IndexList& operator=(const IndexList& other) noexcept {
    if (this != &other) *this = IndexList(other);
    return *this;
  }
  IndexList& operator=(IndexList&& other) noexcept {
    if (this != &other) {
      release(shared_);
      inline_ = std::move(other.inline_);
      size_ = std::exchange(other.size_, 0);
      shared_ = std::exchange(other.shared_, nullptr);
    }
    return *this;
  }
  ~IndexList() { release(shared_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Requires i < size().
  const T& operator[](std::size_t i) const {
    if (size_ <= kInline) return inline_[i];
    if (size_ <= kSmall) return static_cast<const Block*>(shared_)->items()[i];
    return static_cast<const Large*>(shared_)->items[i];
  }
  // Requires !empty().
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(T value) {
    if (size_ < kInline) {
      inline_[size_++] = std::move(value);
    } else if (size_ < kSmall) {
      pushSmall(std::move(value));
    } else {
      pushLarge(std::move(value));
    }
  }

  // Calls f(const T&) for each element in order.
  template <class F>
  void forEach(F&& f) const {
    if (size_ <= kInline) {
      for (std::size_t i = 0; i < size_; ++i) f(inline_[i]);
    } else if (size_ <= kSmall) {
      const T* items = static_cast<const Block*>(shared_)->items();
      for (std::size_t i = 0; i < size_; ++i) f(items[i]);
    } else {
      for (const T& v : static_cast<const Large*>(shared_)->items) f(v);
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
  // What copies share: a Block while kInline < size() <= kSmall, a Large
  // beyond. Which one it is follows from the size of any list holding it.
  struct Shared {
    std::atomic<std::uint32_t> refs{1};
  };

  // A header followed in the same allocation by `capacity` slots for T, the
  // first `count` of them live. Its elements change only while one list
  // alone holds it, so every holder has size() == count.
  struct Block : Shared {
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;

    T* items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kItemsOffset); }
    const T* items() const { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + kItemsOffset); }
  };
  static constexpr std::size_t kItemsOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
  static_assert(alignof(Block) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  struct Large : Shared {
    PersistentVector<T> items;
  };

  // Whether this copy alone holds the storage, so it may change it in place
  // (the acquire pairs with the release decrement of a copy dropped by
  // another thread after reading it).
  static bool soleOwner(const Shared* s) { return s->refs.load(std::memory_order_acquire) == 1; }

  static Block* newBlock(std::uint32_t capacity) {
    void* memory = ::operator new(kItemsOffset + capacity * sizeof(T));
    Block* block = ::new (memory) Block();
    block->capacity = capacity;
    return block;
  }

  static void destroyBlock(Block* block) noexcept {
    std::destroy_n(block->items(), block->count);
    block->~Block();
    ::operator delete(static_cast<void*>(block));
  }

  // Drops one reference to what `s` points to (a list of `size` elements).
  void release(Shared* s) noexcept {
    if (s == nullptr || s->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (size_ <= kSmall) {
      destroyBlock(static_cast<Block*>(s));
    } else {
      delete static_cast<Large*>(s);
    }
  }

  // Appends to a list of kInline..kSmall-1 elements.
  void pushSmall(T value) {
    Block* block = static_cast<Block*>(shared_);
    if (block == nullptr || !soleOwner(block) || block->count == block->capacity) {
      // Room for the lists that grow a little past the inline ones; doubled
      // for those that keep growing.
      const auto capacity = static_cast<std::uint32_t>(std::min(kSmall, std::max<std::size_t>(2 * size_, 4)));
      Block* fresh = newBlock(capacity);
      T* to = fresh->items();
      if (block == nullptr) {
        for (std::size_t i = 0; i < size_; ++i) std::construct_at(to + i, std::exchange(inline_[i], T()));
      } else if (soleOwner(block)) {
        std::uninitialized_move_n(block->items(), size_, to);
      } else {
        std::uninitialized_copy_n(block->items(), size_, to);
      }
      fresh->count = static_cast<std::uint32_t>(size_);
      release(shared_);
      shared_ = block = fresh;
    }
    std::construct_at(block->items() + size_, std::move(value));
    ++block->count;
    ++size_;
  }

  // Appends to a list of kSmall elements or more.
  void pushLarge(T value) {
    if (size_ == kSmall) {
      auto large = std::make_unique<Large>();
      const T* items = static_cast<const Block*>(shared_)->items();
      for (std::size_t i = 0; i < size_; ++i) large->items.push_back(items[i]);
      large->items.push_back(std::move(value));
      release(shared_);
      shared_ = large.release();
      ++size_;
      return;
    }
    Large* large = static_cast<Large*>(shared_);
    if (!soleOwner(large)) {
      // The PersistentVector object itself is small; its nodes stay shared.
      auto copy = std::make_unique<Large>();
      copy->items = large->items;
      copy->items.push_back(std::move(value));
      release(shared_);
      shared_ = copy.release();
    } else {
      large->items.push_back(std::move(value));
    }
    ++size_;
  }

  std::array<T, kInline> inline_{};  // the elements while size_ <= kInline, else empty
  std::size_t size_ = 0;
  Shared* shared_ = nullptr;  // null while size_ <= kInline
};

}  // namespace ovra

#endif  // OVRA_GRAPH_INDEX_LIST_H_
