// The markup upgrades: what brings a graph made by an earlier version up to
// the current base markup. The user's own decisions are read from the graph's
// history, so an upgrade never undoes them: a type the user removed is not
// added back, a property that ever stood in a schema is not added again, and
// a title that ever held another text keeps the user's wording.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "graph/field_change.h"
#include "graph/graph.h"
#include "graph/graph_error.h"
#include "graph/graph_event.h"
#include "graph/meta.h"
#include "graph/type_graph_document.h"
#include "model/markup.h"
#include "model/role.h"
#include "platform/text.h"

namespace ovra {

const std::vector<Markup::AddedProperty>& Markup::addedProperties() {
  static const std::vector<AddedProperty> entries = {
      {{Role::space, Role::board, Role::task, Role::project, Role::person, Role::group,
        Role::location},
       "color",
       "title"},
      {{Role::location}, "latitude", "address"},
      {{Role::location}, "longitude", "latitude"},
      {{Role::audio}, "timing", "transcript"},
  };
  return entries;
}

const std::vector<Markup::RetiredProperty>& Markup::retired() {
  static const std::vector<RetiredProperty> entries = {
      {Role::location, "map",
       JSONValue(JSONObject{{"type", "string"}, {"title", "Карта"}, {"format", "uri"}})},
  };
  return entries;
}

const std::vector<std::string_view>& Markup::addedRelations() {
  static const std::vector<std::string_view> entries = {"person>location", "project>location"};
  return entries;
}

const std::vector<Markup::RenamedType>& Markup::renamedTypes() {
  static const std::vector<RenamedType> entries = {
      {"audio", "Audio", "Audio Recording"},
      {"zone", "Zone", "Time Window"},
  };
  return entries;
}

const std::vector<Markup::RenamedDescription>& Markup::renamedDescriptions() {
  static const std::vector<RenamedDescription> entries = {
      {"schedule",
       "Расписание: когда действует (даты, дни недели, каждые N недель, кроме дат) и какие зоны "
       "времени в нём есть. Может замещать другие расписания на свои дни: отпуск отключает будни."},
      {"zone",
       "Зона расписания: окно времени (может переходить через полночь), в пределах которого живут "
       "задачи. Не задача: границы, а не дело. Условие повторения необязательно — без него как у "
       "расписания, с ним — уже."},
  };
  return entries;
}

const std::vector<Markup::RenamedRelation>& Markup::renamedRelations() {
  static const std::vector<RenamedRelation> entries = {
      {"audio", "audio", "Audio", "Audio Recordings"},
      {"zones", "zone", "Zones", "Time Windows"},
      {"zone", "zone", "Zone", "Time Window"},
  };
  return entries;
}

const std::vector<Markup::RenamedRelation>& Markup::renamedInverseTitles() {
  static const std::vector<RenamedRelation> entries = {
      {"zone", "zone", "Zone Tasks", "Window Tasks"},
      {"budget", "project", "Budget Zones", "Budget Windows"},
      {"budget", "space", "Budget Zones", "Budget Windows"},
      {"budget", "board", "Budget Zones", "Budget Windows"},
  };
  return entries;
}

namespace {

using Changes = std::vector<GraphChange>;
using Entries = JSONValue::Array;
// Type keys, canonically equivalent spellings being one key.
using KeySet = std::unordered_set<std::string, text::CanonicalHash, text::CanonicalEqual>;

// The text under `key` of an object entry, else absent.
const std::string* textOf(const JSONValue& entry, std::string_view key) {
  const JSONObject* object = entry.object();
  if (object == nullptr) return nullptr;
  const JSONValue* value = object->get(key);
  return value == nullptr ? nullptr : value->string();
}

// The "properties" object of a schema value, else null.
const JSONObject* propertiesOf(const JSONValue* schema) {
  if (schema == nullptr) return nullptr;
  const JSONObject* object = schema->object();
  if (object == nullptr) return nullptr;
  const JSONValue* properties = object->get("properties");
  return properties == nullptr ? nullptr : properties->object();
}

// Whether one step of a schema's field history holds the property.
bool stepHolds(const FieldChange& step, std::string_view name) {
  if (!step.value) return false;
  const JSONObject* properties = propertiesOf(&*step.value);
  return properties != nullptr && properties->contains(name);
}

// The first base type entry whose "key" is the text `key`.
const JSONValue* baseType(const Entries& baseTypes, std::string_view key) {
  for (const JSONValue& entry : baseTypes) {
    const std::string* k = textOf(entry, "key");
    if (k != nullptr && *k == key) return &entry;
  }
  return nullptr;
}

// A relation entry without its "from" and "to" members: the relation's values.
JSONObject relationValues(const JSONObject& entry) {
  JSONObject values;
  for (const JSONObject::Entry& e : entry) {
    if (e.key == "from" || e.key == "to") continue;
    values.set(e.key, e.value);
  }
  return values;
}

class Upgrade {
 public:
  Upgrade(const Graph& given, const Entries& baseTypes, const Entries& baseRelations)
      : given_(given), working_(given), baseTypes_(baseTypes), baseRelations_(baseRelations) {}

