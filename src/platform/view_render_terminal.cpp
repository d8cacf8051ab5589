#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "platform/view_layout.h"
#include "platform/view_render.h"

namespace ovra::view {

namespace {

// A terminal cell is about 8 points wide and 17 points tall, so a box of
// cells keeps the proportions of the widget it stands for.
constexpr double kCellWidth = 8;
constexpr double kCellHeight = 17;

class TerminalMetrics final : public Metrics {
 public:
  double textWidth(std::string_view text, const Font&) const override {
    return static_cast<double>(text::graphemeCount(text));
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

struct Cell {
  std::string glyph = " ";
  Colour colour = Colour::primary;
  bool bold = false;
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

// Texts come from outside (task titles): a control character (C0, DEL or
// C1) written as it stands could move the cursor, clear the screen or send
// the terminal a command. Such a cluster is drawn as one replacement mark.
std::string printable(std::string cluster) {
  return text::hasControl(cluster) ? std::string("\uFFFD") : cluster;
}

class Grid {
 public:
  Grid(int columns, int rows)
      : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)),
        cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

  void put(double x, double y, std::string glyph, Colour colour, bool bold) {
    const long column = std::lround(x);
    const long row = std::lround(y);
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
    cells_[static_cast<std::size_t>(row * columns_ + column)] = Cell{std::move(glyph), colour, bold};
  }

  void write(double x, double y, double width, std::string_view text, Colour colour, bool bold) {
    const long last = std::lround(x + width);
    long column = std::lround(x);
    for (std::string& cluster : text::graphemes(text)) {
      if (column >= last) break;
      put(static_cast<double>(column), y, printable(std::move(cluster)), colour, bold);
      ++column;
    }
  }

  std::string row(int index, bool colour) const {
    std::string out;
    std::string style;
    for (int column = 0; column < columns_; ++column) {
      const Cell& cell = cells_[static_cast<std::size_t>(index * columns_ + column)];
      if (colour) {
        std::string wanted = std::string(cell.bold ? "1;" : "22;") + std::string(ansiOf(cell.colour));
        if (wanted != style) {
          out += "\x1b[0;" + wanted + "m";
          style = wanted;
        }
      }
      out += cell.glyph;
    }
    if (colour && !style.empty()) out += "\x1b[0m";
    return out;
  }

 private:
  int columns_;
  int rows_;
  std::vector<Cell> cells_;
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
