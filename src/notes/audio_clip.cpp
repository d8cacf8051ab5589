/*
 * Converts transcription states to and from their stored text and reads a node into an AudioClip.
 * The constructor takes its values straight from the node and settles each gap on the spot: the
 * optional members stay absent, the transcript becomes empty, and duration, keepsText and state
 * fall back to plain defaults. Owners are not looked up here; the caller passes them in, and they
 * alone decide isUnsorted().
 */
#include "notes/audio_clip.h"

#include "graph/node.h"
#include "model/markup.h"
#include "model/task_date.h"
#include "platform/time_zone.h"

namespace ovra {
namespace {

// Indexed by the enumerator's number in rawValue() and paired by position with allTranscriptStates
// in transcriptState(), so the enum and both arrays must keep one order; done is 3 in each.
constexpr std::array<std::string_view, 6> kRawStates = {"none", "pending", "running",
                                                        "done", "edited",  "failed"};

std::optional<BlobRef> refValue(const Node& node, std::string_view key) {
  const JSONValue* value = node[key];
  if (value == nullptr) return std::nullopt;
  return BlobRef::readJSON(*value);
}

Date recordedMoment(const Node& node) {
  if (const std::optional<std::string> text = node.string(AudioField::recordedAt)) {
    if (std::optional<Date> moment = TaskDate::moment(*text)) return *moment;
    if (std::optional<Date> day = TaskDate::day(*text, TimeZone::current())) return *day;
  }
  return node.createdAt;
}

}  // namespace

std::string_view rawValue(TranscriptState state) {
  return kRawStates[static_cast<std::size_t>(state)];
}

std::optional<TranscriptState> transcriptState(std::string_view raw) {
  for (std::size_t i = 0; i < kRawStates.size(); ++i) {
    if (kRawStates[i] == raw) return allTranscriptStates[i];
  }
  return std::nullopt;
}

bool isQueued(TranscriptState state) {
  return state == TranscriptState::pending || state == TranscriptState::running;
}

AudioClip::AudioClip(const Node& node, std::vector<GraphID> owners)
    : id(node.id),
      blob(refValue(node, AudioField::blob)),
      recordedAt(recordedMoment(node)),
      transcript(node.string(AudioField::transcript).value_or("")),
      timing(refValue(node, AudioField::timing)),
      language(node.string(AudioField::language)),
      engine(node.string(AudioField::engine)),
      model(node.string(AudioField::model)),
      error(node.string(AudioField::error)),
      owners(std::move(owners)) {
  if (const JSONValue* value = node[AudioField::duration]) duration = value->number().value_or(0);
  if (const JSONValue* value = node[Markup::System::keepText]) keepsText = value->boolean().value_or(false);
  if (const std::optional<std::string> raw = node.string(AudioField::state)) {
    // Unknown text reads as none, which isQueued() does not count as queued.
    state = transcriptState(*raw).value_or(TranscriptState::none);
  }
}

}  // namespace ovra
