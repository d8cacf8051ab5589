// Regular-expression search on ICU's engine (ICU pattern syntax: \d and \s
// are Unicode classes, "$" also matches before a final line break).
//
// Patterns may come from stored data, so every search is bounded: it runs with
// a limit on the engine's work and on its backtracking stack. A pattern that
// does not compile, or a search that exceeds a limit, is reported as such and
// never hangs or throws. Compiled patterns are kept in a small process-wide
// cache (guarded by its own mutex, emptied whole when full); searches are safe
// from any thread.
#ifndef OVRA_PLATFORM_REGEX_H_
#define OVRA_PLATFORM_REGEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::regex {

enum class Outcome { match, noMatch, invalidPattern, timedOut };

// The default work limit of one search, in the engine's time-limit units
// (each a few thousand matching steps, on the order of a millisecond).
inline constexpr std::int32_t kDefaultTimeLimit = 500;

// Searches `text` (UTF-8; ill-formed bytes read as U+FFFD) for `pattern`
// anywhere, unanchored. `timeLimit` must be positive.
Outcome search(std::string_view pattern, std::string_view text,
               std::int32_t timeLimit = kDefaultTimeLimit);

// True when `pattern` found a match; false for no match, a pattern that does
// not compile, and a search that ran out of its limits.
inline bool contains(std::string_view pattern, std::string_view text) {
  return search(pattern, text) == Outcome::match;
}

// Whether the pattern compiles.
bool isValid(std::string_view pattern);

// Matches `pattern` against the whole of `text`: its capture groups, group 1
// first (a group that took no part in the match is empty); absent for no
// whole match, a pattern that does not compile, or a search over its limits.
std::optional<std::vector<std::string>> wholeMatch(std::string_view pattern, std::string_view text);

// `text` with every match of `pattern` replaced by `replacement`, in which
// "$1" stands for group 1 and "\\$" for a dollar sign. The text as given
// when the pattern does not compile or the replacement runs over its limits.
std::string replaceAll(std::string_view pattern, std::string_view text,
                       std::string_view replacement);

}  // namespace ovra::regex

#endif  // OVRA_PLATFORM_REGEX_H_
