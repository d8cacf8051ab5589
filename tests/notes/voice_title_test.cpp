#include "notes/voice_title.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct TitleCase {
  std::string transcript;
  std::optional<VoiceTitle> expected;
};

TEST(VoiceTitle, SplitsTheFirstSentenceFromTheRest) {
  const std::string longWords = repeated("abcdef ", 15);  // 105 characters, one sentence
  const std::string elevenWords = "Abcdef" + repeated(" abcdef", 10) + "…";
  const std::string noSpace(100, 'x');
  const TitleCase cases[] = {
      {"Call the bank. Ask about the card.", VoiceTitle{"Call the bank", "Ask about the card."}},
      {"version 2.5 is out", VoiceTitle{"Version 2.5 is out", ""}},
      {"Buy milk!", VoiceTitle{"Buy milk!", ""}},
      {"  wait… then go  ", VoiceTitle{"Wait…", "then go"}},
      {"first line without end\nsecond line\nthird", VoiceTitle{"First line without end", "second line\nthird"}},
      {"привет мир. дальше", VoiceTitle{"Привет мир", "дальше"}},
      {"ß is a letter", VoiceTitle{"SS is a letter", ""}},
      {"...", std::nullopt},
      {" \n\t ", std::nullopt},
      // The word cut at the 80th character is dropped; the notes are the whole text.
      {longWords, VoiceTitle{elevenWords, repeated("abcdef ", 14) + "abcdef"}},
      {noSpace, VoiceTitle{"X" + std::string(79, 'x') + "…", noSpace}},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(VoiceTitle::make(c.transcript), c.expected) << c.transcript;
  }
}

TEST(VoiceTitle, BytesThatAreNotUTF8AreCharactersOfTheirOwn) {
  // Each ill-formed byte reads as one U+FFFD character but keeps its own
  // length in the title and the notes; only an upper-cased first character
  // is written anew, as U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string lone(100, '\x80');
  const TitleCase cases[] = {
      {"ok\x80", VoiceTitle{"Ok\x80", ""}},
      {"\xff", VoiceTitle{fffd, ""}},
      {"a\xc3", VoiceTitle{"A\xc3", ""}},
      {"ok\x80. rest \xff", VoiceTitle{"Ok\x80", "rest \xff"}},
      {"\xe2\x80 next.\x80 end", VoiceTitle{fffd + " next.\x80 end", ""}},
      {"tail\xe2\x80\n\xc3line", VoiceTitle{"Tail\xe2\x80", "\xc3line"}},
      // 100 characters without a space: the first 80 and "…".
      {lone, VoiceTitle{fffd + std::string(79, '\x80') + "…", lone}},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(VoiceTitle::make(c.transcript), c.expected) << c.transcript;
  }
}

TEST(VoiceTitle, CutTrimsPunctuationBeforeTheEllipsis) {
  // The 80th character falls inside the third word; the kept words end
  // with a comma, which goes.
  const std::string title = std::string(69, 'a') + " bbbbbbb, cccccccccc";
  EXPECT_EQ(VoiceTitle::cut(title), std::string(69, 'a') + " bbbbbbb…");
}

}  // namespace
}  // namespace ovra
