/*
 * Checks the rhythm settings through their whole path: standard values, clamping, lenient loading
 * from rhythm.json and saving. Loading fills absent keys with standard values and then clamps, and
 * any failure to read or parse gives the standard values as a whole. Saving writes a clamped copy
 * and leaves the object itself as it was. Faults injected into the file calls show that a failed
 * load does not throw, while a failed save does and keeps the former file.
 */
#include "board/rhythm.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::FaultyEnv;
using testing::Op;
using testing::TempFolder;

// Changes the standard values through member pointers, without clamping, so a test can build both
// out-of-range input and the expected result with only the differing fields named.
Rhythm with(std::initializer_list<std::pair<std::int64_t Rhythm::*, std::int64_t>> changes) {
  Rhythm r = Rhythm::standard();
  for (const auto& [member, value] : changes) r.*member = value;
  return r;
}

TEST(RhythmTest, StandardValuesPassValidationUnchanged) {
  const Rhythm r = Rhythm::standard();
  // The braces fill the fields by declaration order, starting with attentionDays at 3 and
  // stuckDays at 7. Reordering the fields would change what this line checks.
  EXPECT_EQ(r, (Rhythm{3, 7, 30, 7, 30, 5, 17, 9, 18}));
  EXPECT_EQ(r.validated(), r);
  EXPECT_EQ(r.stuck(), 7 * 86400.0);
  EXPECT_EQ(r.keepStale(), 30 * 86400.0);
  // Unvalidated counts never overflow their durations.
  EXPECT_EQ(with({{&Rhythm::staleDays, INT64_MAX}}).stale(), static_cast<double>(INT64_MAX) * 86400);
}

