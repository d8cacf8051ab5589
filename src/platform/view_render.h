// Renderers of a view tree: a box of terminal cells with ANSI colours, and a
// PNG picture drawn with cairo.
//
// Both lay the tree out with the rules of view_layout.h in their own units and
// clip what runs past the box. Both draw any tree; neither changes it.
#ifndef OVRA_PLATFORM_VIEW_RENDER_H_
#define OVRA_PLATFORM_VIEW_RENDER_H_

#include <string>

#include "platform/view_tree.h"

namespace ovra::view {

struct TerminalBox {
  int columns = 0;  // border included
  int rows = 0;     // border included
  bool colour = true;  // ANSI colours and bold; false gives plain text
};

// The box as text: `rows` lines, each ended by "\n", a rounded border around a
// content area one cell in from the left and right border. Texts are measured
// and cut in display columns (text::displayWidth), so every line takes
// `columns` columns on the terminal, wide characters or not; a character of
// no width is written after the cell before it, taking none.
std::string renderTerminal(const View& root, const TerminalBox& box);

struct PictureBox {
  double width = 0;   // points
  double height = 0;  // points
  double scale = 2;   // pixels per point
};

// Draws the tree on a rounded card of the box's size (content 16 points in
// from each edge) and writes it to `path` as PNG, as writeOutputFile does ("-"
// for standard output; a link, FIFO or device is written through, never
// replaced). Throws FileError when the picture cannot be made or written.
void renderPicture(const View& root, const PictureBox& box, const std::string& path);

}  // namespace ovra::view

#endif  // OVRA_PLATFORM_VIEW_RENDER_H_
