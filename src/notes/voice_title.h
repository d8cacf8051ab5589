// VoiceTitle: a task's title and notes made from the transcript of its
// recording. The title is the first sentence, shortened to at most `limit`
// characters (then ending in "…") when it is longer; the notes are the rest of
// the transcript, or the whole transcript when the title had to be shortened.
//
// A sentence ends at a line break (which belongs to the notes) or after ".",
// "!", "?" or "…" followed by white space or the end of the text, so "2.5"
// does not end one. Trailing full stops leave the title; its first character
// is upper-cased. Characters are user-perceived characters. Pure; never fails.
#ifndef OVRA_NOTES_VOICE_TITLE_H_
#define OVRA_NOTES_VOICE_TITLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovra {

struct VoiceTitle {
  // The most characters a title keeps uncut.
  static constexpr std::size_t limit = 80;

  std::string title;
  std::string notes;

  // Absent when the transcript is blank or its first sentence is made of
  // full stops only.
  static std::optional<VoiceTitle> make(std::string_view transcript);

  // The byte offset where the first sentence of `text` ends (the end of the
  // text when none is found).
  static std::size_t sentenceEnd(std::string_view text);
  // A title longer than the limit cut after its last whole word within the
  // first `limit` characters, trimmed of punctuation and white space, with
  // "…" appended.
  static std::string cut(std::string_view title);

  friend bool operator==(const VoiceTitle&, const VoiceTitle&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_VOICE_TITLE_H_
