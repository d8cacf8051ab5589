// VoiceInsert: dictated text put into a text field at the caret, with the
// separators and casing a typed insertion would have.
//
// The dictation is trimmed (and, in an inline field, its lines joined with
// single spaces). A caret (a UTF-16 offset, as text fields exchange them) is
// clamped into the text and moved back to the start of the character it falls
// inside. Before the piece goes a space, or a line feed when a multiline
// field's text ends with a finished sentence; after it a space when text
// follows that is neither white space nor a closing mark (",", ".", ";", ":",
// "!", "?", ")", "»", "…"), and a single final "." is dropped before a letter
// or a number. Unless the insertion starts a sentence, its first letter is
// lowered, except for "I" and abbreviations. Pure; never fails.
#ifndef OVRA_NOTES_VOICE_INSERT_H_
#define OVRA_NOTES_VOICE_INSERT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

struct VoiceInsert {
  // inline: a one-line field (line breaks of the dictation become spaces).
  enum class Style { inlineField, multiline };

  // The field's whole new text.
  std::string text;
  // Where the inserted piece starts and its length, separators included, in
  // UTF-16 code units.
  std::size_t location = 0;
  std::size_t length = 0;

  // Where the caret goes after the insertion.
  std::size_t caret() const { return location + length; }

  // Absent when the dictation is blank.
  static std::optional<VoiceInsert> make(std::string_view dictation, std::string_view field,
                                         std::size_t caret, Style style);

  friend bool operator==(const VoiceInsert&, const VoiceInsert&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_VOICE_INSERT_H_
