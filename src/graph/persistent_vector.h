// PersistentVector<T>: an append-mostly list whose copies share structure.
//
// Contract:
//   - A copy costs O(1): it shares every node with the original. A change made
//     through one copy is never seen through another.
//   - operator[] and set() cost O(log32 n); push_back() costs amortised O(1)
//     plus, once every 32 elements, O(log32 n).
//   - After a copy, a change copies only the nodes on its path (at most one
//     node per level plus the 32-element tail), so a few changes to a copy of a
//     large list leave almost all memory shared with the original.
//   - A list that is not shared with any copy is changed in place: a long run
//     of push_back on it copies no paths.
//   - Iterators, references and pointers into the list are invalidated by any
//     change to it (as with std::vector). Other copies are unaffected.
//   - A single object is not safe for concurrent change; distinct copies may be
//     read and changed independently (node ownership is decided by reference
//     counts, and a node is changed in place only when this copy is its sole
//     owner).
//
// Layout: a 32-way trie of leaves of 32 elements, plus a tail leaf holding the
// last 1..32 elements, which keeps appends off the trie until the tail fills.
#ifndef OVRA_GRAPH_PERSISTENT_VECTOR_H_
#define OVRA_GRAPH_PERSISTENT_VECTOR_H_

#include <atomic>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace ovra {

template <class T>
class PersistentVector {
  static constexpr unsigned kBits = 5;
  static constexpr std::size_t kWidth = std::size_t{1} << kBits;
  static constexpr std::size_t kMask = kWidth - 1;

  // A trie node: a branch holds up to 32 children, a leaf up to 32 items.
  struct Node {
    std::vector<std::shared_ptr<Node>> kids;
    std::vector<T> items;
  };
  using NodePtr = std::shared_ptr<Node>;

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  // Random-access iterator in index order. It caches the current leaf so that
  // a forward walk costs one trie descent per 32 elements.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;

