/*
 * Checks stage names and per-stage limits as plain values and as JSON. Stage text goes to the enum
 * and back, with an empty optional for text that matches no case. Limits are built in three ways:
 * a factory that checks the range and throws, braces that take the numbers as given, and a JSON
 * reader that answers bad input with an empty optional. Expected values use the brace form, so
 * they can be built without passing the range check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/limits.h"
#include "model/ovra_core_error.h"
#include "model/stage.h"

namespace ovra {
namespace {

TEST(StageTest, RawTextsAndOrder) {
  EXPECT_EQ(stage::fromRawValue("queue"), Stage::queue);
  EXPECT_EQ(stage::fromRawValue("waiting"), Stage::waiting);
  // The match is exact: a capital letter or a trailing space is enough to give no stage.
  EXPECT_EQ(stage::fromRawValue("Active"), std::nullopt);
  EXPECT_EQ(stage::fromRawValue(""), std::nullopt);
  EXPECT_EQ(stage::fromRawValue("done "), std::nullopt);
  for (Stage s : stage::allCases) EXPECT_EQ(stage::fromRawValue(stage::rawValue(s)), s);
  EXPECT_LT(Stage::queue, Stage::active);
  EXPECT_LT(Stage::active, Stage::waiting);
  EXPECT_LT(Stage::waiting, Stage::done);
  EXPECT_FALSE(stage::isInProgress(Stage::queue));
  EXPECT_TRUE(stage::isInProgress(Stage::waiting));
}

TEST(StageTest, JSONFormIsTheRawText) {
  EXPECT_EQ(stage::json(Stage::active), JSONValue("active"));
  EXPECT_EQ(stage::fromJSON(JSONValue("done")), Stage::done);
  // A JSON value of another type is refused, not converted to text first.
  EXPECT_EQ(stage::fromJSON(JSONValue(1.0)), std::nullopt);
  EXPECT_EQ(stage::fromJSON(JSONValue("DONE")), std::nullopt);
}

TEST(LimitsTest, ValidatingConstructor) {
  struct Case {
    std::int64_t active;
    std::optional<std::int64_t> waiting;
    // The number the error must carry; empty means the pair has to be accepted.
    std::optional<std::int64_t> failsWith;
  };
  // Values from 1 to 99 pass. In {100, 0} both numbers are out of range and the error carries 100,
  // so active is checked before waiting.
  const Case cases[] = {
      {0, std::nullopt, 0},  {100, 0, 100},      {5, 100, 100},       {99, 1, std::nullopt},
      {1, std::nullopt, {}}, {3, 0, 0},          {-1, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    if (c.failsWith) {
      try {
        Limits::make(c.active, c.waiting);
        ADD_FAILURE() << "accepted";
      } catch (const OvraCoreError& e) {
        EXPECT_EQ(e, OvraCoreError::invalidLimit(*c.failsWith));
      }
    } else {
      EXPECT_EQ(Limits::make(c.active, c.waiting), (Limits{c.active, c.waiting}));
    }
  }
  EXPECT_EQ(Limits::standard(), (Limits{3, std::nullopt}));
}

TEST(LimitsTest, LimitOfStage) {
  Limits both{4, 2};
  EXPECT_EQ(both.limit(Stage::active), 4);
  EXPECT_EQ(both.limit(Stage::waiting), 2);
  EXPECT_EQ(both.limit(Stage::queue), std::nullopt);
  EXPECT_EQ(both.limit(Stage::done), std::nullopt);
  EXPECT_EQ(Limits::standard().limit(Stage::waiting), std::nullopt);
  EXPECT_NE(Limits({3, std::nullopt}), Limits({3, 3}));
  // An absent waiting limit must not hash like a limit of 0.
  EXPECT_NE(LimitsHash()(Limits{3, std::nullopt}), LimitsHash()(Limits{3, 0}));
}

TEST(LimitsTest, JSONForm) {
  // An absent waiting limit leaves its key out of the text, while the reader also takes an
  // explicit null as absent.
  EXPECT_EQ(encodeJSON(Limits::standard().json()), R"({"active":3})");
  EXPECT_EQ(encodeJSON(Limits{2, 5}.json()), R"({"active":2,"waiting":5})");

  struct Case {
    const char* text;
    std::optional<Limits> limits;
  };
  // 3.0 counts as a whole number and 2.5 does not. A waiting value of the wrong type fails the
  // whole object instead of being dropped.
  const Case cases[] = {
      {R"({"active":3})", Limits{3, std::nullopt}},
      {R"({"active":3,"waiting":null})", Limits{3, std::nullopt}},
      {R"({"active":0})", Limits{0, std::nullopt}},  // the range is not checked
      {R"({"active":3,"waiting":2,"other":"x"})", Limits{3, 2}},
      {R"({"active":3.0})", Limits{3, std::nullopt}},
      {R"({"waiting":2})", std::nullopt},
      {R"({"active":null})", std::nullopt},
      {R"({"active":"3"})", std::nullopt},
      {R"({"active":2.5})", std::nullopt},
      {R"({"active":3,"waiting":true})", std::nullopt},
      {R"([3])", std::nullopt},
      {R"(3)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Limits::fromJSON(JSONValue::parse(c.text)), c.limits);
  }
  // A non-finite number does not survive the text and does not read.
  EXPECT_EQ(Limits::fromJSON(JSONValue(JSONObject{{"active", std::nan("")}})), std::nullopt);
}

TEST(LimitsTest, DecodeErrorsAreTheCodersErrors) {
  JSONValue missing = JSONValue::parse(R"({"waiting":2})");
  try {
    // The same text gives an empty optional from fromJSON; decode throws, which tells the caller
    // that a key was missing.
    Limits::decode(CodingReader(missing));
    ADD_FAILURE();
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::keyNotFound);
  }
}

}  // namespace
}  // namespace ovra
