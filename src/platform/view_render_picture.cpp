/*
 * Draws a view tree as a card on a cairo image surface and writes it out as PNG. One cairo context
 * serves both measuring and drawing: the metrics select fonts on it while the layout runs, and the
 * draw loop then selects them again for each text. The context is scaled first, so everything
 * after that works in points. The layout is complete before its first item is drawn, and the
 * picture is encoded in memory before the output is touched.
 */
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/file_error.h"
#include "platform/view_layout.h"
#include "platform/view_render.h"
#include "platform/output_file.h"

// Fontconfig, under cairo's text, keeps its font configuration until the
// process ends; a leak checker in a sanitizer build must not count that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Keeps the leak checker from printing a table of the suppressions it matched.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace ovra::view {

namespace {

constexpr double kInset = 16;  // points from the card's edge to its content
constexpr double kCorner = 22;
constexpr const char* kFace = "DejaVu Sans";

struct RGB {
  double r, g, b;
};

// Components run from 0 to 1, as cairo takes them. The final return answers for a value outside
// the enumerators.
RGB rgbOf(Colour colour) {
  switch (colour) {
    case Colour::primary: return {0.11, 0.11, 0.12};
    case Colour::secondary: return {0.50, 0.50, 0.53};
    case Colour::red: return {0.90, 0.22, 0.21};
    case Colour::orange: return {0.96, 0.55, 0.10};
    case Colour::yellow: return {0.85, 0.68, 0.05};
    case Colour::tint: return {0.00, 0.45, 0.90};
  }
  return {0, 0, 0};
}

// Only the custom style reads the font's own size, and a size of zero or less falls back to 15.
double pointSize(const Font& font) {
  switch (font.style) {
    case TextStyle::caption: return 12;
    case TextStyle::callout: return 15;
    case TextStyle::custom: return font.size > 0 ? font.size : 15;
  }
  return 15;
}

using Context = std::unique_ptr<cairo_t, void (*)(cairo_t*)>;
using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// Changes the state of the context and does not restore it, so the last font measured stays
// selected. Select the font before each measurement or drawing of text.
void useFont(cairo_t* cr, const Font& font) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                         font.semibold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, pointSize(font));
}

// Measures with the same cairo context the picture is drawn on, in points.
class PictureMetrics final : public Metrics {
 public:
  explicit PictureMetrics(cairo_t* cr) : cr_(cr) {}
  double textWidth(std::string_view text, const Font& font) const override {
    useFont(cr_, font);
    cairo_text_extents_t extents;
    // The copy gives cairo the terminating zero that a string view need not have. The advance is
    // used rather than the ink width, because it counts spaces at the end and the room around the
    // letters.
    cairo_text_extents(cr_, std::string(text).c_str(), &extents);
    return extents.x_advance;
  }
  // Rounded up to whole points: size 12 gives 15, and size 15 gives 18.75, so 19.
  double lineHeight(const Font& font) const override { return std::ceil(pointSize(font) * 1.25); }
  double horizontal(double points) const override { return points; }
  double vertical(double points) const override { return points; }
  Size circle(double diameter) const override { return {diameter, diameter}; }
  Size image(const Font& font) const override {
    // A little larger than the text beside it: size 15 gives 17.25, so a square of 18.
    const double side = std::ceil(pointSize(font) * 1.15);
    return {side, side};
  }
  double dividerThickness() const override { return 1; }

 private:
  cairo_t* cr_;
};

void setColour(cairo_t* cr, Colour colour) {
  const RGB rgb = rgbOf(colour);
  cairo_set_source_rgb(cr, rgb.r, rgb.g, rgb.b);
}

