// The JSON writer behind JSONValue::serialized, write, format and quote. See
// json_value.h for the layout of compact and pretty text.
//
// The writer recurses once per container level; the parser never returns a
// value nested deeper than kMaxDepth, so that depth is bounded for anything
// read back from text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/json_value.h"
#include "platform/text.h"

namespace ovra {

namespace {

// depth must not be negative, since the cast to size_t would turn it into a huge count. Depth 3
// gives 6 spaces.
void appendSpaces(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void appendNumber(std::string& out, double d) {
  // std::to_chars would write these as "inf" or "nan", and JSON has no number form for either.
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  // Both forms fit with room to spare, so the result's error code is not read: the integer branch
  // needs at most 15 digits and a sign, and the shortest form of a double at most 24 characters.
  char buf[40];
  char* end;
  // The bounds are tested before the cast so that the value is known to fit in int64_t.
  // 999999999999999 takes this branch, while 1e15 and 2.5 take the other one.
  if (d > -1e15 && d < 1e15 && d == std::trunc(d)) {
    // Whole numbers below 1e15 are written as plain integers; -0 becomes 0.
    end = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(d)).ptr;
  } else {
    end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    // The exponent as the shortest text that reads back: no "+" and no
    // leading zeros ("2e-4", "1e15" rather than "2e-04", "1e+15").
    if (char* e = static_cast<char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)))) {
      // keep marks where the exponent digits should start, and digits moves past what is dropped.
      // In "2e-04" keep stops after the "-", digits skips the "0", and copying "4" down gives
      // "2e-4". In "1e+15" keep stays on the "+", which "15" overwrites to give "1e15".
      char* digits = e + 1;
      char* keep = digits;
      if (*digits == '-') keep = ++digits;
      else if (*digits == '+') ++digits;
      while (digits + 1 < end && *digits == '0') ++digits;
      end = std::copy(digits, end, keep);
    }
  }
  out.append(buf, end);
}

// Strings and object keys both go through here. Each round copies a stretch of plain ASCII in one
// append, then handles what stopped it: a run of bytes from 0x80 up, or a single character to
// escape. For a"é that means "a" copied, the quote escaped, and the two bytes of é passed on as
// one run.
void appendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // The bytes are read as unsigned because char may be signed. A byte such as 0xC3 would then be
  // negative, pass the test for control characters and index kHex out of range.
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t plain = i;
    while (plain < n) {
      const std::uint8_t c = p[plain];
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++plain;
    }
    out.append(s.data() + i, plain - i);
    i = plain;
    // The plain stretch may have reached the end of the text, in which case there is no stopping
    // byte to read at p[i].
    if (i >= n) break;
    const std::uint8_t c = p[i];
    if (c >= 0x80) {
      // A run of non-ASCII bytes holds whole sequences (ASCII bytes end every
      // ill-formed one), so it can be checked and repaired on its own.
      std::size_t end = i;
      while (end < n && p[end] >= 0x80) ++end;
      text::appendRepairedUTF8(out, s.substr(i, end - i));
      i = end;
      // i already stands just after the run, so the increment at the bottom of the loop must be
      // skipped or the next character would be lost.
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
  }
  out.push_back('"');
}

// Strings and null count as scalars. An empty array or object does not, although it is written on
// one line itself.
bool isScalar(const JSONValue& v) {
  const JSONValue::Kind k = v.kind();
  return k != JSONValue::Kind::array && k != JSONValue::Kind::object;
}

}  // namespace

std::string JSONValue::serialized(bool pretty) const {
  std::string out;
  write(out, 0, pretty);
  return out;
}

// Text is appended and into is never cleared. The first line of the value gets no indentation
// here, because the caller has already written the spaces or the key before it. indent serves only
// the inner lines and the closing bracket.
void JSONValue::write(std::string& into, int indent, bool pretty) const {
  switch (kind()) {
    case Kind::null:
      into.append("null");
      return;
    case Kind::boolean:
      into.append(std::get<bool>(v_) ? "true" : "false");
      return;
    case Kind::number:
      appendNumber(into, std::get<double>(v_));
      return;
    case Kind::string:
      appendQuoted(into, std::get<std::string>(v_));
      return;
    case Kind::array: {
      const Array& array = std::get<Array>(v_);
      // Empty containers leave early, since the pretty layout below would otherwise put a line
      // feed between the two brackets.
      if (array.empty()) {
        into.append("[]");
        return;
      }
      // Compact text is one line whatever it holds. In pretty mode a single container among the
      // elements, even an empty one as in [1, []], spreads the whole array over several lines.
      bool oneLine = !pretty;
      if (pretty) {
        oneLine = true;
        for (const JSONValue& element : array) {
          if (!isScalar(element)) {
            oneLine = false;
            break;
          }
        }
      }
      into.push_back('[');
      if (oneLine) {
        const char* separator = pretty ? ", " : ",";
        for (std::size_t i = 0; i < array.size(); ++i) {
          if (i > 0) into.append(separator);
          // Passing false loses nothing: in pretty mode this branch holds only scalars, whose text
          // does not depend on the flag, and in compact mode the flag is false already.
          array[i].write(into, indent + 1, false);
        }
        into.push_back(']');
        return;
      }
      into.push_back('\n');
      for (std::size_t i = 0; i < array.size(); ++i) {
        appendSpaces(into, indent + 1);
        array[i].write(into, indent + 1, true);
        if (i + 1 < array.size()) into.push_back(',');
        into.push_back('\n');
      }
      // The closing bracket goes back to the depth of the container itself, one level less than
      // its elements, and so lines up with the line on which the container was opened.
      appendSpaces(into, indent);
      into.push_back(']');
      return;
    }
    case Kind::object: {
      const JSONObject& object = std::get<JSONObject>(v_);
      if (object.isEmpty()) {
        into.append("{}");
        return;
      }
      into.push_back('{');
      // Unlike arrays, a non-empty object has no one-line form in pretty mode: {"a":1} takes three
      // lines, with the member indented by two spaces.
      if (!pretty) {
        bool first = true;
        for (const JSONObject::Entry& entry : object) {
          if (!first) into.push_back(',');
          first = false;
          appendQuoted(into, entry.key);
          into.push_back(':');
          entry.value.write(into, indent + 1, false);
        }
        into.push_back('}');
        return;
      }
      into.push_back('\n');
      const std::size_t count = object.size();
      std::size_t i = 0;
      for (const JSONObject::Entry& entry : object) {
        appendSpaces(into, indent + 1);
        appendQuoted(into, entry.key);
        into.append(": ");
        // The value starts on the line of its key but is given the member's depth, so a nested
        // container closes under that key.
        entry.value.write(into, indent + 1, true);
        // i is raised before the comparison, so it equals count at the last member, and no comma
        // follows that one. JSON does not allow a trailing comma.
        if (++i < count) into.push_back(',');
        into.push_back('\n');
      }
      appendSpaces(into, indent);
      into.push_back('}');
      return;
    }
  }
}

// This shares appendNumber with write, so a number formatted alone has the same text as inside a
// document.
std::string JSONValue::format(double number) {
  std::string out;
  appendNumber(out, number);
  return out;
}

std::string JSONValue::quote(std::string_view text) {
  std::string out;
  // The two extra bytes are for the enclosing quotes. The size is exact when nothing needs
  // escaping; each escape makes the string longer than the reservation.
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

}  // namespace ovra
