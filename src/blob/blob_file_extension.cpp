/*
 * Reduces a media type to a bare lower-case key and looks it up in a fixed table, where a type the
 * table lacks yields no extension rather than an error.
 */
#include "blob/blob_file_extension.h"

#include "platform/text.h"

namespace ovra {

const std::map<std::string, std::string, std::less<>>& BlobFileExtension::table() {
  // Built on the first call and shared by later ones. Keys must be lower case, because forType
  // lowers its text before the lookup and would never match a capital.
  static const std::map<std::string, std::string, std::less<>> kTable = {
      {"audio/mp4", "m4a"},        {"audio/x-m4a", "m4a"},     {"audio/aac", "aac"},
      {"audio/mpeg", "mp3"},       {"audio/wav", "wav"},       {"audio/x-wav", "wav"},
      {"audio/aiff", "aiff"},      {"audio/x-aiff", "aiff"},   {"audio/flac", "flac"},
      {"audio/ogg", "ogg"},        {"audio/opus", "opus"},     {"image/png", "png"},
      {"image/jpeg", "jpg"},       {"image/gif", "gif"},       {"image/heic", "heic"},
      {"image/webp", "webp"},      {"image/svg+xml", "svg"},   {"video/mp4", "mp4"},
      {"video/quicktime", "mov"},  {"application/pdf", "pdf"}, {"application/json", "json"},
      {"text/plain", "txt"},       {"text/markdown", "md"},
  };
  return kTable;
}

std::optional<std::string> BlobFileExtension::forType(std::string_view mediaType) {
  // The first non-empty piece between semicolons (leading empty pieces are
  // skipped), or the whole text when there is none.
  std::string_view piece = mediaType;
  std::string_view rest = mediaType;
  // ";;Audio/MP4; x=1" skips two empty pieces and stops at "Audio/MP4". A piece of spaces is not
  // empty: " ;image/png" stops at " ", which trims to an empty key and finds nothing.
  while (!rest.empty()) {
    std::size_t semicolon = rest.find(';');
    std::string_view candidate = rest.substr(0, semicolon);
    if (!candidate.empty()) {
      piece = candidate;
      break;
    }
    if (semicolon == std::string_view::npos) break;
    rest = rest.substr(semicolon + 1);
  }
  std::string_view trimmed = text::trimWhitespace(piece);
  std::string key(trimmed);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto found = table().find(key);
  if (found == table().end()) return std::nullopt;
  return found->second;
}

}  // namespace ovra
