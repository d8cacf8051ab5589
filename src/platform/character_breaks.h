// CharacterBreaks: where the user-perceived characters (extended grapheme
// clusters) of one UTF-8 text begin, as byte offsets into that text itself,
// found on demand near the offsets asked about.
//
// For the rules that look at a few characters at one place (the first
// sentence of a transcript, the characters around a caret): they pay for
// the characters they look at, not for cutting the whole text into pieces,
// and a walk from one answer to the next is one sequential scan. Ill-formed
// bytes read as U+FFFD but keep their own length, so every offset given is
// one of the text's own: it always cuts the text within its size.
//
// The text must outlive the value. Offsets past the end count as the end.
// Nothing here throws; without ICU's break rules (or for a text past 2 GiB)
// every scalar stands alone.
#ifndef OVRA_PLATFORM_CHARACTER_BREAKS_H_
#define OVRA_PLATFORM_CHARACTER_BREAKS_H_

#include <cstddef>
#include <memory>
#include <string_view>

namespace ovra::text {

// One scalar of a UTF-8 text: the one that starts at a byte offset (U+FFFD
// for an ill-formed sequence) and the offset just after it.
struct ScalarAt {
  char32_t scalar;
  std::size_t end;
};
// The scalar at byte `offset`, which must lie before the end of `text`.
ScalarAt scalarAt(std::string_view text, std::size_t offset);

class CharacterBreaks {
 public:
  explicit CharacterBreaks(std::string_view text);
  ~CharacterBreaks();
  CharacterBreaks(const CharacterBreaks&) = delete;
  CharacterBreaks& operator=(const CharacterBreaks&) = delete;

  std::string_view text() const { return text_; }

  // Whether a character starts at `offset`; the start and the end of the
  // text are boundaries.
  bool isBoundary(std::size_t offset);
  // The first boundary after `offset`: the end of the character that starts
  // there (the text's size from the last character on).
  std::size_t next(std::size_t offset);
  // The last boundary before `offset` (0 from the first character back).
  std::size_t previous(std::size_t offset);
  // `offset` when it is a boundary, else the start of the character that
  // holds it.
  std::size_t startOf(std::size_t offset);
  // The end of the first `count` characters from the boundary `offset` (the
  // text's size when fewer follow).
  std::size_t advance(std::size_t offset, std::size_t count);
  // The character at the boundary `offset` (empty at the end).
  std::string_view characterAt(std::size_t offset);

  // The start of the character that holds the UTF-16 offset `units` (each
  // ill-formed sequence counts one unit, as for U+FFFD); past the end, the
  // text's size. A caret between the halves of a surrogate pair or inside a
  // cluster moves back to the character's start.
  std::size_t startOfUTF16(std::size_t units);

 private:
  struct Rules;

  std::size_t clamped(std::size_t offset) const { return offset < text_.size() ? offset : text_.size(); }

  std::string_view text_;
  std::unique_ptr<Rules> rules_;  // null: every scalar stands alone
};

}  // namespace ovra::text

#endif  // OVRA_PLATFORM_CHARACTER_BREAKS_H_
