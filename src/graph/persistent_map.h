// PersistentMap<K, V>: a hash map whose copies share structure.
//
// Contract:
//   - A copy costs O(1): it shares every node with the original. A change made
//     through one copy is never seen through another.
//   - find(), insert_or_assign(), find_mutable() and erase() cost O(log32 n)
//     node visits (plus a linear scan among keys whose full hashes collide).
//   - A change copies only the nodes on its path, so a few changes to a copy of
//     a large map leave almost all memory shared with the original. Nodes that
//     this copy alone owns are changed in place.
//   - for_each() visits every entry once, in an unspecified order that depends
//     on the hashes: never take a meaningful order from it.
//   - Pointers returned by find() and find_mutable() are invalidated by any
//     change to this map. Other copies are unaffected.
//   - A single object is not safe for concurrent change; distinct copies may be
//     read and changed independently.
//
// Layout: a hash array mapped trie. Each node takes 5 bits of the hash and
// holds, in bit order, inline entries (bits set in `datamap`) and child nodes
// (bits set in `nodemap`), indexed by popcount. A node is one allocation
// (header, child pointers, entries) with an intrusive reference count, so a
// lookup costs one memory access per level. Keys whose whole hash is equal
// end up together in a collision node once the hash bits run out. After an
// erase, a child left with a single entry is folded back into its parent, so
// every child node holds at least two entries.
#ifndef OVRA_GRAPH_PERSISTENT_MAP_H_
#define OVRA_GRAPH_PERSISTENT_MAP_H_

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class PersistentMap {
  static constexpr unsigned kBits = 5;
  static constexpr unsigned kHashBits = static_cast<unsigned>(sizeof(std::size_t) * 8);

  struct Entry {
    std::size_t hash;  // the mixed hash of key
    K key;
    V value;
  };

  // Below kHashBits a node is a bitmap node; at or beyond it, a collision
  // node whose entries all share one hash (datamap and nodemap unused).
  // The header is followed in the same allocation by kidCap child pointers
  // (each holding one reference) and entryCap entry slots, the first
  // kidCount / entryCount of which are live.
  struct Node {
    std::atomic<std::uint32_t> refs{1};
    std::uint32_t datamap = 0;
    std::uint32_t nodemap = 0;
    std::uint32_t kidCount = 0;
    std::uint32_t kidCap = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entryCap = 0;

    Node** kids() { return reinterpret_cast<Node**>(reinterpret_cast<char*>(this) + kKidsOffset); }
    Node* const* kids() const {
      return reinterpret_cast<Node* const*>(reinterpret_cast<const char*>(this) + kKidsOffset);
    }
    Entry* entries() { return reinterpret_cast<Entry*>(reinterpret_cast<char*>(this) + entriesOffset(kidCap)); }
    const Entry* entries() const {
      return reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(this) + entriesOffset(kidCap));
    }
  };

  static constexpr std::size_t roundUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }
  static constexpr std::size_t kAlign =
      alignof(Entry) > alignof(Node) ? alignof(Entry) : alignof(Node);
  static constexpr std::size_t kKidsOffset = roundUp(sizeof(Node), alignof(Node*));
  static constexpr std::size_t entriesOffset(std::size_t kidCap) {
    return roundUp(kKidsOffset + kidCap * sizeof(Node*), alignof(Entry));
  }

 public:
  using key_type = K;
  using mapped_type = V;
  using size_type = std::size_t;

  PersistentMap() = default;
  PersistentMap(const PersistentMap& other) : root_(retain(other.root_)), size_(other.size_) {}
  PersistentMap& operator=(const PersistentMap& other) {
    Node* keep = retain(other.root_);
    release(root_);
    root_ = keep;
    size_ = other.size_;
    return *this;
  }
  PersistentMap(PersistentMap&& other) noexcept
      : root_(std::exchange(other.root_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PersistentMap& operator=(PersistentMap&& other) noexcept {
    if (this != &other) {
      release(root_);
      root_ = std::exchange(other.root_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~PersistentMap() { release(root_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The value stored under `key`, or nullptr when there is none.
  const V* find(const K& key) const {
    const Entry* e = findEntry(key, hashOf(key));
    return e ? &e->value : nullptr;
  }

  bool contains(const K& key) const { return find(key) != nullptr; }

  void insert_or_assign(K key, V value) {
    std::size_t h = hashOf(key);
    if (insertAt(root_, 0, h, key, value)) ++size_;
  }

  // A pointer to the value under `key` that may be changed without affecting
  // any other copy, or nullptr when there is none (then nothing is copied).
  V* find_mutable(const K& key) {
    std::size_t h = hashOf(key);
    if (findEntry(key, h) == nullptr) return nullptr;
    Node** slot = &root_;
    for (unsigned shift = 0;; shift += kBits) {
      Node* node = editable(*slot, 0, 0);
      if (shift >= kHashBits) {
        Entry* es = node->entries();
        for (std::uint32_t i = 0; i < node->entryCount; ++i) {
          if (Eq{}(es[i].key, key)) return &es[i].value;
        }
        return nullptr;  // unreachable: the key was found above
      }
      std::uint32_t bit = bitFor(h, shift);
      if (node->datamap & bit) return &node->entries()[indexOf(node->datamap, bit)].value;
      slot = &node->kids()[indexOf(node->nodemap, bit)];
    }
  }

  // Removes `key`; returns whether it was present. Nothing is copied when the
  // key is missing.
  bool erase(const K& key) {
    std::size_t h = hashOf(key);
    if (findEntry(key, h) == nullptr) return false;
    eraseAt(root_, 0, h, key);
    --size_;
    if (size_ == 0) clear();
    return true;
  }

  void clear() {
    release(root_);
    root_ = nullptr;
    size_ = 0;
  }

  // Calls f(const K&, const V&) once per entry, in an unspecified order.
  template <class F>
  void for_each(F&& f) const {
    if (root_) visit(*root_, f);
  }

  // Equal when both hold the same keys with equal values. Requires V ==.
  friend bool operator==(const PersistentMap& a, const PersistentMap& b) {
    if (a.size_ != b.size_) return false;
    if (a.root_ == b.root_) return true;
    bool equal = true;
    a.for_each([&](const K& key, const V& value) {
      if (!equal) return;
      const V* other = b.find(key);
      if (other == nullptr || !(*other == value)) equal = false;
    });
    return equal;
  }

 private:
  // The trie takes 5 hash bits per level from the low end, so the caller's
  // hash is first spread by a bijective mixer: weak hashes (aligned pointers,
  // patterned low bits) keep the trie shallow, and keys collide in full only
  // when their own hashes do.
  static std::size_t hashOf(const K& key) {
    std::uint64_t x = static_cast<std::uint64_t>(Hash{}(key));
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
  }

  static std::uint32_t bitFor(std::size_t h, unsigned shift) {
    return std::uint32_t{1} << ((h >> shift) & 31u);
  }
  static std::uint32_t indexOf(std::uint32_t map, std::uint32_t bit) { return popcount32(map & (bit - 1)); }

  // Without a popcount instruction in the target (baseline x86-64), the
  // standard one becomes a library call on every level of every lookup.
  static std::uint32_t popcount32(std::uint32_t x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return static_cast<std::uint32_t>(std::popcount(x));
#else
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return (x * 0x01010101u) >> 24;
#endif
  }

  // --- node memory -------------------------------------------------------

  static Node* allocate(std::uint32_t kidCap, std::uint32_t entryCap) {
    std::size_t bytes = entriesOffset(kidCap) + std::size_t{entryCap} * sizeof(Entry);
    void* memory = ::operator new(bytes, std::align_val_t{kAlign});
    Node* node = ::new (memory) Node();
    node->kidCap = kidCap;
    node->entryCap = entryCap;
    return node;
  }

  static Node* retain(Node* node) {
    if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
    return node;
  }

  static void release(Node* node) {
    if (node == nullptr || node->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    destroy(node);
  }

  static void destroy(Node* node) {
    Entry* es = node->entries();
    for (std::uint32_t i = 0; i < node->entryCount; ++i) es[i].~Entry();
    Node** ks = node->kids();
    for (std::uint32_t i = 0; i < node->kidCount; ++i) release(ks[i]);
    node->~Node();
    ::operator delete(static_cast<void*>(node), std::align_val_t{kAlign});
  }

  static bool unique(const Node* node) { return node->refs.load(std::memory_order_acquire) == 1; }

  // Makes the node in `slot` owned by this copy alone, with room for
  // `moreKids` more children and `moreEntries` more entries, and returns it.
  // A node shared with another copy is copied; an unshared one that lacks
  // room is moved into a larger allocation.
  static Node* editable(Node*& slot, std::uint32_t moreKids, std::uint32_t moreEntries) {
    if (slot == nullptr) {
      slot = allocate(moreKids, moreEntries);
      return slot;
    }
    Node* old = slot;
    bool own = unique(old);
    if (own && old->kidCount + moreKids <= old->kidCap && old->entryCount + moreEntries <= old->entryCap) {
      return old;
    }
    std::uint32_t kidCap = old->kidCount + moreKids;
    std::uint32_t entryCap = old->entryCount + moreEntries;
    if (own) {
      // Growing in place, as during a long run of inserts: leave some room.
      if (moreKids > 0) kidCap = std::max(kidCap, std::min<std::uint32_t>(old->kidCap * 2, 32));
      if (moreEntries > 0) entryCap = std::max(entryCap, std::min<std::uint32_t>(old->entryCap * 2, 32));
    }
    Node* fresh = allocate(kidCap, entryCap);
    fresh->datamap = old->datamap;
    fresh->nodemap = old->nodemap;
    Node** from = old->kids();
    Node** to = fresh->kids();
    Entry* es = old->entries();
    Entry* out = fresh->entries();
    if (own) {
      for (std::uint32_t i = 0; i < old->kidCount; ++i) to[i] = from[i];
      fresh->kidCount = old->kidCount;
      old->kidCount = 0;  // the references moved to `fresh`
      for (std::uint32_t i = 0; i < old->entryCount; ++i) {
        ::new (static_cast<void*>(out + i)) Entry(std::move(es[i]));
        ++fresh->entryCount;
      }
      destroy(old);
    } else {
      try {
        for (std::uint32_t i = 0; i < old->entryCount; ++i) {
          ::new (static_cast<void*>(out + i)) Entry(es[i]);
          ++fresh->entryCount;
        }
      } catch (...) {
        destroy(fresh);
        throw;
      }
      for (std::uint32_t i = 0; i < old->kidCount; ++i) to[i] = retain(from[i]);
      fresh->kidCount = old->kidCount;
      release(old);
    }
    slot = fresh;
    return fresh;
  }

  // Inserts `e` at entry position `at` of a node with room for it.
  static void insertEntry(Node* node, std::uint32_t at, Entry&& e) {
    Entry* es = node->entries();
    std::uint32_t n = node->entryCount;
    if (at == n) {
      ::new (static_cast<void*>(es + n)) Entry(std::move(e));
    } else {
      ::new (static_cast<void*>(es + n)) Entry(std::move(es[n - 1]));
      for (std::uint32_t i = n - 1; i > at; --i) es[i] = std::move(es[i - 1]);
      es[at] = std::move(e);
    }
    node->entryCount = n + 1;
  }

  static void removeEntry(Node* node, std::uint32_t at) {
    Entry* es = node->entries();
    std::uint32_t n = node->entryCount;
    for (std::uint32_t i = at; i + 1 < n; ++i) es[i] = std::move(es[i + 1]);
    es[n - 1].~Entry();
    node->entryCount = n - 1;
  }

  // Inserts child `kid` (taking its reference) at position `at` of a node
  // with room for it.
  static void insertKid(Node* node, std::uint32_t at, Node* kid) {
    Node** ks = node->kids();
    for (std::uint32_t i = node->kidCount; i > at; --i) ks[i] = ks[i - 1];
    ks[at] = kid;
    ++node->kidCount;
  }

  // Removes child position `at`, handing back its reference.
  static Node* removeKid(Node* node, std::uint32_t at) {
    Node** ks = node->kids();
    Node* kid = ks[at];
    for (std::uint32_t i = at; i + 1 < node->kidCount; ++i) ks[i] = ks[i + 1];
    --node->kidCount;
    return kid;
  }

  // --- trie operations ---------------------------------------------------

  const Entry* findEntry(const K& key, std::size_t h) const {
    const Node* node = root_;
    if (node == nullptr) return nullptr;
    for (unsigned shift = 0;; shift += kBits) {
      if (shift >= kHashBits) {
        const Entry* es = node->entries();
        for (std::uint32_t i = 0; i < node->entryCount; ++i) {
          if (Eq{}(es[i].key, key)) return &es[i];
        }
        return nullptr;
      }
      std::uint32_t bit = bitFor(h, shift);
      if (node->datamap & bit) {
        const Entry& e = node->entries()[indexOf(node->datamap, bit)];
        return (e.hash == h && Eq{}(e.key, key)) ? &e : nullptr;
      }
      if (!(node->nodemap & bit)) return nullptr;
      node = node->kids()[indexOf(node->nodemap, bit)];
    }
  }

  // A node holding two entries with different keys, built below `shift`.
  static Node* makePair(unsigned shift, Entry&& a, Entry&& b) {
    if (shift >= kHashBits) {
      Node* node = allocate(0, 2);
      insertEntry(node, 0, std::move(a));
      insertEntry(node, 1, std::move(b));
      return node;
    }
    std::uint32_t ba = bitFor(a.hash, shift);
    std::uint32_t bb = bitFor(b.hash, shift);
    if (ba == bb) {
      Node* sub = makePair(shift + kBits, std::move(a), std::move(b));
      Node* node = allocate(1, 0);
      node->nodemap = ba;
      insertKid(node, 0, sub);
      return node;
    }
    Node* node = allocate(0, 2);
    node->datamap = ba | bb;
    if (ba < bb) {
      insertEntry(node, 0, std::move(a));
      insertEntry(node, 1, std::move(b));
    } else {
      insertEntry(node, 0, std::move(b));
      insertEntry(node, 1, std::move(a));
    }
    return node;
  }

  // Returns whether a new key was added (false when an existing one was set).
  static bool insertAt(Node*& slot, unsigned shift, std::size_t h, K& key, V& value) {
    if (shift >= kHashBits) {
      Node* node = editable(slot, 0, 0);
      Entry* es = node->entries();
      for (std::uint32_t i = 0; i < node->entryCount; ++i) {
        if (Eq{}(es[i].key, key)) {
          es[i].value = std::move(value);
          return false;
        }
      }
      node = editable(slot, 0, 1);
      insertEntry(node, node->entryCount, Entry{h, std::move(key), std::move(value)});
      return true;
    }
    std::uint32_t bit = bitFor(h, shift);
    Node* current = slot;
    if (current != nullptr && (current->datamap & bit)) {
      std::uint32_t di = indexOf(current->datamap, bit);
      const Entry& e = current->entries()[di];
      if (e.hash == h && Eq{}(e.key, key)) {
        Node* node = editable(slot, 0, 0);
        node->entries()[di].value = std::move(value);
        return false;
      }
      // Two keys meet at this bit: push both one level down.
      Node* node = editable(slot, 1, 0);
      Entry& moved = node->entries()[di];
      Node* sub = makePair(shift + kBits, Entry(std::move(moved)), Entry{h, std::move(key), std::move(value)});
      removeEntry(node, di);
      node->datamap ^= bit;
      node->nodemap |= bit;
      insertKid(node, indexOf(node->nodemap, bit), sub);
      return true;
    }
    if (current != nullptr && (current->nodemap & bit)) {
      Node* node = editable(slot, 0, 0);
      return insertAt(node->kids()[indexOf(node->nodemap, bit)], shift + kBits, h, key, value);
    }
    Node* node = editable(slot, 0, 1);
    insertEntry(node, indexOf(node->datamap, bit), Entry{h, std::move(key), std::move(value)});
    node->datamap |= bit;
    return true;
  }

  // Removes `key`, which must be present below `slot`.
  static void eraseAt(Node*& slot, unsigned shift, std::size_t h, const K& key) {
    Node* node = editable(slot, 0, 0);
    if (shift >= kHashBits) {
      Entry* es = node->entries();
      for (std::uint32_t i = 0; i < node->entryCount; ++i) {
        if (Eq{}(es[i].key, key)) {
          removeEntry(node, i);
          return;
        }
      }
      return;
    }
    std::uint32_t bit = bitFor(h, shift);
    if (node->datamap & bit) {
      removeEntry(node, indexOf(node->datamap, bit));
      node->datamap ^= bit;
      return;
    }
    std::uint32_t ki = indexOf(node->nodemap, bit);
    eraseAt(node->kids()[ki], shift + kBits, h, key);
    Node* child = node->kids()[ki];  // owned by this copy alone after eraseAt
    if (child->kidCount == 0 && child->entryCount == 1) {
      // Fold the child's last entry back into this node.
      node = editable(slot, 0, 1);  // unshared already: at most a move to a larger node
      child = removeKid(node, ki);
      node->nodemap ^= bit;
      node->datamap |= bit;
      insertEntry(node, indexOf(node->datamap, bit), std::move(child->entries()[0]));
      destroy(child);
    }
  }

  template <class F>
  static void visit(const Node& node, F& f) {
    const Entry* es = node.entries();
    for (std::uint32_t i = 0; i < node.entryCount; ++i) f(es[i].key, es[i].value);
    Node* const* ks = node.kids();
    for (std::uint32_t i = 0; i < node.kidCount; ++i) visit(*ks[i], f);
  }

  Node* root_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_PERSISTENT_MAP_H_
