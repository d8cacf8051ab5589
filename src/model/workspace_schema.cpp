/*
 * Resolves and edits the record types of a workspace: person and group sets, plus a list of space
 * types that each own task, board and project sets. Reads go through types, which returns a copy
 * of the set for a kind. Edits change the space list directly or go through editableSet, which
 * returns a pointer into the schema. addType and removeType check first and throw before changing
 * anything, while setSchema and moveType do nothing when the type is not found.
 */
#include "model/workspace_schema.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "model/ovra_core_error.h"

namespace ovra {

std::optional<TypeSet> SpaceType::types(RecordKind kind) const {
  switch (kind) {
    case RecordKind::task:
      return task;
    case RecordKind::board:
      return board;
    case RecordKind::project:
      return project;
    default:
      return std::nullopt;
  }
}

SchemaPath::SchemaPath(RecordKind pathKind, std::string pathType,
                       std::optional<std::string> pathSpaceType)
    : kind(pathKind), type(std::move(pathType)) {
  // For a kind that is not space-level the argument is dropped, so paths that differ only in it
  // end up with the same fields and the same hash.
  if (record_kind::isSpaceLevel(kind)) spaceType = std::move(pathSpaceType);
}

std::size_t SchemaPathHash::operator()(const SchemaPath& path) const {
  std::size_t seed = static_cast<std::size_t>(path.kind);
  // Folding in the running seed makes the result depend on the order of the mixed values, so
  // exchanging the two texts normally changes the hash.
  auto mix = [&seed](std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(std::hash<std::string>{}(path.type));
  mix(path.spaceType ? std::hash<std::string>{}(*path.spaceType) : 0x5bd1e995);
  return seed;
}

WorkspaceSchema::WorkspaceSchema(TypeSet personSet, TypeSet groupSet, std::vector<SpaceType> spaceTypes,
                                 std::optional<std::string> schemaID,
                                 std::optional<std::string> schemaTitle,
                                 std::optional<std::string> schemaDescription)
    : id(std::move(schemaID)),
      title(std::move(schemaTitle)),
      description(std::move(schemaDescription)),
      person(std::move(personSet)),
      group(std::move(groupSet)),
      space(std::move(spaceTypes)) {}

bool WorkspaceSchema::isTypeID(std::string_view text) {
  // The empty test must come first, since text[0] and begin() + 1 need a character. The explicit
  // ranges admit ASCII only, whatever the locale: "task2" passes, "Task", "2task" and "my-task" do
  // not.
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// --- Look-ups ---

const SpaceType& WorkspaceSchema::spaceType(const std::optional<std::string>& spaceTypeID) const {
  // An identifier that matches nothing gives the first space type, just as an absent one does.
  if (spaceTypeID) {
    for (const auto& s : space) {
      if (s.id == *spaceTypeID) return s;
    }
  }
  // A schema always holds a space type (see the header); the standard
  // schema's first one stands in should an empty list ever reach here.
  if (space.empty()) return standard().space.front();
  return space.front();
}

std::optional<TypeSet> WorkspaceSchema::findTypes(RecordKind kind,
                                                  const std::optional<std::string>& spaceTypeID) const {
  // Without this test, types would answer from the standard schema's space type when the list is
  // empty.
  if (record_kind::isSpaceLevel(kind) && space.empty()) return std::nullopt;
  return types(kind, spaceTypeID);
}

TypeSet WorkspaceSchema::types(RecordKind kind, const std::optional<std::string>& spaceTypeID) const {
  switch (kind) {
    case RecordKind::person:
      return person;
    case RecordKind::group:
      return group;
    case RecordKind::space: {
      // Space types are no TypeSet of their own, so one is built here to let the same look-ups
      // serve them; changing it does not touch the schema.
      std::vector<RecordType> list;
      list.reserve(space.size());
      for (const auto& s : space) list.push_back(RecordType{s.id, s.schema});
      return TypeSet(RecordKind::space, std::move(list));
    }
    default:
      // The dereference needs kind to be task, board or project, the kinds for which
      // SpaceType::types returns a set.
      return *spaceType(spaceTypeID).types(kind);
  }
}

RecordSchema WorkspaceSchema::schema(const SchemaPath& path) const {
  // Falls back twice: an unknown space type becomes the first one, and an unknown type the first
  // of its set. Use contains when existence matters.
  return types(path.kind, path.spaceType).schema(path.type);
}

bool WorkspaceSchema::contains(const SchemaPath& path) const {
  // types would replace an unknown space type by the first one and might find the type there, so a
  // named space type has to exist before the set is searched.
  if (record_kind::isSpaceLevel(path.kind) && path.spaceType) {
    bool known = std::any_of(space.begin(), space.end(),
                             [&](const SpaceType& s) { return s.id == *path.spaceType; });
    if (!known) return false;
  }
  return types(path.kind, path.spaceType).find(path.type) != nullptr;
}

std::string WorkspaceSchema::freeTypeID(std::string_view base, RecordKind kind,
                                        const std::optional<std::string>& spaceTypeID) const {
  TypeSet set = types(kind, spaceTypeID);
  std::string candidate(base);
  // With "task" and "task2" taken, the base "task" leads to "task3". The base is not checked, but
  // appending digits to a valid identifier keeps it valid for addType.
  for (long long n = 2; set.find(candidate); ++n) candidate = std::string(base) + std::to_string(n);
  return candidate;
}

// --- Edits ---

TypeSet* WorkspaceSchema::editableSet(RecordKind kind, const std::optional<std::string>& spaceTypeID) {
  // Must resolve the space type as spaceType does, or the checks made on the result of types would
  // concern another set than the one edited. The pointer may lead into an element of space and is
  // not to be kept across changes to that list.
  switch (kind) {
    case RecordKind::person:
      return &person;
    case RecordKind::group:
      return &group;
    case RecordKind::space:
      return nullptr;
    default:
      break;
  }
  // An edit has no target here; falling back to the standard schema, as spaceType does, would not
  // reach this object.
  if (space.empty()) return nullptr;
  // The first space type with the resolved identifier is the resolved one.
  SpaceType* resolved = &space.front();
  if (spaceTypeID) {
    for (auto& s : space) {
      if (s.id == *spaceTypeID) {
        resolved = &s;
        break;
      }
    }
  }
  switch (kind) {
    case RecordKind::task:
      return &resolved->task;
    case RecordKind::board:
      return &resolved->board;
    default:
      return &resolved->project;
  }
}

void WorkspaceSchema::addType(const std::string& typeID, RecordKind kind,
                              const std::optional<std::string>& spaceTypeID,
                              const RecordSchema& typeSchema) {
  if (!isTypeID(typeID)) throw OvraCoreError::invalidValue(typeID);
  if (kind == RecordKind::space) {
    for (const auto& s : space) {
      if (s.id == typeID) throw OvraCoreError::invalidValue(typeID);
    }
    // The new space type gets its own copies of the standard task, board and project sets, so it
    // has types from the start and later edits to it leave other space types alone.
    const SpaceType& model = standard().space.front();
    space.push_back(SpaceType{typeID, typeSchema, model.task, model.board, model.project});
    return;
  }
  // Only the resolved set is searched, so the same identifier may exist under another kind or
  // another space type.
  if (types(kind, spaceTypeID).find(typeID)) throw OvraCoreError::invalidValue(typeID);
  if (TypeSet* set = editableSet(kind, spaceTypeID)) set->types.push_back(RecordType{typeID, typeSchema});
}

void WorkspaceSchema::setSchema(const RecordSchema& typeSchema, const SchemaPath& path) {
  if (path.kind == RecordKind::space) {
    for (auto& s : space) {
      if (s.id == path.type) {
        // Replaces only the space type's own schema; its task, board and project sets stay as they
        // are.
        s.schema = typeSchema;
        return;
      }
    }
    return;
  }
  TypeSet* set = editableSet(path.kind, path.spaceType);
  if (!set) return;
  for (auto& t : set->types) {
    if (t.id == path.type) {
      t.schema = typeSchema;
      return;
    }
  }
}

void WorkspaceSchema::removeType(const SchemaPath& path) {
  TypeSet set = types(path.kind, path.spaceType);
  // Look-ups fall back to the first type, so the last one may not be removed. This test runs on
  // the count alone, before it is known whether the type exists.
  if (set.types.size() < 2) throw OvraCoreError::invalidValue(path.type);
  if (!set.find(path.type)) throw OvraCoreError::invalidValue(path.type);
  if (path.kind == RecordKind::space) {
    // The task, board and project sets held by the space type go with it.
    std::erase_if(space, [&](const SpaceType& s) { return s.id == path.type; });
    return;
  }
  if (TypeSet* target = editableSet(path.kind, path.spaceType)) {
    std::erase_if(target->types, [&](const RecordType& t) { return t.id == path.type; });
  }
}

namespace {

template <typename T>
void moveFirst(std::vector<T>& list, std::string_view id, long long index) {
  auto found = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
  if (found == list.end()) return;
  T item = std::move(*found);
  list.erase(found);
  // The item is already out, so index counts positions in the shortened list. In {a, b, c}, moving
  // a to 1 gives {b, a, c}, and moving it to 9 is clamped to 2 and gives {b, c, a}; a negative
  // index means the front.
  long long clamped = std::clamp<long long>(index, 0, static_cast<long long>(list.size()));
  list.insert(list.begin() + clamped, std::move(item));
}

}  // namespace

// Moving a type to index 0 makes it the default that look-ups fall back to.
void WorkspaceSchema::moveType(const SchemaPath& path, long long index) {
  if (path.kind == RecordKind::space) {
    moveFirst(space, path.type, index);
    return;
  }
  if (TypeSet* set = editableSet(path.kind, path.spaceType)) moveFirst(set->types, path.type, index);
}

const RecordSchema& WorkspaceSchema::standardTaskSchema() {
  // Copied once on first use, so the reference stays valid until the process ends. Both front()
  // calls need the standard schema to hold a space type with at least one task type.
  static const RecordSchema schema = standard().space.front().task.types.front().schema;
  return schema;
}

const RecordSchema& RecordSchema::standard() { return WorkspaceSchema::standardTaskSchema(); }

}  // namespace ovra
