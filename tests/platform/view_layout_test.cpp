#include "platform/view_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_error.h"
#include "platform/terminal_columns.h"
#include "platform/text.h"
#include "platform/view_render.h"
#include "platform/widget_host.h"

namespace ovra::view {
namespace {

// One unit per character and per point, one unit per line: easy to count.
class UnitMetrics final : public Metrics {
 public:
  double textWidth(std::string_view text, const Font&) const override {
    return static_cast<double>(text::graphemeCount(text));
  }
  double lineHeight(const Font&) const override { return 1; }
  double horizontal(double points) const override { return points; }
  double vertical(double points) const override { return points; }
  Size circle(double diameter) const override { return {diameter, diameter}; }
  Size image(const Font&) const override { return {1, 1}; }
  double dividerThickness() const override { return 1; }
};

View text(std::string content, std::optional<int> lineLimit = std::nullopt) {
  return View{Text{std::move(content), Font{}, Colour::primary, lineLimit}};
}
View spacer(double minLength = 0) { return View{Spacer{minLength}}; }

std::vector<DrawText> textsOf(const std::vector<DrawItem>& items) {
  std::vector<DrawText> out;
  for (const auto& item : items)
    if (const auto* t = std::get_if<DrawText>(&item)) out.push_back(*t);
  return out;
}

TEST(WrapTextTest, BreaksAtSpacesAndCutsWithEllipsis) {
  const UnitMetrics m;
  struct Case {
    std::string text;
    double width;
    std::optional<int> limit;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"short", 10, 1, {"short"}},
      {"plan the trip", 8, std::nullopt, {"plan the", "trip"}},
      {"plan the trip", 8, 1, {"plan th…"}},
      {"reply to tovin soon", 9, 2, {"reply to", "tovin so…"}},
      {"abcdefghij", 4, 2, {"abcd", "efg…"}},
      {"Ärger über Öl", 6, 1, {"Ärger…"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrapText(c.text, c.width, Font{}, c.limit, m), c.lines) << c.text << " in " << c.width;
}

// A text longer than any box shows is laid out from its first 4096
// characters: what a box shows of it stays as it was, and a text of any
// length ends, cut with the ellipsis, within the lines those characters take.
TEST(ViewLayoutTest, AHugeTextIsLaidOutFromTheCharactersABoxCanShow) {
  const UnitMetrics m;
  std::string huge;
  while (huge.size() < 2'000'000) huge += "plan the trip ";
  const View row{HStack{VerticalAlignment::center, 1, {text(huge, 2), spacer(1), text("2h")}}};
  const auto cut = textsOf(layout(row, 40, 2, m));
  ASSERT_EQ(cut.size(), 3u);
  // The title gets 35 of the 40 (a gap, the spacer, a gap and "2h" take 5).
  EXPECT_EQ(cut[0].line, "plan the trip plan the trip plan");
  EXPECT_EQ(cut[1].line, "the trip plan the trip plan the tr…");
  EXPECT_EQ(cut[2].line, "2h");

  const auto lines = textsOf(layout(text(huge), 40, 1e9, m));
  // 4096 characters and the ellipsis, 36 or 37 a line (whole words).
  ASSERT_GE(lines.size(), 4096u / 40);
  ASSERT_LE(lines.size(), 4097u / 35 + 1);
  EXPECT_EQ(lines.front().line, "plan the trip plan the trip plan the");
  EXPECT_TRUE(lines.back().line.ends_with("…")) << lines.back().line;
}

TEST(ViewLayoutTest, SpacersShareTheLeftOverHeightOfAVerticalStack) {
  const UnitMetrics m;
  const View root{VStack{HorizontalAlignment::leading, 1, false, {text("head"), spacer(), text("mid"), spacer(), text("foot")}}};
  const auto texts = textsOf(layout(root, 20, 15, m));
  ASSERT_EQ(texts.size(), 3u);
  // 3 lines + 4 gaps = 7; the 8 left over split between the two spacers.
  EXPECT_EQ(texts[0].frame.y, 0);
  EXPECT_EQ(texts[1].frame.y, 7);
  EXPECT_EQ(texts[2].frame.y, 14);
}

TEST(ViewLayoutTest, AHorizontalRowPushesItsTrailingPartsRightAndCutsTheTitle) {
  const UnitMetrics m;
  const View row{HStack{VerticalAlignment::center, 1,
                        {View{Circle{1, Colour::red}}, text("a very long task title", 1), spacer(2), text("2h"),
                         View{Button{Action{"FinishTaskIntent", {{"taskID", "X"}}}, "checkmark.circle", Colour::tint}}}}};
  const auto items = layout(row, 20, 1, m);
  const auto texts = textsOf(items);
  ASSERT_EQ(texts.size(), 2u);
  // Fixed parts: dot 1, spacer 2, "2h" 2, button 1, gaps 4: the title gets 10.
  EXPECT_EQ(texts[0].line, "a very lo…");
  EXPECT_EQ(texts[0].frame.x, 2);
  EXPECT_EQ(texts[1].line, "2h");
  EXPECT_EQ(texts[1].frame.x, 16);  // pushed right, one gap before the button
  const auto& button = std::get<DrawButton>(items.back());
  EXPECT_EQ(button.frame.x, 19);
  EXPECT_EQ(button.action.parameters.at(0).second, "X");
}

TEST(ViewLayoutTest, ShortRowsKeepTheirNaturalWidths) {
  const UnitMetrics m;
  const View row{HStack{VerticalAlignment::firstTextBaseline, 1, {text("Main"), text("In Progress"), spacer(), text("2 of 3")}}};
  const auto texts = textsOf(layout(row, 30, 1, m));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].line, "Main");
  EXPECT_EQ(texts[1].line, "In Progress");
  EXPECT_EQ(texts[2].frame.x, 24);
}

TEST(ViewTreeTest, TextsAndActionsComeInDrawingOrder) {
  const View root{VStack{HorizontalAlignment::leading, 0, false,
                         {text("A"), View{HStack{VerticalAlignment::center, 0,
                                                 {text("B"), View{Button{Action{"I", {}}, "x", Colour::tint}}}}},
                          text("C")}}};
  EXPECT_EQ(texts(root), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(actions(root).size(), 1u);
}

TEST(TerminalRenderTest, DrawsABoxOfTheFamilySizeWithColours) {
  const View root{VStack{HorizontalAlignment::leading, 4, true,
                         {text("In Progress"), View{HStack{VerticalAlignment::center, 4,
                                                           {View{Circle{6, Colour::red}}, text("2h")}}}}}};
  const std::string plain = renderTerminal(root, widget_family::terminalBox(WidgetFamily::systemSmall, false));
  std::vector<std::string> lines;
  std::string line;
  for (const char c : plain) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ASSERT_EQ(lines.size(), 10u);
  for (const auto& l : lines) EXPECT_EQ(text::graphemeCount(l), 21u) << l;
  EXPECT_EQ(lines[1], "│ In Progress       │");
  EXPECT_EQ(lines[2], "│ ● 2h              │");
  const std::string coloured = renderTerminal(root, widget_family::terminalBox(WidgetFamily::systemSmall, true));
  EXPECT_NE(coloured.find("\x1b[0;22;31m●"), std::string::npos);
}

// A title is outside input: its control characters must not reach the
// terminal, where they could move the cursor, clear the screen or retitle
// the window. Each is drawn as one replacement mark in its own cell.
TEST(TerminalRenderTest, ControlCharactersInTextsAreDrawnAsMarks) {
  const View root{VStack{HorizontalAlignment::leading, 0, true,
                         {text("a\x1b]0;x\x07" "b\x7f\u009b")}}};
  const std::string plain = renderTerminal(root, widget_family::terminalBox(WidgetFamily::systemSmall, false));
  for (const char c : plain) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << "byte " << int(byte);
  }
  EXPECT_EQ(plain.find("\u009b"), std::string::npos);
  EXPECT_NE(plain.find("a\ufffd]0;x\ufffdb\ufffd\ufffd "), std::string::npos) << plain;
}

// A terminal shows a wide character (CJK, an emoji) in two columns, a
// spacing vowel sign in one and a mark or format character in none: a title
// is measured, cut and padded in columns, so the right border stays where
// the top and bottom corners are. The box has 17 columns inside its border
// and padding; each expected line is padded by hand.
TEST(TerminalRenderTest, TextsTakeTheirDisplayColumns) {
  struct Case {
    std::string title;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"Plan the trip", "Plan the trip    "},
      {"見積書を送る", "見積書を送る     "},
      {"Party 🎉 time", "Party 🎉 time    "},
      {"Cafe\u0301 au lait", "Cafe\u0301 au lait     "},
      {"１２３", "１２３           "},
      {"किताब पढ़ो", "किताब पढ़ो        "},
      {"ซื้อน้ำ กำไร", "ซื้อน้ำ กำไร        "},
      // A character that takes no column (a joiner, a zero width space) is
      // written after the cell before it, without a cell of its own; a
      // direction override is closed again at once, so that it cannot turn
      // the rest of the line around.
      {"a\u200Db\u200B" "c\u200B", "a\u200Db\u200B" "c\u200B              "},
      {"\u202Eright to left", "\u202E\u202Cright to left    "},
      // Cut on whole characters with the ellipsis in the column after them:
      // 16 columns and "…" fill the 17; after an odd "a" the next wide
      // character would need an 18th, so one column stays blank.
      {"見積書を送る見積書を送る", "見積書を送る見積…"},
      {"a見積書を送る見積書を送る", "a見積書を送る見… "},
  };
  for (const Case& c : cases) {
    const View root{VStack{HorizontalAlignment::leading, 0, true, {text(c.title, 1)}}};
    EXPECT_EQ(renderTerminal(root, TerminalBox{21, 3, false}),
              "╭───────────────────╮\n│ " + c.line + " │\n╰───────────────────╯\n")
        << c.title;
  }
  // A row too narrow for its text: the text gets one column yet shows its
  // first (wide) character, and the next text is placed over that
  // character's right half, which leaves a blank in its left half rather
  // than a glyph the line has no room for.
  const View row{HStack{VerticalAlignment::firstTextBaseline, 0, {text("見a"), text("x")}}};
  EXPECT_EQ(renderTerminal(row, TerminalBox{6, 4, false}), "╭────╮\n│  x │\n│ a  │\n╰────╯\n");
}

