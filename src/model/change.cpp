/*
 * Turns a change into JSON and back, as an object whose single member is keyed by the case name
 * and holds that case's body. json() and decode() mirror each other member by member, so a case
 * altered in one must be altered in the other. The name table ties both to Change::Kind by
 * position. Dates pass through encodeDate() and decodeDate(), and both directions need the same
 * strategy, because the output does not record which one was used.
 */
#include "model/change.h"

#include <array>
#include <cmath>
#include <utility>

namespace ovra {

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double kReferenceDate = 978307200.0;

// Case names in the order of Change::Kind.
constexpr std::array<std::string_view, 15> kCaseNames = {
    "added",    "retyped", "patched", "renamed",   "described", "moved", "started",
    "removed",  "restored", "ranked", "waiting",   "commented", "noted", "kept",
    "limitsChanged"};

JSONValue idJSON(const UUID& id) { return JSONValue(id.uuidString()); }

JSONValue valuesJSON(const Change::Values& values) {
  JSONObject object;
  for (const auto& [key, value] : values) object.set(key, value);
  return JSONValue(std::move(object));
}

// Fails in three steps: the member is missing, it is not a string, or its text is no UUID. The
// last error is raised through the member's own reader rather than the body's.
UUID readID(const CodingReader& reader) {
  CodingReader field = reader.required("id");
  std::optional<UUID> id = UUID::parse(field.string());
  if (!id) throw field.dataCorrupted("Attempted to decode UUID from invalid UUID string.");
  return *id;
}

Stage readStage(const CodingReader& reader) {
  std::string text = reader.string();
  // Text that names no stage is an error; there is no default stage to fall back on.
  std::optional<Stage> stage = stage::fromRawValue(text);
  if (!stage) throw reader.dataCorrupted("Cannot initialize Stage from invalid String value " + text);
  return *stage;
}

// A values map: an object whose members are read through the JSON value
// bridge (objects inside come out with their members in ascending key order).
Change::Values readValues(const CodingReader& reader) {
  const JSONObject& object = reader.object();
  Change::Values values;
  for (const JSONObject::Entry& entry : object) {
    // insert_or_assign lets a later entry replace an earlier one with the same key. Sorting inside
    // each value means that two inputs differing only in the order of nested keys read alike.
    values.insert_or_assign(entry.key, sortedByKeys(entry.value));
  }
  return values;
}

}  // namespace

// A Date counts seconds since 1970. For one minute past the reference date, 978307260, the three
// strategies give 978307260, 978307260000 and 60. The return after the switch treats a value
// outside the enumerators as seconds since 1970.
JSONValue encodeDate(Date date, DateStrategy strategy) {
  switch (strategy) {
    case DateStrategy::secondsSince1970:
      return JSONValue(date);
    case DateStrategy::millisecondsSince1970:
      return JSONValue(date * 1000.0);
    case DateStrategy::secondsSinceReferenceDate:
      return JSONValue(date - kReferenceDate);
  }
  return JSONValue(date);
}

// Undoes encodeDate: under the reference date strategy 60 becomes 978307260. A wrong strategy goes
// unnoticed, since any number is accepted; the same 60 read as seconds since 1970 means one minute
// into 1970.
Date decodeDate(const CodingReader& reader, DateStrategy strategy) {
  double n = reader.number();
  switch (strategy) {
    case DateStrategy::secondsSince1970:
      return n;
    case DateStrategy::millisecondsSince1970:
      return n / 1000.0;
    case DateStrategy::secondsSinceReferenceDate:
      return n + kReferenceDate;
  }
  return n;
}

std::optional<UUID> Change::taskID() const {
  return std::visit(
      [](const auto& c) -> std::optional<UUID> {
        // Tested at compile time for each case struct, so a new case with an `id` member is picked
        // up without a change here. The lambda's return type is spelled out because std::visit
        // needs the same type from every branch.
        if constexpr (requires { c.id; }) {
          return c.id;
        } else {
          return std::nullopt;
        }
      },
      case_);
}

// The Kind's number is the index into the table, so a new Kind needs its name at the same
// position. A table with too few names would still compile, with empty views at the end.
std::string_view Change::name(Kind kind) { return kCaseNames[static_cast<std::size_t>(kind)]; }

