/*
 * Keeps an identifier as one pointer to a shared, reference-counted block holding the text and its
 * hash. The empty identifier is the null pointer, so it allocates nothing and accessors substitute
 * a static empty text and its hash. Comparisons try the pointer first and fall back to the text.
 */
#include "graph/graph_id.h"

#include <atomic>

#include "platform/text.h"

namespace ovra {

struct GraphID::Rep {
  // hash is declared before text, so it is computed from s before s is moved away.
  explicit Rep(std::string s) : hash(text::canonicalHash(s)), text(std::move(s)) {}
  std::atomic<std::uint32_t> refs{1};
  std::size_t hash;
  std::string text;
};

namespace {

const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

std::size_t emptyHash() {
  static const std::size_t h = text::canonicalHash("");
  return h;
}

}  // namespace

GraphID::GraphID(std::string_view raw) {
  if (!raw.empty()) rep_ = new Rep(std::string(raw));
}

GraphID::GraphID(std::string&& raw) {
  if (!raw.empty()) rep_ = new Rep(std::move(raw));
}

GraphID::GraphID(const GraphID& other) noexcept : rep_(other.rep_) {
  // Relaxed order is enough: other holds a reference throughout, so the count cannot reach zero
  // meanwhile.
  if (rep_ != nullptr) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

GraphID& GraphID::operator=(const GraphID& other) noexcept {
  if (rep_ != other.rep_) {
    // The swap hands the old block to the temporary, whose destructor releases it.
    GraphID copy(other);
    std::swap(rep_, copy.rep_);
  }
  return *this;
}

GraphID& GraphID::operator=(GraphID&& other) noexcept {
  if (this != &other) {
    GraphID taken(std::move(other));
    std::swap(rep_, taken.rep_);
  }
  return *this;
}

GraphID::~GraphID() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last holder; acq_rel
  // makes other threads' earlier uses happen before the delete.
  if (rep_ != nullptr && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
}

GraphID GraphID::make() { return GraphID(UUID::random()); }

const std::string& GraphID::rawValue() const { return rep_ ? rep_->text : emptyText(); }

std::optional<UUID> GraphID::uuid() const { return UUID::parse(rawValue()); }

std::size_t GraphID::hash() const { return rep_ ? rep_->hash : emptyHash(); }

bool operator==(const GraphID& a, const GraphID& b) {
  if (a.rep_ == b.rep_) return true;
  if (a.hash() != b.hash()) return false;  // the hash agrees with equality
  const std::string& x = a.rawValue();
  const std::string& y = b.rawValue();
  if (x == y) return true;
  // Reached by texts such as a precomposed é and an e with a combining accent, which differ in
  // bytes yet are equal.
  return text::canonicallyEqual(x, y);
}

std::weak_ordering operator<=>(const GraphID& a, const GraphID& b) {
  if (a.rep_ == b.rep_) return std::weak_ordering::equivalent;
  int c = text::compareCanonical(a.rawValue(), b.rawValue());
  if (c < 0) return std::weak_ordering::less;
  if (c > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::ostream& operator<<(std::ostream& out, const GraphID& id) { return out << id.rawValue(); }

}  // namespace ovra
