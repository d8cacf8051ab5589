/*
 * Turns a change into its JSON form and back, hashes it, and tells whether its values can be
 * stored in a journal line. The variant's index ties this together: it selects the name json()
 * writes as the single outer key, and it seeds the hash. Reading matches that key against the same
 * names and builds the case from the payload, one template serving both the copying and the taking
 * overload. A new member of a case has to be added to json() and readChange() together, or a round
 * trip drops it.
 */
#include "graph/graph_change.h"

#include <array>
#include <type_traits>
#include <utility>

#include "json/hashing.h"
#include "platform/text.h"

namespace ovra {
namespace {

// The position is the case's index in the variant and in Kind, so the three orders must match.
// readChange() repeats these names as literals, so a rename has to be made there too, or written
// changes no longer read back.
constexpr std::array<std::string_view, 9> kNames = {
    "nodeCreated", "nodePatched", "nodeRetyped", "nodeRemoved", "nodeRestored",
    "edgeCreated", "edgePatched", "edgeRemoved", "edgeRestored"};

JSONValue idText(const GraphID& id) { return JSONValue(id.rawValue()); }

}  // namespace

bool GraphChange::notesEqual(const std::optional<std::string>& a,
                             const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both are present or both absent here, so an empty a means two absent notes, which are equal.
  return !a || text::canonicallyEqual(*a, *b);
}

std::string_view GraphChange::name(Kind kind) { return kNames[static_cast<std::size_t>(kind)]; }

const GraphID& GraphChange::subject() const {
  return std::visit([](const auto& c) -> const GraphID& { return c.id; }, case_);
}

namespace {

// A journal line wraps a change's values in three objects (the event, the
// change and its payload), and the parser reads back at most kMaxDepth levels.
constexpr int kValuesDepth = JSONValue::kMaxDepth - 3;

bool allFinite(const JSONObject& values) {
  for (const JSONObject::Entry& entry : values) {
    if (!entry.value.isFinite()) return false;
  }
  return true;
}

}  // namespace

const char* GraphChange::storageProblem() const {
  const JSONObject* values = nullptr;
  // The variant holds one case, so at most one of these lookups hits. The retyped, removed and
  // restored cases carry no values and end with null, meaning no problem.
  if (const auto* c = as<NodeCreated>()) values = &c->values;
  if (const auto* c = as<NodePatched>()) values = &c->values;
  if (const auto* c = as<EdgeCreated>()) values = &c->values;
  if (const auto* c = as<EdgePatched>()) values = &c->values;
  if (values == nullptr) return nullptr;
  if (!values->nestsWithin(kValuesDepth)) return kTooDeep;
  if (!allFinite(*values)) return kNotFinite;
  return nullptr;
}

JSONValue GraphChange::json() const {
  JSONObject payload;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        // Set first because the form lists it first; the removed and restored cases match no
        // branch below and carry nothing else.
        payload.set("id", idText(c.id));
        if constexpr (std::is_same_v<T, NodeCreated>) {
          payload.set("type", idText(c.type));
          payload.set("values", JSONValue(c.values));
        } else if constexpr (std::is_same_v<T, NodePatched> || std::is_same_v<T, EdgePatched>) {
          payload.set("values", JSONValue(c.values));
          // An absent note is left out rather than written as null, and reads back as absent.
          if (c.note) payload.set("note", JSONValue(*c.note));
        } else if constexpr (std::is_same_v<T, NodeRetyped>) {
          payload.set("type", idText(c.type));
        } else if constexpr (std::is_same_v<T, EdgeCreated>) {
          payload.set("type", idText(c.type));
          payload.set("from", idText(c.from));
          payload.set("to", idText(c.to));
          payload.set("values", JSONValue(c.values));
        }
      },
      case_);
  JSONObject outer;
  outer.set(name(kind()), JSONValue(std::move(payload)));
  return JSONValue(std::move(outer));
}

