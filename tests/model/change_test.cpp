/*
 * Pins the JSON text form of Change: what the encoder writes, what the decoder accepts and how
 * decoding fails. A table pairs values with their exact text, and one test runs each pair in both
 * directions; the remaining tests cover date strategies, lenient input, errors and equality. The
 * texts write the shared identifier as a placeholder, which must be expanded before a text reaches
 * the decoder or a comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_coder.h"
#include "model/change.h"
#include "platform/uuid.h"

namespace ovra {
namespace {

// Parsed from lower case, while kIDText is the same identifier in upper case: the expected texts
// thus show that the encoder writes upper case whatever spelling was read.
const UUID kID = *UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
constexpr const char* kIDText = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// The search starts over after each replacement and still ends, because kIDText holds only hex
// digits and hyphens and so never brings in a new "ID". The match is case-sensitive, which leaves
// the "id" keys alone; a capital "ID" inside a title or note would be replaced too.
std::string withID(std::string text) {
  for (std::size_t at; (at = text.find("ID")) != std::string::npos;) text.replace(at, 2, kIDText);
  return text;
}

// Hands the error back by value so the caller can compare its parts. Text that decodes after all
// is recorded as a failure, and a stand-by error lets the caller finish its checks; an exception
// of another type passes through and fails the test.
DecodingError decodeFailure(const std::string& text) {
  try {
    Change::decoded(text);
  } catch (const DecodingError& e) {
    return e;
  }
  ADD_FAILURE() << "decoded: " << text;
  return DecodingError(DecodingError::Kind::dataCorrupted, {}, "");
}

// Every case, with the compact text the encoder writes for it (field order).
struct Written {
  Change change;
  std::string text;
};

// Cases of one kind must stay next to each other, because the round-trip test counts runs of equal
// kinds. An absent optional leaves its key out, while an empty one is written: Values{} gives
// "values":{} and an empty string gives "what":"".
std::vector<Written> allCases() {
  // "title" goes in first, yet the text expects "n" before it: members of values come out in key
  // order, the fields of a case in their own order. The double 2.0 is written as 2.
  Change::Values values{{"title", JSONValue("x")}, {"n", JSONValue(2.0)}};
  return {
      {Change::Added{kID, "Buy milk", std::nullopt, "task"},
       withID(R"({"added":{"id":"ID","title":"Buy milk","type":"task"}})")},
      {Change::Added{kID, "T", Change::Values{}, std::nullopt},
       withID(R"({"added":{"id":"ID","title":"T","values":{}}})")},
      {Change::Added{kID, "T", values, "bug"},
       withID(R"({"added":{"id":"ID","title":"T","values":{"n":2,"title":"x"},"type":"bug"}})")},
      {Change::Retyped{kID, std::nullopt}, withID(R"({"retyped":{"id":"ID"}})")},
      {Change::Retyped{kID, "bug"}, withID(R"({"retyped":{"id":"ID","type":"bug"}})")},
      {Change::Patched{kID, {{"notes", JSONValue::null()}}},
       withID(R"({"patched":{"id":"ID","values":{"notes":null}}})")},
      {Change::Renamed{kID, "New"}, withID(R"({"renamed":{"id":"ID","title":"New"}})")},
      {Change::Described{kID, "n/a"}, withID(R"({"described":{"id":"ID","notes":"n/a"}})")},
      {Change::Moved{kID, Stage::active, std::nullopt},
       withID(R"({"moved":{"id":"ID","to":"active"}})")},
      {Change::Moved{kID, Stage::done, "over limit"},
       withID(R"({"moved":{"id":"ID","to":"done","reason":"over limit"}})")},
      {Change::Started{kID, 1718000000.5}, withID(R"({"started":{"id":"ID","at":1718000000.5}})")},
      {Change::Removed{kID}, withID(R"({"removed":{"id":"ID"}})")},
      {Change::Restored{kID}, withID(R"({"restored":{"id":"ID"}})")},
      {Change::Ranked{kID, 2.5}, withID(R"({"ranked":{"id":"ID","rank":2.5}})")},
      {Change::Waiting{kID, "Bob", 1718000000.0},
       withID(R"({"waiting":{"id":"ID","what":"Bob","checkAt":1718000000}})")},
      {Change::Waiting{kID, "", std::nullopt}, withID(R"({"waiting":{"id":"ID","what":""}})")},
      {Change::Commented{kID, "done it"},
       withID(R"({"commented":{"id":"ID","text":"done it"}})")},
      {Change::Noted{"calm day"}, R"({"noted":{"text":"calm day"}})"},
      {Change::Kept{kID, 1718003600.25}, withID(R"({"kept":{"id":"ID","until":1718003600.25}})")},
      {Change::LimitsChanged{Limits{3, 1}},
       R"({"limitsChanged":{"_0":{"active":3,"waiting":1}}})"},
      {Change::LimitsChanged{Limits{2, std::nullopt}}, R"({"limitsChanged":{"_0":{"active":2}}})"},
  };
}

TEST(ChangeTest, EveryCaseWritesItsFormAndReadsBack) {
  std::vector<Change::Kind> seen;
  for (const Written& w : allCases()) {
    SCOPED_TRACE(w.text);
    JSONEncodeOptions compact;
    // The Described case holds "n/a"; with escaped slashes it would be written as n\/a and no
    // longer equal its text.
    compact.escapeSlashes = false;
    EXPECT_EQ(w.change.encoded(compact), w.text);
    EXPECT_EQ(Change::decoded(w.text), w.change);
    // The older journals write sorted keys and escaped slashes; that reads too.
    JSONEncodeOptions sorted;
    sorted.sortedKeys = true;
    // Sorting really moves fields: the second Moved case then has "reason" before "to". The
    // decoder must therefore find members by key, not by position.
    EXPECT_EQ(Change::decoded(w.change.encoded(sorted)), w.change);
    // A kind is added only when it differs from the last one, so the 21 cases shrink to 15
    // entries. A new kind needs a case in the table and a higher count here.
    if (seen.empty() || seen.back() != w.change.kind()) seen.push_back(w.change.kind());
  }
  EXPECT_EQ(seen.size(), 15u);
}

TEST(ChangeTest, DateStrategyIsTheCallersChoice) {
  // The value counts seconds since 1970. The reference date lies 978307200 seconds later, which
  // leaves 10 in the first text; in milliseconds, 978307210 becomes 978307210000.
  Change started = Change::Started{kID, 978307200.0 + 10.0};
  EXPECT_EQ(started.encoded({}, DateStrategy::secondsSinceReferenceDate),
            withID(R"({"started":{"id":"ID","at":10}})"));
  EXPECT_EQ(started.encoded({}, DateStrategy::millisecondsSince1970),
            withID(R"({"started":{"id":"ID","at":978307210000}})"));
  // The text does not say which strategy wrote it, so the reader has to pass the same one. By
  // default this 10 would be read as ten seconds after the start of 1970.
  EXPECT_EQ(Change::decoded(withID(R"({"started":{"id":"ID","at":10}})"),
                            DateStrategy::secondsSinceReferenceDate),
            started);
}

TEST(ChangeTest, LenientReading) {
  // Lower-case identifiers read; optional nulls read as absent; unknown
  // members are ignored at both levels.
  std::string lower = R"({"moved":{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","to":"active"}})";
  EXPECT_EQ(Change::decoded(lower), Change(Change::Moved{kID, Stage::active, std::nullopt}));
  EXPECT_EQ(Change::decoded(withID(R"({"waiting":{"id":"ID","what":"x","checkAt":null}})")),
            Change(Change::Waiting{kID, "x", std::nullopt}));
  EXPECT_EQ(Change::decoded(withID(R"({"ranked":{"id":"ID","rank":2.5},"extra":1})")),
            Change(Change::Ranked{kID, 2.5}));
  EXPECT_EQ(Change::decoded(withID(R"({"renamed":{"id":"ID","title":"a","x":[]}})")),
            Change(Change::Renamed{kID, "a"}));
  EXPECT_EQ(Change::decoded(withID(R"({"added":{"id":"ID","title":"a","values":null}})")),
            Change(Change::Added{kID, "a", std::nullopt, std::nullopt}));
  // Values read through the JSON value bridge: nested members in key order.
  Change read = Change::decoded(withID(R"({"patched":{"id":"ID","values":{"o":{"b":1,"a":2}}}})"));
  // ASSERT stops the test here, since the next line dereferences the pointer.
  ASSERT_NE(read.as<Change::Patched>(), nullptr);
  EXPECT_EQ(read.as<Change::Patched>()->values.at("o").serialized(), R"({"a":2,"b":1})");
}

TEST(ChangeTest, DecodingErrors) {
  // The path runs from the outermost key inwards. A bad value includes its own key, as in removed,
  // id; a missing key is not part of the path, which ends at the object that lacks it: "started"
  // without "at" gives just started.
  struct Case {
    std::string text;
    DecodingError::Kind kind;
    std::vector<std::string> path;
    std::string description;  // empty: not compared
  };
  // Only keys that name a case are counted: two of them, none at all, or a single unknown one give
  // this error. An unknown key beside one known key is fine, as the "extra" text in LenientReading
  // shows.
  const std::string invalid = "Invalid number of keys found, expected one.";
  const Case cases[] = {
      {withID(R"({"moved":{"id":"ID","to":"active"},"renamed":{"id":"ID","title":"a"}})"),
       DecodingError::Kind::typeMismatch, {}, invalid},
      {"{}", DecodingError::Kind::typeMismatch, {}, invalid},
      {R"({"other":{}})", DecodingError::Kind::typeMismatch, {}, invalid},
      {R"({"limitsChanged":{"active":3}})", DecodingError::Kind::keyNotFound,
       {"limitsChanged"}, ""},
      {R"({"limitsChanged":{"_0":{"waiting":3}}})", DecodingError::Kind::keyNotFound,
       {"limitsChanged", "_0"}, ""},
      {R"({"noted":{}})", DecodingError::Kind::keyNotFound, {"noted"}, ""},
      {R"({"removed":{"id":7}})", DecodingError::Kind::typeMismatch, {"removed", "id"}, ""},
      {R"({"removed":{"id":null}})", DecodingError::Kind::valueNotFound, {"removed", "id"}, ""},
      {R"({"removed":{"id":"not-a-uuid"}})", DecodingError::Kind::dataCorrupted,
       {"removed", "id"}, "Attempted to decode UUID from invalid UUID string."},
      {withID(R"({"moved":{"id":"ID","to":"Active"}})"), DecodingError::Kind::dataCorrupted,
       {"moved", "to"}, ""},
      {withID(R"({"ranked":{"id":"ID","rank":"2"}})"), DecodingError::Kind::typeMismatch,
       {"ranked", "rank"}, ""},
      {withID(R"({"started":{"id":"ID"}})"), DecodingError::Kind::keyNotFound, {"started"}, ""},
      {withID(R"({"patched":{"id":"ID","values":[1]}})"), DecodingError::Kind::typeMismatch,
       {"patched", "values"}, ""},
      {R"({"removed":[]})", DecodingError::Kind::typeMismatch, {"removed"}, ""},
      {R"([1])", DecodingError::Kind::typeMismatch, {}, ""},
      {R"({"noted":)", DecodingError::Kind::dataCorrupted, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DecodingError e = decodeFailure(c.text);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.codingPath(), c.path);
    if (!c.description.empty()) {
      EXPECT_EQ(e.description(), c.description);
    }
  }
}

TEST(ChangeTest, EqualityIgnoresValueOrderButNotCase) {
  Change a = Change::Patched{kID, {{"a", JSONValue(1.0)}, {"b", JSONValue(2.0)}}};
  Change b = Change::Patched{kID, {{"b", JSONValue(2.0)}, {"a", JSONValue(1.0)}}};
  EXPECT_EQ(a, b);
  // Both hold nothing but the same identifier, so the kind alone must tell them apart.
  EXPECT_NE(Change(Change::Removed{kID}), Change(Change::Restored{kID}));
  // A note belongs to no task, so callers of taskID must expect an empty result.
  EXPECT_EQ(Change(Change::Noted{"x"}).taskID(), std::nullopt);
  EXPECT_EQ(Change(Change::Kept{kID, 1.0}).taskID(), kID);
  EXPECT_EQ(Change::name(Change::Kind::limitsChanged), "limitsChanged");
}

}  // namespace
}  // namespace ovra
