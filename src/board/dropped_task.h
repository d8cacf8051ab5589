// DroppedTask: the title and notes of a new task made from dropped text (a
// line, several lines, or a bare web link).
//
// The first non-empty line (lines split at "\n" after "\r\n" became "\n",
// each trimmed of spaces and tabs, not of line breaks) is the head; the lines
// after it, joined with "\n" and trimmed of white space and line breaks, are
// the rest.
// - A bare link (the head is a link and there is no rest) gives a readable
//   name as title and the markdown link "[name](address)" as notes, with "("
//   and ")" in the address written as "%28" and "%29" so the link cannot be
//   cut short.
// - A head of at most 120 user-perceived characters is the title, the rest the
//   notes.
// - A longer head is shortened to its first 119 characters (trimmed) and "…";
//   the notes then keep the full head, followed by "\n\n" and the rest when
//   there is one.
// A bare link's name is shortened the same way when it is that long; a link
// whose name is blank is taken as ordinary text. Lines holding only white
// space and line breaks count as empty, so a title is never blank.
#ifndef OVRA_BOARD_DROPPED_TASK_H_
#define OVRA_BOARD_DROPPED_TASK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

struct DroppedTask {
  std::string title;
  std::string notes;

  // Titles longer than this many user-perceived characters are shortened.
  static constexpr std::size_t maxTitleLength = 120;

  // Absent when the text holds nothing but white space and line breaks.
  static std::optional<DroppedTask> make(std::string_view text);

  // The text read as a web address: absent when it contains a space, does not
  // read as a URI, its scheme is not "http" or "https" (any case) or it has no
  // host. The address is the text itself.
  static std::optional<std::string> link(std::string_view text);

  // A readable name for a web address: without a leading "https://",
  // "http://" and then "www." (each matched in any case), without trailing
  // "/", percent escapes decoded (kept as they are when they do not decode to
  // UTF-8 text).
  static std::string name(std::string_view address);

  friend bool operator==(const DroppedTask&, const DroppedTask&) = default;
};

}  // namespace ovra

#endif  // OVRA_BOARD_DROPPED_TASK_H_
