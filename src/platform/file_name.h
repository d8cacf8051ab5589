// Safe file name components: the check every routine runs before text that
// comes from a file or a user (a board identifier, say) becomes part of a
// file name in a data folder.
#ifndef OVRA_PLATFORM_FILE_NAME_H_
#define OVRA_PLATFORM_FILE_NAME_H_

#include <cstddef>
#include <string_view>

namespace ovra {

// Whether `text` may stand inside a file name without leaving the folder or
// naming something else: not empty, not "." or "..", no "/" and no NUL, at
// most `maxBytes` bytes (200 by default, so that a prefix and a suffix still
// fit a file name).
bool isSafeFileNameComponent(std::string_view text, std::size_t maxBytes = 200);

}  // namespace ovra

#endif  // OVRA_PLATFORM_FILE_NAME_H_
