/*
 * Turns a list of graph events into a compact byte string and back. Encoding goes over the events
 * twice: the first pass numbers the identifiers and writes their table, the second writes each
 * event with table numbers in place of identifier texts. Decoding loads that table first and then
 * rebuilds the events in one forward pass. Fields carry no names or lengths, so the order in which
 * the writer emits them and the order in which the reader takes them must change together. Bytes
 * that break the form raise Malformed, which ends as an absent result.
 */
#include "journal/binary_events.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "graph/graph_error.h"
#include "graph/graph_id.h"
#include "journal/binary_form.h"
#include "json/json_value.h"

namespace ovra {

namespace {

// ---- Writing ---------------------------------------------------------------

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Numbers every distinct identifier text in order of first appearance.
  void collect(const EventLog& events) {
    for (const GraphEvent& event : events) {
      std::visit([&](const auto& c) { collectIDs(c); }, event.change().value());
    }
    out_.count(order_.size());
    for (std::string_view text : order_) out_.text(text);
  }

  void write(const GraphEvent& event) {
    out_.number(event.at());
    // The reader switches on this byte, so the numeric values of Kind are part of the form.
    out_.byte(static_cast<std::uint8_t>(event.change().kind()));
    std::visit([&](const auto& c) { fields(c); }, event.change().value());
  }

 private:
  // collect() numbers the identifiers of the very events write() is given;
  // one it did not reach would be a fault of the writer, reported rather
  // than written.
  void id(const GraphID& id) {
    // The lookup is by address, so the events given to write() must be the same stored ones
    // collect() went over, still alive and unmoved.
    const auto found = numbers_.find(&id.rawValue());
    if (found == numbers_.end()) throw GraphError::unknown(id);
    out_.count(found->second);
  }
  void note(const std::optional<std::string>& note) {
    // A flag byte keeps an absent note apart from an empty one, which is 1 followed by a zero
    // length.
    out_.byte(note ? 1 : 0);
    if (note) out_.text(*note);
  }

  // Identifiers are told apart by their storage: the events of a graph share
  // one text per identifier, and a text that happens to be stored twice is
  // only written twice.
  void collectID(const GraphID& id) {
    const std::string& raw = id.rawValue();
    // The number is the size of order_ before the text is added, so it equals the text's place in
    // the table. A first event creating node a of type t gives a 0 and t 1; a later node of type t
    // sharing that text reuses 1.
    if (numbers_.try_emplace(&raw, order_.size()).second) order_.push_back(raw);
  }
  void collectIDs(const GraphChange::NodeCreated& c) {
    collectID(c.id);
    collectID(c.type);
  }
  void collectIDs(const GraphChange::NodeRetyped& c) {
    collectID(c.id);
    collectID(c.type);
  }
  void collectIDs(const GraphChange::EdgeCreated& c) {
    collectID(c.id);
    collectID(c.type);
    collectID(c.from);
    collectID(c.to);
  }
  // Catches the cases without an overload of their own. A new case with further identifiers needs
  // an overload here, or write() throws on the first one not numbered.
  template <typename Case>
  void collectIDs(const Case& c) {
    collectID(c.id);
  }

  void fields(const GraphChange::NodeCreated& c) {
    id(c.id);
    id(c.type);
    out_.object(c.values);
  }
  void fields(const GraphChange::NodePatched& c) {
    id(c.id);
    out_.object(c.values);
    note(c.note);
  }
  void fields(const GraphChange::NodeRetyped& c) {
    id(c.id);
    id(c.type);
  }
  void fields(const GraphChange::EdgeCreated& c) {
    id(c.id);
    id(c.type);
    id(c.from);
    id(c.to);
    out_.object(c.values);
  }
  void fields(const GraphChange::EdgePatched& c) {
    id(c.id);
    out_.object(c.values);
    note(c.note);
  }
  // Removals and restorations land here. A new case with more than an `id` would compile through
  // this too and lose its other fields.
  template <typename Case>
  void fields(const Case& c) {
    id(c.id);
  }

  BinaryWriter out_;
  std::unordered_map<const std::string*, std::uint64_t> numbers_;
  std::vector<std::string_view> order_;
};

// ---- Reading ---------------------------------------------------------------

using Malformed = BinaryReader::Malformed;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}

  std::vector<GraphEvent> events() {
    in_.identifiers(ids_);
    // An event takes at least ten bytes: its moment, its case and one identifier.
    const std::uint64_t eventCount = in_.count(10);
    std::vector<GraphEvent> out;
    // With 1000 bytes left, count(10) lets through at most 100 events, which bounds this
    // reservation.
    out.reserve(eventCount);
    for (std::uint64_t i = 0; i < eventCount; ++i) out.push_back(event());
    if (!in_.atEnd()) throw Malformed{};
    return out;
  }

 private:
  GraphID id() { return in_.identifier(ids_); }
  std::optional<std::string> note() {
    const std::uint8_t present = in_.byte();
    if (present > 1) throw Malformed{};
    if (present == 0) return std::nullopt;
    return std::string(in_.text());
  }

  GraphEvent event() {
    // Read in its own statement because the moment precedes the kind byte and the evaluation order
    // of constructor arguments is unspecified.
    const double at = in_.number();
    GraphEvent event(at, change(in_.byte()));
    // Moments were written already rounded: one that rounds otherwise was
    // never written here.
    if (event.at() != at) throw Malformed{};
    return event;
  }

  GraphChange change(std::uint8_t kind) {
    using K = GraphChange::Kind;
    switch (static_cast<K>(kind)) {
      case K::nodeCreated: {
        // Declarators of one declaration are initialized left to right, which keeps the reads in
        // written order.
        GraphID i = id(), type = id();
        return GraphChange::nodeCreated(std::move(i), std::move(type), in_.object(1));
      }
      case K::nodePatched: {
        GraphID i = id();
        // Both the values and the note consume bytes, so the values are read before the call
        // instead of among its arguments.
        JSONObject values = in_.object(1);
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
                                        std::move(to), in_.object(1));
      }
      case K::edgePatched: {
        GraphID i = id();
        JSONObject values = in_.object(1);
        return GraphChange::edgePatched(std::move(i), std::move(values), note());
      }
      case K::edgeRemoved:
        return GraphChange::edgeRemoved(id());
      case K::edgeRestored:
        return GraphChange::edgeRestored(id());
    }
    // Reached by a kind byte that names no case.
    throw Malformed{};
  }

  BinaryReader in_;
  std::vector<GraphID> ids_;
};

}  // namespace

// The table must come first, then the event count, then the events. An empty list gives two zero
// bytes, one for each count.
void BinaryEvents::encode(const EventLog& events, std::string& out) {
  Writer writer(out);
  writer.collect(events);
  BinaryWriter(out).count(events.size());
  for (const GraphEvent& event : events) writer.write(event);
}

std::optional<std::vector<GraphEvent>> BinaryEvents::decode(std::string_view bytes) {
  try {
    return Reader(bytes).events();
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace ovra
