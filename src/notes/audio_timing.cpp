/*
 * Builds, encodes, decodes and searches the timing document. The constructors normalise what they
 * are given, while the decode functions fill default-built objects member by member and so bypass
 * that step. Encoding and decoding both descend from the document through its segments to their
 * words. The reader overload of AudioTiming::decode() accepts any format and version; the overload
 * that takes bytes calls it, then checks both and turns coder errors into storage errors.
 */
#include "notes/audio_timing.h"

#include <cmath>
#include <utility>

#include "blob/blob_ref.h"
#include "json/json_coder.h"
#include "model/ovra_core_error.h"

namespace ovra {
namespace {

// For example, 1.2346 becomes 1234.6, then 1235, then 1.235.
double roundedToMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// Negative and NaN become 0.
double clampedAtZero(double seconds) { return seconds >= 0 ? seconds : 0; }

struct Span {
  double start;
  double end;
};

// The end is raised before either value is clamped and rounded. Both of those steps preserve
// order, so start <= end holds in the result: (2.5, 1.0) gives (2.5, 2.5) and (-0.4, 0.2) gives
// (0, 0.2). A NaN on either side makes the comparison false, so the end takes the start's value:
// (1, NaN) gives (1, 1) and (NaN, 3) gives (0, 0).
Span normalised(double start, double end) {
  const double raised = start <= end ? end : start;
  return {roundedToMilliseconds(clampedAtZero(start)), roundedToMilliseconds(clampedAtZero(raised))};
}

void setOptional(JSONObject& object, std::string_view key, const std::optional<std::string>& text) {
  if (text) object.set(key, JSONValue(*text));
}

}  // namespace

AudioTiming::Word::Word(double start, double end, std::string text, std::optional<double> probability)
    : text(std::move(text)) {
  const Span span = normalised(start, end);
  // The parameters hide the members of the same name; without this-> the assignment would change
  // the argument and leave the member at 0.
  this->start = span.start;
  this->end = span.end;
  // This skips clampedAtZero(), so a NaN or infinite probability survives here and only makes
  // encoded() throw later.
  if (probability) this->probability = roundedToMilliseconds(*probability);
}

AudioTiming::Segment::Segment(double start, double end, std::string text, bool approximate,
                              std::vector<Word> words)
    : text(std::move(text)), approximate(approximate), words(std::move(words)) {
  const Span span = normalised(start, end);
  this->start = span.start;
  this->end = span.end;
}

AudioTiming::AudioTiming(std::string audio, std::string engine, std::optional<std::string> model,
                         std::optional<std::string> language, std::optional<double> duration,
                         std::vector<Segment> segments)
    : audio(std::move(audio)),
      engine(std::move(engine)),
      model(std::move(model)),
      language(std::move(language)),
      segments(std::move(segments)) {
  // A negative or NaN duration becomes 0 and is still written; only a missing one stays absent.
  if (duration) this->duration = roundedToMilliseconds(clampedAtZero(*duration));
}

// ---- Coding --------------------------------------------------------------

JSONValue AudioTiming::Word::json() const {
  JSONObject object{{"end", JSONValue(end)}};
  if (probability) object.set("probability", JSONValue(*probability));
  object.set("start", JSONValue(start));
  object.set("text", JSONValue(text));
  return object;
}

AudioTiming::Word AudioTiming::Word::decode(const CodingReader& reader) {
  Word word;
  word.start = reader.requiredNumber("start");
  word.end = reader.requiredNumber("end");
  word.text = reader.requiredString("text");
  word.probability = reader.optionalNumber("probability");
  return word;
}

JSONValue AudioTiming::Segment::json() const {
  // The list is written even when it is empty, because decode() asks for "words" as a required
  // member.
  JSONValue::Array list;
  for (const Word& word : words) list.push_back(word.json());
  return JSONObject{{"approximate", JSONValue(approximate)},
                    {"end", JSONValue(end)},
                    {"start", JSONValue(start)},
                    {"text", JSONValue(text)},
                    {"words", JSONValue(std::move(list))}};
}

AudioTiming::Segment AudioTiming::Segment::decode(const CodingReader& reader) {
  Segment segment;
  segment.approximate = reader.requiredBool("approximate");
  segment.end = reader.requiredNumber("end");
  segment.start = reader.requiredNumber("start");
  segment.text = reader.requiredString("text");
  for (const CodingReader& element : reader.required("words").elements()) {
    segment.words.push_back(Word::decode(element));
  }
  return segment;
}

JSONValue AudioTiming::json() const {
  JSONValue::Array list;
  for (const Segment& segment : segments) list.push_back(segment.json());
  JSONObject object{{"audio", JSONValue(audio)}};
  if (duration) object.set("duration", JSONValue(*duration));
  object.set("engine", JSONValue(engine));
  // The members are written here, not formatName and currentVersion, so a document read through
  // the reader overload keeps its own format and version when written again.
  object.set("format", JSONValue(format));
  setOptional(object, "language", language);
  setOptional(object, "model", model);
  object.set("segments", JSONValue(std::move(list)));
  object.set("version", JSONValue(version));
  return object;
}

AudioTiming AudioTiming::decode(const CodingReader& reader) {
  AudioTiming timing;
  timing.audio = reader.requiredString("audio");
  timing.duration = reader.optionalNumber("duration");
  timing.engine = reader.requiredString("engine");
  timing.format = reader.requiredString("format");
  timing.language = reader.optionalString("language");
  timing.model = reader.optionalString("model");
  for (const CodingReader& element : reader.required("segments").elements()) {
    timing.segments.push_back(Segment::decode(element));
  }
  timing.version = reader.requiredInteger("version");
  return timing;
}

std::string AudioTiming::encoded() const {
  try {
    return encodeJSON(json(), JSONEncodeOptions{.pretty = false, .sortedKeys = true, .escapeSlashes = false});
  } catch (const EncodingError& e) {
    throw OvraCoreError::storage(e.what());
  }
}

AudioTiming AudioTiming::decode(std::string_view bytes) {
  // Declared outside the try block because the format and version check below still needs it once
  // the coder's errors have been handled.
  AudioTiming timing;
  try {
    const JSONValue value = decodeJSON(bytes);
    timing = decode(CodingReader(value));
  } catch (const DecodingError& e) {
    throw OvraCoreError::storage(e.what());
  }
  // The format must match exactly, but the version has only an upper bound: 1 passes, while 2
  // fails with "unsupported timing ovra.audio-timing v2".
  if (timing.format != formatName || timing.version >= 2) {
    throw OvraCoreError::storage("unsupported timing " + timing.format + " v" +
                                 std::to_string(timing.version));
  }
  return timing;
}

// ---- Lookups ---------------------------------------------------------------

std::vector<AudioTiming::Word> AudioTiming::words() const {
  // The result is a flat copy, so a position that index() finds in it counts across all segments,
  // not within one.
  std::vector<Word> out;
  for (const Segment& segment : segments) out.insert(out.end(), segment.words.begin(), segment.words.end());
  return out;
}

// The two flags are gathered independently, so they may come from different segments: an
// approximate segment without words beside an exact one with a word gives true.
bool AudioTiming::isApproximate() const {
  bool approximate = false;
  bool anyWord = false;
  for (const Segment& segment : segments) {
    approximate = approximate || segment.approximate;
    anyWord = anyWord || !segment.words.empty();
  }
  return approximate && anyWord;
}

bool AudioTiming::belongs(const std::optional<BlobRef>& audioBlob) const {
  return audioBlob && audioBlob->hash().rawValue() == audio;
}

// With words ordered by start, those before low start at or before time and those from high on
// start later. When the two meet, low is the number of words already started. For starts 0, 1.2,
// 2.5 and time 1.3, mid 1 sets low to 2, mid 2 sets high to 2, and the result is 1. Among equal
// starts the last word wins. A word's end is not consulted, so a time in the pause after a word
// still gives that word.
std::optional<std::size_t> AudioTiming::index(double time, const std::vector<Word>& words) {
  std::size_t low = 0;
  std::size_t high = words.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (time >= words[mid].start) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // This must come before the subtraction: low is unsigned, and 0 - 1 would wrap to a huge index.
  if (low == 0) return std::nullopt;
  return low - 1;
}

}  // namespace ovra
