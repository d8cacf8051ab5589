// The workspace schema document: writer, reader, files and built-in texts.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "model/ovra_core_error.h"
#include "model/schema_reading.h"
#include "model/workspace_schema.h"
#include "model/workspace_schema_texts.h"
#include "platform/file_error.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

// Delegates to the record reader's join so workspace paths and record paths share one form:
// join("$defs.person", "$defs") gives "$defs.person.$defs".
std::string join(std::string_view path, std::string_view key) {
  return RecordSchema::Reader::join(path, key);
}

// A missing member and one that is not a string both give nullopt, so callers cannot tell the two
// apart.
std::optional<std::string> stringMember(const JSONObject& object, std::string_view key) {
  const JSONValue* value = object.get(key);
  if (value && value->string()) return *value->string();
  return std::nullopt;
}

}  // namespace

using Reader = WorkspaceSchema::Reader;

// A returned schema does not mean the document was sound: a wrong "$schema" or a key recorded by
// defs() leaves a problem behind while the reading goes on. Callers must look at `problems` as
// well, as make() does.
std::optional<WorkspaceSchema> Reader::root(const JSONValue& value) {
  const JSONObject* object = schema_reading::keywordObject(
      value, "",
      [](const std::string& key) {
        return key == "$schema" || key == "$id" || key == "title" || key == "description" ||
               key == "$defs";
      },
      problems);
  if (!object) return std::nullopt;
  // The dialect is optional, but when present it must be exactly the string RecordSchema::dialect.
  // A mismatch is recorded without stopping, so the types below are still checked.
  if (const JSONValue* dialect = object->get("$schema")) {
    const std::string* text = dialect->string();
    if (!text || *text != RecordSchema::dialect) {
      add("$schema", SchemaProblem::Kind::invalidValue("$schema"));
    }
  }
  const JSONObject* kinds = defs(*object, "", {"person", "group", "space"});
  if (!kinds) return std::nullopt;
  std::optional<TypeSet> person;
  std::optional<TypeSet> group;
  std::optional<std::vector<SpaceType>> space;
  // Each kind is read before the joint test below, so one pass collects the problems of all three.
  // Returning at the first failure would hide the later ones. A kind missing here was already
  // recorded by defs().
  if (const JSONValue* v = kinds->get("person")) person = set(*v, RecordKind::person, "$defs.person");
  if (const JSONValue* v = kinds->get("group")) group = set(*v, RecordKind::group, "$defs.group");
  if (const JSONValue* v = kinds->get("space")) space = spaceTypes(*v, "$defs.space");
  if (!person || !group || !space) return std::nullopt;
  return WorkspaceSchema(std::move(*person), std::move(*group), std::move(*space),
                         stringMember(*object, "$id"), stringMember(*object, "title"),
                         stringMember(*object, "description"));
}

void Reader::add(std::string path, SchemaProblem::Kind kind) {
  problems.push_back(SchemaProblem{std::move(path), std::move(kind)});
}

// A missing "$defs" is reported at the path of the object that lacks it, a missing key at the path
// of "$defs" itself. A space type "space" without a board thus gives missingKeyword("board") at
// "$defs.space.$defs.space.$defs".
const JSONObject* Reader::defs(const JSONObject& object, const std::string& path,
                               const std::vector<std::string>& expected) {
  const JSONValue* value = object.get("$defs");
  if (!value) {
    add(path, SchemaProblem::Kind::missingKeyword("$defs"));
    return nullptr;
  }
  const std::string q = join(path, "$defs");
  const JSONObject* found = schema_reading::keywordObject(
      *value, q,
      [&expected](const std::string& key) {
        return std::find(expected.begin(), expected.end(), key) != expected.end();
      },
      problems);
  if (!found) return nullptr;
  for (const auto& key : expected) {
    if (!found->contains(key)) add(q, SchemaProblem::Kind::missingKeyword(key));
  }
  return found;
}

