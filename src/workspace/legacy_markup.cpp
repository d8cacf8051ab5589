// The older workspace schema as a type document: one graph type per older
// record type under a key of its own, the containment relations between
// them, and a relation for every property that pointed at other records.
#include <utility>

#include "model/markup.h"
#include "workspace/legacy_migration.h"

namespace ovra {

// Keeps ASCII letters and digits, drops leading digits and lowers the first letter: "Due Date"
// becomes "dueDate" and "2nd type" becomes "ndtype". The result is never empty, since text with
// nothing to keep gives "type". Different texts can give the same key, so claim() has to separate
// them. Relation keys must go through this same function in markup() and split(), or parked values
// would not match.
std::string LegacyMigration::sanitize(std::string_view text) {
  std::string kept;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (digit || (letter)) {
      if (kept.empty() && digit) continue;  // a key never starts with a digit
      kept.push_back(c);
    }
  }
  if (kept.empty()) return "type";
  if (kept[0] >= 'A' && kept[0] <= 'Z') kept[0] = static_cast<char>(kept[0] - 'A' + 'a');
  return kept;
}

std::string_view LegacyMigration::typeTitle(RecordKind kind) {
  switch (kind) {
    case RecordKind::person:
      return "Person";
    case RecordKind::group:
      return "Group";
    case RecordKind::space:
      return "Space";
    case RecordKind::task:
      return "Task";
    case RecordKind::board:
      return "Board";
    case RecordKind::project:
      return "Project";
  }
  return "Task";
}

// Fixed titles for both directions of certain older properties. In markup() they take precedence
// over the property's own title; any other property gets no inverse title.
std::optional<LegacyMigration::RelationTitles> LegacyMigration::relationTitles(
    std::string_view property) {
  if (property == "project") return RelationTitles{"Project", "Tasks"};
  if (property == "assignee") return RelationTitles{"Assignee", "Tasks"};
  if (property == "related") return RelationTitles{"Related Tasks", "Related From"};
  if (property == "groups") return RelationTitles{"Groups", "Members"};
  if (property == "owner") return RelationTitles{"Owner", "Projects"};
  return std::nullopt;
}

// The lookup string shared by claim(), key() and markup(); all three must build it alike. The
// space type is written only for kinds that belong to a space. For other kinds the middle part
// stays empty, so a space type passed by mistake makes no difference.
std::string LegacyMigration::Builder::path(RecordKind kind, std::string_view type,
                                           const std::optional<std::string>& spaceType) {
  std::string result(record_kind::rawValue(kind));
  result += '/';
  if (record_kind::isSpaceLevel(kind) && spaceType) result += *spaceType;
  result += '/';
  result += type;
  return result;
}

// Picks an unused graph key and records it under the type's path. If "task" is taken and the space
// type is "work", the next try is "taskWork", then "taskWork2", "taskWork3" and so on. Without a
// space type it goes straight to "task2". Since the first claim gets the plain name, the order of
// calls in markup() decides the keys.
std::string LegacyMigration::Builder::claim(RecordKind kind, const std::string& type,
                                            const std::optional<std::string>& spaceType) {
  std::string base = sanitize(type);
  if (spaceType && used.contains(base)) {
    std::string suffix = sanitize(*spaceType);
    // Reading the first character is valid because sanitize() never returns an empty string.
    suffix[0] = static_cast<char>(suffix[0] >= 'a' && suffix[0] <= 'z' ? suffix[0] - 'a' + 'A'
                                                                        : suffix[0]);
    base += suffix;
  }
  std::string candidate = base;
  for (int n = 2; used.contains(candidate); ++n) candidate = base + std::to_string(n);
  used.insert(candidate);
  keys[path(kind, type, spaceType)] = candidate;
  return candidate;
}

// Resolves an older type id to the graph key claimed for it. A missing or unknown id falls back to
// the first type of the set, so a record with a stale type still gets a node. Before markup() has
// run, no path is recorded and the result is empty.
std::optional<std::string> LegacyMigration::Builder::key(
    RecordKind kind, const std::optional<std::string>& type,
    const std::optional<std::string>& spaceType) const {
  std::optional<TypeSet> set = schema.findTypes(kind, spaceType);
  if (!set || set->types.empty()) return std::nullopt;  // nothing to resolve to
  const RecordType* resolved = type ? set->find(*type) : nullptr;
  if (resolved == nullptr) resolved = &set->types.front();
  std::optional<std::string> resolvedSpace;
  // The space type goes through the schema's own resolution first, so the path carries the id of a
  // space type that markup() has walked rather than a missing or unknown one.
  if (record_kind::isSpaceLevel(kind)) resolvedSpace = schema.spaceType(spaceType).id;
  auto found = keys.find(path(kind, resolved->id, resolvedSpace));
  if (found == keys.end()) return std::nullopt;
  return found->second;
}

