/*
 * Turns a list of graph events into a compact run of bytes and back. The writer makes two passes:
 * the first gathers the identifier texts into a table at the front, the second writes the events,
 * naming identifiers by their place in that table. The reader walks the same layout with one
 * cursor and checks lengths, tags and table places as it goes. One mismatch makes the whole result
 * absent, so the two halves must change together.
 */
#include "graph/binary_events.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "graph/graph_id.h"
#include "graph/json_value.h"
#include "platform/text.h"

namespace ovra {

namespace {

// These values are part of the written form: renumbering one would make bytes already kept read
// back as something else or not at all.
enum Tag : std::uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kNumber = 3,
  kString = 4,
  kArray = 5,
  kObject = 6,
};

// ---- Writing ---------------------------------------------------------------

void putCount(std::string& out, std::uint64_t n) {
  // Seven bits go out at a time, lowest first, with the top bit set while more follow. For 300 the
  // loop writes 0xAC (0x80 | 44) and leaves 2, which ends the count as 0x02; a number below 128
  // takes one byte.
  while (n >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// Copies the double bit for bit in the host's byte order, so it reads back exactly, but only where
// doubles have the same layout.
void putDouble(std::string& out, double d) {
  char bytes[sizeof d];
  std::memcpy(bytes, &d, sizeof d);
  out.append(bytes, sizeof d);
}

void putText(std::string& out, std::string_view text) {
  putCount(out, text.size());
  out.append(text);
}

// collect() must run before any write(), over the same events: id() looks numbers up without
// testing for a miss. The events must stay alive and in place throughout, since numbers_ is keyed
// by the address of each text and order_ holds views.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Numbers every distinct identifier text in order of first appearance.
  void collect(const EventLog& events) {
    for (const GraphEvent& event : events) {
      std::visit([&](const auto& c) { collectIDs(c); }, event.change().value());
    }
    putCount(out_, order_.size());
    for (std::string_view text : order_) putText(out_, text);
  }

  void write(const GraphEvent& event) {
    putDouble(out_, event.at());
    out_.push_back(static_cast<char>(event.change().kind()));
    std::visit([&](const auto& c) { fields(c); }, event.change().value());
  }

 private:
  void id(const GraphID& id) { putCount(out_, numbers_.find(&id.rawValue())->second); }
  void note(const std::optional<std::string>& note) {
    out_.push_back(note ? 1 : 0);
    if (note) putText(out_, *note);
  }

  // Identifiers are told apart by their storage: the events of a graph share
  // one text per identifier, and a text that happens to be stored twice is
  // only written twice.
  void collectID(const GraphID& id) {
    const std::string& raw = id.rawValue();
    // The size is taken before the push, so a new text's number is its index in order_; a text
    // already met changes neither.
    if (numbers_.try_emplace(&raw, order_.size()).second) order_.push_back(raw);
  }
  void collectIDs(const GraphChange::NodeCreated& c) { collectID(c.id), collectID(c.type); }
  void collectIDs(const GraphChange::NodeRetyped& c) { collectID(c.id), collectID(c.type); }
  void collectIDs(const GraphChange::EdgeCreated& c) {
    collectID(c.id), collectID(c.type), collectID(c.from), collectID(c.to);
  }
  // Takes the cases without an overload of their own, patches included, whose sole identifier is
  // id. A new case with further identifiers needs its own overload: this one would compile, and
  // id() would later miss them.
  template <typename Case>
  void collectIDs(const Case& c) {
    collectID(c.id);
  }

  void fields(const GraphChange::NodeCreated& c) { id(c.id), id(c.type), object(c.values); }
  void fields(const GraphChange::NodePatched& c) { id(c.id), object(c.values), note(c.note); }
  void fields(const GraphChange::NodeRetyped& c) { id(c.id), id(c.type); }
  void fields(const GraphChange::EdgeCreated& c) {
    id(c.id), id(c.type), id(c.from), id(c.to), object(c.values);
  }
  void fields(const GraphChange::EdgePatched& c) { id(c.id), object(c.values), note(c.note); }
  // Serves removals and restores; a new case holding more than an identifier would lose the rest
  // here without a compile error.
  template <typename Case>
  void fields(const Case& c) {
    id(c.id);
  }

  void object(const JSONObject& o) {
    putCount(out_, o.size());
    for (const JSONObject::Entry& e : o) {
      putText(out_, e.key);
      value(e.value);
    }
  }
  void value(const JSONValue& v) {
    switch (v.kind()) {
      case JSONValue::Kind::null:
        out_.push_back(kNull);
        return;
      case JSONValue::Kind::boolean:
        out_.push_back(*v.boolean() ? kTrue : kFalse);
        return;
      case JSONValue::Kind::number:
        out_.push_back(kNumber);
        putDouble(out_, *v.number());
        return;
      case JSONValue::Kind::string:
        out_.push_back(kString);
        putText(out_, *v.string());
        return;
      case JSONValue::Kind::array:
        out_.push_back(kArray);
        putCount(out_, v.array()->size());
        for (const JSONValue& element : *v.array()) value(element);
        return;
      case JSONValue::Kind::object:
        out_.push_back(kObject);
        object(*v.object());
        return;
    }
  }

  std::string& out_;
  std::unordered_map<const std::string*, std::uint64_t> numbers_;
  std::vector<std::string_view> order_;
};

// ---- Reading ---------------------------------------------------------------

// Thrown inside the reader only; decode() turns it into absent.
struct Malformed {};

// Walks the bytes once with p_; a failed check throws Malformed, so no method needs an error
// result. The bytes must outlive the reader, as text() returns views into them.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::vector<GraphEvent> events() {
    const std::uint64_t idCount = count(1);
    ids_.reserve(idCount);
    for (std::uint64_t i = 0; i < idCount; ++i) ids_.emplace_back(std::string(text()));
    // An event takes at least ten bytes: its moment, its case and one identifier.
    const std::uint64_t eventCount = count(10);
    std::vector<GraphEvent> out;
    out.reserve(eventCount);
    for (std::uint64_t i = 0; i < eventCount; ++i) out.push_back(event());
    if (p_ != end_) throw Malformed{};
    return out;
  }

