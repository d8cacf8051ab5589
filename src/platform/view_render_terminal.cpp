#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "platform/text.h"
#include "platform/utf8_scalars.h"
#include "platform/view_layout.h"
#include "platform/view_render.h"

namespace ovra::view {

namespace {

// A terminal cell is about 8 points wide and 17 points tall, so a box of
// cells keeps the proportions of the widget it stands for.
constexpr double kCellWidth = 8;
constexpr double kCellHeight = 17;

// Texts are measured in display columns: a wide character (CJK, most emoji)
// takes two cells, a combining mark or a zero width space none, so the layout
// cuts and places them as the terminal will show them.
class TerminalMetrics final : public Metrics {
 public:
  double textWidth(std::string_view text, const Font&) const override {
    return static_cast<double>(text::displayWidth(text));
  }
  double lineHeight(const Font&) const override { return 1; }
  double horizontal(double points) const override {
    return points <= 0 ? 0 : std::max(1.0, std::round(points / kCellWidth));
  }
  double vertical(double points) const override { return std::round(points / kCellHeight); }
  Size circle(double) const override { return {1, 1}; }
  Size image(const Font&) const override { return {1, 1}; }
  double dividerThickness() const override { return 1; }
};

// One terminal cell. A wide glyph fills its own cell and the one to its
// right, which then holds no glyph of its own. Characters that take no
// column (a zero width space, a mark standing alone) follow the glyph, so the
// terminal joins them to it without giving them a cell.
struct Cell {
  std::string glyph = " ";  // empty: the right half of the wide glyph to the left
  Colour colour = Colour::primary;
  bool bold = false;
  std::string after;
};

std::string_view glyphOf(std::string_view systemName) {
  if (systemName == "pause.circle") return "‖";
  if (systemName == "checkmark.circle") return "✓";
  if (systemName == "play.circle") return "▶";
  return "○";
}

std::string_view ansiOf(Colour colour) {
  switch (colour) {
    case Colour::primary: return "39";
    case Colour::secondary: return "90";
    case Colour::red: return "31";
    case Colour::orange: return "38;5;208";
    case Colour::yellow: return "33";
    case Colour::tint: return "34";
  }
  return "39";
}

// The character that closes a direction embedding, override or isolate
// that `c` opens; empty for any other scalar.
std::string_view directionCloser(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
      return "\u202C";  // POP DIRECTIONAL FORMATTING
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
      return "\u2069";  // POP DIRECTIONAL ISOLATE
    default:
      return {};
  }
}

// Texts come from outside (task titles): a control character (C0, DEL or
// C1) written as it stands could move the cursor, clear the screen or send
// the terminal a command. Such a cluster is drawn as one replacement mark.
// A direction override or embedding would hold to the end of the line on a
// terminal that lays out right-to-left text, turning the cells after it and
// the border around: each is closed again within its own character.
std::string printable(std::string cluster) {
  if (text::hasControl(cluster)) return "\uFFFD";
  std::string closers;
  text::utf8::forEachScalar(cluster, [&closers](char32_t c) { closers.insert(0, directionCloser(c)); });
  return cluster + closers;
}

// A box of cells whose every line takes exactly `columns` columns on the
// terminal: a glyph is placed only where all its cells lie inside, and one
// written over half of a wide glyph leaves a blank in the other half.
class Grid {
 public:
  Grid(int columns, int rows)
      : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)),
        cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)),
        leads_(static_cast<std::size_t>(rows_)) {}

  // A glyph one cell wide (the marks of circles, images, buttons, dividers).
  void put(double x, double y, std::string glyph, Colour colour, bool bold) {
    put(std::lround(x), std::lround(y), 1, Cell{std::move(glyph), colour, bold, {}});
  }

  // `text` from `x` on, cut at the last whole character within `width`
  // columns. A character that takes no column is written after the cell
  // before it: dropped, it would no longer part the characters around it. An
  // emoji ending in a joiner would join the emoji after a zero width space
  // into one glyph, narrower than the cells laid out for the two, and
  // regional indicators would pair into other flags.
  void write(double x, double y, double width, std::string_view text, Colour colour, bool bold) {
    const long last = std::lround(x + width);
    const long row = std::lround(y);
    long column = std::lround(x);
    for (std::string& cluster : text::graphemes(text)) {
      std::string glyph = printable(std::move(cluster));
      const auto columns = static_cast<long>(text::displayWidth(glyph));
      if (columns == 0) {
        attach(column, row, glyph);
        continue;
      }
      if (column + columns > last) break;
      put(column, row, columns, Cell{std::move(glyph), colour, bold, {}});
      column += columns;
    }
  }

  std::string row(int index, bool colour) const {
    std::string out = leads_[static_cast<std::size_t>(index)];
    std::string style;
    for (int column = 0; column < columns_; ++column) {
      const Cell& cell = at(index, column);
      if (cell.glyph.empty()) {
        out += cell.after;  // after the wide glyph the cell to its left wrote
        continue;
      }
      if (colour) {
        std::string wanted = std::string(cell.bold ? "1;" : "22;") + std::string(ansiOf(cell.colour));
        if (wanted != style) {
          out += "\x1b[0;" + wanted + "m";
          style = wanted;
        }
      }
      out += cell.glyph;
      out += cell.after;
    }
    if (colour && !style.empty()) out += "\x1b[0m";
    return out;
  }

 private:
  Cell& at(long row, long column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  const Cell& at(long row, long column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  // Places `cell` over `columns` (at least one) cells from `column` on, when
  // all lie inside.
  void put(long column, long row, long columns, Cell cell) {
    if (columns < 1 || column < 0 || row < 0 || column + columns > columns_ || row >= rows_) return;
    for (long k = column; k < column + columns; ++k) blankWideAt(row, k);
    for (long k = column + 1; k < column + columns; ++k) at(row, k) = Cell{"", cell.colour, cell.bold, {}};
    at(row, column) = std::move(cell);
  }

  // Writes `glyph`, which takes no column, after the cell before `column`
  // (at the start of the row for the first), when that lies inside.
  void attach(long column, long row, const std::string& glyph) {
    if (column < 0 || column > columns_ || row < 0 || row >= rows_) return;
    if (column == 0) {
      leads_[static_cast<std::size_t>(row)] += glyph;
    } else {
      at(row, column - 1).after += glyph;
    }
  }

  // Blanks the wide glyph that has a half in the cell, if one has.
  void blankWideAt(long row, long column) {
    long head = column;
    while (head > 0 && at(row, head).glyph.empty()) --head;
    long end = column + 1;
    while (end < columns_ && at(row, end).glyph.empty()) ++end;
    if (end - head < 2) return;
    // Filled with one space rather than assigned a literal: g++ 12 at -O2
    // and above takes the literal for a part of the string it replaces and
    // reports an overlapping copy that cannot happen (-Wrestrict).
    for (long k = head; k < end; ++k) at(row, k).glyph.assign(1, ' ');
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  std::vector<std::string> leads_;  // characters of no width before a row's first cell
};

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

std::string renderTerminal(const View& root, const TerminalBox& box) {
  const int inner = std::max(box.columns - 4, 0);  // border and one cell of padding each side
  const int lines = std::max(box.rows - 2, 0);
  Grid grid(inner, lines);
  const TerminalMetrics metrics;
  for (const DrawItem& item : layout(root, inner, lines, metrics)) {
    if (const auto* text = std::get_if<DrawText>(&item)) {
      grid.write(text->frame.x, text->frame.y, text->frame.width, text->line, text->colour, text->font.semibold);
    } else if (const auto* circle = std::get_if<DrawCircle>(&item)) {
      grid.put(circle->frame.x, circle->frame.y, "●", circle->fill, false);
    } else if (const auto* divider = std::get_if<DrawDivider>(&item)) {
      for (int column = 0; column < std::lround(divider->frame.width); ++column)
        grid.put(divider->frame.x + column, divider->frame.y, "─", Colour::secondary, false);
    } else if (const auto* image = std::get_if<DrawImage>(&item)) {
      grid.put(image->frame.x, image->frame.y, std::string(glyphOf(image->systemName)), image->colour, false);
    } else if (const auto* button = std::get_if<DrawButton>(&item)) {
      grid.put(button->frame.x, button->frame.y, std::string(glyphOf(button->systemImage)), button->tint, true);
    }
  }
  if (box.columns < 2 || box.rows < 2) return {};
  const std::string border = box.colour ? "\x1b[90m" : "";
  const std::string reset = box.colour ? "\x1b[0m" : "";
  std::string out = border + "╭" + repeat("─", box.columns - 2) + "╮" + reset + "\n";
  const std::string side = box.columns >= 4 ? " " : "";
  for (int row = 0; row < lines; ++row)
    out += border + "│" + reset + side + grid.row(row, box.colour) + side + border + "│" + reset + "\n";
  out += border + "╰" + repeat("─", box.columns - 2) + "╯" + reset + "\n";
  return out;
}

}  // namespace ovra::view
