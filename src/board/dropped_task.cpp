#include "board/dropped_task.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

#include "platform/text.h"
#include "platform/uri.h"

namespace ovra {

namespace {

// The byte length of the first `count` user-perceived characters of `s`
// (all of it when it has fewer).
std::size_t graphemePrefixLength(std::string_view s, std::size_t count) {
  if (text::isASCII(s)) {
    // In ASCII only CR LF forms a cluster of more than one character.
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n)
      i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    return i;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  if (U_FAILURE(status)) return s.size();
  std::unique_ptr<UText, UText* (*)(UText*)> textGuard(ut, utext_close);
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) return s.size();
  std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> guard(it, ubrk_close);
  ubrk_setUText(it, ut, &status);
  if (U_FAILURE(status)) return s.size();
  // With UTF-8 text the break offsets are byte offsets.
  std::int32_t end = ubrk_first(it);
  for (std::size_t n = 0; n < count; ++n) {
    const std::int32_t next = ubrk_next(it);
    if (next == UBRK_DONE) break;
    end = next;
  }
  return static_cast<std::size_t>(end);
}

// A text of more than `maxTitleLength` characters cut to 119 of them,
// trimmed, with "…" appended; a shorter one unchanged.
std::string shortened(std::string_view s) {
  if (text::graphemeCount(s) <= DroppedTask::maxTitleLength) return std::string(s);
  const std::string_view head = s.substr(0, graphemePrefixLength(s, DroppedTask::maxTitleLength - 1));
  return std::string(text::trimWhitespace(head)) + "…";
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The host part of an authority: without user information and port.
std::string_view hostOf(std::string_view authority) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; absent when an escape is malformed or the result
// is not well-formed UTF-8.
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int high = hexDigit(s[i + 1]);
    const int low = hexDigit(s[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (text::repairUTF8(out) != out) return std::nullopt;
  return out;
}

// The address with "(" and ")" escaped, safe inside a markdown link target.
std::string escapedParentheses(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    if (c == '(') {
      out += "%28";
    } else if (c == ')') {
      out += "%29";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> DroppedTask::link(std::string_view text) {
  if (text.find(' ') != std::string_view::npos) return std::nullopt;
  const std::optional<uri::URIReference> parsed = uri::parse(text);
  if (!parsed || !parsed->scheme || !parsed->authority) return std::nullopt;
  const std::string& scheme = *parsed->scheme;
  const bool web = (scheme.size() == 4 && startsWithIgnoringCase(scheme, "http")) ||
                   (scheme.size() == 5 && startsWithIgnoringCase(scheme, "https"));
  if (!web || hostOf(*parsed->authority).empty()) return std::nullopt;
  return std::string(text);
}

std::string DroppedTask::name(std::string_view address) {
  std::string_view s = address;
  for (std::string_view prefix : {"https://", "http://", "www."})
    if (startsWithIgnoringCase(s, prefix)) s.remove_prefix(prefix.size());
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (std::optional<std::string> decoded = percentDecoded(s)) return *decoded;
  return std::string(s);
}

std::optional<DroppedTask> DroppedTask::make(std::string_view input) {
  std::vector<std::string_view> lines;
  std::string unified;
  unified.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    unified += input[i];
  }
  std::string_view rest = unified;
  while (true) {
    const std::size_t nl = rest.find('\n');
    lines.push_back(text::trimWhitespace(rest.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  // A line of nothing but white space and line breaks other than "\n" (a
  // lone "\r", U+2028) is empty too: it would make a blank title.
  std::size_t headIndex = 0;
  while (headIndex < lines.size() && text::trimWhitespaceAndNewlines(lines[headIndex]).empty()) ++headIndex;
  if (headIndex == lines.size()) return std::nullopt;
  const std::string_view head = lines[headIndex];
  std::string tail;
  for (std::size_t i = headIndex + 1; i < lines.size(); ++i) {
    if (i > headIndex + 1) tail += '\n';
    tail += lines[i];
  }
  const std::string notes(text::trimWhitespaceAndNewlines(tail));

  if (notes.empty()) {
    if (std::optional<std::string> address = link(head)) {
      // A link whose readable name is blank ("https://www./") keeps its
      // address as the title, like any other text.
      const std::string title = shortened(name(*address));
      if (!text::trimWhitespaceAndNewlines(title).empty())
        return DroppedTask{title, "[" + title + "](" + escapedParentheses(*address) + ")"};
    }
  }
  if (text::graphemeCount(head) <= maxTitleLength) return DroppedTask{std::string(head), notes};
  std::string full(head);
  if (!notes.empty()) full += "\n\n" + notes;
  return DroppedTask{shortened(head), std::move(full)};
}

}  // namespace ovra