namespace {

// Reads a change from `json`, taking its texts and values over (leaving them
// moved from) when `Value` is mutable, copying them when it is const.
template <typename Value>
std::optional<GraphChange> readChange(Value& json) {
  // Value is deduced as const JSONValue or plain JSONValue from the calling overload, and that
  // constness decides between copying and moving.
  constexpr bool kTake = !std::is_const_v<Value>;
  auto take = [](auto& from) {
    if constexpr (kTake) {
      return std::move(from);
    } else {
      return std::remove_const_t<std::remove_reference_t<decltype(from)>>(from);
    }
  };
  const JSONObject* outer = std::as_const(json).object();
  if (outer == nullptr || outer->size() != 1) return std::nullopt;
  const std::string& key = outer->begin()->key;
  auto* payload = json.object()->get(key)->object();
  if (payload == nullptr) return std::nullopt;
  // Absent for a missing or non-text member, which makes the whole change unreadable; an empty
  // text is accepted and gives the empty identifier.
  auto idMember = [&](std::string_view name) -> std::optional<GraphID> {
    auto* v = payload->get(name);
    if (v == nullptr || v->string() == nullptr) return std::nullopt;
    return GraphID(take(*v->string()));
  };
  // Taken before the case name is looked at, so with a mutable json even a failed read, say of an
  // unknown name, can leave the id moved from.
  std::optional<GraphID> id = idMember("id");
  if (!id) return std::nullopt;

  auto values = [&]() -> JSONObject {
    auto* v = payload->get("values");
    if (v != nullptr && v->object() != nullptr) return take(*v->object());
    return JSONObject();
  };
  auto note = [&]() -> std::optional<std::string> {
    auto* v = payload->get("note");
    if (v != nullptr && v->string() != nullptr) return take(*v->string());
    return std::nullopt;
  };

  using C = GraphChange;
  if (key == "nodeCreated") {
    std::optional<GraphID> type = idMember("type");
    if (!type) return std::nullopt;
    return C(C::NodeCreated{std::move(*id), std::move(*type), values()});
  }
  if (key == "nodePatched") return C(C::NodePatched{std::move(*id), values(), note()});
  if (key == "nodeRetyped") {
    std::optional<GraphID> type = idMember("type");
    if (!type) return std::nullopt;
    return C(C::NodeRetyped{std::move(*id), std::move(*type)});
  }
  if (key == "nodeRemoved") return C(C::NodeRemoved{std::move(*id)});
  if (key == "nodeRestored") return C(C::NodeRestored{std::move(*id)});
  if (key == "edgeCreated") {
    std::optional<GraphID> type = idMember("type");
    std::optional<GraphID> from = idMember("from");
    std::optional<GraphID> to = idMember("to");
    if (!type || !from || !to) return std::nullopt;
    return C(C::EdgeCreated{std::move(*id), std::move(*type), std::move(*from), std::move(*to),
                            values()});
  }
  if (key == "edgePatched") return C(C::EdgePatched{std::move(*id), values(), note()});
  if (key == "edgeRemoved") return C(C::EdgeRemoved{std::move(*id)});
  if (key == "edgeRestored") return C(C::EdgeRestored{std::move(*id)});
  return std::nullopt;
}

}  // namespace

std::optional<GraphChange> GraphChange::fromJSON(const JSONValue& json) { return readChange(json); }

// The named parameter is an lvalue, so Value is deduced without const and the texts are moved out.
std::optional<GraphChange> GraphChange::fromJSON(JSONValue&& json) { return readChange(json); }

std::size_t GraphChange::hash() const {
  // Starting from the index separates cases with the same members: for one id, nodeRemoved starts
  // from 3 and nodeRestored from 4.
  std::size_t seed = case_.index();
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        hashing::combine(seed, c.id.hash());
        if constexpr (std::is_same_v<T, NodeCreated>) {
          hashing::combine(seed, c.type.hash());
          hashing::combine(seed, hashing::ofObject(c.values));
        } else if constexpr (std::is_same_v<T, NodePatched> || std::is_same_v<T, EdgePatched>) {
          hashing::combine(seed, hashing::ofObject(c.values));
          // Equality treats canonically equivalent notes as equal, so the note's hash has to agree
          // with that rather than with the bytes.
          hashing::combine(seed, hashing::ofOptionalText(c.note));
        } else if constexpr (std::is_same_v<T, NodeRetyped>) {
          hashing::combine(seed, c.type.hash());
        } else if constexpr (std::is_same_v<T, EdgeCreated>) {
          hashing::combine(seed, c.type.hash());
          hashing::combine(seed, c.from.hash());
          hashing::combine(seed, c.to.hash());
          hashing::combine(seed, hashing::ofObject(c.values));
        }
      },
      case_);
  return seed;
}

}  // namespace ovra
