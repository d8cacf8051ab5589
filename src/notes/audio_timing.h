// AudioTiming: the word-timing document of a transcript, stored as a JSON blob
// ("application/json") and named by the audio node's "timing" value. It names
// the recording it belongs to by the hash of the recording's blob ("audio"),
// so a document is never shown against another recording.
//
// The file: one compact JSON object, keys sorted at every level, "/" not
// escaped, absent optional members omitted:
//   {"audio", "duration"?, "engine", "format": "ovra.audio-timing",
//    "language"?, "model"?, "segments": [segment], "version": 1}
//   segment {"approximate", "end", "start", "text", "words": [word]}
//   word    {"end", "probability"?, "start", "text"}
// Unknown keys are ignored when read.
//
// The constructors normalise: an end before its start is raised to the start,
// times are clamped at 0 and rounded to whole milliseconds (halves away from
// zero), a probability is rounded the same way but not clamped, a duration is
// clamped and rounded. A decoded document keeps its numbers as written.
//
// Errors: encoded() and decode() throw OvraCoreError::storage only, with the
// coder's failure text, or "unsupported timing <format> v<version>" for a
// document of another format or of version 2 or later.
#ifndef OVRA_NOTES_AUDIO_TIMING_H_
#define OVRA_NOTES_AUDIO_TIMING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace ovra {

class BlobRef;
class CodingReader;

struct AudioTiming {
  static constexpr std::string_view formatName = "ovra.audio-timing";
  static constexpr std::int64_t currentVersion = 1;
  static constexpr std::string_view mimeType = "application/json";

  struct Word {
    double start = 0;
    double end = 0;
    std::string text;
    std::optional<double> probability;

    Word() = default;
    // Normalising.
    Word(double start, double end, std::string text, std::optional<double> probability = {});

    JSONValue json() const;
    static Word decode(const CodingReader& reader);
    friend bool operator==(const Word&, const Word&) = default;
  };

  struct Segment {
    double start = 0;
    double end = 0;
    std::string text;
    bool approximate = false;
    std::vector<Word> words;

    Segment() = default;
    // Normalising (the words are kept as given).
    Segment(double start, double end, std::string text, bool approximate, std::vector<Word> words);

    JSONValue json() const;
    static Segment decode(const CodingReader& reader);
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  std::string format{formatName};
  std::int64_t version = currentVersion;
  std::string audio;
  std::string engine;
  std::optional<std::string> model;
  std::optional<std::string> language;
  std::optional<double> duration;
  std::vector<Segment> segments;

  AudioTiming() = default;
  // The current format and version; the duration clamped and rounded.
  AudioTiming(std::string audio, std::string engine, std::optional<std::string> model,
              std::optional<std::string> language, std::optional<double> duration,
              std::vector<Segment> segments);

  // The document's bytes. Throws OvraCoreError::storage (a number that is
  // not finite cannot be written).
  std::string encoded() const;
  // Reads and checks a document. Throws OvraCoreError::storage.
  static AudioTiming decode(std::string_view bytes);

  JSONValue json() const;
  static AudioTiming decode(const CodingReader& reader);

  // The words of all segments, in order.
  std::vector<Word> words() const;
  // True when some segment is approximate and the document holds a word.
  bool isApproximate() const;
  // True when `audioBlob` is present and its hash is `audio`.
  bool belongs(const std::optional<BlobRef>& audioBlob) const;
  // The last word whose start is not later than `time`, by binary search
  // over words ordered by start; absent before the first word, for NaN, or
  // for no words.
  static std::optional<std::size_t> index(double time, const std::vector<Word>& words);

  friend bool operator==(const AudioTiming&, const AudioTiming&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_AUDIO_TIMING_H_