  Changes run() {
    baseTypesAndRelations();
    eventTaskRole();
    take(missingProperties());
    take(retiredProperties());
    take(addedRelations());
    take(missingAnyRelations());
    take(spaceSchedules());
    take(renamedTitles());
    if (eventFlag_) eventTasks();
    return std::move(out_);
  }

 private:
  // Applies each change to the working graph (a failing one is skipped
  // there) and appends the whole list to the result, failures included.
  void take(Changes changes) {
    for (const GraphChange& change : changes) apply(change);
    out_.insert(out_.end(), std::make_move_iterator(changes.begin()),
                std::make_move_iterator(changes.end()));
  }

  void apply(const GraphChange& change) {
    try {
      working_.apply(GraphEvent(Meta::origin, change));
    } catch (const GraphError&) {
      // Stays in the result; later passes see the working graph without it.
    }
  }

  // Pass 1: the base types the graph lacks, unless the user removed them,
  // with the base relations that touch them.
  void baseTypesAndRelations() {
    KeySet existing;
    for (const Node* type : given_.typeNodes()) existing.insert(std::string(TypeInfo::keyOf(*type)));

    std::vector<const JSONValue*> candidates;
    for (const JSONValue& entry : baseTypes_) {
      const std::string* key = textOf(entry, "key");
      if (key != nullptr && !existing.contains(*key)) candidates.push_back(&entry);
    }
    if (candidates.empty()) return;

    KeySet removed = removedTypeKeys(candidates);
    Entries newTypes;
    KeySet newKeys;
    for (const JSONValue* entry : candidates) {
      const std::string& key = *textOf(*entry, "key");
      if (removed.contains(key)) continue;
      newTypes.push_back(*entry);
      newKeys.insert(key);
    }
    if (newTypes.empty()) return;

    Entries newRelations;
    for (const JSONValue& entry : baseRelations_) {
      if (entry.object() == nullptr) continue;
      const std::string* fromText = textOf(entry, "from");
      const std::string* toText = textOf(entry, "to");
      std::string from = fromText ? *fromText : std::string();
      std::string to = toText ? *toText : std::string();
      bool fromNew = newKeys.contains(from);
      bool toNew = newKeys.contains(to);
      bool fromOK = fromNew || existing.contains(from) || from == Meta::anyTypeKey;
      bool toOK = toNew || existing.contains(to);
      if (fromOK && toOK && (fromNew || toNew)) newRelations.push_back(entry);
    }

    JSONObject document;
    document.set("types", JSONValue(std::move(newTypes)));
    document.set("relations", JSONValue(std::move(newRelations)));
    try {
      take(TypeGraphDocument::changes(JSONValue(std::move(document)), given_, false));
    } catch (const GraphError&) {
      // The pass emits nothing; the other passes still run.
    }
    if (newKeys.contains("event")) eventFlag_ = true;
  }

