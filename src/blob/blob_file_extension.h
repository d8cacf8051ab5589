// BlobFileExtension: the file name extension (without the dot) for a blob's
// media type, from a fixed table of 23 types. Lookup ignores letter case,
// surrounding spaces and tabs and any parameters after ";".
#ifndef OVRA_BLOB_BLOB_FILE_EXTENSION_H_
#define OVRA_BLOB_BLOB_FILE_EXTENSION_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

struct BlobFileExtension {
  // Media type (lower case) to extension; built once, never changed.
  static const std::map<std::string, std::string, std::less<>>& table();
  // The extension for `mediaType`, or absent when the table has none.
  static std::optional<std::string> forType(std::string_view mediaType);
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_FILE_EXTENSION_H_
