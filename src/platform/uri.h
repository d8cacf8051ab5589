// URI references (RFC 3986 syntax): whether a text reads as one, and its
// scheme. Only ASCII URIs are read; characters outside the grammar (spaces,
// non-ASCII letters, a "%" not followed by two hexadecimal digits) make the
// text unreadable rather than being escaped on the fly.
#ifndef OVRA_PLATFORM_URI_H_
#define OVRA_PLATFORM_URI_H_

#include <optional>
#include <string>
#include <string_view>

namespace ovra::uri {

// The parts of a URI reference; absent parts are std::nullopt (an empty
// query "?" is present and empty). `path` is always present, maybe empty.
struct URIReference {
  std::optional<std::string> scheme;  // as written; schemes compare case-insensitively
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  friend bool operator==(const URIReference&, const URIReference&) = default;
};

// Reads `text` as a URI reference (an absolute URI or a relative reference);
// absent when it breaks the grammar.
std::optional<URIReference> parse(std::string_view text);

// True when `text` reads as a URI reference that has a scheme.
bool hasScheme(std::string_view text);

}  // namespace ovra::uri

#endif  // OVRA_PLATFORM_URI_H_
