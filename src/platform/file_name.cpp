/*
 * Vets a name by its bytes alone; dots within longer text, as in "a..b", pass.
 */
#include "platform/file_name.h"

namespace ovra {

bool isSafeFileNameComponent(std::string_view text, std::size_t maxBytes) {
  if (text.empty() || text == "." || text == ".." || text.size() > maxBytes) return false;
  return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

}  // namespace ovra