std::optional<Reader::Entries> Reader::entries(const JSONValue& value, const std::string& path) {
  const JSONObject* object = schema_reading::keywordObject(
      value, path,
      [](const std::string& key) { return key == "title" || key == "description" || key == "$defs"; },
      problems);
  if (!object) return std::nullopt;
  const std::string q = join(path, "$defs");
  const JSONValue* defsValue = object->get("$defs");
  if (!defsValue) {
    add(path, SchemaProblem::Kind::missingKeyword("$defs"));
    return std::nullopt;
  }
  // The keys here are type identifiers chosen by the document, so there is no fixed key list to
  // check against, unlike the enclosing kind object.
  const JSONObject* types = defsValue->object();
  if (!types) {
    add(q, SchemaProblem::Kind::notObject());
    return std::nullopt;
  }
  if (types->isEmpty()) {
    add(q, SchemaProblem::Kind::noTypes());
    return std::nullopt;
  }
  Entries result{object, {}};
  for (const auto& entry : *types) {
    // A badly named type stays in the result so that its body is checked in the same pass. The
    // recorded problem is enough for make() to reject the document.
    if (!WorkspaceSchema::isTypeID(entry.key)) add(join(q, entry.key), SchemaProblem::Kind::badName());
    // Stores the address of the value inside the document, not a copy, so the parsed JSONValue
    // must outlive the Entries.
    result.entries.emplace_back(entry.key, &entry.value);
  }
  return result;
}

// Re-paths the problems of a nested reading under `base`: the dot is always
// added, so a problem at the nested document's root ends in ".".
void Reader::adopt(const std::string& base, const std::vector<SchemaProblem>& nested) {
  for (const auto& p : nested) add(base + "." + p.path, p.kind);
}

// The record schema of one type, read and checked against the contract.
std::optional<RecordSchema> Reader::typeSchema(const JSONValue& value, RecordKind kind,
                                               const std::string& path, NameSet extra) {
  RecordSchema::Reader reader(std::move(extra));
  std::optional<RecordSchema> schema = reader.root(value);
  // Nested problems carry paths relative to the type, so adopt() puts the type's own path in front
  // before they join this reader's list.
  if (!reader.problems.empty() || !schema) {
    adopt(path, reader.problems);
    return std::nullopt;
  }
  // The record reader is given no kind, so it is set here, ahead of the contract check and the
  // return.
  schema->kind = kind;
  std::vector<SchemaProblem> contract = schema->contractProblems();
  if (!contract.empty()) {
    adopt(path, contract);
    return std::nullopt;
  }
  return schema;
}

std::optional<TypeSet> Reader::set(const JSONValue& value, RecordKind kind, const std::string& path) {
  std::optional<Entries> found = entries(value, path);
  if (!found) return std::nullopt;
  const std::string q = join(path, "$defs");
  std::vector<RecordType> types;
  // A failure is only noted, so the remaining types are still read and their problems recorded. A
  // set with some types left out is never returned.
  bool failed = false;
  for (const auto& [id, typeValue] : found->entries) {
    std::optional<RecordSchema> schema = typeSchema(*typeValue, kind, join(q, id), {});
    if (schema) {
      types.push_back(RecordType{id, std::move(*schema)});
    } else {
      failed = true;
    }
  }
  if (failed) return std::nullopt;
  return TypeSet(kind, std::move(types), stringMember(*found->kind, "title"),
                 stringMember(*found->kind, "description"));
}

std::optional<std::vector<SpaceType>> Reader::spaceTypes(const JSONValue& value, const std::string& path) {
  std::optional<Entries> found = entries(value, path);
  if (!found) return std::nullopt;
  const std::string q = join(path, "$defs");
  std::vector<SpaceType> result;
  bool failed = false;
  for (const auto& [id, typeValue] : found->entries) {
    const std::string t = join(q, id);
    // A space type's value is both a record schema and the holder of its own kinds. "$defs" is
    // therefore passed to the record reader as an extra name, and its contents are read separately
    // below.
    std::optional<RecordSchema> schema = typeSchema(*typeValue, RecordKind::space, t, {"$defs"});
    std::optional<TypeSet> task;
    std::optional<TypeSet> board;
    std::optional<TypeSet> project;
    // The kinds are read even when the record schema above failed, so both halves report their
    // problems. Paths nest as in "$defs.space.$defs.space.$defs.task".
    if (const JSONObject* object = typeValue->object()) {
      if (const JSONObject* kinds = defs(*object, t, {"task", "board", "project"})) {
        if (const JSONValue* v = kinds->get("task")) task = set(*v, RecordKind::task, join(t, "$defs.task"));
        if (const JSONValue* v = kinds->get("board")) board = set(*v, RecordKind::board, join(t, "$defs.board"));
        if (const JSONValue* v = kinds->get("project")) {
          project = set(*v, RecordKind::project, join(t, "$defs.project"));
        }
      }
    }
    // All four parts are needed, since SpaceType has no way to express a missing one.
    if (schema && task && board && project) {
      result.push_back(SpaceType{id, std::move(*schema), std::move(*task), std::move(*board),
                                 std::move(*project)});
    } else {
      failed = true;
    }
  }
  if (failed) return std::nullopt;
  return result;
}

