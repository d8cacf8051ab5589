// NotesSummary: what a note text shows in a list: its task items counted
// (all, and those checked) and its first meaningful line as plain text.
//
// Lines are the non-empty pieces between "\n" (a CR LF pair does not split);
// a line whose trimmed form is a task item ("-", "*" or "+", white space, a
// box "[ ]", "[x]" or "[X]") is counted, and the first item with text gives
// the first line unless a line before it did. Fence lines ("```") are passed
// over; lines inside fences count like any other. plain() strips heading,
// list and quote markers, keeps link texts and drops emphasis and code marks.
// Pure; never fails.
#ifndef OVRA_NOTES_NOTES_SUMMARY_H_
#define OVRA_NOTES_NOTES_SUMMARY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

struct NotesSummary {
  std::optional<std::string> firstLine;
  std::size_t checked = 0;
  std::size_t total = 0;

  NotesSummary() = default;
  explicit NotesSummary(std::string_view text);

  bool isEmpty() const { return !firstLine && total == 0; }

  // One line without its markdown marks, trimmed.
  static std::string plain(std::string_view line);

  friend bool operator==(const NotesSummary&, const NotesSummary&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_NOTES_SUMMARY_H_
