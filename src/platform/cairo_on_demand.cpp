// The cairo calls of the picture renderer, bound when the first picture is
// drawn instead of when the process starts.
//
// cairo brings X11, fontconfig, freetype, libpng and a dozen more shared
// libraries with it; linked directly, every process pays the dynamic linker
// for all of them, though only `widget --png` draws. So nothing links cairo:
// each function the renderer calls is defined here with cairo's own
// declaration (from <cairo.h>, so a wrong signature does not compile) and
// forwards to the same function of "libcairo.so.2", opened on first use and
// kept until the process ends. When the library cannot be opened or lacks a
// function, the call throws FileError, which renderPicture declares; the
// first call it makes creates the surface, so nothing is half made then.
//
// A function the renderer starts to call must be added here (the link fails
// until it is).
#include <cairo.h>
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/file_error.h"

namespace ovra::view {
namespace {

constexpr const char* kLibrary = "libcairo.so.2";

void* library() {
  static std::once_flag once;
  static void* handle = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      failure = reason != nullptr ? reason : "cannot be opened";
    }
  });
  if (handle == nullptr) throw FileError("draw", kLibrary, 0, failure);
  return handle;
}

// The library's function `name`, of the type cairo.h declares for it.
template <typename Function>
Function* bound(const char* name) {
  void* symbol = ::dlsym(library(), name);
  if (symbol == nullptr) throw FileError("draw", kLibrary, 0, std::string("no function ") + name);
  return reinterpret_cast<Function*>(symbol);
}

}  // namespace
}  // namespace ovra::view

// Each forwarder looks its function up once.
#define OVRA_CAIRO(result, name, parameters, arguments)                       \
  extern "C" result name parameters {                                         \
    static decltype(&name) const bound_ = ovra::view::bound<decltype(name)>(#name); \
    return bound_ arguments;                                                  \
  }

OVRA_CAIRO(cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height),
           (format, width, height))
OVRA_CAIRO(cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface))
OVRA_CAIRO(const char*, cairo_status_to_string, (cairo_status_t status), (status))
OVRA_CAIRO(void, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
OVRA_CAIRO(void, cairo_surface_flush, (cairo_surface_t * surface), (surface))
OVRA_CAIRO(cairo_status_t, cairo_surface_write_to_png_stream,
           (cairo_surface_t * surface, cairo_write_func_t write, void* closure), (surface, write, closure))
OVRA_CAIRO(cairo_t*, cairo_create, (cairo_surface_t * target), (target))
OVRA_CAIRO(void, cairo_destroy, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_save, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_restore, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_scale, (cairo_t * cr, double sx, double sy), (cr, sx, sy))
OVRA_CAIRO(void, cairo_translate, (cairo_t * cr, double tx, double ty), (cr, tx, ty))
OVRA_CAIRO(void, cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue),
           (cr, red, green, blue))
OVRA_CAIRO(void, cairo_set_source_rgba, (cairo_t * cr, double red, double green, double blue, double alpha),
           (cr, red, green, blue, alpha))
OVRA_CAIRO(void, cairo_set_line_width, (cairo_t * cr, double width), (cr, width))
OVRA_CAIRO(void, cairo_new_path, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_close_path, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_move_to, (cairo_t * cr, double x, double y), (cr, x, y))
OVRA_CAIRO(void, cairo_line_to, (cairo_t * cr, double x, double y), (cr, x, y))
OVRA_CAIRO(void, cairo_arc, (cairo_t * cr, double xc, double yc, double radius, double angle1, double angle2),
           (cr, xc, yc, radius, angle1, angle2))
OVRA_CAIRO(void, cairo_rectangle, (cairo_t * cr, double x, double y, double width, double height),
           (cr, x, y, width, height))
OVRA_CAIRO(void, cairo_fill, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_stroke, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_clip, (cairo_t * cr), (cr))
OVRA_CAIRO(void, cairo_select_font_face,
           (cairo_t * cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight),
           (cr, family, slant, weight))
OVRA_CAIRO(void, cairo_set_font_size, (cairo_t * cr, double size), (cr, size))
OVRA_CAIRO(void, cairo_font_extents, (cairo_t * cr, cairo_font_extents_t * extents), (cr, extents))
OVRA_CAIRO(void, cairo_text_extents, (cairo_t * cr, const char* utf8, cairo_text_extents_t* extents),
           (cr, utf8, extents))
OVRA_CAIRO(void, cairo_show_text, (cairo_t * cr, const char* utf8), (cr, utf8))

#undef OVRA_CAIRO