// The few system images the widgets name, drawn as simple strokes inside
// their frame: a ring with a pause, a check or a play mark.
void drawSymbol(cairo_t* cr, std::string_view name, Rect frame, Colour colour) {
  const double cx = frame.x + frame.width / 2;
  const double cy = frame.y + frame.height / 2;
  // One point is kept free inside the frame for the outer half of the stroke. A frame of 18 gives
  // a radius of 8 and a line of about 1.33, which reaches 8.67 from the centre, within the 9
  // available.
  const double r = std::min(frame.width, frame.height) / 2 - 1;
  setColour(cr, colour);
  cairo_set_line_width(cr, std::max(1.0, r / 6));
  // Showing text leaves a current point behind, and an arc would be joined to it by a straight
  // line.
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  // The marks scale with the ring: a radius of 8 gives 3.2, so the pause bars stand 2 to each side
  // of the centre and reach 3.2 up and down. A name not matched below leaves the plain ring.
  const double u = r / 2.5;
  if (name == "pause.circle") {
    cairo_move_to(cr, cx - u / 1.6, cy - u);
    cairo_line_to(cr, cx - u / 1.6, cy + u);
    cairo_move_to(cr, cx + u / 1.6, cy - u);
    cairo_line_to(cr, cx + u / 1.6, cy + u);
    cairo_stroke(cr);
  } else if (name == "checkmark.circle") {
    cairo_move_to(cr, cx - u, cy);
    cairo_line_to(cr, cx - u / 4, cy + u * 0.8);
    cairo_line_to(cr, cx + u * 1.1, cy - u * 0.8);
    cairo_stroke(cr);
  } else if (name == "play.circle") {
    cairo_move_to(cr, cx - u / 2, cy - u);
    cairo_line_to(cr, cx + u, cy);
    cairo_line_to(cr, cx - u / 2, cy + u);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// Four quarter circles, clockwise from the top right since y grows downwards; cairo adds the
// straight edges between them. The radius must not exceed half of either side, or the corners
// would overlap; the caller caps it.
void roundedRect(cairo_t* cr, double w, double h, double radius) {
  cairo_new_path(cr);
  cairo_arc(cr, w - radius, radius, radius, -std::numbers::pi / 2, 0);
  cairo_arc(cr, w - radius, h - radius, radius, 0, std::numbers::pi / 2);
  cairo_arc(cr, radius, h - radius, radius, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, radius, radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

}  // namespace

void renderPicture(const View& root, const PictureBox& box, const std::string& path) {
  // Rounded up so that a part of a pixel is not cut off: 155.3 points at scale 2 make 311 pixels.
  // A side below one point counts as one for the image.
  const int width = static_cast<int>(std::ceil(std::max(box.width, 1.0) * box.scale));
  const int height = static_cast<int>(std::ceil(std::max(box.height, 1.0) * box.scale));
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  // Cairo reports a failed creation through the status of the object it returns, not through a
  // null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw FileError("draw", path, 0, cairo_status_to_string(cairo_surface_status(surface.get())));
  Context context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_scale(cr, box.scale, box.scale);

  // The card: the tertiary fill of a widget's container.
  roundedRect(cr, box.width, box.height, std::min(kCorner, std::min(box.width, box.height) / 2));
  // Only the card is filled; the image starts out transparent, so the area outside the rounded
  // corners stays so.
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.96);
  cairo_fill(cr);

  cairo_save(cr);
  // The clip is set before the origin moves, so it is given from the card's edge. After the
  // translation, the layout's origin is the content's top left corner.
  cairo_rectangle(cr, kInset, kInset, box.width - 2 * kInset, box.height - 2 * kInset);
  cairo_clip(cr);
  cairo_translate(cr, kInset, kInset);
  const PictureMetrics metrics(cr);
  for (const DrawItem& item : layout(root, box.width - 2 * kInset, box.height - 2 * kInset, metrics)) {
    if (const auto* text = std::get_if<DrawText>(&item)) {
      useFont(cr, text->font);
      cairo_font_extents_t font;
      cairo_font_extents(cr, &font);
      setColour(cr, text->colour);
      // Centres the font's own height in the line's frame, then goes down by the ascent to the
      // baseline. A frame of 19 at y 0 with a font height of 17 and an ascent of 14 gives 1 + 14 =
      // 15.
      const double baseline = text->frame.y + (text->frame.height - font.height) / 2 + font.ascent;
      cairo_move_to(cr, text->frame.x, baseline);
      cairo_show_text(cr, text->line.c_str());
    } else if (const auto* circle = std::get_if<DrawCircle>(&item)) {
      setColour(cr, circle->fill);
      // Drops the point a text drawn before may have left, which the arc would otherwise be
      // connected to.
      cairo_new_path(cr);
      cairo_arc(cr, circle->frame.x + circle->frame.width / 2, circle->frame.y + circle->frame.height / 2,
                std::min(circle->frame.width, circle->frame.height) / 2, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
    } else if (const auto* divider = std::get_if<DrawDivider>(&item)) {
      // Translucent black, so the card's colour shows through the line.
      cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
      cairo_rectangle(cr, divider->frame.x, divider->frame.y, divider->frame.width, divider->frame.height);
      cairo_fill(cr);
    } else if (const auto* image = std::get_if<DrawImage>(&item)) {
      drawSymbol(cr, image->systemName, image->frame, image->colour);
    } else if (const auto* button = std::get_if<DrawButton>(&item)) {
      drawSymbol(cr, button->systemImage, button->frame, button->tint);
    }
  }
  cairo_restore(cr);
  cairo_surface_flush(surface.get());
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo hands over the encoded picture in pieces, which are appended in order.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  // Thrown before the output is written, so a failed encoding does not reach `path`.
  if (status != CAIRO_STATUS_SUCCESS) throw FileError("draw", path, 0, cairo_status_to_string(status));
  writeOutputFile(path, png);
}

}  // namespace ovra::view