    reference operator*() const {
      if (leaf_ == nullptr) leaf_ = owner_->leafFor(index_);
      return leaf_[index_ & kMask];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
      ++index_;
      if ((index_ & kMask) == 0) leaf_ = nullptr;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() {
      if ((index_ & kMask) == 0) leaf_ = nullptr;
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --*this;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      std::size_t next = index_ + static_cast<std::size_t>(n);
      if ((next & ~kMask) != (index_ & ~kMask)) leaf_ = nullptr;
      index_ = next;
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    friend class PersistentVector;
    const_iterator(const PersistentVector* owner, std::size_t index) : owner_(owner), index_(index) {}

    const PersistentVector* owner_ = nullptr;
    std::size_t index_ = 0;
    mutable const T* leaf_ = nullptr;
  };
  using iterator = const_iterator;

  PersistentVector() = default;
  PersistentVector(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  template <class It>
  PersistentVector(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }

  PersistentVector(const PersistentVector&) = default;
  PersistentVector& operator=(const PersistentVector&) = default;
  PersistentVector(PersistentVector&& other) noexcept
      : size_(std::exchange(other.size_, 0)),
        shift_(std::exchange(other.shift_, kBits)),
        root_(std::move(other.root_)),
        tail_(std::move(other.tail_)) {}
  PersistentVector& operator=(PersistentVector&& other) noexcept {
    if (this != &other) {
      size_ = std::exchange(other.size_, 0);
      shift_ = std::exchange(other.shift_, kBits);
      root_ = std::move(other.root_);
      tail_ = std::move(other.tail_);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Requires i < size().
  const T& operator[](std::size_t i) const { return leafFor(i)[i & kMask]; }
  // Requires !empty().
  const T& front() const { return (*this)[0]; }
  const T& back() const { return tail_->items.back(); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  void push_back(T value) {
    if (size_ - tailOffset() < kWidth) {
      editableTail()->items.push_back(std::move(value));
      ++size_;
      return;
    }
    // The tail is full: move it into the trie and start a new one.
    NodePtr full = std::move(tail_);
    if ((size_ >> kBits) > (std::size_t{1} << shift_)) {
      // The trie is full at this height: grow a new root above it.
      NodePtr top = std::make_shared<Node>();
      top->kids.reserve(kWidth);
      top->kids.push_back(std::move(root_));
      top->kids.push_back(newPath(shift_, std::move(full)));
      root_ = std::move(top);
      shift_ += kBits;
    } else {
      pushTail(shift_, root_, std::move(full));
    }
    tail_ = newLeaf();
    tail_->items.push_back(std::move(value));
    ++size_;
  }

  // Requires i < size().
  void set(std::size_t i, T value) {
    if (i >= tailOffset()) {
      editableTail()->items[i - tailOffset()] = std::move(value);
      return;
    }
    Node* node = editable(root_);
    for (unsigned level = shift_; level > 0; level -= kBits) {
      node = editable(node->kids[(i >> level) & kMask]);
    }
    node->items[i & kMask] = std::move(value);
  }

  // Removes the last element. Requires !empty().
  void pop_back() {
    if (size_ == 1) {
      clear();
      return;
    }
    if (size_ - tailOffset() > 1) {
      editableTail()->items.pop_back();
      --size_;
      return;
    }
    // The tail empties: the last leaf of the trie becomes the tail.
    tail_ = leafNodeFor(size_ - 2);
    popTail(shift_, root_);
    if (root_ && shift_ > kBits && root_->kids.size() == 1) {
      NodePtr only = root_->kids[0];
      root_ = std::move(only);
      shift_ -= kBits;
    }
    --size_;
    if (size_ <= kWidth) root_.reset();
  }

  void clear() {
    size_ = 0;
    shift_ = kBits;
    root_.reset();
    tail_.reset();
  }

  friend bool operator==(const PersistentVector& a, const PersistentVector& b) {
    if (a.size_ != b.size_) return false;
    if (a.root_ == b.root_ && a.tail_ == b.tail_) return true;
    auto ai = a.begin();
    for (auto bi = b.begin(), be = b.end(); bi != be; ++ai, ++bi) {
      if (!(*ai == *bi)) return false;
    }
    return true;
  }

 private:
  std::size_t tailOffset() const { return size_ < kWidth ? 0 : ((size_ - 1) >> kBits) << kBits; }

  // The start of the 32-element block holding index i.
  const T* leafFor(std::size_t i) const {
    if (i >= tailOffset()) return tail_->items.data();
    const Node* node = root_.get();
    for (unsigned level = shift_; level > 0; level -= kBits) {
      node = node->kids[(i >> level) & kMask].get();
    }
    return node->items.data();
  }

  NodePtr leafNodeFor(std::size_t i) const {
    const NodePtr* node = &root_;
    for (unsigned level = shift_; level > 0; level -= kBits) {
      node = &(*node)->kids[(i >> level) & kMask];
    }
    return *node;
  }

  static NodePtr newLeaf() {
    NodePtr leaf = std::make_shared<Node>();
    leaf->items.reserve(kWidth);
    return leaf;
  }

  // Whether this copy alone holds the node, so it may change it in place. The
  // count is read relaxed; the fence orders this copy's writes after the reads
  // another thread made before it dropped its share (its release decrement).
  static bool soleOwner(const NodePtr& node) {
    if (node.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  // Makes the node in `slot` owned by this copy alone and returns it.
  static Node* editable(NodePtr& slot) {
    if (!slot) {
      slot = std::make_shared<Node>();
    } else if (!soleOwner(slot)) {
      NodePtr copy = std::make_shared<Node>();
      if (slot->kids.empty()) {
        copy->items.reserve(kWidth);
        copy->items = slot->items;
      } else {
        copy->kids.reserve(kWidth);
        copy->kids = slot->kids;
      }
      slot = std::move(copy);
    }
    return slot.get();
  }

  Node* editableTail() {
    if (!tail_) {
      tail_ = newLeaf();
    } else if (!soleOwner(tail_)) {
      NodePtr copy = newLeaf();
      copy->items.insert(copy->items.end(), tail_->items.begin(), tail_->items.end());
      tail_ = std::move(copy);
    }
    return tail_.get();
  }

  static NodePtr newPath(unsigned level, NodePtr leaf) {
    if (level == 0) return leaf;
    NodePtr node = std::make_shared<Node>();
    node->kids.reserve(kWidth);
    node->kids.push_back(newPath(level - kBits, std::move(leaf)));
    return node;
  }

  // Appends `leaf` as the block starting at tailOffset() (the old tail).
  void pushTail(unsigned level, NodePtr& slot, NodePtr leaf) {
    Node* node = editable(slot);
    if (node->kids.capacity() < kWidth) node->kids.reserve(kWidth);
    std::size_t sub = ((size_ - 1) >> level) & kMask;
    if (level == kBits) {
      node->kids.push_back(std::move(leaf));
    } else if (sub < node->kids.size()) {
      pushTail(level - kBits, node->kids[sub], std::move(leaf));
    } else {
      node->kids.push_back(newPath(level - kBits, std::move(leaf)));
    }
  }

  // Drops the last leaf of the trie (the block ending at index size_-2).
  // Returns whether `slot` became empty.
  bool popTail(unsigned level, NodePtr& slot) {
    Node* node = editable(slot);
    std::size_t sub = ((size_ - 2) >> level) & kMask;
    if (level > kBits) {
      if (popTail(level - kBits, node->kids[sub])) node->kids.pop_back();
    } else {
      node->kids.pop_back();
    }
    return node->kids.empty();
  }

  std::size_t size_ = 0;
  unsigned shift_ = kBits;  // level of the root's children index bits
  NodePtr root_;            // trie of full leaves; null while size_ <= 32
  NodePtr tail_;            // last 1..32 elements; null while empty
};

}  // namespace ovra

#endif  // OVRA_GRAPH_PERSISTENT_VECTOR_H_
