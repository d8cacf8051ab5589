// PersistentMap<K, V>: a hash map whose copies share structure.
//
// Contract:
//   - A copy costs O(1): it shares every node with the original. A change made
//     through one copy is never seen through another.
//   - find(), insert_or_assign(), find_mutable() and erase() cost O(log32 n)
//     node visits (plus a linear scan among keys whose full hashes collide).
//   - A change copies only the trie nodes on its path, and copying a node never
//     copies a key or value that may allocate (see Layout), so a change to a
//     copy of a large map costs about the same as one to a copy of a small
//     map, and leaves almost all memory shared with the original. At most the
//     one entry a change writes to is copied. Nodes and entries that this copy
//     alone owns are changed in place.
//   - for_each() visits every entry once, in an unspecified order that depends
//     on the hashes: never take a meaningful order from it.
//   - Pointers returned by find() and find_mutable() are invalidated by any
//     change to this map. Other copies are unaffected.
//   - A single object is not safe for concurrent change; distinct copies may be
//     read and changed independently.
//
// Layout: a hash array mapped trie. Each node takes 5 bits of the hash and
// holds, in bit order, entry slots (bits set in `datamap`) and child nodes
// (bits set in `nodemap`), indexed by popcount. A node is one allocation
// (header, child pointers, slots) with an intrusive reference count. Keys
// whose whole hash is equal end up together in a collision node once the hash
// bits run out. After an erase, a child left with a single entry is folded
// back into its parent, so every child node holds at least two entries.
//
// An entry whose key and value copy without allocating (nothrow copyable, as
// identifiers and shared handles are) and that is small sits in its slot
// itself: a lookup costs one memory access per level. Any other entry lives
// in a box of its own (one allocation with an intrusive reference count,
// changed in place only while a single trie node holds it)
// and the slot holds its hash and a pointer to the box: copying a node then
// copies pointers, never strings or nested values; a lookup reads only the
// box of the key it finds; and find_mutable() or an assignment clones only
// the one box it changes when that box is shared.
//
// Thread safety of the sharing: counts are atomic; an increment is relaxed
// (the holder already keeps the object alive), a decrement is acq_rel so
// that the last holder sees every write made before other holders let go,
// and the sole-owner check before a change in place is an acquire load, so
// that this copy sees those writes before it reuses the memory.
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

  // An entry held in its slot.
  struct Entry {
    std::size_t hash;  // the mixed hash of key
    K key;
    V value;
  };

  // An entry in its own allocation, shared by every trie node holding it.
  // Its content changes only while one node alone holds it.
  struct Box {
    std::atomic<std::uint32_t> refs{1};
    K key;
    V value;

    Box(K&& k, V&& v) : key(std::move(k)), value(std::move(v)) {}
    Box(const K& k, const V& v) : key(k), value(v) {}
  };

  // The slot of a boxed entry keeps the hash beside the pointer, so that a
  // lookup passing a different key never reads the box.
  struct BoxSlot {
    std::size_t hash;
    Box* box;
  };

  // Whether entries are boxed: unless copying one can neither throw nor
  // allocate and it is small, so that a node copy stays a few word copies.
  static constexpr std::size_t kInlineBytes = 64;
  static constexpr bool kBoxed = !(std::is_nothrow_copy_constructible_v<K> &&
                                   std::is_nothrow_copy_constructible_v<V> &&
                                   std::is_nothrow_move_constructible_v<K> &&
                                   std::is_nothrow_move_constructible_v<V> &&
                                   sizeof(Entry) <= kInlineBytes);
  using Slot = std::conditional_t<kBoxed, BoxSlot, Entry>;

  // Below kHashBits a node is a bitmap node; at or beyond it, a collision
  // node whose entries all share one hash (datamap and nodemap unused).
  // The header is followed in the same allocation by kidCap child pointers
  // (each holding one reference) and entryCap slots, the first kidCount /
  // entryCount of which are live.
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
    Slot* slots() { return reinterpret_cast<Slot*>(reinterpret_cast<char*>(this) + slotsOffset(kidCap)); }
    const Slot* slots() const {
      return reinterpret_cast<const Slot*>(reinterpret_cast<const char*>(this) + slotsOffset(kidCap));
    }
  };

  static constexpr std::size_t roundUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }
  static constexpr std::size_t kAlign = alignof(Slot) > alignof(Node) ? alignof(Slot) : alignof(Node);
  static constexpr std::size_t kKidsOffset = roundUp(sizeof(Node), alignof(Node*));
  static constexpr std::size_t slotsOffset(std::size_t kidCap) {
    return roundUp(kKidsOffset + kidCap * sizeof(Node*), alignof(Slot));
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
    const Slot* s = findSlot(key, hashOf(key));
    return s ? &valueOf(*s) : nullptr;
  }

  bool contains(const K& key) const { return find(key) != nullptr; }

  void insert_or_assign(K key, V value) {
    std::size_t h = hashOf(key);
    if (insertAt(root_, 0, h, key, value)) ++size_;
  }

  // A pointer to the value under `key` that may be changed without affecting
  // any other copy, or nullptr when there is none (then nothing is copied).
  // Of the entries, only this one is copied, and only when it is shared.
  V* find_mutable(const K& key) {
    std::size_t h = hashOf(key);
    if (findSlot(key, h) == nullptr) return nullptr;
    Node** slot = &root_;
    for (unsigned shift = 0;; shift += kBits) {
      Node* node = editable(*slot, 0, 0);
      if (shift >= kHashBits) {
        Slot* ss = node->slots();
        for (std::uint32_t i = 0; i < node->entryCount; ++i) {
          if (Eq{}(keyOf(ss[i]), key)) return &ownValue(ss[i]);
        }
        return nullptr;  // unreachable: the key was found above
      }
      std::uint32_t bit = bitFor(h, shift);
      if (node->datamap & bit) return &ownValue(node->slots()[indexOf(node->datamap, bit)]);
      slot = &node->kids()[indexOf(node->nodemap, bit)];
    }
  }

  // Removes `key`; returns whether it was present. Nothing is copied when the
  // key is missing.
  bool erase(const K& key) {
    std::size_t h = hashOf(key);
    if (findSlot(key, h) == nullptr) return false;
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
      if (other == nullptr || (other != &value && !(*other == value))) equal = false;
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

  // --- entry slots -------------------------------------------------------

  static const K& keyOf(const Slot& s) {
    if constexpr (kBoxed) {
      return s.box->key;
    } else {
      return s.key;
    }
  }

  static const V& valueOf(const Slot& s) {
    if constexpr (kBoxed) {
      return s.box->value;
    } else {
      return s.value;
    }
  }

  static Slot makeSlot(std::size_t h, K&& key, V&& value) {
    if constexpr (kBoxed) {
      return BoxSlot{h, new Box(std::move(key), std::move(value))};
    } else {
      return Entry{h, std::move(key), std::move(value)};
    }
  }

  // Another slot holding the same entry: a pointer with one more reference,
  // or a copy that cannot throw.
  static Slot shareSlot(const Slot& s) noexcept {
    if constexpr (kBoxed) {
      s.box->refs.fetch_add(1, std::memory_order_relaxed);
    }
    return s;
  }

  // Ends a live slot held in node memory.
  static void dropSlot(Slot* s) noexcept {
    if constexpr (kBoxed) {
      releaseBox(s->box);
    } else {
      std::destroy_at(s);
    }
  }

  static void releaseBox(Box* box) noexcept {
    if (box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
  }

  // The value of a slot in a node this copy alone owns, made this copy's own
  // as well: a shared box is replaced by a fresh copy of its entry.
  static V& ownValue(Slot& s) {
    if constexpr (kBoxed) {
      if (s.box->refs.load(std::memory_order_acquire) != 1) {
        Box* fresh = new Box(std::as_const(s.box->key), std::as_const(s.box->value));
        releaseBox(s.box);
        s.box = fresh;
      }
      return s.box->value;
    } else {
      return s.value;
    }
  }

  // Sets the value of a slot in a node this copy alone owns; a shared box is
  // replaced without copying the value it held.
  static void assignValue(Slot& s, V& value) {
    if constexpr (kBoxed) {
      if (s.box->refs.load(std::memory_order_acquire) != 1) {
        Box* fresh = new Box(K(s.box->key), std::move(value));
        releaseBox(s.box);
        s.box = fresh;
        return;
      }
      s.box->value = std::move(value);
    } else {
      s.value = std::move(value);
    }
  }

  // --- node memory -------------------------------------------------------

  static Node* allocate(std::uint32_t kidCap, std::uint32_t entryCap) {
    std::size_t bytes = slotsOffset(kidCap) + std::size_t{entryCap} * sizeof(Slot);
    void* memory = ::operator new(bytes, std::align_val_t{kAlign});
    Node* node = ::new (memory) Node();
    node->kidCap = kidCap;
    node->entryCap = entryCap;
    return node;
  }

  // Frees the memory of a node whose slots and children are already gone.
  static void deallocate(Node* node) noexcept {
    node->~Node();
    ::operator delete(static_cast<void*>(node), std::align_val_t{kAlign});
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
    Slot* ss = node->slots();
    for (std::uint32_t i = 0; i < node->entryCount; ++i) dropSlot(ss + i);
    Node** ks = node->kids();
    for (std::uint32_t i = 0; i < node->kidCount; ++i) release(ks[i]);
    deallocate(node);
  }

  static bool unique(const Node* node) { return node->refs.load(std::memory_order_acquire) == 1; }

  // Makes the node in `slot` owned by this copy alone, with room for
  // `moreKids` more children and `moreEntries` more entries, and returns it.
  // A node shared with another copy is copied (its slots shared, never its
  // boxed entries copied); an unshared one that lacks room is moved into a
  // larger allocation.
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
    Slot* ss = old->slots();
    Slot* out = fresh->slots();
    if (own) {
      for (std::uint32_t i = 0; i < old->kidCount; ++i) to[i] = from[i];
      for (std::uint32_t i = 0; i < old->entryCount; ++i) {
        std::construct_at(out + i, std::move(ss[i]));
        std::destroy_at(ss + i);
      }
      fresh->kidCount = old->kidCount;
      fresh->entryCount = old->entryCount;
      deallocate(old);  // its children and slots moved to `fresh`
    } else {
      for (std::uint32_t i = 0; i < old->entryCount; ++i) std::construct_at(out + i, shareSlot(ss[i]));
      fresh->entryCount = old->entryCount;
      for (std::uint32_t i = 0; i < old->kidCount; ++i) to[i] = retain(from[i]);
      fresh->kidCount = old->kidCount;
      release(old);
    }
    slot = fresh;
    return fresh;
  }

  // Inserts slot `s` at position `at` of a node with room for it.
  static void insertSlot(Node* node, std::uint32_t at, Slot&& s) {
    Slot* ss = node->slots();
    std::uint32_t n = node->entryCount;
    if (at == n) {
      std::construct_at(ss + n, std::move(s));
    } else {
      std::construct_at(ss + n, std::move(ss[n - 1]));
      for (std::uint32_t i = n - 1; i > at; --i) ss[i] = std::move(ss[i - 1]);
      ss[at] = std::move(s);
    }
    node->entryCount = n + 1;
  }

  // Removes slot `at` and hands it back (with its reference, when boxed).
  static Slot takeSlot(Node* node, std::uint32_t at) {
    Slot* ss = node->slots();
    std::uint32_t n = node->entryCount;
    Slot out(std::move(ss[at]));
    for (std::uint32_t i = at; i + 1 < n; ++i) ss[i] = std::move(ss[i + 1]);
    std::destroy_at(ss + n - 1);
    node->entryCount = n - 1;
    return out;
  }

  static void removeSlot(Node* node, std::uint32_t at) {
    Slot gone = takeSlot(node, at);
    if constexpr (kBoxed) releaseBox(gone.box);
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

  const Slot* findSlot(const K& key, std::size_t h) const {
    const Node* node = root_;
    if (node == nullptr) return nullptr;
    for (unsigned shift = 0;; shift += kBits) {
      if (shift >= kHashBits) {
        const Slot* ss = node->slots();
        for (std::uint32_t i = 0; i < node->entryCount; ++i) {
          if (Eq{}(keyOf(ss[i]), key)) return ss + i;
        }
        return nullptr;
      }
      std::uint32_t bit = bitFor(h, shift);
      if (node->datamap & bit) {
        const Slot& s = node->slots()[indexOf(node->datamap, bit)];
        return (s.hash == h && Eq{}(keyOf(s), key)) ? &s : nullptr;
      }
      if (!(node->nodemap & bit)) return nullptr;
      node = node->kids()[indexOf(node->nodemap, bit)];
    }
  }

  // Ends a slot that is in no node (it holds a reference when boxed; an
  // inline one ends with its owner).
  static void dropLoose(Slot& s) noexcept {
    if constexpr (kBoxed) releaseBox(s.box);
  }

  // A node holding slots `a` and `b` (different keys), built below `shift`.
  // Every node is allocated before either slot is moved in, so when an
  // allocation fails both slots are left as they were.
  static Node* makePair(unsigned shift, Slot& a, Slot& b) {
    unsigned split = shift;  // the level where the two take different branches
    while (split < kHashBits && bitFor(a.hash, split) == bitFor(b.hash, split)) split += kBits;
    Node* top = allocate(0, 2);
    Node* leaf = top;
    try {
      for (unsigned level = split; level > shift;) {
        level -= kBits;
        Node* parent = allocate(1, 0);
        parent->nodemap = bitFor(a.hash, level);
        insertKid(parent, 0, top);
        top = parent;
      }
    } catch (...) {
      destroy(top);  // holds no slots yet
      throw;
    }
    std::uint32_t ba = split < kHashBits ? bitFor(a.hash, split) : 0;
    std::uint32_t bb = split < kHashBits ? bitFor(b.hash, split) : 0;
    leaf->datamap = ba | bb;  // both 0 in a collision node
    if (ba <= bb) {
      insertSlot(leaf, 0, std::move(a));
      insertSlot(leaf, 1, std::move(b));
    } else {
      insertSlot(leaf, 0, std::move(b));
      insertSlot(leaf, 1, std::move(a));
    }
    return top;
  }

  // Returns whether a new key was added (false when an existing one was set).
  static bool insertAt(Node*& slot, unsigned shift, std::size_t h, K& key, V& value) {
    if (shift >= kHashBits) {
      Node* node = editable(slot, 0, 0);
      Slot* ss = node->slots();
      for (std::uint32_t i = 0; i < node->entryCount; ++i) {
        if (Eq{}(keyOf(ss[i]), key)) {
          assignValue(ss[i], value);
          return false;
        }
      }
      node = editable(slot, 0, 1);
      insertSlot(node, node->entryCount, makeSlot(h, std::move(key), std::move(value)));
      return true;
    }
    std::uint32_t bit = bitFor(h, shift);
    Node* current = slot;
    if (current != nullptr && (current->datamap & bit)) {
      std::uint32_t di = indexOf(current->datamap, bit);
      const Slot& s = current->slots()[di];
      if (s.hash == h && Eq{}(keyOf(s), key)) {
        Node* node = editable(slot, 0, 0);
        assignValue(node->slots()[di], value);
        return false;
      }
      // Two keys meet at this bit: push both one level down (a failed
      // allocation leaves the present entry in place).
      Node* node = editable(slot, 1, 0);
      Slot added = makeSlot(h, std::move(key), std::move(value));
      Node* sub = nullptr;
      try {
        sub = makePair(shift + kBits, node->slots()[di], added);
      } catch (...) {
        dropLoose(added);
        throw;
      }
      takeSlot(node, di);  // moved into the pair: only the moved-from husk goes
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
    insertSlot(node, indexOf(node->datamap, bit), makeSlot(h, std::move(key), std::move(value)));
    node->datamap |= bit;
    return true;
  }

  // Removes `key`, which must be present below `slot`.
  static void eraseAt(Node*& slot, unsigned shift, std::size_t h, const K& key) {
    Node* node = editable(slot, 0, 0);
    if (shift >= kHashBits) {
      Slot* ss = node->slots();
      for (std::uint32_t i = 0; i < node->entryCount; ++i) {
        if (Eq{}(keyOf(ss[i]), key)) {
          removeSlot(node, i);
          return;
        }
      }
      return;
    }
    std::uint32_t bit = bitFor(h, shift);
    if (node->datamap & bit) {
      removeSlot(node, indexOf(node->datamap, bit));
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
      insertSlot(node, indexOf(node->datamap, bit), takeSlot(child, 0));
      destroy(child);
    }
  }

  template <class F>
  static void visit(const Node& node, F& f) {
    const Slot* ss = node.slots();
    for (std::uint32_t i = 0; i < node.entryCount; ++i) {
      f(keyOf(ss[i]), valueOf(ss[i]));
    }
    Node* const* ks = node.kids();
    for (std::uint32_t i = 0; i < node.kidCount; ++i) visit(*ks[i], f);
  }

  Node* root_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ovra

#endif  // OVRA_GRAPH_PERSISTENT_MAP_H_
