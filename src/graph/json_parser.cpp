// JSONValue: parser, writer, equality and hashing. See json_value.h.
//
// The parser is one forward pass over the bytes with a cursor; it recurses
// once per container level and refuses to go deeper than kMaxDepth, so every
// value it returns can be written, compared, hashed and destroyed by plain
// recursion without exhausting the stack.
#include "graph/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/number_text.h"
#include "platform/text.h"

namespace ovra {

// Lets the parser append members it has already checked for duplicates.
struct JSONObjectAccess {
  static JSONObject::Entries& entries(JSONObject& o) { return o.entries_; }
};

namespace {

bool isNumberByte(std::uint8_t c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendScalar(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A stack of elements under construction, shared by all container levels of
// one parse. Each element is built in place from the value its maker returns
// (so a member's key and value land in their slot without a further move), and
// a container moves its elements once into an exactly sized list when it
// closes. The first kInline elements live inside the stack itself, so a short
// document (a journal line) costs the stack no heap allocation.
template <typename T, std::size_t kInline>
class ScratchStack {
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() {
    popTo(0);
    if (data_ != inlineData()) ::operator delete(static_cast<void*>(data_));
  }

  std::size_t size() const { return size_; }
  T* at(std::size_t k) { return data_ + k; }
  T* end() { return data_ + size_; }
  T& back() { return data_[size_ - 1]; }

  // `make` must not touch this stack.
  template <typename Make>
  T& push(Make&& make) {
    if (size_ == capacity_) grow();
    T* slot = ::new (static_cast<void*>(data_ + size_)) T(make());
    ++size_;
    return *slot;
  }

  void popTo(std::size_t size) {
    while (size_ > size) data_[--size_].~T();
  }

 private:
  T* inlineData() { return reinterpret_cast<T*>(inline_); }

  void grow() {
    const std::size_t capacity = capacity_ * 2;
    T* fresh = static_cast<T*>(::operator new(capacity * sizeof(T)));
    for (std::size_t k = 0; k < size_; ++k) {
      ::new (static_cast<void*>(fresh + k)) T(std::move(data_[k]));
      data_[k].~T();
    }
    if (data_ != inlineData()) ::operator delete(static_cast<void*>(data_));
    data_ = fresh;
    capacity_ = capacity;
  }

  alignas(T) std::byte inline_[kInline * sizeof(T)];
  T* data_ = inlineData();
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

// The keys of one large object under construction, for the duplicate test:
// an open-addressing table of member positions under a hash that agrees with
// canonical equality, so each new key costs O(1) instead of a scan of every
// key before it. Objects with fewer than kScanLimit members never build one:
// a scan of their keys' fingerprints (see Parser::fingerprint) is cheaper
// than hashing every key and allocating a table, and ordinary documents are
// made of such objects (tens of members).
//
// A probe reads only a byte per slot (7 bits of the hash, high bit set; 0 is
// free): the bytes of a table for 100k keys stay in a core's cache. A slot's
// member position is read only when its byte matches, and the full 32-bit
// hashes, kept by member position, decide before any key is compared.
class KeyIndex {
 public:
  static constexpr std::size_t kScanLimit = 64;
  // Positions are held in 32 bits; keys of members beyond are scanned for.
  static constexpr std::size_t kMaxMembers = 0xFFFFFFFEu;

  bool active() const { return !tags_.empty(); }

  // Adds the key of the member at `position` unless a canonically equal key is
  // already held; false then. Positions are added in order from 0, and
  // `keyAt(k)` gives the key of the member at k.
  template <class KeyAt>
  bool insert(std::string_view key, bool ascii, KeyAt keyAt) {
    if ((hashes_.size() + 1) * 2 > tags_.size()) grow();
    const std::uint32_t hash = hashOf(key, ascii);
    const std::uint8_t tag = tagOf(hash);
    const std::size_t mask = tags_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint8_t t = tags_[i];
      if (t == 0) {
        tags_[i] = tag;
        positions_[i] = static_cast<std::uint32_t>(hashes_.size());
        hashes_.push_back(hash);
        return true;
      }
      if (t == tag) {
        const std::uint32_t other = positions_[i];
        if (hashes_[other] == hash && text::canonicallyEqual(keyAt(other), key)) return false;
      }
    }
  }

 private:
  static std::uint32_t hashOf(std::string_view key, bool ascii) {
    // ASCII text is its own canonical form: its bytes are hashed directly.
    const std::size_t h = ascii ? std::hash<std::string_view>()(key) : text::canonicalHash(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  static std::uint8_t tagOf(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> 25)); }

  // Doubles the table (keeping it at most half full) and places every held
  // key again from its hash.
  void grow() {
    const std::size_t size = tags_.empty() ? 64 : tags_.size() * 2;
    tags_.assign(size, 0);
    positions_.resize(size);
    const std::size_t mask = size - 1;
    for (std::uint32_t k = 0; k < hashes_.size(); ++k) {
      std::size_t i = hashes_[k] & mask;
      while (tags_[i] != 0) i = (i + 1) & mask;
      tags_[i] = tagOf(hashes_[k]);
      positions_[i] = k;
    }
  }

  std::vector<std::uint8_t> tags_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint32_t> hashes_;  // by member position
};

// The key fingerprints an object has met, one bit each of 256 (chosen by a
// multiplicative hash): most keys of an ordinary object find their bit
// clear and so are new without a scan of the keys before them (40 keys
// leave about one bit in seven set).
class PrintFilter {
 public:
  // Sets the fingerprint's bit; false when it was clear.
  bool insert(std::uint64_t print) {
    const unsigned bit = static_cast<unsigned>((print * 0x9E3779B97F4A7C15ull) >> 56);
    std::uint64_t& word = words_[bit >> 6];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    const bool met = (word & mask) != 0;
    word |= mask;
    return met;
  }

 private:
  std::uint64_t words_[4] = {};
};

class Parser {
 public:
  explicit Parser(std::string_view text)
      : b_(reinterpret_cast<const std::uint8_t*>(text.data())), n_(text.size()) {}

  JSONValue parseDocument() {
    skipWhitespace();
    pushValue(0);
    skipWhitespace();
    if (i_ < n_) fail(i_);
    return std::move(values_.back());
  }

 private:
  [[noreturn]] static void fail(std::size_t at) { throw JSONParseError(at); }

  static bool isWhitespace(std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  void skipWhitespace() {
    // Compact text has none: settle that case with one test.
    if (i_ < n_ && b_[i_] > ' ') return;
    skipWhitespaceRun();
  }

  // Laid-out text puts one space after a colon and a line feed and an
  // indentation of tens of spaces between members: the first is settled
  // byte by byte, a longer run sixteen bytes at a time.
  void skipWhitespaceRun() {
    std::size_t i = i_;
    while (i < n_ && i - i_ < 2 && isWhitespace(b_[i])) ++i;
#if defined(__SSE2__)
    if (i - i_ == 2) {
      const __m128i space = _mm_set1_epi8(' ');
      const __m128i lineFeed = _mm_set1_epi8('\n');
      const __m128i carriageReturn = _mm_set1_epi8('\r');
      const __m128i tab = _mm_set1_epi8('\t');
      while (n_ - i >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_ + i));
        const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, space), _mm_cmpeq_epi8(w, lineFeed)),
                                           _mm_or_si128(_mm_cmpeq_epi8(w, carriageReturn), _mm_cmpeq_epi8(w, tab)));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0) {
          i_ = i + static_cast<std::size_t>(__builtin_ctz(other));
          return;
        }
        i += 16;
      }
    }
#endif
    while (i < n_ && isWhitespace(b_[i])) ++i;
    i_ = i;
  }

  bool at(std::uint8_t c) const { return i_ < n_ && b_[i_] == c; }

  void literal(const char* word, std::size_t length) {
    if (n_ - i_ >= length && std::memcmp(b_ + i_, word, length) == 0) {
      i_ += length;
      return;
    }
    for (std::size_t k = 0; k < length; ++k) {
      if (i_ + k >= n_ || b_[i_ + k] != static_cast<std::uint8_t>(word[k])) fail(i_ + k);
    }
  }

  // Reads the value at the cursor onto the top of `values_`. `depth` is the
  // number of containers around the value. Scalars are built in their slot;
  // a container is built apart (its elements use the scratch stacks) and then
  // moved in.
  void pushValue(int depth) {
    if (i_ < n_) {
      switch (b_[i_]) {
        case '"': {
          std::string& text = *values_.push([] { return JSONValue(std::string()); }).string();
          parseStringInto(text);
          return;
        }
        case '[': {
          JSONValue::Array array = parseArray(depth + 1);
          values_.push([&] { return JSONValue(std::move(array)); });
          return;
        }
        case '{': {
          JSONObject object = parseObject(depth + 1);
          values_.push([&] { return JSONValue(std::move(object)); });
          return;
        }
        case 't':
          literal("true", 4);
          values_.push([] { return JSONValue(true); });
          return;
        case 'f':
          literal("false", 5);
          values_.push([] { return JSONValue(false); });
          return;
        case 'n':
          literal("null", 4);
          values_.push([] { return JSONValue(); });
          return;
        default:
          break;
      }
    }
    const double number = parseNumber();
    values_.push([&] { return JSONValue(number); });
  }

  // Reads the value at the cursor into a new member with `key` on top of
  // `members_`, as pushValue does.
  void pushMember(std::string& key, int depth) {
    using Entry = JSONObject::Entry;
    if (i_ < n_) {
      switch (b_[i_]) {
        case '"': {
          std::string& text =
              *members_.push([&] { return Entry{std::move(key), JSONValue(std::string())}; }).value.string();
          parseStringInto(text);
          return;
        }
        case '[': {
          JSONValue::Array array = parseArray(depth + 1);
          members_.push([&] { return Entry{std::move(key), JSONValue(std::move(array))}; });
          return;
        }
        case '{': {
          JSONObject object = parseObject(depth + 1);
          members_.push([&] { return Entry{std::move(key), JSONValue(std::move(object))}; });
          return;
        }
        case 't':
          literal("true", 4);
          members_.push([&] { return Entry{std::move(key), JSONValue(true)}; });
          return;
        case 'f':
          literal("false", 5);
          members_.push([&] { return Entry{std::move(key), JSONValue(false)}; });
          return;
        case 'n':
          literal("null", 4);
          members_.push([&] { return Entry{std::move(key), JSONValue()}; });
          return;
        default:
          break;
      }
    }
    const double number = parseNumber();
    members_.push([&] { return Entry{std::move(key), JSONValue(number)}; });
  }

  // The run of number bytes at the cursor as a double.
  double parseNumber() {
    const std::size_t start = i_;
    // Plain decimals with at most 15 significant digits ("-12",
    // "1718000000.125") are read exactly here, in the same pass that finds
    // the run: the digits as an integer are exact in a double, and so is the
    // power of ten, so one division rounds correctly.
    std::size_t k = start;
    const bool negative = k < n_ && b_[k] == '-';
    if (negative) ++k;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;
    for (; k < n_; ++k) {
      const std::uint8_t c = b_[k];
      if (c >= '0' && c <= '9') {
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++count;
        if (fraction >= 0) ++fraction;
      } else if (c == '.' && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
    }
    if ((k == n_ || !isNumberByte(b_[k])) && count > 0 && count <= 15 && fraction != 0) {
      static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double d = static_cast<double>(digits);
      if (fraction > 0) d /= kPowers[fraction];
      i_ = k;
      return negative ? -d : d;
    }
    // Everything read so far belongs to the run; find its end.
    while (k < n_ && isNumberByte(b_[k])) ++k;
    i_ = k;
    if (k == start) fail(start);
    const char* first = reinterpret_cast<const char*>(b_ + start);
    const char* last = reinterpret_cast<const char*>(b_ + k);
    // Without a leading "+" the run is already in the general conversion's
    // alphabet; a clean, finite result is final. Every other case (a sign to
    // strip, overflow, underflow, no number) is settled by the general one.
    if (*first != '+') {
      double value = 0;
      const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
      if (ptr == last && ec == std::errc() && std::isfinite(value)) return value;
    }
    const std::optional<double> value = numtext::parseDecimal(std::string_view(first, k - start));
    if (!value) fail(start);
    return *value;
  }

  JSONValue::Array parseArray(int depth) {
    if (depth > JSONValue::kMaxDepth) fail(i_);
    ++i_;
    skipWhitespace();
    JSONValue::Array array;
    if (at(']')) {
      ++i_;
      return array;
    }
    const std::size_t base = values_.size();
    for (;;) {
      skipWhitespace();
      pushValue(depth);
      skipWhitespace();
      if (at(',')) {
        ++i_;
        continue;
      }
      if (at(']')) {
        ++i_;
        array.assign(std::make_move_iterator(values_.at(base)), std::make_move_iterator(values_.end()));
        values_.popTo(base);
        return array;
      }
      fail(i_);
    }
  }

  // A key's length and its first four and last two bytes in one word: equal
  // keys have equal fingerprints, and keys of one object rarely share one,
  // so a scan compares words held side by side and reads a key only on a
  // match.
  static std::uint64_t fingerprint(const std::string& key) {
    const std::size_t size = key.size();
    std::uint64_t print = static_cast<std::uint64_t>(size) << 48;
    if (size >= 4) {
      std::uint32_t head;
      std::uint16_t tail;
      std::memcpy(&head, key.data(), sizeof head);
      std::memcpy(&tail, key.data() + size - sizeof tail, sizeof tail);
      return print | head | static_cast<std::uint64_t>(tail) << 32;
    }
    for (std::size_t k = 0; k < size; ++k) print |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(key[k])) << (8 * k);
    return print;
  }

  // Whether `key` equals a key collected since `base` (whose fingerprints
  // are held from `printBase`). When every key so far is ASCII and so is
  // this one, bytes decide, and a fingerprint `seen` has not met before
  // settles it without a scan.
  bool isDuplicate(std::size_t base, std::size_t printBase, const std::string& key, std::uint64_t print,
                   bool keyASCII, bool allASCII, PrintFilter& seen) {
    if (keyASCII && allASCII) {
      if (!seen.insert(print)) return false;
      const std::uint64_t* prints = prints_.at(printBase);
      const std::size_t count = prints_.size() - printBase;
      for (std::size_t k = 0; k < count; ++k) {
        if (prints[k] == print && members_.at(base + k)->key == key) return true;
      }
      return false;
    }
    for (std::size_t k = base; k < members_.size(); ++k) {
      if (text::canonicallyEqual(members_.at(k)->key, key)) return true;
    }
    return false;
  }

  // Objects with fewer than KeyIndex::kScanLimit members collect them on the
  // shared scratch stack and take them in one exactly sized move when they
  // close. A larger object moves its members into its own list as soon as it
  // indexes its keys and from then on takes each new member there, so that a
  // wide object never moves all of its members a second time at its close.
  JSONObject parseObject(int depth) {
    if (depth > JSONValue::kMaxDepth) fail(i_);
    ++i_;
    skipWhitespace();
    JSONObject object;
    if (at('}')) {
      ++i_;
      return object;
    }
    JSONObject::Entries& entries = JSONObjectAccess::entries(object);
    const std::size_t base = members_.size();
    const std::size_t printBase = prints_.size();
    bool allASCII = true;
    PrintFilter seen;
    // Built once the object outgrows a scan; its own for each object level.
    KeyIndex index;
    const auto keyAt = [&](std::size_t k) -> const std::string& { return entries[k].key; };
    for (;;) {
      skipWhitespace();
      if (!at('"')) fail(i_);
      std::string key;
      const bool keyASCII = parseStringInto(key);
      bool repeated;
      std::uint64_t print = 0;
      if (!index.active()) {
        const std::size_t count = members_.size() - base;
        print = fingerprint(key);
        repeated = isDuplicate(base, printBase, key, print, keyASCII, allASCII, seen);
        if (!repeated && count + 1 == KeyIndex::kScanLimit) {
          entries.reserve(4 * KeyIndex::kScanLimit);
          entries.assign(std::make_move_iterator(members_.at(base)), std::make_move_iterator(members_.end()));
          members_.popTo(base);
          prints_.popTo(printBase);
          for (const JSONObject::Entry& entry : entries) index.insert(entry.key, text::isASCII(entry.key), keyAt);
          index.insert(key, keyASCII, keyAt);
        }
      } else if (entries.size() < KeyIndex::kMaxMembers) {
        repeated = !index.insert(key, keyASCII, keyAt);
      } else {
        repeated = std::any_of(entries.begin(), entries.end(),
                               [&](const JSONObject::Entry& e) { return text::canonicallyEqual(e.key, key); });
      }
      if (repeated) fail(i_);
      allASCII = allASCII && keyASCII;
      skipWhitespace();
      if (!at(':')) fail(i_);
      ++i_;
      skipWhitespace();
      pushMember(key, depth);
      if (index.active()) {
        entries.push_back(std::move(members_.back()));
        members_.popTo(base);
      } else {
        prints_.push([print] { return print; });
      }
      skipWhitespace();
      if (at(',')) {
        ++i_;
        continue;
      }
      if (at('}')) {
        ++i_;
        if (!index.active()) {
          entries.assign(std::make_move_iterator(members_.at(base)), std::make_move_iterator(members_.end()));
          members_.popTo(base);
          prints_.popTo(printBase);
        }
        return object;
      }
      fail(i_);
    }
  }

  // Steps the cursor over plain string bytes: everything but '"', '\\' and
  // controls. Returns false when it passed a byte from 0x80 up.
  bool skipPlainStringBytes() {
    bool ascii = true;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (n_ - i_ >= 16) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_ + i_));
      // max(w, 0x1F) == 0x1F exactly for the bytes up to 0x1F (unsigned).
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, backslash)),
                       _mm_cmpeq_epi8(_mm_max_epu8(w, lastControl), lastControl));
      const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(special));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(w));
      if (stops != 0) {
        const unsigned stop = static_cast<unsigned>(__builtin_ctz(stops));
        if (high & ((1u << stop) - 1)) ascii = false;
        i_ += stop;
        return ascii;
      }
      if (high != 0) ascii = false;
      i_ += 16;
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (n_ - i_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, b_ + i_, 8);
      const std::uint64_t quote = w ^ (kOnes * '"');
      const std::uint64_t slash = w ^ (kOnes * '\\');
      // High bits of the bytes that are '"', '\\' or below 0x20. A borrow can
      // only mark bytes above a true match, so the lowest mark is exact.
      const std::uint64_t special =
          (((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w)) & kHigh;
      const std::uint64_t high = w & kHigh;
      if (special != 0) {
        const int stop = __builtin_ctzll(special);  // bit 7 of the stopping byte
        if (high & ((std::uint64_t{1} << stop) - 1)) ascii = false;
        i_ += static_cast<std::size_t>(stop >> 3);
        return ascii;
      }
      if (high != 0) ascii = false;
      i_ += 8;
    }
    while (i_ < n_) {
      const std::uint8_t c = b_[i_];
      if (c == '"' || c == '\\' || c < 0x20) return ascii;
      if (c >= 0x80) ascii = false;
      ++i_;
    }
    return ascii;
  }

  // The cursor stands on the opening quote; afterwards just after the closing
  // one. Appends the text to `out`; returns whether it is all ASCII. A text
  // without escapes is copied in one piece; one with escapes is decoded into
  // a buffer kept for the whole parse and then copied, so that `out` is
  // allocated once, at its size, rather than grown escape by escape.
  bool parseStringInto(std::string& out) {
    ++i_;
    const std::size_t start = i_;
    const bool ascii = skipPlainStringBytes();
    if (i_ < n_ && b_[i_] == '"') {
      appendRun(out, start, ascii);
      ++i_;
      return ascii;
    }
    decoded_.clear();
    appendRun(decoded_, start, ascii);
    const bool restASCII = decodeEscapedString(decoded_);
    out.append(decoded_);
    return ascii && restASCII;
  }

  // Appends the raw bytes from `start` to the cursor, repaired unless `ascii`.
  void appendRun(std::string& out, std::size_t start, bool ascii) const {
    const std::string_view run(reinterpret_cast<const char*>(b_ + start), i_ - start);
    if (ascii) {
      out.append(run);
    } else {
      text::appendRepairedUTF8(out, run);
    }
  }

  // The cursor stands on the byte that ended a run of plain string bytes;
  // afterwards just after the closing quote. Appends the rest of the text to
  // `out`; returns whether it is all ASCII. Each run of raw bytes between
  // escapes is decoded (and repaired) once, as a whole.
  bool decodeEscapedString(std::string& out) {
    bool ascii = true;
    for (;;) {
      if (i_ >= n_) fail(n_);
      const std::uint8_t c = b_[i_];
      if (c == '"') {
        ++i_;
        return ascii;
      }
      if (c < 0x20) fail(i_ + 1);
      ascii = appendEscape(out) && ascii;
      const std::size_t start = i_;
      const bool runASCII = skipPlainStringBytes();
      if (i_ > start) {
        appendRun(out, start, runASCII);
        ascii = ascii && runASCII;
      }
    }
  }

  // The cursor stands on a backslash; afterwards just after its escape.
  // Appends what the escape stands for; returns whether that is ASCII.
  bool appendEscape(std::string& out) {
    ++i_;
    if (i_ >= n_) fail(n_);
    char decoded;
    switch (b_[i_++]) {
      case '"':
        decoded = '"';
        break;
      case '/':
        decoded = '/';
        break;
      case '\\':
        decoded = '\\';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u': {
        const std::uint32_t scalar = unicodeEscape();
        appendScalar(out, scalar);
        return scalar < 0x80;
      }
      default:
        fail(i_);
    }
    out.push_back(decoded);
    return true;
  }

  // Reads four hexadecimal digits at the cursor.
  std::uint32_t fourHexDigits() {
    const std::size_t start = i_;
    if (n_ - i_ < 4) fail(start);
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int h = hexValue(b_[i_ + k]);
      if (h < 0) fail(start);
      value = value * 16 + static_cast<std::uint32_t>(h);
    }
    i_ += 4;
    return value;
  }

  // The cursor stands after "\u"; reads one escape or an escaped pair.
  std::uint32_t unicodeEscape() {
    const std::uint32_t first = fourHexDigits();
    if (first >= 0xDC00 && first <= 0xDFFF) fail(i_);
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (!at('\\')) fail(i_);
    ++i_;
    if (!at('u')) fail(i_);
    ++i_;
    const std::uint32_t second = fourHexDigits();
    if (second < 0xDC00 || second > 0xDFFF) fail(i_);
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  const std::uint8_t* b_;
  std::size_t n_;
  std::size_t i_ = 0;
  ScratchStack<JSONValue, 16> values_;
  ScratchStack<JSONObject::Entry, 32> members_;
  // The key fingerprints of the members_ of objects still scanned, in step.
  ScratchStack<std::uint64_t, 64> prints_;
  // The text of the string being read when it holds escapes.
  std::string decoded_;
};