namespace {

// One property that becomes a relation.
struct ReferenceEntry {
  std::string from;
  RecordKind kind;
  std::optional<std::string> spaceType;
  RecordSchema::Property property;
};

// A "uuid" property counts as a pointer to another record, except "id", which is the record's own
// identity and stays in the schema.
bool becomesRelation(const RecordSchema::Property& property) {
  using Tag = RecordSchema::Kind::Tag;
  switch (property.kind.tag()) {
    case Tag::reference:
    case Tag::references:
    case Tag::links:
      return true;
    case Tag::uuid:
      return property.name != "id";
    default:
      return false;
  }
}

// Optional members are written only when they apply: a relation to a single target has no "many"
// at all rather than a false one.
JSONValue relationEntry(std::string_view key, std::string_view from, std::string_view to,
                        std::string_view title, std::optional<std::string_view> inverseTitle,
                        bool many, bool contains) {
  JSONObject entry;
  entry.set("key", key);
  entry.set("from", from);
  entry.set("to", to);
  entry.set("title", title);
  if (inverseTitle) entry.set("inverseTitle", *inverseTitle);
  if (many) entry.set("many", true);
  if (contains) entry.set("contains", true);
  return JSONValue(std::move(entry));
}

}  // namespace

// Builds the type document in two passes. The first claims a key for every older type and collects
// the properties that point elsewhere; the second writes the relations. They cannot be merged,
// because a property may point at a type whose key is claimed later.
JSONValue LegacyMigration::Builder::markup() {
  JSONValue::Array baseTypes;
  {
    JSONValue base = Markup::base();
    if (const JSONObject* object = base.object()) {
      if (const JSONValue* list = object->get("types"); list != nullptr && list->array()) {
        baseTypes = *list->array();
      }
    }
  }
  auto baseType = [&](std::string_view key) -> std::optional<JSONValue> {
    for (const JSONValue& entry : baseTypes) {
      const JSONObject* object = entry.object();
      if (object == nullptr) continue;
      const JSONValue* k = object->get("key");
      if (k != nullptr && k->string() != nullptr && *k->string() == key) return entry;
    }
    return std::nullopt;
  };

  JSONValue::Array types;
  std::vector<ReferenceEntry> references;
  // Adds one older type: claims its key, moves its pointing properties to `references` and writes
  // the rest as the type's schema. The returned key is what the containment relations below refer
  // to.
  auto add = [&](RecordKind kind, const RecordType& type,
                 const std::optional<std::string>& spaceType) {
    std::string key = claim(kind, type.id, spaceType);
    RecordSchema reduced = type.schema;
    std::vector<RecordSchema::Property> kept;
    for (const RecordSchema::Property& property : type.schema.properties) {
      if (becomesRelation(property)) {
        references.push_back(ReferenceEntry{key, kind, spaceType, property});
      } else {
        kept.push_back(property);
      }
    }
    reduced.properties = std::move(kept);
    // A required name whose property became a relation must go too, or the schema would demand a
    // value that split() takes away. This has to follow the assignment above, since has() looks at
    // the reduced properties.
    std::erase_if(reduced.required, [&](const std::string& name) { return !reduced.has(name); });
    std::string title;
    // An explicit title comes first. A type whose id is just its kind's name gets the readable
    // kind title, and any other shows its id.
    if (type.schema.title) {
      title = *type.schema.title;
    } else if (type.id == record_kind::rawValue(kind)) {
      title = typeTitle(kind);
    } else {
      title = type.id;
    }
    JSONObject entry;
    entry.set("key", key);
    entry.set("title", title);
    entry.set("roles", JSONValue(JSONValue::Array{JSONValue(record_kind::rawValue(kind))}));
    entry.set("schema", reduced.json(true));
    if (type.schema.description) entry.set("description", *type.schema.description);
    types.emplace_back(std::move(entry));
    return key;
  };

  if (auto entry = baseType("workspace")) types.push_back(std::move(*entry));
  std::vector<std::string> personKeys;
  for (const RecordType& type : schema.person.types) personKeys.push_back(add(RecordKind::person, type, std::nullopt));
  std::vector<std::string> groupKeys;
  for (const RecordType& type : schema.group.types) groupKeys.push_back(add(RecordKind::group, type, std::nullopt));
  std::vector<std::string> spaceKeys;
  for (const SpaceType& space : schema.space) {
    spaceKeys.push_back(add(RecordKind::space, RecordType{space.id, space.schema}, std::nullopt));
  }
  struct SpaceKeys {
    std::vector<std::string> boards, tasks, projects;
  };
  // Entry s here belongs to spaceKeys[s], because both lists are filled by walking schema.space in
  // the same order. Skipping a space in one loop would attach boards and projects to the wrong
  // space type.
  std::vector<SpaceKeys> inSpace;
  for (const SpaceType& space : schema.space) {
    SpaceKeys k;
    for (const RecordType& type : space.board.types) k.boards.push_back(add(RecordKind::board, type, space.id));
    for (const RecordType& type : space.task.types) k.tasks.push_back(add(RecordKind::task, type, space.id));
    for (const RecordType& type : space.project.types) k.projects.push_back(add(RecordKind::project, type, space.id));
    inSpace.push_back(std::move(k));
  }
  if (auto entry = baseType("comment")) types.push_back(std::move(*entry));
  if (auto entry = baseType("note")) types.push_back(std::move(*entry));

  JSONValue::Array relations;
  auto contains = [&](std::string_view key, std::string_view from, std::string_view to,
                      std::string_view title, std::string_view inverse) {
    relations.push_back(relationEntry(key, from, to, title, inverse, true, true));
  };
  for (const std::string& k : spaceKeys) contains("spaces", "workspace", k, "Spaces", "Workspace");
  for (const std::string& k : personKeys) contains("people", "workspace", k, "People", "Workspace");
  for (const std::string& k : groupKeys) contains("groups", "workspace", k, "Groups", "Workspace");
  for (std::size_t s = 0; s < inSpace.size(); ++s) {
    const SpaceKeys& k = inSpace[s];
    for (const std::string& board : k.boards) {
      contains("boards", spaceKeys[s], board, "Boards", "Space");
      // Every board type is paired with every task type of its own space type: two board types and
      // three task types give six "tasks" entries. Task types of other space types are not paired.
      for (const std::string& task : k.tasks) contains("tasks", board, task, "Tasks", "Boards");
      contains("notes", board, "note", "Day Notes", "Board");
    }
    for (const std::string& project : k.projects) {
      contains("projects", spaceKeys[s], project, "Projects", "Space");
    }
    for (const std::string& task : k.tasks) contains("comments", task, "comment", "Comments", "Task");
  }

  using Tag = RecordSchema::Kind::Tag;
  for (const ReferenceEntry& entry : references) {
    // The starting values cover the two kinds that name no target: "uuid" points at one task and
    // "links" at many. The reference kinds carry their target themselves.
    RecordKind target = RecordKind::task;
    bool many = false;
    switch (entry.property.kind.tag()) {
      case Tag::reference:
        target = *entry.property.kind.target();
        break;
      case Tag::references:
        target = *entry.property.kind.target();
        many = true;
        break;
      case Tag::links:
        many = true;
        break;
      default:
        break;
    }
    std::optional<std::string> spaceType;
    // A target inside a space is looked for in the space type of the pointing record. People and
    // groups have none, so theirs is the first space type.
    if (record_kind::isSpaceLevel(target)) {
      if (entry.spaceType) {
        spaceType = entry.spaceType;
      } else if (!schema.space.empty()) {
        spaceType = schema.space.front().id;
      } else {
        continue;  // no space types: nothing to point at
      }
    }
    std::optional<TypeSet> set = schema.findTypes(target, spaceType);
    if (!set) continue;
    const std::string relationKey = sanitize(entry.property.name);
    std::string title = entry.property.title ? *entry.property.title : entry.property.name;
    std::optional<std::string_view> inverse;
    if (auto titles = relationTitles(entry.property.name)) {
      title = std::string(titles->title);
      inverse = titles->inverseTitle;
    }
    // One entry is written per target type, all with the same key. An "assignee" with two person
    // types gives two "assignee" relations, and split() sees them as a single name.
    for (const std::string& id : set->ids()) {
      auto found = keys.find(path(target, id, spaceType));
      if (found == keys.end()) continue;
      relations.push_back(relationEntry(relationKey, entry.from, found->second, title, inverse, many, false));
    }
  }

  JSONObject document;
  document.set("types", JSONValue(std::move(types)));
  document.set("relations", JSONValue(std::move(relations)));
  return JSONValue(std::move(document));
}

}  // namespace ovra
