// The vocabulary of voice recordings in the graph: the audio node's value keys
// (AudioField), its transcription state (TranscriptState) and its read form
// (AudioClip).
//
// An audio node is a node whose type has the role "audio"; an owner (a task,
// a note, any record) holds it through an edge of the attachment relation, the
// relation "audio" from any type to the audio type. Reading a node never
// fails: a value of the wrong JSON kind reads as missing.
#ifndef OVRA_NOTES_AUDIO_CLIP_H_
#define OVRA_NOTES_AUDIO_CLIP_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blob/blob_ref.h"
#include "graph/graph_id.h"
#include "platform/date.h"

namespace ovra {

struct Node;

// The audio node's value keys.
struct AudioField {
  AudioField() = delete;
  static constexpr std::string_view blob = "blob";
  static constexpr std::string_view duration = "duration";
  static constexpr std::string_view recordedAt = "recordedAt";
  static constexpr std::string_view transcript = "transcript";
  static constexpr std::string_view timing = "timing";
  static constexpr std::string_view state = "transcriptState";
  static constexpr std::string_view language = "transcriptLanguage";
  static constexpr std::string_view engine = "transcriptEngine";
  static constexpr std::string_view model = "transcriptModel";
  static constexpr std::string_view error = "transcriptError";
  // The key of the attachment relation (also the audio role's name).
  static constexpr std::string_view relation = "audio";
};

enum class TranscriptState { none, pending, running, done, edited, failed };

// The stored text of a state ("none", "pending", ...).
std::string_view rawValue(TranscriptState state);
// Exact, case-sensitive reading; absent for any other text.
std::optional<TranscriptState> transcriptState(std::string_view raw);
// True for pending and running.
bool isQueued(TranscriptState state);
inline constexpr std::array<TranscriptState, 6> allTranscriptStates = {
    TranscriptState::none, TranscriptState::pending, TranscriptState::running,
    TranscriptState::done, TranscriptState::edited,  TranscriptState::failed};

struct AudioClip {
  GraphID id;
  std::optional<BlobRef> blob;
  double duration = 0;
  // "recordedAt" read as an ISO-8601 moment (whole, then fractional seconds),
  // else as a "yyyy-MM-dd" day in the current time zone, else the node's
  // creation moment.
  Date recordedAt = 0;
  std::string transcript;
  std::optional<BlobRef> timing;
  bool keepsText = false;
  TranscriptState state = TranscriptState::none;
  std::optional<std::string> language;
  std::optional<std::string> engine;
  std::optional<std::string> model;
  std::optional<std::string> error;
  std::vector<GraphID> owners;

  AudioClip() = default;
  AudioClip(const Node& node, std::vector<GraphID> owners);

  bool isUnsorted() const { return owners.empty(); }

  friend bool operator==(const AudioClip&, const AudioClip&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_AUDIO_CLIP_H_