// The bounds depend on each other. stuckDays is brought into 2 to 90 first, then attentionDays
// into 1 to stuckDays - 1: a raw 1 becomes 2, which pulls attentionDays from 3 down to 1. In the
// same way eveningHour is settled before morningHour, so 20 and 17 give 16 and 17. The INT64_MIN
// case guards against taking one from an unclamped hour, which would overflow.
TEST(RhythmTest, ValidatedClampsInOrder) {
  struct Case {
    Rhythm raw;
    Rhythm expected;
  };
  const std::vector<Case> cases = {
      {with({{&Rhythm::stuckDays, 1}}), with({{&Rhythm::stuckDays, 2}, {&Rhythm::attentionDays, 1}})},
      {with({{&Rhythm::stuckDays, 500}}), with({{&Rhythm::stuckDays, 90}})},
      {with({{&Rhythm::attentionDays, 0}}), with({{&Rhythm::attentionDays, 1}})},
      {with({{&Rhythm::attentionDays, 7}}), with({{&Rhythm::attentionDays, 6}})},
      {with({{&Rhythm::staleDays, -5}, {&Rhythm::keepStuckDays, 91}, {&Rhythm::keepStaleDays, 0}}),
       with({{&Rhythm::staleDays, 1}, {&Rhythm::keepStuckDays, 90}, {&Rhythm::keepStaleDays, 1}})},
      {with({{&Rhythm::morningHour, 20}, {&Rhythm::eveningHour, 17}}), with({{&Rhythm::morningHour, 16}})},
      {with({{&Rhythm::eveningHour, 0}}), with({{&Rhythm::eveningHour, 1}, {&Rhythm::morningHour, 0}})},
      {with({{&Rhythm::morningHour, -3}, {&Rhythm::eveningHour, 99}}),
       with({{&Rhythm::morningHour, 0}, {&Rhythm::eveningHour, 23}})},
      {with({{&Rhythm::workStartHour, 23}, {&Rhythm::workEndHour, 40}}),
       with({{&Rhythm::workStartHour, 22}, {&Rhythm::workEndHour, 23}})},
      {with({{&Rhythm::workStartHour, INT64_MIN}, {&Rhythm::workEndHour, INT64_MIN}}),
       with({{&Rhythm::workStartHour, 0}, {&Rhythm::workEndHour, 1}})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.raw.validated(), c.expected);
}

TEST(RhythmTest, ReadsFileContentsLeniently) {
  struct Case {
    std::string text;
    Rhythm expected;
  };
  const Rhythm standard = Rhythm::standard();
  // A number is accepted when it is whole and fits the field, however it is written: 12.0 reads as
  // 12, while 3.5 and 1e30 fail the whole reading. Out-of-range whole numbers are clamped instead
  // of refused.
  const std::vector<Case> cases = {
      {R"({"stuckDays": 1})", with({{&Rhythm::stuckDays, 2}, {&Rhythm::attentionDays, 1}})},
      // One valid key and a string elsewhere: the whole reading fails.
      {R"({"stuckDays": 10, "staleDays": "40"})", standard},
      {R"({"stuckDays": "10"})", standard},
      {"", standard},
      {"[]", standard},
      {"not json", standard},
      {R"({"stuckDays": 3.5})", standard},
      {R"({"stuckDays": 1e30})", standard},
      {R"({"stuckDays": true})", standard},
      // Null and missing keys take the standard value; unknown keys are ignored.
      {R"({"stuckDays": null, "eveningHour": 20, "other": "x"})", with({{&Rhythm::eveningHour, 20}})},
      {R"({"morningHour": 20, "eveningHour": 17})", with({{&Rhythm::morningHour, 16}})},
      {R"({"workStartHour": 23, "workEndHour": 40})",
       with({{&Rhythm::workStartHour, 22}, {&Rhythm::workEndHour, 23}})},
      {R"({"stuckDays": 12.0, "attentionDays": 4})",
       with({{&Rhythm::stuckDays, 12}, {&Rhythm::attentionDays, 4}})},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no result can come from a file left by the case before.
    TempFolder folder;
    testing::writeBytes(folder.file("rhythm.json"), c.text);
    EXPECT_EQ(Rhythm::load(folder.open()), c.expected) << c.text;
  }
}

TEST(RhythmTest, MissingOrUnreadableFileGivesStandard) {
  TempFolder folder;
  EXPECT_EQ(Rhythm::load(folder.open()), Rhythm::standard());
  FaultyEnv env;
  testing::writeBytes(folder.file("rhythm.json"), R"({"stuckDays": 10})");
  // The file holds a valid stuckDays of 10, so getting the standard 7 shows that the failed read
  // was noticed and nothing was taken from the file.
  env.inject(Op::read, Fault::fail(EIO));
  EXPECT_EQ(Rhythm::load(folder.open(env)), Rhythm::standard());
  EXPECT_EQ(Rhythm::url(folder.path()), folder.path() + "/rhythm.json");
}

TEST(RhythmTest, SaveWritesValidatedSortedPrettyWithoutFinalLineFeed) {
  TempFolder folder;
  const Rhythm raw = with({{&Rhythm::stuckDays, 500}});
  raw.save(folder.open());
  // The clamped 90 goes into the file only; the object keeps its raw 500. Reading the file back
  // therefore gives a different value from the one that was saved.
  EXPECT_EQ(raw.stuckDays, 500);
  EXPECT_EQ(testing::readBytes(folder.file("rhythm.json")),
            "{\n"
            "  \"attentionDays\" : 3,\n"
            "  \"eveningHour\" : 17,\n"
            "  \"keepStaleDays\" : 30,\n"
            "  \"keepStuckDays\" : 7,\n"
            "  \"morningHour\" : 5,\n"
            "  \"staleDays\" : 30,\n"
            "  \"stuckDays\" : 90,\n"
            "  \"workEndHour\" : 18,\n"
            "  \"workStartHour\" : 9\n"
            "}");
  EXPECT_EQ(Rhythm::load(folder.open()), with({{&Rhythm::stuckDays, 90}}));
}

TEST(RhythmTest, FailedSaveThrowsFileErrorAndKeepsTheFormerFile) {
  TempFolder folder;
  with({{&Rhythm::stuckDays, 10}}).save(folder.open());
  const std::string before = testing::readBytes(folder.file("rhythm.json"));
  // One failure for each stage of replacing a file: writing the new contents, flushing them to
  // disk and renaming them into place. Each turn uses a new environment, so the fault of one stage
  // does not carry over to the next.
  for (Op op : {Op::write, Op::fsync, Op::rename}) {
    FaultyEnv env;
    env.inject(op, Fault::fail(ENOSPC));
    EXPECT_THROW(with({{&Rhythm::stuckDays, 20}}).save(folder.open(env)), FileError);
    EXPECT_EQ(testing::readBytes(folder.file("rhythm.json")), before);
    // The list of names shows that a failed save leaves no temporary file behind.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"rhythm.json"});
  }
}

}  // namespace
}  // namespace ovra
