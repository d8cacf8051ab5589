// The JSON parser behind JSONValue::parse. See json_value.h for the contract.
//
// The parser is one forward pass over the bytes with a cursor; it recurses
// once per container level and refuses to go deeper than kMaxDepth, so every
// value it returns can be written, compared, hashed and destroyed by plain
// recursion without exhausting the stack.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/json_key_index.h"
#include "json/json_value.h"
#include "json/scratch_stack.h"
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

using json_parsing::KeyIndex;
using json_parsing::PrintFilter;
using json_parsing::ScratchStack;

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

}  // namespace

JSONValue JSONValue::parse(std::string_view text) { return Parser(text).parseDocument(); }

JSONValue JSONValue::parse(std::span<const std::uint8_t> bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace ovra