  // The keys of the removed type nodes of the given graph, looked for only
  // among the candidates' keys. A removed type usually keeps the identifier
  // "type:" + key, which is looked up directly; only when some candidate is
  // not settled that way are all nodes read.
  KeySet removedTypeKeys(const std::vector<const JSONValue*>& candidates) {
    KeySet removed;
    auto removedTypeKey = [](const Node& node) -> const std::string* {
      if (!node.isRemoved() || node.type != Meta::type()) return nullptr;
      const JSONValue* key = node.values.get(Meta::TypeField::key);
      return key == nullptr ? nullptr : key->string();
    };
    bool unsettled = false;
    for (const JSONValue* entry : candidates) {
      const std::string& key = *textOf(*entry, "key");
      const Node* node = given_.nodes().find(Meta::typeID(key));
      const std::string* k = node ? removedTypeKey(*node) : nullptr;
      if (k != nullptr && text::canonicallyEqual(*k, key)) {
        removed.insert(key);
      } else {
        unsettled = true;
      }
    }
    if (unsettled) {
      given_.nodes().for_each([&](const GraphID&, const Node& node) {
        if (const std::string* k = removedTypeKey(node)) removed.insert(*k);
      });
    }
    return removed;
  }

  // Pass 2: a stored "event" type without the task role gets the base roles
  // and schema and the relations that start at it.
  void eventTaskRole() {
    std::optional<TypeInfo> event = working_.typeWithKey("event");
    if (!event || !event->has(Role::event) || event->has(Role::task)) return;
    const JSONValue* entry = baseType(baseTypes_, "event");
    if (entry == nullptr) return;
    const JSONValue* roles = entry->object()->get(Meta::TypeField::roles);
    const JSONValue* schema = entry->object()->get(Meta::TypeField::schema);
    if (roles == nullptr || schema == nullptr) return;
    JSONObject values;
    values.set(Meta::TypeField::roles, *roles);
    values.set(Meta::TypeField::schema, *schema);
    take({GraphChange::nodePatched(event->id, std::move(values))});
    // An edge the graph already holds under a relation's identifier (the
    // user removed it) is left alone, as for the added relations: creating
    // it again would fail as a duplicate every time the plan is performed.
    take(withoutKnownEdges(missingRelations([](const std::string& from, const std::string&) {
      return from == "event";
    })));
    eventFlag_ = true;
  }

  // Pass 3: properties later versions introduced, where the type never had them.
  Changes missingProperties() {
    Changes changes;
    // Read in place: copying every type's schema to patch a few is most of
    // what an upgrade would cost.
    for (const Node* type : working_.typeNodes()) {
      const JSONValue* schema = type->values.get(Meta::TypeField::schema);
      if (schema == nullptr || schema->object() == nullptr) continue;
      const JSONObject* properties = propertiesOf(schema);
      if (properties == nullptr) continue;
      std::vector<JSONObject::Entry> list(properties->begin(), properties->end());
      std::optional<std::vector<FieldChange>> history;
      bool inserted = false;
      for (const Markup::AddedProperty& added : Markup::addedProperties()) {
        bool qualifies = std::any_of(added.roles.begin(), added.roles.end(),
                                     [&](std::string_view role) { return TypeInfo::has(*type, role); });
        if (!qualifies) continue;
        auto named = [&](std::string_view name) {
          return std::find_if(list.begin(), list.end(),
                              [&](const JSONObject::Entry& e) { return e.key == name; });
        };
        if (named(added.name) != list.end()) continue;
        if (!history) history = given_.fieldHistory(type->id, Meta::TypeField::schema);
        bool stoodBefore = std::any_of(history->begin(), history->end(),
                                       [&](const FieldChange& s) { return stepHolds(s, added.name); });
        if (stoodBefore) continue;
        const JSONValue* spec = baseSpec(added.name);
        if (spec == nullptr) continue;
        auto after = named(added.after);
        JSONObject::Entry property{std::string(added.name), *spec};
        if (after == list.end()) {
          list.push_back(std::move(property));
        } else {
          list.insert(after + 1, std::move(property));
        }
        inserted = true;
      }
      if (!inserted) continue;
      JSONObject newProperties;
      for (JSONObject::Entry& e : list) newProperties.set(e.key, std::move(e.value));
      changes.push_back(GraphChange::nodePatched(
          type->id, JSONObject{{std::string(Meta::TypeField::schema),
                                withProperties(*schema, std::move(newProperties))}}));
    }
    return changes;
  }

