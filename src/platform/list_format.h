// Joining texts into one list phrase, by the locale's rules for a list of
// the "and" type at standard width: "A", "A and B", "A, B, and C" in English.
//
// formatList(items, locale) uses ICU's list formatter for the given locale
// (an ICU locale name such as "en_US" or "de"), or for the process's default
// locale when none is given. Never fails: an empty list gives "", and should
// ICU be unable to format, the items are joined the English way. Items are
// UTF-8; ill-formed sequences come out as U+FFFD.
#ifndef OVRA_PLATFORM_LIST_FORMAT_H_
#define OVRA_PLATFORM_LIST_FORMAT_H_

#include <optional>
#include <string>
#include <vector>

namespace ovra {

std::string formatList(const std::vector<std::string>& items,
                       const std::optional<std::string>& locale = std::nullopt);

}  // namespace ovra

#endif  // OVRA_PLATFORM_LIST_FORMAT_H_
