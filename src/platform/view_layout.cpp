/*
 * Lays out a view tree in two kinds of pass that share one set of overloads per view type: sizing,
 * which only computes, and placing, which appends draw items. Before either, the shown prefix of
 * each over-long text is stored by the address of its node, so the tree must stay put and
 * unchanged until the layout is done. A stack measures its children, gives spare room to its
 * spacers and places the children in order, which recurses into nested stacks. Sizes are not kept
 * between levels, so sizing and placing must reach the same result from the same frame. Text goes
 * through one wrapping function in both passes.
 */
#include "platform/view_layout.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "platform/text.h"

namespace ovra::view {

namespace {

constexpr std::string_view kEllipsis = "…";

// The shown prefix of each text that is longer than kShownCharacters.
using ShownTexts = std::unordered_map<const Text*, std::string>;

// Walks the whole tree once, so counting the characters of a long text is not repeated each time
// it is measured. Short texts get no entry, and views other than texts and stacks have no content
// to collect.
void collectShown(const View& view, ShownTexts& shown) {
  if (const auto* text = std::get_if<Text>(&view.body)) {
    if (std::optional<std::string> prefix = shownPrefix(text->content)) {
      shown.emplace(text, std::move(*prefix));
    }
  } else if (const auto* stack = std::get_if<VStack>(&view.body)) {
    for (const View& child : stack->children) collectShown(child, shown);
  } else if (const auto* row = std::get_if<HStack>(&view.body)) {
    for (const View& child : row->children) collectShown(child, shown);
  }
}

bool isSpacer(const View& view) { return std::holds_alternative<Spacer>(view.body); }

// Looks at direct children only. A spacer inside a nested stack makes that stack greedy, and acts
// on the outer one just through the nested stack's size.
bool holdsSpacer(const std::vector<View>& children) {
  return std::any_of(children.begin(), children.end(), isSpacer);
}

// The clusters from `from` on, cut to fit `width` with an ellipsis at the
// end (the ellipsis alone when nothing else fits).
std::string withEllipsis(const std::vector<std::string>& clusters, std::size_t from, double width,
                         const Font& font, const Metrics& metrics) {
  std::string line;
  for (std::size_t i = from; i < clusters.size(); ++i) {
    // Each candidate is measured together with the ellipsis, so the mark has its room before a
    // cluster is accepted. With characters one unit wide and a width of 10, nine clusters are kept
    // and the ellipsis is the tenth. Spaces left at the end are then dropped, so the mark follows
    // a word directly.
    const std::string next = line + clusters[i];
    if (metrics.textWidth(next + std::string(kEllipsis), font) > width) break;
    line = next;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + std::string(kEllipsis);
}

// Holds references only: the metrics, the prefixes and the output list must outlive it. Sizing is
// const and adds nothing to the list, so it may be repeated freely; placing appends, so it must
// run once per view.
class Layouter {
 public:
  Layouter(const Metrics& metrics, const ShownTexts& shown, std::vector<DrawItem>& out)
      : metrics_(metrics), shown_(shown), out_(out) {}

  Size size(const View& view, Size offered) const {
    return std::visit([&](const auto& body) { return sizeOf(body, offered); }, view.body);
  }

  void place(const View& view, Rect frame) {
    std::visit([&](const auto& body) { placeOne(body, frame); }, view.body);
  }

 private:
  // What is laid out of a text: its content, or the shown prefix of a long one.
  std::string_view content(const Text& text) const {
    // The lookup is by address, not by value: a copy of the text node would miss its prefix and be
    // laid out at full length.
    const auto found = shown_.find(&text);
    return found == shown_.end() ? std::string_view(text.content) : std::string_view(found->second);
  }

  // Sizes.
  Size sizeOf(const Text& text, Size offered) const {
    const auto lines = wrapText(content(text), offered.width, text.font, text.lineLimit, metrics_);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, metrics_.textWidth(line, text.font));
    // The width is capped at the offer even when a single character is wider. At least one line is
    // counted, so a text that yields no lines still takes the height of one.
    return {std::min(width, offered.width),
            metrics_.lineHeight(text.font) * static_cast<double>(std::max<std::size_t>(lines.size(), 1))};
  }
  Size sizeOf(const Circle& circle, Size) const { return metrics_.circle(circle.diameter); }
  Size sizeOf(const Spacer& spacer, Size) const {
    return {metrics_.horizontal(spacer.minLength), metrics_.vertical(spacer.minLength)};
  }
  Size sizeOf(const Divider& divider, Size offered) const {
    return {offered.width, metrics_.dividerThickness() + 2 * metrics_.vertical(divider.padding)};
  }
  Size sizeOf(const Image& image, Size) const { return metrics_.image(image.font); }
  // A button carries no font of its own here, so its box is that of an image in the default font.
  Size sizeOf(const Button&, Size) const { return metrics_.image(Font{}); }

  Size sizeOf(const VStack& stack, Size offered) const {
    // A filling stack takes the offer as it is, without measuring its children; they may still
    // need more when placed.
    if (stack.fill) return offered;
    const double gap = metrics_.vertical(stack.spacing);
    double height = 0;
    double width = 0;
    for (std::size_t i = 0; i < stack.children.size(); ++i) {
      const Size child = size(stack.children[i], offered);
      height += child.height + (i > 0 ? gap : 0);
      // A spacer reports its minimum length on both axes. Its width is skipped here because in a
      // vertical stack only its height has a meaning.
      if (!isSpacer(stack.children[i])) width = std::max(width, child.width);
    }
    // Greedy along the axis, but content taller than the offer keeps its own height, so the
    // overflow stays visible to the parent.
    if (holdsSpacer(stack.children)) height = std::max(height, offered.height);
    return {std::min(width, offered.width), height};
  }

  Size sizeOf(const HStack& stack, Size offered) const {
    const auto widths = hWidths(stack, offered.width);
    double height = 0;
    double total = 0;
    for (std::size_t i = 0; i < stack.children.size(); ++i) {
      total += widths[i] + (i > 0 ? metrics_.horizontal(stack.spacing) : 0);
      // The height is asked for at the width the child will really get, since a text that was
      // narrowed wraps into more lines.
      height = std::max(height, size(stack.children[i], {widths[i], offered.height}).height);
    }
    if (holdsSpacer(stack.children)) total = std::max(total, offered.width);
    return {std::min(total, offered.width), height};
  }

  // The width of each child of a horizontal stack within `width`: spacers at
  // their minimum, texts sharing what the other children leave.
  std::vector<double> hWidths(const HStack& stack, double width) const {
    const std::size_t n = stack.children.size();
    std::vector<double> widths(n, 0);
    std::vector<std::size_t> texts;
    // The test on n also keeps n - 1 from wrapping round to a huge unsigned number when the stack
    // is empty.
    double used = n > 1 ? metrics_.horizontal(stack.spacing) * static_cast<double>(n - 1) : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const View& child = stack.children[i];
      if (const auto* text = std::get_if<Text>(&child.body)) {
        // Texts enter with their full one-line width, and are left out of the used width until the
        // sharing below settles them.
        widths[i] = metrics_.textWidth(content(*text), text->font);
        texts.push_back(i);
        continue;
      }
      // Only the width is wanted, so the height offered is simply very large.
      widths[i] = size(child, {width, 1e9}).width;
      used += widths[i];
    }
    // Share the rest among the texts, the narrowest first, so a short text
    // keeps its whole width and the long ones give way.
    std::sort(texts.begin(), texts.end(), [&](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
    // When the other children already take more than the width, nothing is left and every text
    // gets width zero instead of a negative one.
    double left = std::max(0.0, width - used);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      // Each text is offered an equal part of what remains, and what it does not need passes to
      // the wider ones. With 100 left and texts of 20, 50 and 90, the shares are 33.3, 40 and 40,
      // so the widths become 20, 40 and 40.
      const double share = left / static_cast<double>(texts.size() - k);
      widths[texts[k]] = std::min(widths[texts[k]], share);
      left -= widths[texts[k]];
    }
    return widths;
  }

  // Placement.
  void placeOne(const Text& text, Rect frame) {
    // Wraps again at the final frame width, with the same content and limit as in sizing, so the
    // lines match the height that was reserved. The frame's height is not checked: lines past it
    // are still emitted.
    const auto lines = wrapText(content(text), frame.width, text.font, text.lineLimit, metrics_);
    const double lineHeight = metrics_.lineHeight(text.font);
    double y = frame.y;
    for (const auto& line : lines) {
      out_.push_back(DrawText{line, text.font, text.colour,
                              {frame.x, y, metrics_.textWidth(line, text.font), lineHeight}});
      y += lineHeight;
    }
  }
  void placeOne(const Circle& circle, Rect frame) { out_.push_back(DrawCircle{circle.fill, frame}); }
  void placeOne(const Spacer&, Rect) {}
  void placeOne(const Divider& divider, Rect frame) {
    // The frame includes the padding above and below, as sizing counted it; only the line itself
    // is emitted.
    const double pad = metrics_.vertical(divider.padding);
    out_.push_back(DrawDivider{{frame.x, frame.y + pad, frame.width, metrics_.dividerThickness()}});
  }
  void placeOne(const Image& image, Rect frame) {
    out_.push_back(DrawImage{image.systemName, image.colour, frame});
  }
  void placeOne(const Button& button, Rect frame) {
    out_.push_back(DrawButton{button.action, button.systemImage, button.tint, frame});
  }

  void placeOne(const VStack& stack, Rect frame) {
    const Size offered{frame.width, frame.height};
    const double gap = metrics_.vertical(stack.spacing);
    std::vector<Size> sizes;
    double content = 0;
    std::size_t spacers = 0;
    for (std::size_t i = 0; i < stack.children.size(); ++i) {
      sizes.push_back(size(stack.children[i], offered));
      content += sizes.back().height + (i > 0 ? gap : 0);
      if (isSpacer(stack.children[i])) ++spacers;
    }
    // Spare height is split evenly on top of each spacer's minimum: a frame of 100 with content of
    // 60 and two spacers gives each 20 more. Overflowing content gives zero, so spacers never
    // shrink below their minimum.
    const double extra = spacers > 0 ? std::max(0.0, frame.height - content) / static_cast<double>(spacers) : 0;
    double y = frame.y;
    for (std::size_t i = 0; i < stack.children.size(); ++i) {
      if (i > 0) y += gap;
      const View& child = stack.children[i];
      double height = sizes[i].height;
      if (isSpacer(child)) height += extra;
      const double width = std::min(sizes[i].width, frame.width);
      // Anything but leading alignment is centred.
      const double x = stack.alignment == HorizontalAlignment::leading ? frame.x
                                                                        : frame.x + (frame.width - width) / 2;
      place(child, {x, y, width, height});
      y += height;
    }
  }

  void placeOne(const HStack& stack, Rect frame) {
    auto widths = hWidths(stack, frame.width);
    const double gap = metrics_.horizontal(stack.spacing);
    double content = 0;
    std::size_t spacers = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      content += widths[i] + (i > 0 ? gap : 0);
      if (isSpacer(stack.children[i])) ++spacers;
    }
    const double extra = spacers > 0 ? std::max(0.0, frame.width - content) / static_cast<double>(spacers) : 0;
    // Baselines: every text's first line sits on the lowest first baseline.
    double tallestLine = 0;
    for (const View& child : stack.children)
      if (const auto* text = std::get_if<Text>(&child.body))
        tallestLine = std::max(tallestLine, metrics_.lineHeight(text->font));
    double x = frame.x;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (i > 0) x += gap;
      const View& child = stack.children[i];
      double width = widths[i];
      if (isSpacer(child)) width += extra;
      // Measured after a spacer has received its extra width, and at the frame's height, so that a
      // nested stack holding a spacer can stretch.
      const double height = size(child, {width, frame.height}).height;
      double y = frame.y + (frame.height - height) / 2;
      // A text with a shorter line is moved down by the difference: beside a line of 20, one of 15
      // starts 5 below the frame's top. Children that are not texts stay centred.
      if (stack.alignment == VerticalAlignment::firstTextBaseline) {
        if (const auto* text = std::get_if<Text>(&child.body))
          y = frame.y + tallestLine - metrics_.lineHeight(text->font);
      }
      place(child, {x, y, width, height});
      x += width;
    }
  }

