/*
 * Turns record kinds into text and back, and answers from fixed tables which kinds and built-in
 * field names go with each. rawValue holds the spellings once: fromRawValue searches them, and the
 * format and JSON functions build on that pair, so reading and writing change together. The tables
 * are function-local statics built on first use and handed out by reference.
 */
#include "model/record_kind.h"

#include "json/json_value.h"
#include "model/task_field.h"

namespace ovra::record_kind {

std::optional<RecordKind> fromRawValue(std::string_view text) {
  // Searching by rawValue needs no second text table, but a kind left out of allCases could be
  // written and never read back.
  for (RecordKind kind : allCases) {
    if (rawValue(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string_view rawValue(RecordKind kind) {
  switch (kind) {
    case RecordKind::person: return "person";
    case RecordKind::group: return "group";
    case RecordKind::space: return "space";
    case RecordKind::task: return "task";
    case RecordKind::board: return "board";
    case RecordKind::project: return "project";
  }
  // Only a value outside the enum, such as one made by a cast, gets here; having no default label
  // lets compilers warn about a kind without a case.
  return "task";
}

bool isSpaceLevel(RecordKind kind) {
  return kind == RecordKind::task || kind == RecordKind::board || kind == RecordKind::project;
}

std::string_view format(RecordKind kind) {
  return kind == RecordKind::task ? std::string_view("uuid") : rawValue(kind);
}

std::optional<RecordKind> fromFormat(std::string_view format) {
  if (format == "uuid") return RecordKind::task;
  // Without this line fromRawValue would accept "task", giving a task two spellings while format
  // writes only "uuid".
  if (format == "task") return std::nullopt;
  return fromRawValue(format);
}

const RecordKindSet& referenceable(RecordKind kind) {
  static const RecordKindSet kPeople = {RecordKind::person, RecordKind::group};
  static const RecordKindSet kTask = {RecordKind::person, RecordKind::group, RecordKind::task,
                                      RecordKind::board, RecordKind::project};
  static const RecordKindSet kBoardOrProject = {RecordKind::person, RecordKind::group,
                                                RecordKind::board, RecordKind::project};
  switch (kind) {
    case RecordKind::person:
    case RecordKind::group:
    case RecordKind::space: return kPeople;
    case RecordKind::task: return kTask;
    case RecordKind::board:
    case RecordKind::project: return kBoardOrProject;
  }
  return kPeople;
}

const NameSet& known(RecordKind kind) {
  static const NameSet kOther = {"id", "title", "notes", "createdAt"};
  return kind == RecordKind::task ? TaskField::known() : kOther;
}

const NameSet& computed(RecordKind kind) {
  static const NameSet kOther = {"id", "createdAt"};
  return kind == RecordKind::task ? TaskField::computed() : kOther;
}

bool isCustom(RecordKind kind, std::string_view name) { return !known(kind).contains(name); }

JSONValue json(RecordKind kind) { return JSONValue(rawValue(kind)); }

std::optional<RecordKind> fromJSON(const JSONValue& value) {
  const std::string* text = value.string();
  if (text == nullptr) return std::nullopt;
  return fromRawValue(*text);
}

}  // namespace ovra::record_kind