 private:
  void need(std::uint64_t n) const {
    // Compares with the bytes left instead of computing p_ + n, which a huge n would carry past
    // the buffer.
    if (static_cast<std::uint64_t>(end_ - p_) < n) throw Malformed{};
  }
  std::uint8_t byte() {
    need(1);
    return static_cast<std::uint8_t>(*p_++);
  }
  std::uint64_t varint() {
    std::uint64_t n = 0;
    // Undoes putCount(): 0xAC 0x02 gives 44 + (2 << 7) = 300. Shifts run from 0 to 63, so a tenth
    // byte that still announces another ends in Malformed.
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return n;
    }
    throw Malformed{};
  }
  // A count of things that take at least `least` bytes each, checked against
  // the bytes left, so that no hostile count sizes anything.
  std::uint64_t count(std::uint64_t least) {
    // Dividing the bytes left avoids the overflow n * least could have: with 25 left and a least
    // of 10 the limit is 2, so a count of 3 is refused.
    const std::uint64_t n = varint();
    if (n > static_cast<std::uint64_t>(end_ - p_) / least) throw Malformed{};
    return n;
  }
  std::string_view text() {
    const std::uint64_t n = varint();
    need(n);
    std::string_view t(p_, n);
    p_ += n;
    return t;
  }
  double number() {
    need(sizeof(double));
    double d;
    std::memcpy(&d, p_, sizeof d);
    p_ += sizeof d;
    return d;
  }
  GraphID id() {
    const std::uint64_t n = varint();
    if (n >= ids_.size()) throw Malformed{};
    return ids_[n];
  }
  std::optional<std::string> note() {
    const std::uint8_t present = byte();
    if (present > 1) throw Malformed{};
    if (present == 0) return std::nullopt;
    return std::string(text());
  }

  GraphEvent event() {
    const double at = number();
    if (!std::isfinite(at)) throw Malformed{};
    GraphEvent event(at, change(byte()));
    // Moments were written already rounded: one that rounds otherwise was
    // never written here.
    if (event.at() != at) throw Malformed{};
    return event;
  }

  // C++ leaves the order of evaluating arguments open, so fields are read into locals first and
  // each call below contains at most one read. A kind byte that matches no case falls through to
  // the final throw.
  GraphChange change(std::uint8_t kind) {
    using K = GraphChange::Kind;
    switch (static_cast<K>(kind)) {
      case K::nodeCreated: {
        GraphID i = id(), type = id();
        return GraphChange::nodeCreated(std::move(i), std::move(type), object(1));
      }
      case K::nodePatched: {
        GraphID i = id();
        JSONObject values = object(1);
        return GraphChange::nodePatched(std::move(i), std::move(values), note());
      }
      case K::nodeRetyped: {
        GraphID i = id();
        return GraphChange::nodeRetyped(std::move(i), id());
      }
      case K::nodeRemoved:
        return GraphChange::nodeRemoved(id());
      case K::nodeRestored:
        return GraphChange::nodeRestored(id());
      case K::edgeCreated: {
        GraphID i = id(), type = id(), from = id(), to = id();
        return GraphChange::edgeCreated(std::move(i), std::move(type), std::move(from),
                                        std::move(to), object(1));
      }
      case K::edgePatched: {
        GraphID i = id();
        JSONObject values = object(1);
        return GraphChange::edgePatched(std::move(i), std::move(values), note());
      }
      case K::edgeRemoved:
        return GraphChange::edgeRemoved(id());
      case K::edgeRestored:
        return GraphChange::edgeRestored(id());
    }
    throw Malformed{};
  }

  // An object at nesting level `depth` (the change's values are level 1).
  JSONObject object(int depth) {
    // Checked before any member is read, so nested input cannot drive the recursion deeper than
    // kMaxDepth levels.
    if (depth > JSONValue::kMaxDepth) throw Malformed{};
    const std::uint64_t n = count(2);  // an empty key and a null
    JSONObject o;
    std::vector<std::string_view> keys;
    keys.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::string_view key = text();
      keys.push_back(key);
      o.appendDistinct(std::string(key), value(depth));
    }
    requireDistinct(keys);
    return o;
  }

  // Keys were written from objects that never repeat one, and an object's
  // keys are one when they are canonically equal, whatever their bytes.
  static void requireDistinct(std::vector<std::string_view>& keys) {
    // Up to eight keys are compared pairwise, at most 28 comparisons, without building a set.
    // Beyond that, a set with canonical hashing drops equal keys, so a smaller size shows a
    // repeat.
    if (keys.size() <= 8) {
      for (std::size_t i = 1; i < keys.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (text::canonicallyEqual(keys[i], keys[j])) throw Malformed{};
        }
      }
      return;
    }
    std::unordered_set<std::string_view, text::CanonicalHash, text::CanonicalEqual> seen(
        keys.begin(), keys.end());
    if (seen.size() != keys.size()) throw Malformed{};
  }

  // `depth` is the level of the container holding this value; a nested array or object lies one
  // deeper. Arrays are checked against the limit here, objects in object().
  JSONValue value(int depth) {
    switch (byte()) {
      case kNull:
        return JSONValue();
      case kFalse:
        return JSONValue(false);
      case kTrue:
        return JSONValue(true);
      case kNumber: {
        const double d = number();
        if (!std::isfinite(d)) throw Malformed{};  // no journal line holds one
        return JSONValue(d);
      }
      case kString:
        return JSONValue(std::string(text()));
      case kArray: {
        if (depth + 1 > JSONValue::kMaxDepth) throw Malformed{};
        const std::uint64_t n = count(1);
        JSONValue::Array a;
        a.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) a.push_back(value(depth + 1));
        return JSONValue(std::move(a));
      }
      case kObject:
        return JSONValue(object(depth + 1));
      default:
        throw Malformed{};
    }
  }

  const char* p_;
  const char* end_;
  std::vector<GraphID> ids_;
};

}  // namespace

// Appends to `out` without clearing it. The event count stands between the table and the events,
// where Reader::events() expects it.
void BinaryEvents::encode(const EventLog& events, std::string& out) {
  Writer writer(out);
  writer.collect(events);
  putCount(out, events.size());
  for (const GraphEvent& event : events) writer.write(event);
}

std::optional<std::vector<GraphEvent>> BinaryEvents::decode(std::string_view bytes) {
  // Malformed alone becomes absent; another exception, such as a failed allocation, reaches the
  // caller.
  try {
    return Reader(bytes).events();
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace ovra
