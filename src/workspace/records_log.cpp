/*
 * Converts record changes and their dated events to and from JSON, and passes lists of events to
 * JSONLines to load or append them. An event wraps its change under "change", and the change wraps
 * its fields in an object with a single key naming the case. Writing and reading share one table
 * of case names, whose order ties the JSON keys to the Kind values and the variant's alternatives.
 */
#include "workspace/records_log.h"

#include <array>

#include "model/change.h"
#include "platform/whole_file.h"
#include "workspace/json_lines.h"

namespace ovra {

namespace {

// The order must match both Kind and the alternatives of Case, since indexes are cast between
// them: a Retyped has variant index 2, Kind::retyped is 2, and entry 2 is "retyped". Reordering
// just one of the three would write or read changes under the wrong case.
constexpr std::array<std::string_view, 5> kCaseNames = {"created", "patched", "retyped",
                                                        "removed", "restored"};

JSONValue valuesJSON(const RecordChange::Values& values) {
  JSONObject object;
  for (const auto& [key, value] : values) object.set(key, value);
  return JSONValue(std::move(object));
}

// Nulls are kept, because in a patched change a null is the order to remove that key.
RecordChange::Values readValues(const CodingReader& reader) {
  RecordChange::Values values;
  for (const JSONObject::Entry& entry : reader.object()) values[entry.key] = entry.value;
  return values;
}

}  // namespace

const std::string& RecordChange::id() const {
  // The explicit reference return type matters: without it the lambda would return a copy, and
  // id() a reference to a dead temporary. The result lives as long as this change.
  return std::visit([](const auto& c) -> const std::string& { return c.id; }, case_);
}

std::string_view RecordChange::name(Kind kind) { return kCaseNames[static_cast<std::size_t>(kind)]; }

JSONValue RecordChange::json() const {
  JSONObject body;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        // Written for each case; removed and restored match no branch below and so carry the
        // identifier alone.
        body.set("id", c.id);
        if constexpr (std::is_same_v<T, Created>) {
          body.set("kind", record_kind::json(c.kind));
          if (c.space) body.set("space", *c.space);
          body.set("type", c.type);
          body.set("values", valuesJSON(c.values));
        } else if constexpr (std::is_same_v<T, Patched>) {
          body.set("values", valuesJSON(c.values));
        } else if constexpr (std::is_same_v<T, Retyped>) {
          body.set("type", c.type);
        }
      },
      case_);
  JSONObject object;
  object.set(name(kind()), JSONValue(std::move(body)));
  return JSONValue(std::move(object));
}

RecordChange RecordChange::decode(const CodingReader& reader) {
  // singleCase() gives an index into kCaseNames, which is why it can be cast straight to Kind.
  const Kind found = static_cast<Kind>(reader.singleCase(kCaseNames));
  const CodingReader body = reader.required(name(found));
  body.object();
  std::string id = body.requiredString("id");
  switch (found) {
    case Kind::created: {
      const CodingReader kindReader = body.required("kind");
      std::optional<RecordKind> kind = record_kind::fromRawValue(kindReader.string());
      if (!kind) throw kindReader.dataCorrupted("Cannot initialize RecordKind from invalid value");
      std::string type = body.requiredString("type");
      std::optional<std::string> space = body.optionalString("space");
      return Created{std::move(id), *kind, std::move(type), std::move(space),
                     readValues(body.required("values"))};
    }
    case Kind::patched:
      return Patched{std::move(id), readValues(body.required("values"))};
    case Kind::retyped:
      return Retyped{std::move(id), body.requiredString("type")};
    case Kind::removed:
      return Removed{std::move(id)};
    case Kind::restored:
      return Restored{std::move(id)};
  }
  // Each Kind returns inside the switch, so this line only gives the function a result on its
  // formal last path.
  return Removed{std::move(id)};
}

JSONValue RecordEvent::json() const {
  JSONObject object;
  // Must use the same date strategy as decode(), or moments would shift when a log is read back.
  object.set("at", encodeDate(at, DateStrategy::secondsSince1970));
  object.set("change", change.json());
  return JSONValue(std::move(object));
}

RecordEvent RecordEvent::decode(const CodingReader& reader) {
  const Date moment = decodeDate(reader.required("at"), DateStrategy::secondsSince1970);
  return RecordEvent(moment, RecordChange::decode(reader.required("change")));
}

RecordStore::RecordStore(std::string_view folder) : fileURL(joinPath(folder, fileName)) {}

std::vector<RecordEvent> RecordStore::load(Env& env) const {
  return JSONLines::load<RecordEvent>(fileURL, env);
}

void RecordStore::append(const std::vector<RecordEvent>& events, Env& env) const {
  JSONLines::append(events, fileURL, env);
}

}  // namespace ovra