  // The property's schema in the first base type whose properties hold it.
  const JSONValue* baseSpec(std::string_view name) const {
    for (const JSONValue& entry : baseTypes_) {
      const JSONObject* object = entry.object();
      if (object == nullptr) continue;
      const JSONObject* properties = propertiesOf(object->get(Meta::TypeField::schema));
      if (properties == nullptr) continue;
      if (const JSONValue* spec = properties->get(name)) return spec;
    }
    return nullptr;
  }

  // The schema with "properties" replaced in place, other keys in their order.
  static JSONValue withProperties(const JSONValue& schema, JSONObject properties) {
    JSONObject result = *schema.object();
    result.set("properties", JSONValue(std::move(properties)));
    return JSONValue(std::move(result));
  }

  // Pass 4: a retired property leaves a type that has held it, in its
  // built-in form, ever since the type was made; its values go first.
  Changes retiredProperties() {
    Changes changes;
    for (const Node* type : working_.typeNodes()) {
      const JSONValue* schema = type->values.get(Meta::TypeField::schema);
      if (schema == nullptr || schema->object() == nullptr) continue;
      const JSONObject* properties = propertiesOf(schema);
      if (properties == nullptr) continue;
      std::vector<std::string_view> names;
      std::optional<std::vector<FieldChange>> history;
      for (const Markup::RetiredProperty& entry : Markup::retired()) {
        if (!TypeInfo::has(*type, entry.role)) continue;
        const JSONValue* current = properties->get(entry.name);
        if (current == nullptr || !(*current == entry.spec)) continue;
        if (!history) history = given_.fieldHistory(type->id, Meta::TypeField::schema);
        bool always = std::all_of(history->begin(), history->end(),
                                  [&](const FieldChange& s) { return stepHolds(s, entry.name); });
        if (always) names.push_back(entry.name);
      }
      if (names.empty()) continue;
      for (const Node& node : working_.nodesOfType(type->id)) {
        JSONObject clear;
        for (std::string_view name : names) {
          if (node.values.contains(name)) clear.set(name, JSONValue::null());
        }
        if (!clear.isEmpty()) changes.push_back(GraphChange::nodePatched(node.id, std::move(clear)));
      }
      JSONObject kept;
      for (const JSONObject::Entry& e : *properties) {
        if (std::find(names.begin(), names.end(), e.key) == names.end()) kept.set(e.key, e.value);
      }
      changes.push_back(GraphChange::nodePatched(
          type->id, JSONObject{{std::string(Meta::TypeField::schema),
                                withProperties(*schema, std::move(kept))}}));
    }
    return changes;
  }

  // Base relations between two existing types that meet `where(from, to)`
  // and that the working graph lacks.
  template <class Where>
  Changes missingRelations(Where where) {
    Changes changes;
    for (const JSONValue& entry : baseRelations_) {
      const std::string* key = textOf(entry, "key");
      const std::string* from = textOf(entry, "from");
      const std::string* to = textOf(entry, "to");
      if (key == nullptr || from == nullptr || to == nullptr || !where(*from, *to)) continue;
      std::optional<TypeInfo> fromType = working_.typeWithKey(*from);
      std::optional<TypeInfo> toType = working_.typeWithKey(*to);
      if (!fromType || !toType) continue;
      if (working_.relation(fromType->id, *key, toType->id)) continue;
      changes.push_back(GraphChange::edgeCreated(Meta::relationID(*from, *key, *to), Meta::relation(),
                                                 fromType->id, toType->id,
                                                 relationValues(*entry.object())));
    }
    return changes;
  }

  // Pass 5: relations later versions introduced between existing types,
  // unless their identifier was ever used.
  Changes addedRelations() {
    const std::vector<std::string_view>& pairs = Markup::addedRelations();
    return withoutKnownEdges(missingRelations([&](const std::string& from, const std::string& to) {
      std::string pair = from + ">" + to;
      return std::find(pairs.begin(), pairs.end(), pair) != pairs.end();
    }));
  }

