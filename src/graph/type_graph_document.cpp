/*
 * Turns a graph's type catalog into a JSON document that names types and relations by key, and
 * plans the changes that bring a graph in line with such a document. Both directions hinge on a
 * map between keys and identifiers: export looks up keys by identifier, planning looks up
 * identifiers by key. Planning handles type entries before relation entries, because a relation
 * entry finds its ends in the map that the type entries complete. The graph is only read, and
 * differences in values go through one shared patch function.
 */
#include "graph/type_graph_document.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "graph/meta.h"
#include "platform/text.h"

namespace ovra {
namespace {

// Keys are texts: canonically equivalent spellings name one type, as they do
// in the catalog's own lookups.
using KeyMap = std::unordered_map<std::string, GraphID, text::CanonicalHash, text::CanonicalEqual>;
using IDSet = std::unordered_set<GraphID, GraphIDHash>;

JSONValue::Array stringArray(const std::vector<std::string>& texts) {
  JSONValue::Array array;
  array.reserve(texts.size());
  for (const std::string& text : texts) array.emplace_back(text);
  return array;
}

// A missing or non-array member reads as an empty list, so a document without "relations" is still
// accepted. The static empty array outlives the call, which keeps the returned reference valid.
const JSONValue::Array& entriesOf(const JSONObject& document, std::string_view key) {
  static const JSONValue::Array kNone;
  const JSONValue* value = document.get(key);
  const JSONValue::Array* array = value ? value->array() : nullptr;
  return array ? *array : kNone;
}

// Null covers both a missing member and one that is not a string, so callers report the two alike.
// The pointer leads into `object`.
const std::string* textMember(const JSONObject& object, std::string_view key) {
  const JSONValue* value = object.get(key);
  return value ? value->string() : nullptr;
}

}  // namespace

JSONValue TypeGraphDocument::exportGraph(const Graph& graph) {
  std::vector<TypeInfo> types = graph.types();
  std::unordered_map<GraphID, std::string, GraphIDHash> keys;
  // Placed first because emplace does not replace an entry: "meta:type" stays "*" even if the
  // catalog lists a type under that identifier.
  keys.emplace(Meta::type(), std::string(Meta::anyTypeKey));

  JSONValue::Array typeEntries;
  typeEntries.reserve(types.size());
  for (const TypeInfo& type : types) {
    keys.emplace(type.id, type.key);
    JSONObject entry;
    entry.set("key", JSONValue(type.key));
    entry.set("title", JSONValue(type.title));
    if (type.description) entry.set("description", JSONValue(*type.description));
    if (!type.roles.empty()) entry.set("roles", JSONValue(stringArray(type.roles)));
    if (type.schema) entry.set("schema", *type.schema);
    typeEntries.emplace_back(std::move(entry));
  }

  JSONValue::Array relationEntries;
  for (const RelationInfo& relation : graph.relations()) {
    auto from = keys.find(relation.from);
    auto to = keys.find(relation.to);
    if (from == keys.end() || to == keys.end()) continue;
    JSONObject entry;
    entry.set("key", JSONValue(relation.key));
    entry.set("from", JSONValue(from->second));
    entry.set("to", JSONValue(to->second));
    entry.set("title", JSONValue(relation.title));
    if (relation.inverseTitle) entry.set("inverseTitle", JSONValue(*relation.inverseTitle));
    // The flags are written only when true; a reader takes an absent flag as false.
    if (relation.many) entry.set("many", JSONValue(true));
    if (relation.contains) entry.set("contains", JSONValue(true));
    if (!relation.roles.empty()) entry.set("roles", JSONValue(stringArray(relation.roles)));
    if (relation.schema) entry.set("schema", *relation.schema);
    relationEntries.emplace_back(std::move(entry));
  }

  JSONObject document;
  document.set("types", JSONValue(std::move(typeEntries)));
  document.set("relations", JSONValue(std::move(relationEntries)));
  return JSONValue(std::move(document));
}

// Looks for each entry by key first and by its derived identifier second, so an item living under
// some other identifier is patched in place and a removed one is restored. The identifiers met on
// the way gather in the two seen sets, which decide the removals at the end.
std::vector<GraphChange> TypeGraphDocument::changes(const JSONValue& documentValue,
                                                    const Graph& graph, bool removeMissing) {
  const JSONObject* document = documentValue.object();
  if (document == nullptr) throw GraphError::invalidDocument("ожидался объект");
  const JSONValue::Array& typeEntries = entriesOf(*document, "types");
  const JSONValue::Array& relationEntries = entriesOf(*document, "relations");

  // Live types never share a key (perform refuses it); were a replayed
  // journal to hold two, the first in catalog order answers for the key.
  std::vector<TypeInfo> liveTypes = graph.types();
  KeyMap keyMap;
  for (const TypeInfo& type : liveTypes) keyMap.emplace(type.key, type.id);
  // Overrides, unlike the emplace above: as a relation end "*" means any type, even if a live type
  // uses that text as its key.
  keyMap.insert_or_assign(std::string(Meta::anyTypeKey), Meta::type());

  std::vector<GraphChange> result;
  IDSet seenTypes;
  IDSet seenRelations;

  for (std::size_t i = 0; i < typeEntries.size(); ++i) {
    const JSONObject* entry = typeEntries[i].object();
    const std::string* key = entry ? textMember(*entry, "key") : nullptr;
    if (key == nullptr) {
      throw GraphError::invalidDocument("types[" + std::to_string(i) + "]: нет key");
    }
    // Keys beginning with "_" are dropped here and from the stored values compared below;
    // otherwise a stored "_order" would be patched to null because the document lacks it.
    JSONObject wanted = entry->userFields();

    auto mapped = keyMap.find(*key);
    if (mapped != keyMap.end()) {
      if (std::optional<Node> existing = graph.node(mapped->second)) {
        // Marked before comparing, so a type that needs no patch still survives `removeMissing`.
        seenTypes.insert(existing->id);
        if (std::optional<JSONObject> p = patch(existing->values.userFields(), wanted)) {
          result.push_back(GraphChange::nodePatched(existing->id, std::move(*p)));
        }
        continue;
      }
    }
    GraphID id = Meta::typeID(*key);
    // Registers the planned type, so relation entries can name it as an end although the graph
    // does not hold it yet.
    keyMap.insert_or_assign(*key, id);
    seenTypes.insert(id);
    const Node* held = graph.nodes().find(id);
    if (held == nullptr) {
      result.push_back(GraphChange::nodeCreated(id, Meta::type(), std::move(wanted)));
    } else if (held->isRemoved() && held->type == Meta::type()) {
      result.push_back(GraphChange::nodeRestored(id));
      // The difference is taken from the values the removed node still holds, and its patch
      // follows the restore in the batch.
      if (std::optional<JSONObject> p = patch(held->values.userFields(), wanted)) {
        result.push_back(GraphChange::nodePatched(id, std::move(*p)));
      }
    } else {
      // Reached, for example, when "type:book" is a live type whose key is now "novel": the
      // document's "book" misses the key map, but its derived identifier is in use.
      throw GraphError::duplicate(id);
    }
  }

  for (std::size_t i = 0; i < relationEntries.size(); ++i) {
    const JSONObject* entry = relationEntries[i].object();
    const std::string* key = entry ? textMember(*entry, "key") : nullptr;
    const std::string* from = entry ? textMember(*entry, "from") : nullptr;
    const std::string* to = entry ? textMember(*entry, "to") : nullptr;
    if (key == nullptr || from == nullptr || to == nullptr) {
      throw GraphError::invalidDocument("relations[" + std::to_string(i) +
                                        "]: нужны key, from, to");
    }
    auto fromType = keyMap.find(*from);
    auto toType = keyMap.find(*to);
    if (fromType == keyMap.end() || toType == keyMap.end()) {
      throw GraphError::invalidDocument("relations[" + std::to_string(i) + "]: нет типа " + *from +
                                        " или " + *to);
    }
    JSONObject wanted = *entry;
    // The ends belong to the edge itself; left in, they would be written as ordinary values.
    wanted.remove("from");
    wanted.remove("to");
    wanted = wanted.userFields();

    std::optional<RelationInfo> existing;
    for (RelationInfo& relation : graph.relationsFrom(fromType->second)) {
      // The target counts as well as the key: "author" from one type to "person" and to "group"
      // are two relations.
      if (text::canonicallyEqual(relation.key, *key) && relation.to == toType->second) {
        existing = std::move(relation);
        break;
      }
    }
    if (existing) {
      if (std::optional<Edge> edge = graph.edge(existing->id)) {
        seenRelations.insert(edge->id);
        if (std::optional<JSONObject> p = patch(edge->values.userFields(), wanted)) {
          result.push_back(GraphChange::edgePatched(edge->id, std::move(*p)));
        }
        continue;
      }
    }
    // The texts come from the document: from "book", key "author" and to "person" give
    // "rel:book.author.person".
    GraphID id = Meta::relationID(*from, *key, *to);
    seenRelations.insert(id);
    const Edge* held = graph.edges().find(id);
    if (held != nullptr && held->isRemoved()) {
      result.push_back(GraphChange::edgeRestored(id));
      if (std::optional<JSONObject> p = patch(held->values.userFields(), wanted)) {
        result.push_back(GraphChange::edgePatched(id, std::move(*p)));
      }
    } else {
      // A live edge under this identifier makes the batch fail with duplicate.
      result.push_back(GraphChange::edgeCreated(id, Meta::relation(), fromType->second,
                                                toType->second, std::move(wanted)));
    }
  }

  if (removeMissing) {
    for (const RelationInfo& relation : graph.relations()) {
      // Compared by identifier, not by key, so a relation that was patched or restored under any
      // identifier is kept.
      if (!seenRelations.contains(relation.id)) {
        result.push_back(GraphChange::edgeRemoved(relation.id));
      }
    }
    for (const TypeInfo& type : liveTypes) {
      // If two live types shared a key, only the first could be marked as seen, and the second
      // would be removed here.
      if (!seenTypes.contains(type.id)) result.push_back(GraphChange::nodeRemoved(type.id));
    }
  }
  return result;
}

// For example, from {"title": "A", "many": true} to {"title": "B"} gives {"title": "B", "many":
// null}. Members with equal values are left out.
std::optional<JSONObject> TypeGraphDocument::patch(const JSONObject& from, const JSONObject& to) {
  JSONObject p;
  for (const JSONObject::Entry& wanted : to) {
    const JSONValue* current = from.get(wanted.key);
    if (current == nullptr || !(*current == wanted.value)) p.set(wanted.key, wanted.value);
  }
  for (const JSONObject::Entry& current : from) {
    if (!to.contains(current.key)) p.set(current.key, JSONValue::null());
  }
  if (p.isEmpty()) return std::nullopt;
  return p;
}

}  // namespace ovra
