/*
 * Pins the one-line JSON text of a JournalEvent and the way back through fromLine. Writing is
 * compared with exact text, so key order, number format and slashes are all part of the
 * expectation. Reading is checked by round trips and by a table of malformed lines, each of which
 * must raise a DecodingError of the right kind and path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/journal_event.h"
#include "board_test_support.h"
#include "json/json_coder.h"

namespace ovra {
namespace {

using board_test::uid;

TEST(JournalEventTest, LineRoundTripKeepsTheFraction) {
  JournalEvent event(1718000000.123, Change::Kept{uid(1), 1718000000.5});
  std::string line = event.line();
  EXPECT_EQ(line,
            "{\"at\":1718000000.123,\"change\":{\"kept\":{\"id\":"
            "\"00000000-0000-0000-0000-000000000001\",\"until\":1718000000.5}}}");
  JournalEvent back = JournalEvent::fromLine(line);
  EXPECT_EQ(back, event);
  EXPECT_EQ(back.at, 1718000000.123);  // never reduced to whole milliseconds
  EXPECT_EQ(JournalEvent(1718000000.0001, Change::Noted{"x"}).at, 1718000000.0001);
}

TEST(JournalEventTest, LineSortsKeysAndLeavesSlashes) {
  Change::Values values{{"b", JSONValue("a/b")}, {"a", JSONValue(1)}};
  // The values are given with "b" before "a", so the sorted line cannot come from insertion order.
  JournalEvent event(5, Change::Added{uid(2), "x/y", values, std::string("t")});
  EXPECT_EQ(event.line(),
            "{\"at\":5,\"change\":{\"added\":{\"id\":\"00000000-0000-0000-0000-000000000002\","
            "\"title\":\"x/y\",\"type\":\"t\",\"values\":{\"a\":1,\"b\":\"a/b\"}}}}");
  EXPECT_EQ(JournalEvent::fromLine(event.line()), event);
  // The JSON value keeps "at" before "change".
  EXPECT_EQ(event.json().object()->keys(), (std::vector<std::string>{"at", "change"}));
}

TEST(JournalEventTest, ReadingIgnoresOtherMembers) {
  // The members come in reverse order with an extra "x" in front; only "at" and "change" decide
  // the event.
  JournalEvent event = JournalEvent::fromLine(
      "{\"x\":[1],\"change\":{\"noted\":{\"text\":\"n\"}},\"at\":2.5}");
  EXPECT_EQ(event, JournalEvent(2.5, Change::Noted{"n"}));
}

TEST(JournalEventTest, MalformedEventsThrowDecodingErrorWithPath) {
  struct Case {
    std::string text;
    DecodingError::Kind kind;
    std::vector<std::string> path;
  };
  // The path names the member that failed and stays empty when the top level itself is at fault: a
  // missing member, an array in place of the object, or text that breaks off. A null is
  // valueNotFound, a string in place of a number typeMismatch, and "Active" fails because the
  // stage is spelled "active".
  const Case cases[] = {
      {"{\"change\":{\"noted\":{\"text\":\"n\"}}}", DecodingError::Kind::keyNotFound, {}},
      {"{\"at\":1}", DecodingError::Kind::keyNotFound, {}},
      {"{\"at\":\"1\",\"change\":{\"noted\":{\"text\":\"n\"}}}", DecodingError::Kind::typeMismatch,
       {"at"}},
      {"{\"at\":null,\"change\":{\"noted\":{\"text\":\"n\"}}}", DecodingError::Kind::valueNotFound,
       {"at"}},
      {"{\"at\":1,\"change\":{\"moved\":{\"id\":\"00000000-0000-0000-0000-000000000001\","
       "\"to\":\"Active\"}}}",
       DecodingError::Kind::dataCorrupted, {"change", "moved", "to"}},
      {"{\"at\":1,\"change\":{}}", DecodingError::Kind::typeMismatch, {"change"}},
      {"[1]", DecodingError::Kind::typeMismatch, {}},
      {"{\"at\":1,", DecodingError::Kind::dataCorrupted, {}},
  };
  for (const Case& c : cases) {
    try {
      JournalEvent::fromLine(c.text);
      // Reached only when fromLine returns normally; without it, a malformed line that was
      // accepted would pass unnoticed.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.text << ": " << error.description();
      EXPECT_EQ(error.codingPath(), c.path) << c.text;
    }
  }
}

}  // namespace
}  // namespace ovra