  // The edge creations whose identifier the working graph does not hold as
  // an edge, live or removed.
  Changes withoutKnownEdges(Changes changes) const {
    std::erase_if(changes, [&](const GraphChange& change) {
      return working_.edges().find(change.subject()) != nullptr;
    });
    return changes;
  }

  // Pass 6: base relations from any type to any type.
  Changes missingAnyRelations() {
    Changes changes;
    for (const JSONValue& entry : baseRelations_) {
      const std::string* key = textOf(entry, "key");
      const std::string* from = textOf(entry, "from");
      const std::string* to = textOf(entry, "to");
      if (key == nullptr || from == nullptr || to == nullptr || *from != Meta::anyTypeKey ||
          *to != Meta::anyTypeKey) {
        continue;
      }
      GraphID id = Meta::relationID(Meta::anyTypeKey, *key, Meta::anyTypeKey);
      if (working_.edges().find(id) != nullptr) continue;
      if (working_.relation(Meta::type(), *key, Meta::type())) continue;
      changes.push_back(GraphChange::edgeCreated(id, Meta::relation(), Meta::type(), Meta::type(),
                                                 relationValues(*entry.object())));
    }
    return changes;
  }

  // Pass 7: every space type holds schedules.
  Changes spaceSchedules() {
    Changes changes;
    std::vector<TypeInfo> schedules = working_.typesWithRole(Role::schedule);
    if (schedules.empty()) return changes;
    const TypeInfo& schedule = schedules.front();
    for (const TypeInfo& space : working_.typesWithRole(Role::space)) {
      GraphID id = Meta::relationID(space.key, "schedules", schedule.key);
      if (working_.edges().find(id) != nullptr) continue;
      if (working_.relation(space.id, "schedules", schedule.id)) continue;
      changes.push_back(GraphChange::edgeCreated(
          id, Meta::relation(), space.id, schedule.id,
          JSONObject{{"key", "schedules"},
                     {"title", "Schedules"},
                     {"inverseTitle", "Space"},
                     {"many", true},
                     {"contains", true}}));
    }
    return changes;
  }

  // Whether every recorded value of the key was the old text (no record at
  // all counts too): the user never touched it.
  bool untouched(const GraphID& id, std::string_view key, std::string_view old) const {
    for (const FieldChange& step : given_.fieldHistory(id, key)) {
      const std::string* text = step.value ? step.value->string() : nullptr;
      if (text == nullptr || *text != old) return false;
    }
    return true;
  }

  // A relation of the working graph with the key of its target type (the
  // type under the target identifier decides; absent when there is none).
  struct TargetedRelation {
    RelationInfo relation;
    std::optional<std::string> targetKey;
  };

  std::vector<TargetedRelation> targetedRelations() const {
    std::vector<TargetedRelation> out;
    std::vector<std::pair<GraphID, std::optional<std::string>>> keys;  // by target id
    for (RelationInfo& relation : working_.relations()) {
      std::optional<std::string> key;
      auto known = std::find_if(keys.begin(), keys.end(),
                                [&](const auto& k) { return k.first == relation.to; });
      if (known != keys.end()) {
        key = known->second;
      } else {
        if (std::optional<TypeInfo> target = working_.type(relation.to)) key = target->key;
        keys.emplace_back(relation.to, key);
      }
      out.push_back({std::move(relation), std::move(key)});
    }
    return out;
  }

