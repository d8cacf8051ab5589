// View layout: places a view tree in a rectangle as a flat list of things to
// draw, for any renderer.
//
// The rules are those of a small stack toolkit: a vertical stack puts its
// children one below the other, a horizontal one side by side, each with its
// spacing between neighbours; spacers share what room is left over (a stack
// that holds a spacer takes all the room offered along its axis); a text
// wraps at spaces up to its line limit and ends a cut line with "…"; in a
// horizontal stack that is too narrow the texts give up width first. A text
// longer than any box can show is laid out as its first few thousand
// user-perceived characters and "…", so its cost is bounded whatever its
// length.
//
// Units are the renderer's own: `Metrics` says how wide a text is, how tall a
// line is and how many units a length in points takes. Nothing is clipped here:
// content that does not fit runs past the rectangle and the renderer clips it.
#ifndef OVRA_PLATFORM_VIEW_LAYOUT_H_
#define OVRA_PLATFORM_VIEW_LAYOUT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/view_tree.h"

namespace ovra::view {

struct Size {
  double width = 0;
  double height = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// What a renderer must know to lay out a tree in its own units.
class Metrics {
 public:
  virtual ~Metrics() = default;
  virtual double textWidth(std::string_view text, const Font& font) const = 0;
  virtual double lineHeight(const Font& font) const = 0;
  // A horizontal and a vertical length given in points (spacing, paddings).
  virtual double horizontal(double points) const = 0;
  virtual double vertical(double points) const = 0;
  // The box of a circle of `diameter` points and of a system image in `font`.
  virtual Size circle(double diameter) const = 0;
  virtual Size image(const Font& font) const = 0;
  // The height a divider line itself takes (its padding comes on top).
  virtual double dividerThickness() const = 0;
};

struct DrawText {
  std::string line;  // one line, already wrapped and cut
  Font font;
  Colour colour;
  Rect frame;
};

struct DrawCircle {
  Colour fill;
  Rect frame;
};

struct DrawDivider {
  Rect frame;  // the line itself, without its padding
};

struct DrawImage {
  std::string systemName;
  Colour colour;
  Rect frame;
};

struct DrawButton {
  Action action;
  std::string systemImage;
  Colour tint;
  Rect frame;
};

using DrawItem = std::variant<DrawText, DrawCircle, DrawDivider, DrawImage, DrawButton>;

// Lays out `root` in a rectangle of the given size at the origin; items come in
// drawing order (depth first).
std::vector<DrawItem> layout(const View& root, double width, double height, const Metrics& metrics);

// The most user-perceived characters of one text that are laid out. No
// widget box shows as many (the largest holds 45 × 22 terminal cells, or
// about 150 × 30 of the narrowest characters in a picture), so what is
// drawn stays the same.
inline constexpr std::size_t kShownCharacters = 4096;

// What is laid out of a longer text: its first kShownCharacters and "…";
// absent when the text is laid out whole. The cost is bounded whatever the
// text's length (see text::leadingGraphemes), so a view builder may cut a
// title of megabytes with it before the tree holds copies.
std::optional<std::string> shownPrefix(std::string_view text);

// The lines of `text` in at most `width` units: broken at spaces (inside a
// word when one word is too long), at most `lineLimit` lines when one is given,
// the last kept line ending in "…" when text was cut.
std::vector<std::string> wrapText(std::string_view text, double width, const Font& font,
                                  std::optional<int> lineLimit, const Metrics& metrics);

}  // namespace ovra::view

#endif  // OVRA_PLATFORM_VIEW_LAYOUT_H_
