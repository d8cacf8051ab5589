/*
 * Decides where a dictated recording goes, which text supplies a new task's title and what to
 * display while a transcript is awaited. Destinations are checked against the graph in one place,
 * and both the field's plan and the later claiming of recordings go through that check.
 */
#include "notes/voice_input.h"

#include <unordered_set>

#include "model/role.h"
#include "notes/ovra_graph_audio.h"
#include "platform/text.h"

namespace ovra {

VoicePlan voicePlan(const OvraGraph& graph, VoiceFieldKind kind, const std::optional<GraphID>& owner) {
  // A query field is settled before the graph is consulted, so an owner passed with it has no
  // effect.
  if (kind == VoiceFieldKind::query) return VoicePlan{VoiceDestination::discard(), VoiceText::insert};
  return VoicePlan{voiceDestination(graph, owner), VoiceText::offer};
}

VoiceDestination voiceDestination(const OvraGraph& graph, const std::optional<GraphID>& owner) {
  if (!owner || !attachment(graph)) return VoiceDestination::unclaimed();
  const std::optional<Node> node = graph.graph().node(*owner);
  if (!node || graph.has(*node, Role::audio)) return VoiceDestination::unclaimed();
  return VoiceDestination::owner(*owner);
}

std::vector<GraphChange> claim(const OvraGraph& graph, const std::vector<GraphID>& audios,
                               const GraphID& owner) {
  // Equality holds only when the check hands back this very owner; an unclaimed result ends the
  // claim.
  if (voiceDestination(graph, owner) != VoiceDestination::owner(owner)) return {};
  std::vector<GraphChange> out;
  std::unordered_set<GraphID, GraphIDHash> seen;
  for (const GraphID& id : audios) {
    // Each attach() plans against the same unchanged graph, so a repeated identifier would plan
    // its edge twice.
    if (!seen.insert(id).second) continue;
    for (GraphChange& change : attach(graph, id, owner)) out.push_back(std::move(change));
  }
  return out;
}

VoiceTaskTitle VoiceTaskTitle::make(std::string_view typed, bool hasAudio) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(typed);
  // Typed white space counts as nothing, so "  " with a recording gives Voice.
  if (!trimmed.empty()) return {Typed{std::string(trimmed)}};
  if (hasAudio) return {Voice{}};
  return {None{}};
}

VoiceTranscriptStatus VoiceTranscriptStatus::of(const std::optional<AudioClip>& clip) {
  if (!clip) return {Gone{}};
  // State is tested before text, so a requeued clip that still holds its old transcript shows as
  // transcribing, not ready.
  if (isQueued(clip->state)) return {Transcribing{}};
  if (clip->state == TranscriptState::failed) return {Failed{clip->error}};
  const std::string_view transcript = text::trimWhitespaceAndNewlines(clip->transcript);
  if (transcript.empty()) return {Empty{}};
  return {Ready{std::string(transcript)}};
}

}  // namespace ovra
