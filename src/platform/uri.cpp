#include "platform/uri.h"

#include <cstddef>

namespace ovra::uri {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Whether every character of `s` is unreserved, a sub-delimiter, one of
// `extra`, or part of a well-formed percent escape.
bool allowed(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c)) continue;
    if (extra.find(c) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

bool validIPv6(std::string_view s) {
  // Hex groups, colons, at most one "::", with an optional dotted IPv4 tail.
  if (s.empty()) return false;
  int groups = 0;
  bool doubleColon = false;
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    doubleColon = true;
    i = 2;
  } else if (s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    std::size_t start = i;
    while (i < s.size() && isHex(s[i]) && i - start < 5) ++i;
    std::size_t len = i - start;
    if (i < s.size() && s[i] == '.') {
      // IPv4 tail: digits and dots to the end.
      std::string_view tail = s.substr(start);
      int parts = 0;
      std::size_t j = 0;
      while (j <= tail.size()) {
        std::size_t k = j;
        while (k < tail.size() && isDigit(tail[k])) ++k;
        if (k == j || k - j > 3) return false;
        int value = 0;
        for (std::size_t m = j; m < k; ++m) value = value * 10 + (tail[m] - '0');
        if (value > 255) return false;
        ++parts;
        if (k == tail.size()) break;
        if (tail[k] != '.') return false;
        j = k + 1;
      }
      if (parts != 4) return false;
      groups += 2;
      i = s.size();
      break;
    }
    if (len == 0 || len > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (doubleColon) return false;
      doubleColon = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // a single trailing colon
    }
  }
  return doubleColon ? groups < 8 : groups == 8;
}

bool validHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return false;
    std::string_view inner = host.substr(1, host.size() - 2);
    if (!inner.empty() && (inner[0] == 'v' || inner[0] == 'V')) {
      // IPvFuture: "v" HEXDIG+ "." ( unreserved / sub-delims / ":" )+
      std::size_t i = 1;
      while (i < inner.size() && isHex(inner[i])) ++i;
      if (i == 1 || i >= inner.size() || inner[i] != '.' || i + 1 >= inner.size()) return false;
      std::string_view rest = inner.substr(i + 1);
      for (char c : rest) {
        if (!(isUnreserved(c) || isSubDelim(c) || c == ':')) return false;
      }
      return true;
    }
    return validIPv6(inner);
  }
  return allowed(host, "");
}

bool validAuthority(std::string_view authority) {
  std::string_view rest = authority;
  std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    if (!allowed(rest.substr(0, at), ":")) return false;
    rest = rest.substr(at + 1);
  }
  // The port follows the last colon outside an IP literal.
  std::size_t bracket = rest.rfind(']');
  std::size_t colon = rest.rfind(':');
  std::string_view host = rest;
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    std::string_view port = rest.substr(colon + 1);
    for (char c : port) {
      if (!isDigit(c)) return false;
    }
    host = rest.substr(0, colon);
  }
  return validHost(host);
}

}  // namespace

namespace {

// The parts as views into the text; the grammar is checked on the way.
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

// Cuts the part after the first `mark` off `rest` into `part`. The query and
// the fragment share one grammar (path characters, "/" and "?"); false when
// the part breaks it.
bool cutPart(std::string_view& rest, char mark, std::optional<std::string_view>& part) {
  std::size_t at = rest.find(mark);
  if (at == std::string_view::npos) return true;
  std::string_view tail = rest.substr(at + 1);
  if (!allowed(tail, ":@/?")) return false;
  part = tail;
  rest = rest.substr(0, at);
  return true;
}

std::optional<Parts> split(std::string_view text) {
  Parts parts;
  std::string_view rest = text;

  // The fragment first: a "?" after "#" belongs to the fragment.
  if (!cutPart(rest, '#', parts.fragment)) return std::nullopt;
  if (!cutPart(rest, '?', parts.query)) return std::nullopt;

  // A scheme is letters, digits, "+", "-", "." after a first letter, ended by
  // ":" before any "/". Without one, a first segment holding ":" is invalid.
  std::size_t colon = rest.find(':');
  std::size_t slash = rest.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = rest.substr(0, colon);
    if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;
    for (char c : scheme) {
      if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    parts.scheme = scheme;
    rest = rest.substr(colon + 1);
  }

  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    if (!validAuthority(authority)) return std::nullopt;
    parts.authority = authority;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (!allowed(rest, ":@/")) return std::nullopt;
  parts.path = rest;
  return parts;
}

std::optional<std::string> owned(const std::optional<std::string_view>& view) {
  if (!view) return std::nullopt;
  return std::string(*view);
}

}  // namespace

std::optional<URIReference> parse(std::string_view text) {
  std::optional<Parts> parts = split(text);
  if (!parts) return std::nullopt;
  URIReference ref;
  ref.scheme = owned(parts->scheme);
  ref.authority = owned(parts->authority);
  ref.path = std::string(parts->path);
  ref.query = owned(parts->query);
  ref.fragment = owned(parts->fragment);
  return ref;
}

bool hasScheme(std::string_view text) {
  std::optional<Parts> parts = split(text);
  return parts && parts->scheme.has_value();
}

}  // namespace ovra::uri