// The inverse of Reader::root(). The dialect is always written, even if the document read had
// none, while an absent id, title or description leaves its key out. The space kind gets "$defs"
// alone, because the model holds no title or description for it.
JSONValue WorkspaceSchema::json() const {
  JSONObject root;
  root.set("$schema", JSONValue(RecordSchema::dialect));
  if (id) root.set("$id", JSONValue(*id));
  if (title) root.set("title", JSONValue(*title));
  if (description) root.set("description", JSONValue(*description));
  JSONObject spaceDefs;
  for (const auto& s : space) {
    JSONValue typeValue = s.schema.json(true);
    JSONObject kinds;
    kinds.set("task", s.task.json());
    kinds.set("board", s.board.json());
    kinds.set("project", s.project.json());
    // The kinds go into the space type's own schema object, where spaceTypes() looks for them.
    // This must come before typeValue is moved into spaceDefs.
    if (JSONObject* object = typeValue.object()) object->set("$defs", JSONValue(std::move(kinds)));
    spaceDefs.set(s.id, std::move(typeValue));
  }
  JSONObject spaceKind;
  spaceKind.set("$defs", JSONValue(std::move(spaceDefs)));
  JSONObject defs;
  defs.set("person", person.json());
  defs.set("group", group.json());
  defs.set("space", JSONValue(std::move(spaceKind)));
  root.set("$defs", JSONValue(std::move(defs)));
  return JSONValue(std::move(root));
}

std::string WorkspaceSchema::text() const { return json().serialized(true) + "\n"; }

std::string WorkspaceSchema::url(const std::string& folder) { return joinPath(folder, fileName); }

void WorkspaceSchema::save(const std::string& folder, Env& env) const {
  try {
    writeFileAtomically(url(folder), text(), env);
    writeFileAtomically(joinPath(folder, RecordSchema::recordFileName), RecordSchema::recordText(), env);
    writeFileAtomically(joinPath(folder, metaFileName), metaText(), env);
  } catch (const FileError& error) {
    throw OvraCoreError::storage(error.description());
  }
}

WorkspaceSchema WorkspaceSchema::make(std::string_view text) {
  JSONValue value = schema_reading::parse(text);
  Reader reader;
  std::optional<WorkspaceSchema> schema = reader.root(value);
  // Either condition rejects the document, so a schema that root() could build is still dropped if
  // anything was recorded.
  if (!reader.problems.empty() || !schema) throw SchemaIssues(std::move(reader.problems));
  return std::move(*schema);
}

std::optional<WorkspaceSchema::ReadResult> WorkspaceSchema::read(const std::string& folder, Env& env) {
  std::optional<std::string> bytes;
  try {
    bytes = readFile(url(folder), env);
  } catch (const FileError&) {
    // An unreadable file gives absent, not the standard schema, which lets the caller tell it from
    // a malformed document.
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  try {
    // The file may hold bytes that are not valid UTF-8, so they are repaired before parsing.
    return ReadResult{make(text::repairUTF8(*bytes)), {}};
  } catch (const SchemaIssues& issues) {
    // The caller gets a copy of the standard schema, and the problems show that it does not come
    // from the file, which is left as it is.
    return ReadResult{standard(), issues.problems()};
  }
}

// Drops the problems, so a malformed file and an unreadable one look the same here. Use read()
// where the difference matters.
WorkspaceSchema WorkspaceSchema::load(const std::string& folder, Env& env) {
  if (auto result = read(folder, env)) return std::move(result->schema);
  return standard();
}

const WorkspaceSchema& WorkspaceSchema::standard() {
  // Built once, also when first asked from several threads at once.
  static const WorkspaceSchema schema = make(standardText());
  return schema;
}

const std::string& WorkspaceSchema::standardText() {
  // The built-in text is a string_view, so it is copied once into a string that the returned
  // reference can point to for the rest of the program.
  static const std::string text(workspace_schema_texts::standard);
  return text;
}

const std::string& WorkspaceSchema::metaText() {
  static const std::string text(workspace_schema_texts::meta);
  return text;
}

}  // namespace ovra
