// The record contract: the few rules of a record schema the system itself
// depends on (a text "title", the task "stage" of exactly the four stages,
// read-only system fields of the right kinds, fitting kinds for the built-in
// editable fields, no reserved names, references only to kinds the record
// kind may reference, no read-only or default-less required fields of the
// type's own), and the views record editing takes from the same rules.
#include <array>
#include <set>

#include "model/record_schema.h"

namespace ovra {

using Tag = RecordSchema::Kind::Tag;

namespace {

bool isOneOf(Tag tag, std::initializer_list<Tag> tags) {
  for (Tag t : tags) {
    if (t == tag) return true;
  }
  return false;
}

// The kind a property references for the contract's reference rule: a
// reference / references target, or task for a uuid / links property whose
// name is no built-in task field (for schemas of every kind).
std::optional<RecordKind> referencedKind(const RecordSchema::Property& p) {
  if (p.kind.tag() == Tag::reference || p.kind.tag() == Tag::references) return p.kind.target();
  if ((p.kind.tag() == Tag::uuid || p.kind.tag() == Tag::links) &&
      !TaskField::known().contains(p.name)) {
    return RecordKind::task;
  }
  return std::nullopt;
}

bool hasStageOptions(const RecordSchema::Options& options) {
  static const std::set<std::string> kStages = {"queue", "active", "waiting", "done"};
  if (options.items.size() != 4) return false;
  std::set<std::string> values;
  for (const RecordSchema::Option& option : options.items) values.insert(option.value);
  return values == kStages;
}

}  // namespace

std::vector<SchemaProblem> RecordSchema::contractProblems() const {
  std::vector<SchemaProblem> problems;
  auto add = [&](const std::string& path, SchemaProblem::Kind kind) {
    problems.push_back(SchemaProblem{path, std::move(kind)});
  };
  bool isTask = kind == RecordKind::task;

  std::vector<std::string_view> mandatory = {TaskField::title};
  if (isTask) mandatory.push_back(TaskField::stage);
  for (std::string_view name : mandatory) {
    std::string path = "properties." + std::string(name);
    const Property* p = property(name);
    if (p == nullptr) {
      add(path, SchemaProblem::Kind::ovraNeeds());
      continue;
    }
    if (!isRequired(name)) add(path, SchemaProblem::Kind::mustBeRequired());
    if (p->readOnly) add(path, SchemaProblem::Kind::wrongShape());
  }

  for (const Property& p : properties) {
    std::string path = "properties." + p.name;
    const std::string& name = p.name;
    Tag tag = p.kind.tag();

    if (std::optional<RecordKind> target = referencedKind(p)) {
      if (!record_kind::referenceable(kind).contains(*target)) {
        add(path, SchemaProblem::Kind::referenceNotAllowed());
        continue;
      }
    }

    if (name == TaskField::title) {
      if (tag != Tag::text) add(path, SchemaProblem::Kind::wrongShape());
    } else if (name == TaskField::notes) {
      if (!isOneOf(tag, {Tag::text, Tag::longText, Tag::markdown}) || p.readOnly) {
        add(path, SchemaProblem::Kind::wrongShape());
      } else if (isRequired(name) && !p.defaultValue) {
        add(path, SchemaProblem::Kind::requiredWithoutDefault());
      }
    } else if (name == TaskField::id) {
      bool kindFits = isTask ? tag == Tag::uuid : isOneOf(tag, {Tag::uuid, Tag::text});
      if (!p.readOnly || !kindFits) add(path, SchemaProblem::Kind::wrongShape());
    } else if (name == TaskField::createdAt) {
      if (tag != Tag::dateTime || !p.readOnly) add(path, SchemaProblem::Kind::wrongShape());
    } else if (isTask && name == TaskField::stage) {
      if (tag != Tag::choice) {
        add(path, SchemaProblem::Kind::wrongShape());
        continue;
      }
      if (!hasStageOptions(*p.kind.options())) add(path, SchemaProblem::Kind::stageValues());
      if (p.defaultValue && !(*p.defaultValue == JSONValue("queue"))) {
        add(path, SchemaProblem::Kind::stageDefault());
      }
    } else if (isTask && (name == TaskField::waitingFor || name == TaskField::checkAt)) {
      bool kindFits = name == TaskField::waitingFor ? isOneOf(tag, {Tag::text, Tag::longText})
                                                    : isOneOf(tag, {Tag::date, Tag::dateTime});
      if (!kindFits || p.readOnly) add(path, SchemaProblem::Kind::wrongShape());
      if (isRequired(name)) add(path, SchemaProblem::Kind::mustBeOptional());
    } else if (isTask && (name == TaskField::startedAt || name == TaskField::finishedAt)) {
      if (tag != Tag::dateTime || !p.readOnly) add(path, SchemaProblem::Kind::wrongShape());
    } else if (TaskField::system().contains(name)) {
      add(path, SchemaProblem::Kind::reserved());
    } else if (p.readOnly) {
      add(path, SchemaProblem::Kind::readOnlyCustom());
    } else if (isRequired(name) && !p.defaultValue) {
      add(path, SchemaProblem::Kind::requiredWithoutDefault());
    }
  }
  return problems;
}

std::vector<RecordSchema::Property> RecordSchema::custom() const {
  std::vector<Property> out;
  for (const Property& p : properties) {
    if (record_kind::isCustom(kind, p.name)) out.push_back(p);
  }
  return out;
}

std::map<std::string, JSONValue> RecordSchema::defaults() const {
  std::map<std::string, JSONValue> out;
  for (const Property& p : properties) {
    if (p.readOnly || p.name == TaskField::title) continue;
    if (kind == RecordKind::task && p.name == TaskField::stage) continue;
    if (p.defaultValue) out.insert_or_assign(p.name, *p.defaultValue);
  }
  return out;
}

std::vector<RecordSchema::Property> RecordSchema::editable() const {
  std::vector<Property> out;
  for (const Property& p : properties) {
    if (p.readOnly) continue;
    if (kind == RecordKind::task && p.name == TaskField::stage) continue;
    out.push_back(p);
  }
  return out;
}

std::optional<std::string> RecordSchema::stageTitle(Stage stage) const {
  if (kind != RecordKind::task) return std::nullopt;
  const Property* p = property(TaskField::stage);
  if (p == nullptr || p->kind.tag() != Tag::choice) return std::nullopt;
  return p->kind.options()->title(stage::rawValue(stage));
}

}  // namespace ovra
