/*
 * Runs ICU regular expressions on UTF-8 text, with a time and a stack limit on every match. Each
 * call takes its compiled pattern from one process-wide cache and builds a fresh matcher for its
 * own text, so threads share patterns but no matching state. A search reports why it gave no
 * answer, while the whole-match and replace functions fold every failure into an absent result or
 * the unchanged text.
 */
#include "platform/regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ovra::regex {
namespace {

// The backtracking stack a single search may use, in bytes.
constexpr std::int32_t kStackLimit = 4 * 1024 * 1024;
// Compiled patterns kept at most; the cache is emptied whole beyond this.
constexpr std::size_t kCacheCapacity = 256;
// Longer patterns are compiled every time rather than cached.
constexpr std::size_t kMaxCachedPatternBytes = 4096;

using Compiled = std::shared_ptr<const icu::RegexPattern>;  // null: does not compile

// Gives null for a pattern ICU rejects; the cache stores that null like any other result.
Compiled compile(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(source, 0, parseError, status));
  if (U_FAILURE(status) || !compiled) return nullptr;
  return Compiled(compiled.release());
}

// Maps pattern text to its compiled form. Callers receive shared ownership, so emptying the cache
// while another thread is matching does not free the pattern in use.
class PatternCache {
 public:
  Compiled get(std::string_view pattern) {
    if (pattern.size() > kMaxCachedPatternBytes) return compile(pattern);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = entries_.find(std::string(pattern));
      // This may be a stored null: a pattern known to be invalid is answered without compiling it
      // again.
      if (found != entries_.end()) return found->second;
    }
    // Compiled outside the lock: a slow pattern never blocks other searches.
    Compiled compiled = compile(pattern);
    // Two threads that miss on the same pattern both compile it; emplace keeps the first entry,
    // and each thread returns its own equivalent copy.
    std::lock_guard<std::mutex> lock(mutex_);
    // With 256 entries held, the next insertion clears them all and leaves one.
    if (entries_.size() >= kCacheCapacity) entries_.clear();
    entries_.emplace(std::string(pattern), compiled);
    return compiled;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Compiled> entries_;
};

PatternCache& cache() {
  // Built on first use; the language makes that initialization happen once even when threads race
  // to it.
  static PatternCache shared;
  return shared;
}

}  // namespace

Outcome search(std::string_view pattern, std::string_view text, std::int32_t timeLimit) {
  Compiled compiled = cache().get(pattern);
  if (!compiled) return Outcome::invalidPattern;
  // The matcher refers to this string rather than copying it, so the string is declared first and
  // destroyed last.
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
  if (U_FAILURE(status) || !matcher) return Outcome::timedOut;
  // ICU reads a limit of 0 as no limit at all, so zero and negative values become 1, the tightest
  // bound.
  matcher->setTimeLimit(timeLimit > 0 ? timeLimit : 1, status);
  matcher->setStackLimit(kStackLimit, status);
  if (U_FAILURE(status)) return Outcome::timedOut;
  bool found = matcher->find(status);
  // Checked before the result is used: find also returns false when it hits a limit, which would
  // otherwise pass for a plain non-match.
  if (U_FAILURE(status)) return Outcome::timedOut;  // time out, stack overflow, memory
  return found ? Outcome::match : Outcome::noMatch;
}

// Validating a pattern short enough to cache also leaves it there for a following search.
bool isValid(std::string_view pattern) { return cache().get(pattern) != nullptr; }

namespace {

icu::UnicodeString wide(std::string_view s) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

// A bounded matcher over `subject` (which must outlive it), or null.
std::unique_ptr<icu::RegexMatcher> boundedMatcher(const Compiled& compiled,
                                                  const icu::UnicodeString& subject) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
  if (U_FAILURE(status) || !matcher) return nullptr;
  matcher->setTimeLimit(kDefaultTimeLimit, status);
  matcher->setStackLimit(kStackLimit, status);
  if (U_FAILURE(status)) return nullptr;
  return matcher;
}

}  // namespace

// Absent covers an invalid pattern, text that does not match from start to end, and a limit
// reached. The pattern "(a+)-(b+)" on "aa-b" gives {"aa", "b"}; one without groups gives an empty
// but present vector on a match.
std::optional<std::vector<std::string>> wholeMatch(std::string_view pattern,
                                                   std::string_view text) {
  Compiled compiled = cache().get(pattern);
  if (!compiled) return std::nullopt;
  const icu::UnicodeString subject = wide(text);
  std::unique_ptr<icu::RegexMatcher> matcher = boundedMatcher(compiled, subject);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  // Starts at 1 because group 0 is the whole match, which equals the text.
  for (std::int32_t g = 1; g <= matcher->groupCount(); ++g) {
    std::string group;
    // A group that took no part in the match yields an empty string, just like one that matched
    // nothing.
    matcher->group(g, status).toUTF8String(group);
    if (U_FAILURE(status)) return std::nullopt;
    groups.push_back(std::move(group));
  }
  return groups;
}

std::string replaceAll(std::string_view pattern, std::string_view text,
                       std::string_view replacement) {
  Compiled compiled = cache().get(pattern);
  if (!compiled) return std::string(text);
  const icu::UnicodeString subject = wide(text);
  std::unique_ptr<icu::RegexMatcher> matcher = boundedMatcher(compiled, subject);
  if (!matcher) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The replacement follows ICU's syntax, where "$1" inserts a group and a backslash escapes:
  // "(a)(b)" with "$2$1" turns "ab" into "ba". A literal "$" therefore has to be escaped by the
  // caller.
  const icu::UnicodeString replaced = matcher->replaceAll(wide(replacement), status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  // Text that went through ICU comes back with ill-formed UTF-8 as U+FFFD even if nothing matched,
  // whereas the failure returns above keep the original bytes.
  replaced.toUTF8String(out);
  return out;
}

}  // namespace ovra::regex
