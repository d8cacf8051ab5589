// Test support for terminal drawings: the columns a line takes as a terminal
// counts them, with the C library's wcwidth under a UTF-8 locale, apart from
// the code under test. Header-only so that every test binary can include it.
#ifndef OVRA_TESTS_PLATFORM_TERMINAL_COLUMNS_H_
#define OVRA_TESTS_PLATFORM_TERMINAL_COLUMNS_H_

#include <clocale>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::testing {

// Sets the character type locale to C.UTF-8 for its lifetime and puts the
// one before back when it ends. `ok()` tells whether the locale was set.
class UTF8Locale {
 public:
  UTF8Locale()
      : before_(std::setlocale(LC_CTYPE, nullptr)), ok_(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {}
  ~UTF8Locale() { std::setlocale(LC_CTYPE, before_.c_str()); }
  UTF8Locale(const UTF8Locale&) = delete;
  UTF8Locale& operator=(const UTF8Locale&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_ = false;
};

// The columns wcswidth gives `line` (UTF-8, under a UTF8Locale), its ANSI
// escapes (ESC [ parameters, then one final byte) left out; -1 when a byte
// sequence is not UTF-8 or a character is not printable.
inline int terminalColumns(std::string_view line) {
  std::wstring wide;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
      ++i;
      continue;
    }
    wchar_t c = 0;
    const std::size_t length = std::mbrtowc(&c, line.data() + i, line.size() - i, &state);
    if (length == 0 || length > line.size() - i) return -1;
    wide.push_back(c);
    i += length;
  }
  return ::wcswidth(wide.c_str(), wide.size());
}

// The columns of each line of a drawing (each line ended by "\n").
inline std::vector<int> lineColumns(std::string_view drawing) {
  std::vector<int> lines;
  for (std::size_t end; (end = drawing.find('\n')) != std::string_view::npos; drawing.remove_prefix(end + 1))
    lines.push_back(terminalColumns(drawing.substr(0, end)));
  return lines;
}

}  // namespace ovra::testing

#endif  // OVRA_TESTS_PLATFORM_TERMINAL_COLUMNS_H_