  const Metrics& metrics_;
  const ShownTexts& shown_;
  std::vector<DrawItem>& out_;
};

}  // namespace

// The ellipsis comes on top of the limit, so a text of 5000 characters becomes 4096 and the mark.
std::optional<std::string> shownPrefix(std::string_view text) {
  std::optional<std::string> prefix = text::leadingGraphemes(text, kShownCharacters);
  if (prefix) *prefix += kEllipsis;
  return prefix;
}

std::vector<std::string> wrapText(std::string_view text, double width, const Font& font,
                                  std::optional<int> lineLimit, const Metrics& metrics) {
  // A text that fits is returned as one line without being split into clusters. A limit of zero or
  // less also returns it whole, whatever its width, which keeps negative numbers out of the
  // unsigned cast below.
  if (metrics.textWidth(text, font) <= width || (lineLimit && *lineLimit <= 0)) return {std::string(text)};
  const std::vector<std::string> clusters = text::graphemes(text);
  // Every line consumes at least one cluster, so without a limit their count is enough lines.
  const std::size_t limit = lineLimit ? static_cast<std::size_t>(*lineLimit) : clusters.size();
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < clusters.size()) {
    // The last line allowed takes all that remains: whole if it fits, otherwise cut with the
    // ellipsis.
    if (lines.size() + 1 == limit) {
      std::string rest;
      for (std::size_t i = at; i < clusters.size(); ++i) rest += clusters[i];
      lines.push_back(metrics.textWidth(rest, font) <= width ? rest
                                                              : withEllipsis(clusters, at, width, font, metrics));
      return lines;
    }
    // The longest run that fits, broken after the last space in it.
    std::string line;
    std::size_t end = at;
    std::size_t lastSpace = 0;
    // The grown line is measured as a whole, since widths of single characters need not add up to
    // it. `lastSpace` is the index just after a space, and 0 while none was met.
    while (end < clusters.size() && metrics.textWidth(line + clusters[end], font) <= width) {
      line += clusters[end];
      ++end;
      if (clusters[end - 1] == " ") lastSpace = end;
    }
    // Without this step `at` would stay where it is and the loop would not end.
    if (end == at) ++end;  // not even one character fits: take it anyway
    // Goes back to the last space only when the break would split a word. For "ab cd ef" at four
    // one-unit characters, "ab c" fits, so the line ends after the first space and holds "ab". At
    // five, "ab cd" is followed by a space and stays whole.
    if (end < clusters.size() && clusters[end] != " " && lastSpace > at) end = lastSpace;
    std::string kept;
    for (std::size_t i = at; i < end; ++i) kept += clusters[i];
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    lines.push_back(kept);
    // Spaces at the break belong to neither line: those before it were trimmed, those after it are
    // skipped.
    at = end;
    while (at < clusters.size() && clusters[at] == " ") ++at;
  }
  return lines;
}

std::vector<DrawItem> layout(const View& root, double width, double height, const Metrics& metrics) {
  std::vector<DrawItem> items;
  ShownTexts shown;
  // Must be complete before placing starts, since the layouter reads the map by reference.
  collectShown(root, shown);
  Layouter layouter(metrics, shown, items);
  const Size size = layouter.size(root, {width, height});
  // The width is held to the box, but the height is not: a taller tree keeps its full height and
  // runs past the bottom.
  layouter.place(root, {0, 0, std::min(size.width, width), std::max(size.height, 0.0)});
  return items;
}

}  // namespace ovra::view
