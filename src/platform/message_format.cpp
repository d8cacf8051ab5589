#include "platform/message_format.h"

#include <cstddef>
#include <optional>

namespace ovra {
namespace {

void append(std::string& out, const MessageArgument& argument) {
  if (const auto* number = std::get_if<std::int64_t>(&argument)) {
    out += std::to_string(*number);
  } else {
    out += std::get<std::string>(argument);
  }
}

// Reads "N$" at `at`; returns N (from 1) and moves past it, else absent.
std::optional<std::size_t> readPosition(std::string_view key, std::size_t& at) {
  std::size_t i = at;
  std::size_t value = 0;
  while (i < key.size() && key[i] >= '0' && key[i] <= '9' && value < 1000) {
    value = value * 10 + static_cast<std::size_t>(key[i] - '0');
    ++i;
  }
  if (i == at || i >= key.size() || key[i] != '$' || value == 0) return std::nullopt;
  at = i + 1;
  return value;
}

}  // namespace

std::string formatMessage(std::string_view key, std::initializer_list<MessageArgument> arguments) {
  std::string out;
  out.reserve(key.size() + 16);
  std::size_t next = 0;  // the argument that the next unnumbered specifier takes
  std::size_t i = 0;
  while (i < key.size()) {
    const std::size_t percent = key.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(key.substr(i));
      break;
    }
    out.append(key.substr(i, percent - i));
    if (percent + 1 < key.size() && key[percent + 1] == '%') {
      out += '%';
      i = percent + 2;
      continue;
    }
    std::size_t at = percent + 1;
    const std::optional<std::size_t> position = readPosition(key, at);
    std::size_t length = 0;
    if (key.substr(at, 3) == "lld") {
      length = 3;
    } else if (key.substr(at, 1) == "@") {
      length = 1;
    }
    const std::size_t index = position ? *position - 1 : next;
    if (length == 0 || index >= arguments.size()) {
      // Not a specifier of ours, or nothing to put there: keep it as written.
      out += '%';
      i = percent + 1;
      continue;
    }
    append(out, *(arguments.begin() + static_cast<std::ptrdiff_t>(index)));
    if (!position) ++next;
    i = at + length;
  }
  return out;
}

}  // namespace ovra