JSONValue Change::json(DateStrategy dates) const {
  JSONObject body;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Added>) {
          body.set("id", idJSON(c.id));
          body.set("title", JSONValue(c.title));
          // An absent map is left out, while a present but empty one is written as {}; decode()
          // keeps the two apart.
          if (c.values) body.set("values", valuesJSON(*c.values));
          if (c.type) body.set("type", JSONValue(*c.type));
        } else if constexpr (std::is_same_v<T, Retyped>) {
          body.set("id", idJSON(c.id));
          if (c.type) body.set("type", JSONValue(*c.type));
        } else if constexpr (std::is_same_v<T, Patched>) {
          body.set("id", idJSON(c.id));
          body.set("values", valuesJSON(c.values));
        } else if constexpr (std::is_same_v<T, Renamed>) {
          body.set("id", idJSON(c.id));
          body.set("title", JSONValue(c.title));
        } else if constexpr (std::is_same_v<T, Described>) {
          body.set("id", idJSON(c.id));
          body.set("notes", JSONValue(c.notes));
        } else if constexpr (std::is_same_v<T, Moved>) {
          body.set("id", idJSON(c.id));
          body.set("to", stage::json(c.to));
          if (c.reason) body.set("reason", JSONValue(*c.reason));
        } else if constexpr (std::is_same_v<T, Started>) {
          body.set("id", idJSON(c.id));
          body.set("at", encodeDate(c.at, dates));
        } else if constexpr (std::is_same_v<T, Removed> || std::is_same_v<T, Restored>) {
          // These two cases have the same body, so only the outer key tells them apart.
          body.set("id", idJSON(c.id));
        } else if constexpr (std::is_same_v<T, Ranked>) {
          body.set("id", idJSON(c.id));
          body.set("rank", JSONValue(c.rank));
        } else if constexpr (std::is_same_v<T, Waiting>) {
          body.set("id", idJSON(c.id));
          body.set("what", JSONValue(c.what));
          if (c.checkAt) body.set("checkAt", encodeDate(*c.checkAt, dates));
        } else if constexpr (std::is_same_v<T, Commented>) {
          body.set("id", idJSON(c.id));
          body.set("text", JSONValue(c.text));
        } else if constexpr (std::is_same_v<T, Noted>) {
          body.set("text", JSONValue(c.text));
        } else if constexpr (std::is_same_v<T, Kept>) {
          body.set("id", idJSON(c.id));
          body.set("until", encodeDate(c.until, dates));
        } else {
          // Stops the build when a new case has no branch of its own, instead of letting it be
          // written as limits.
          static_assert(std::is_same_v<T, LimitsChanged>);
          body.set("_0", c.limits.json());
        }
      },
      case_);
  JSONObject outer;
  outer.set(name(kind()), JSONValue(std::move(body)));
  return JSONValue(std::move(outer));
}

Change Change::decode(const CodingReader& reader, DateStrategy dates) {
  // The result is used as a position in kCaseNames and cast straight to Kind, which is the reverse
  // of name().
  const Kind found = static_cast<Kind>(reader.singleCase(kCaseNames));
  CodingReader body = reader.required(name(found));
  body.object();  // a case body that is no object fails here, whatever the case
  switch (found) {
    case Kind::added: {
      // Members are read one after another, so the first bad one decides the error: a body lacking
      // both id and title reports the id. The other cases also start with the id where they have
      // one.
      UUID id = readID(body);
      std::string title = body.requiredString("title");
      std::optional<Values> values;
      if (std::optional<CodingReader> v = body.optional("values")) values = readValues(*v);
      return Added{id, std::move(title), std::move(values), body.optionalString("type")};
    }
    case Kind::retyped: {
      UUID id = readID(body);
      return Retyped{id, body.optionalString("type")};
    }
    case Kind::patched: {
      UUID id = readID(body);
      // Unlike in an added change, the values are required here; an empty object is accepted and
      // gives an empty map.
      return Patched{id, readValues(body.required("values"))};
    }
    case Kind::renamed: {
      UUID id = readID(body);
      return Renamed{id, body.requiredString("title")};
    }
    case Kind::described: {
      UUID id = readID(body);
      return Described{id, body.requiredString("notes")};
    }
    case Kind::moved: {
      UUID id = readID(body);
      Stage to = readStage(body.required("to"));
      return Moved{id, to, body.optionalString("reason")};
    }
    case Kind::started: {
      UUID id = readID(body);
      return Started{id, decodeDate(body.required("at"), dates)};
    }
    case Kind::removed:
      return Removed{readID(body)};
    case Kind::restored:
      return Restored{readID(body)};
    case Kind::ranked: {
      UUID id = readID(body);
      return Ranked{id, body.requiredNumber("rank")};
    }
    case Kind::waiting: {
      UUID id = readID(body);
      std::string what = body.requiredString("what");
      std::optional<Date> checkAt;
      // The date is decoded only when the member is there, so a missing checkAt stays absent
      // instead of becoming a date of zero.
      if (std::optional<CodingReader> c = body.optional("checkAt")) checkAt = decodeDate(*c, dates);
      return Waiting{id, std::move(what), checkAt};
    }
    case Kind::commented: {
      UUID id = readID(body);
      return Commented{id, body.requiredString("text")};
    }
    case Kind::noted:
      return Noted{body.requiredString("text")};
    case Kind::kept: {
      UUID id = readID(body);
      return Kept{id, decodeDate(body.required("until"), dates)};
    }
    case Kind::limitsChanged:
      // The limits sit under the key "_0", as json() writes them, and Limits checks its own
      // content.
      return LimitsChanged{Limits::decode(body.required("_0"))};
  }
  // Every name in the table has a case above, so this is reached only by a Kind value outside the
  // list.
  throw reader.dataCorrupted("Unknown change.");
}

Change Change::fromJSON(const JSONValue& value, DateStrategy dates) {
  return decode(CodingReader(value), dates);
}

// The options shape the text alone, while the strategy changes the numbers written for dates.
std::string Change::encoded(const JSONEncodeOptions& options, DateStrategy dates) const {
  return encodeJSON(json(dates), options);
}

// Nothing is caught here: errors from parsing the text and from reading the change both reach the
// caller.
Change Change::decoded(std::string_view text, DateStrategy dates) {
  JSONValue value = decodeJSON(text);
  return decode(CodingReader(value), dates);
}

}  // namespace ovra
