// Voice input: the small decisions around dictating into a field. Where the
// recording goes and whether its text is inserted or offered (VoicePlan),
// claiming recordings for the record that owns the field, where a new task's
// title comes from (VoiceTaskTitle) and what a dictation shows while its clip
// is transcribed (VoiceTranscriptStatus). Inserting the text at the caret is
// VoiceInsert (voice_insert.h).
//
// Free functions over an OvraGraph (graph first) and plain values; all pure,
// none fails. claim() returns changes for the caller to perform.
#ifndef OVRA_NOTES_VOICE_INPUT_H_
#define OVRA_NOTES_VOICE_INPUT_H_

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "model/ovra_graph.h"
#include "notes/audio_clip.h"

namespace ovra {

// The field receiving dictation: a query (search) field inserts the text and
// keeps no recording; the others offer the text and keep the recording.
enum class VoiceFieldKind { record, newTask, newEntry, query };
enum class VoiceText { insert, offer };

// Where a recording goes: attached to an owner, kept unsorted, or dropped.
struct VoiceDestination {
  struct Owner {
    GraphID id;
    friend bool operator==(const Owner&, const Owner&) = default;
  };
  struct Unclaimed {
    friend bool operator==(const Unclaimed&, const Unclaimed&) = default;
  };
  struct Discard {
    friend bool operator==(const Discard&, const Discard&) = default;
  };
  std::variant<Owner, Unclaimed, Discard> value;

  static VoiceDestination owner(GraphID id) { return {Owner{std::move(id)}}; }
  static VoiceDestination unclaimed() { return {Unclaimed{}}; }
  static VoiceDestination discard() { return {Discard{}}; }
  friend bool operator==(const VoiceDestination&, const VoiceDestination&) = default;
};

struct VoicePlan {
  VoiceDestination audio;
  VoiceText text = VoiceText::offer;
  friend bool operator==(const VoicePlan&, const VoicePlan&) = default;
};

// A query field gives (discard, insert); any other (voiceDestination, offer).
VoicePlan voicePlan(const OvraGraph& graph, VoiceFieldKind kind, const std::optional<GraphID>& owner);

// The owner, unless there is none, the graph has no attachment relation, the
// owner is no live node or is itself a recording: then unclaimed.
VoiceDestination voiceDestination(const OvraGraph& graph, const std::optional<GraphID>& owner);

// Attaches each recording (first occurrences, in order) to the owner by the
// rule of attach(). Nothing at all when the owner is no valid destination
// (voiceDestination), so a recording is never queued without an owner and
// never owned by a recording.
std::vector<GraphChange> claim(const OvraGraph& graph, const std::vector<GraphID>& audios,
                               const GraphID& owner);

// The source of a new task's title: the typed text (trimmed) when there is
// any, else the recording's transcript when the task has one, else none.
struct VoiceTaskTitle {
  struct Typed {
    std::string text;
    friend bool operator==(const Typed&, const Typed&) = default;
  };
  struct Voice {
    friend bool operator==(const Voice&, const Voice&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  std::variant<Typed, Voice, None> value;

  static VoiceTaskTitle make(std::string_view typed, bool hasAudio);
  friend bool operator==(const VoiceTaskTitle&, const VoiceTaskTitle&) = default;
};

// What a dictation shows about its clip: gone (no clip), transcribing
// (pending, running), failed (with the clip's error), else ready with the
// trimmed transcript, or empty when there is none.
struct VoiceTranscriptStatus {
  struct Ready {
    std::string text;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  struct Failed {
    std::optional<std::string> error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Transcribing {
    friend bool operator==(const Transcribing&, const Transcribing&) = default;
  };
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct Gone {
    friend bool operator==(const Gone&, const Gone&) = default;
  };
  std::variant<Ready, Failed, Transcribing, Empty, Gone> value;

  static VoiceTranscriptStatus of(const std::optional<AudioClip>& clip);
  friend bool operator==(const VoiceTranscriptStatus&, const VoiceTranscriptStatus&) = default;
};

}  // namespace ovra

#endif  // OVRA_NOTES_VOICE_INPUT_H_