void appendSpaces(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  char buf[40];
  char* end;
  if (d > -1e15 && d < 1e15 && d == std::trunc(d)) {
    // Whole numbers below 1e15 are written as plain integers; -0 becomes 0.
    end = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(d)).ptr;
  } else {
    end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    // The exponent as the shortest text that reads back: no "+" and no
    // leading zeros ("2e-4", "1e15" rather than "2e-04", "1e+15").
    if (char* e = static_cast<char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)))) {
      char* digits = e + 1;
      char* keep = digits;
      if (*digits == '-') keep = ++digits;
      else if (*digits == '+') ++digits;
      while (digits + 1 < end && *digits == '0') ++digits;
      end = std::copy(digits, end, keep);
    }
  }
  out.append(buf, end);
}

void appendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t plain = i;
    while (plain < n) {
      const std::uint8_t c = p[plain];
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++plain;
    }
    out.append(s.data() + i, plain - i);
    i = plain;
    if (i >= n) break;
    const std::uint8_t c = p[i];
    if (c >= 0x80) {
      // A run of non-ASCII bytes holds whole sequences (ASCII bytes end every
      // ill-formed one), so it can be checked and repaired on its own.
      std::size_t end = i;
      while (end < n && p[end] >= 0x80) ++end;
      text::appendRepairedUTF8(out, s.substr(i, end - i));
      i = end;
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
  }
  out.push_back('"');
}