  // Pass 8: built-in titles and descriptions the user never touched take
  // their current wording.
  Changes renamedTitles() {
    Changes changes;
    // Nothing is applied during this pass, so the relations are read once.
    const std::vector<TargetedRelation> relations = targetedRelations();
    auto relationsTo = [&](std::string_view key, std::string_view targetKey) {
      std::vector<const RelationInfo*> found;
      for (const TargetedRelation& r : relations) {
        if (r.relation.key == key && r.targetKey && *r.targetKey == targetKey) {
          found.push_back(&r.relation);
        }
      }
      return found;
    };
    for (const Markup::RenamedType& entry : Markup::renamedTypes()) {
      std::optional<TypeInfo> type = working_.typeWithKey(entry.typeKey);
      if (!type || type->title != entry.oldTitle) continue;
      if (!untouched(type->id, Meta::TypeField::title, entry.oldTitle)) continue;
      changes.push_back(GraphChange::nodePatched(
          type->id, JSONObject{{std::string(Meta::TypeField::title), entry.newTitle}}));
    }
    for (const Markup::RenamedDescription& entry : Markup::renamedDescriptions()) {
      std::optional<TypeInfo> type = working_.typeWithKey(entry.typeKey);
      if (!type || !type->description || *type->description != entry.oldDescription) continue;
      if (!untouched(type->id, Meta::TypeField::description, entry.oldDescription)) continue;
      const JSONValue* base = baseType(baseTypes_, entry.typeKey);
      const std::string* text = base ? textOf(*base, Meta::TypeField::description) : nullptr;
      if (text == nullptr || *text == entry.oldDescription) continue;
      changes.push_back(GraphChange::nodePatched(
          type->id, JSONObject{{std::string(Meta::TypeField::description), *text}}));
    }
    for (const Markup::RenamedRelation& entry : Markup::renamedRelations()) {
      for (const RelationInfo* relation : relationsTo(entry.relationKey, entry.targetTypeKey)) {
        if (relation->title != entry.oldText) continue;
        if (!untouched(relation->id, Meta::RelationField::title, entry.oldText)) continue;
        changes.push_back(GraphChange::edgePatched(
            relation->id, JSONObject{{std::string(Meta::RelationField::title), entry.newText}}));
      }
    }
    for (const Markup::RenamedRelation& entry : Markup::renamedInverseTitles()) {
      for (const RelationInfo* relation : relationsTo(entry.relationKey, entry.targetTypeKey)) {
        if (!relation->inverseTitle || *relation->inverseTitle != entry.oldText) continue;
        if (!untouched(relation->id, Meta::RelationField::inverseTitle, entry.oldText)) continue;
        changes.push_back(GraphChange::edgePatched(
            relation->id,
            JSONObject{{std::string(Meta::RelationField::inverseTitle), entry.newText}}));
      }
    }
    return changes;
  }

  // Pass 9: every board type holds the (added or repaired) event types.
  void eventTasks() {
    std::vector<TypeInfo> events = working_.typesWithRole(Role::event);
    std::vector<TypeInfo> boards = working_.typesWithRole(Role::board);
    for (const TypeInfo& event : events) {
      if (!event.has(Role::task)) continue;
      for (const TypeInfo& board : boards) {
        if (working_.relation(board.id, "tasks", event.id)) continue;
        GraphID id = Meta::relationID(board.key, "tasks", event.key);
        const Edge* existing = working_.edges().find(id);
        GraphChange change =
            existing != nullptr && existing->isRemoved()
                ? GraphChange::edgeRestored(id)
                : GraphChange::edgeCreated(id, Meta::relation(), board.id, event.id,
                                           JSONObject{{"key", "tasks"},
                                                      {"title", "Tasks"},
                                                      {"inverseTitle", "Boards"},
                                                      {"many", true},
                                                      {"contains", true}});
        take({std::move(change)});
      }
    }
  }

  const Graph& given_;
  Graph working_;
  const Entries& baseTypes_;
  const Entries& baseRelations_;
  Changes out_;
  bool eventFlag_ = false;
};

// The array under `key` of the base document, else an empty one.
const Entries& baseArray(std::string_view key) {
  static const Entries none;
  const JSONObject* document = Markup::baseDocument().object();
  const JSONValue* value = document != nullptr ? document->get(key) : nullptr;
  const Entries* array = value != nullptr ? value->array() : nullptr;
  return array != nullptr ? *array : none;
}

}  // namespace

std::vector<GraphChange> Markup::upgrade(const Graph& graph) {
  if (Markup::baseDocument().object() == nullptr) return {};
  return Upgrade(graph, baseArray("types"), baseArray("relations")).run();
}

}  // namespace ovra