// Every line of the box takes the box's columns as the terminal counts them
// (the C library's wcswidth under C.UTF-8), in plain text and in colour, for
// titles in any script: whole, wrapped or cut, in a row between a dot and a
// number. What takes no column (a zero width space between emoji or regional
// indicators) still reaches the terminal, where it keeps them apart.
TEST(TerminalRenderTest, EveryLineTakesTheBoxColumnsAsTheTerminalCountsThem) {
  const testing::UTF8Locale locale;
  ASSERT_TRUE(locale.ok());
  const std::string parted =
      "🎉\u200B🎉 party \U0001F468\u200D\u200B\U0001F469 \U0001F1E6\u200B\U0001F1E7\U0001F1E8";
  const std::vector<std::string> titles = {
      "Plan the trip to the coast",
      "見積書を送る見積書を送る",
      "किताब पढ़ो और नोट्स लिखो",
      "ซื้อน้ำ กำไร ซื้อน้ำ กำไร",
      "اِقْرَأْ الكِتَابَ قَبْلَ النَّوْمِ",
      "Cafe\u0301 au lait, cre\u0300me bru\u0302le\u0301e",
      "\u200Bleading and trailing\u200B",
      parted,
  };
  for (const std::string& title : titles) {
    const View row{HStack{VerticalAlignment::center, 1,
                          {View{Circle{1, Colour::red}}, text(title, 1), spacer(1), text("2h")}}};
    const View root{VStack{HorizontalAlignment::leading, 0, false, {text(title, 2), row}}};
    for (const int columns : {12, 21, 45}) {
      for (const bool colour : {false, true}) {
        const std::string drawn = renderTerminal(root, TerminalBox{columns, 6, colour});
        EXPECT_EQ(testing::lineColumns(drawn), std::vector<int>(6, columns)) << title << "\n" << drawn;
      }
    }
  }
  const std::string whole = renderTerminal(text(parted), TerminalBox{45, 3, false});
  EXPECT_NE(whole.find("│ " + parted + " "), std::string::npos) << whole;
}