bool isScalar(const JSONValue& v) {
  const JSONValue::Kind k = v.kind();
  return k != JSONValue::Kind::array && k != JSONValue::Kind::object;
}

void hashCombine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

}  // namespace

// ---- JSONObject ----

JSONObject::JSONObject() = default;
JSONObject::JSONObject(const JSONObject&) = default;
JSONObject::JSONObject(JSONObject&&) noexcept = default;
JSONObject& JSONObject::operator=(const JSONObject&) = default;
JSONObject& JSONObject::operator=(JSONObject&&) noexcept = default;
JSONObject::~JSONObject() = default;

JSONObject::JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
  for (const auto& [key, value] : pairs) set(key, value);
}

JSONObject::JSONObject(const std::vector<std::pair<std::string, JSONValue>>& pairs) {
  for (const auto& [key, value] : pairs) set(key, value);
}

const JSONValue* JSONObject::get(std::string_view key) const {
  for (const Entry& entry : entries_) {
    if (text::canonicallyEqual(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

JSONValue* JSONObject::get(std::string_view key) {
  for (Entry& entry : entries_) {
    if (text::canonicallyEqual(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

void JSONObject::set(std::string_view key, JSONValue value) {
  if (JSONValue* found = get(key)) {
    *found = std::move(value);
    return;
  }
  entries_.push_back(Entry{std::string(key), std::move(value)});
}

void JSONObject::set(std::string_view key, std::optional<JSONValue> value) {
  if (value) {
    set(key, std::move(*value));
  } else {
    remove(key);
  }
}

void JSONObject::appendDistinct(std::string key, JSONValue value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
}

void JSONObject::remove(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (text::canonicallyEqual(it->key, key)) {
      entries_.erase(it);
      return;
    }
  }
}

std::vector<std::string> JSONObject::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& entry : entries_) out.push_back(entry.key);
  return out;
}

bool JSONObject::isEmpty() const { return entries_.empty(); }
std::size_t JSONObject::size() const { return entries_.size(); }
const JSONObject::Entries& JSONObject::entries() const { return entries_; }
JSONObject::const_iterator JSONObject::begin() const { return entries_.begin(); }
JSONObject::const_iterator JSONObject::end() const { return entries_.end(); }

bool operator==(const JSONObject::Entry& a, const JSONObject::Entry& b) {
  return text::canonicallyEqual(a.key, b.key) && a.value == b.value;
}

bool operator==(const JSONObject& a, const JSONObject& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    if (!(a.entries_[i] == b.entries_[i])) return false;
  }
  return true;
}

// ---- JSONParseError ----

JSONParseError::JSONParseError(std::size_t offset)
    : std::runtime_error("JSON parse error at offset " + std::to_string(offset)), offset_(offset) {}

// ---- JSONValue ----

std::optional<bool> JSONValue::boolean() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<double> JSONValue::number() const {
  if (const double* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

bool JSONValue::isFinite() const {
  switch (kind()) {
    case Kind::number:
      return std::isfinite(std::get<double>(v_));
    case Kind::array:
      for (const JSONValue& element : std::get<Array>(v_)) {
        if (!element.isFinite()) return false;
      }
      return true;
    case Kind::object:
      for (const JSONObject::Entry& entry : std::get<JSONObject>(v_)) {
        if (!entry.value.isFinite()) return false;
      }
      return true;
    default:
      return true;
  }
}

bool JSONValue::nestsWithin(int levels) const {
  switch (kind()) {
    case Kind::array:
      if (levels < 1) return false;
      for (const JSONValue& element : std::get<Array>(v_)) {
        if (!element.nestsWithin(levels - 1)) return false;
      }
      return true;
    case Kind::object:
      return std::get<JSONObject>(v_).nestsWithin(levels);
    default:
      return true;
  }
}

bool JSONObject::nestsWithin(int levels) const {
  if (levels < 1) return false;
  for (const Entry& entry : entries_) {
    if (!entry.value.nestsWithin(levels - 1)) return false;
  }
  return true;
}

JSONValue JSONValue::parse(std::string_view text) { return Parser(text).parseDocument(); }

JSONValue JSONValue::parse(std::span<const std::uint8_t> bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string JSONValue::serialized(bool pretty) const {
  std::string out;
  write(out, 0, pretty);
  return out;
}

void JSONValue::write(std::string& into, int indent, bool pretty) const {
  switch (kind()) {
    case Kind::null:
      into.append("null");
      return;
    case Kind::boolean:
      into.append(std::get<bool>(v_) ? "true" : "false");
      return;
    case Kind::number:
      appendNumber(into, std::get<double>(v_));
      return;
    case Kind::string:
      appendQuoted(into, std::get<std::string>(v_));
      return;
    case Kind::array: {
      const Array& array = std::get<Array>(v_);
      if (array.empty()) {
        into.append("[]");
        return;
      }
      bool oneLine = !pretty;
      if (pretty) {
        oneLine = true;
        for (const JSONValue& element : array) {
          if (!isScalar(element)) {
            oneLine = false;
            break;
          }
        }
      }
      into.push_back('[');
      if (oneLine) {
        const char* separator = pretty ? ", " : ",";
        for (std::size_t i = 0; i < array.size(); ++i) {
          if (i > 0) into.append(separator);
          array[i].write(into, indent + 1, false);
        }
        into.push_back(']');
        return;
      }
      into.push_back('\n');
      for (std::size_t i = 0; i < array.size(); ++i) {
        appendSpaces(into, indent + 1);
        array[i].write(into, indent + 1, true);
        if (i + 1 < array.size()) into.push_back(',');
        into.push_back('\n');
      }
      appendSpaces(into, indent);
      into.push_back(']');
      return;
    }
    case Kind::object: {
      const JSONObject& object = std::get<JSONObject>(v_);
      if (object.isEmpty()) {
        into.append("{}");
        return;
      }
      into.push_back('{');
      if (!pretty) {
        bool first = true;
        for (const JSONObject::Entry& entry : object) {
          if (!first) into.push_back(',');
          first = false;
          appendQuoted(into, entry.key);
          into.push_back(':');
          entry.value.write(into, indent + 1, false);
        }
        into.push_back('}');
        return;
      }
      into.push_back('\n');
      const std::size_t count = object.size();
      std::size_t i = 0;
      for (const JSONObject::Entry& entry : object) {
        appendSpaces(into, indent + 1);
        appendQuoted(into, entry.key);
        into.append(": ");
        entry.value.write(into, indent + 1, true);
        if (++i < count) into.push_back(',');
        into.push_back('\n');
      }
      appendSpaces(into, indent);
      into.push_back('}');
      return;
    }
  }
}

std::string JSONValue::format(double number) {
  std::string out;
  appendNumber(out, number);
  return out;
}

std::string JSONValue::quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::null:
      return true;
    case JSONValue::Kind::boolean:
      return *a.boolean() == *b.boolean();
    case JSONValue::Kind::number:
      return *a.number() == *b.number();
    case JSONValue::Kind::string:
      return text::canonicallyEqual(*a.string(), *b.string());
    case JSONValue::Kind::array: {
      const JSONValue::Array& x = *a.array();
      const JSONValue::Array& y = *b.array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    case JSONValue::Kind::object:
      return *a.object() == *b.object();
  }
  return false;
}

std::size_t JSONValue::hash() const {
  std::size_t seed = static_cast<std::size_t>(kind()) * 0x100000001b3ull;
  switch (kind()) {
    case Kind::null:
      break;
    case Kind::boolean:
      hashCombine(seed, std::get<bool>(v_) ? 1 : 2);
      break;
    case Kind::number: {
      const double d = std::get<double>(v_);
      // 0 and -0 are equal, so they hash alike; NaN equals nothing, any hash will do.
      hashCombine(seed, d == 0 ? 0 : std::hash<double>()(d));
      break;
    }
    case Kind::string:
      hashCombine(seed, text::canonicalHash(std::get<std::string>(v_)));
      break;
    case Kind::array:
      for (const JSONValue& element : std::get<Array>(v_)) hashCombine(seed, element.hash());
      break;
    case Kind::object:
      for (const JSONObject::Entry& entry : std::get<JSONObject>(v_)) {
        hashCombine(seed, text::canonicalHash(entry.key));
        hashCombine(seed, entry.value.hash());
      }
      break;
  }
  return seed;
}

}  // namespace ovra