TEST(PictureRenderTest, WritesAPngOrFailsWithAFileError) {
  char folder[] = "/tmp/ovra-picture-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/w.png";
  const View root{VStack{HorizontalAlignment::leading, 6, true,
                         {text("Quarterly report"), View{Divider{2}}, View{Image{"pause.circle", Font{}, Colour::secondary}}}}};
  renderPicture(root, widget_family::pictureBox(WidgetFamily::systemMedium), path);
  std::ifstream in(path, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  EXPECT_THROW(renderPicture(root, widget_family::pictureBox(WidgetFamily::systemSmall),
                             std::string(folder) + "/missing/w.png"),
               FileError);
  std::remove(path.c_str());
  rmdir(folder);
}

TEST(WidgetFamilyTest, NamesRoundTripAndBoxesKeepTheirProportions) {
  for (const auto* name : {"small", "medium", "large"})
    EXPECT_EQ(widget_family::name(*widget_family::fromName(name)), name);
  EXPECT_FALSE(widget_family::fromName("huge"));
  const auto small = widget_family::terminalBox(WidgetFamily::systemSmall, false);
  const auto medium = widget_family::terminalBox(WidgetFamily::systemMedium, false);
  const auto large = widget_family::terminalBox(WidgetFamily::systemLarge, false);
  EXPECT_EQ(small.rows, medium.rows);
  EXPECT_GT(medium.columns, 2 * small.columns - 1);
  EXPECT_GT(large.rows, 2 * medium.rows - 1);
}

}  // namespace
}  // namespace ovra::view
