/*
 * Reads voice recordings out of the workspace graph and turns requested edits into lists of graph
 * changes, applying nothing itself. Lookups first resolve the audio type and its attachment
 * relation, then follow that relation's edges to build AudioClip snapshots. The planners for
 * transcripts, states and attaching decide from such a snapshot which fields and edges must
 * differ. A plan reflects the graph it was given, so a plan made before an earlier one is
 * performed does not see that one's changes.
 */
#include "notes/ovra_graph_audio.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "blob/blob_ref.h"
#include "graph/meta.h"
#include "model/markup.h"
#include "model/ovra_core_error.h"
#include "model/record_schema.h"
#include "model/role.h"
#include "model/task_date.h"
#include "notes/voice_title.h"
#include "platform/text.h"

namespace ovra {
namespace {

const JSONValue kNull = JSONValue::null();

// An empty object gives no change at all, so planners can collect just the fields that differ and
// return the result without a check of their own.
std::vector<GraphChange> patchOf(const GraphID& id, JSONObject values) {
  if (values.isEmpty()) return {};
  std::vector<GraphChange> out;
  out.push_back(GraphChange::nodePatched(id, std::move(values)));
  return out;
}

void append(std::vector<GraphChange>& into, std::vector<GraphChange> more) {
  into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Null in a patch stands for an absent key, so blank text clears the field instead of storing an
// empty string.
JSONValue textOrNull(std::string_view text) {
  return text.empty() ? kNull : JSONValue(std::string(text));
}

JSONValue optionalOrNull(const std::optional<std::string>& text) {
  return text ? JSONValue(*text) : kNull;
}

// The live audio node's clip read with its owners' identifiers.
AudioClip clipOf(const OvraGraph& graph, const Node& node) {
  // owners() resolves the attachment relation anew on each call, so building a list of clips
  // repeats that lookup for each recording.
  std::vector<GraphID> ids;
  for (const Node& owner : owners(graph, node.id)) ids.push_back(owner.id);
  return AudioClip(node, std::move(ids));
}

// The name depends on nothing but the pair: owner "t1" and recording "a1" give "audio:t1>a1".
// link() relies on this to find the edge of an earlier attachment again.
GraphID edgeID(const GraphID& audio, const GraphID& owner) {
  return GraphID("audio:" + owner.rawValue() + ">" + audio.rawValue());
}

// The edge change of one attachment: none when the named edge is live, its
// restoring when it was removed, else its creation.
std::vector<GraphChange> link(const OvraGraph& graph, const RelationInfo& relation,
                              const GraphID& audio, const GraphID& owner) {
  const GraphID id = edgeID(audio, owner);
  // The lookup also finds removed edges. Restoring one avoids planning a second edge under an
  // identifier that is already stored.
  if (const Edge* stored = graph.graph().edges().find(id)) {
    if (stored->isRemoved()) return {GraphChange::edgeRestored(id)};
    return {};
  }
  return {GraphChange::edgeCreated(id, relation.id, owner, audio, JSONObject())};
}

// NaN, infinities and negative lengths become 0. Otherwise the value is scaled, rounded and scaled
// back: 12.34 becomes 123.4, then 123, then 12.3.
double roundedDuration(double seconds) {
  const double kept = std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
  return std::round(kept * 10) / 10;
}

// The sort is stable in both directions, so recordings with equal moments keep their incoming
// order even when the newest come first. The comparisons must stay strict, as std::stable_sort
// requires.
std::vector<AudioClip> sortedByRecording(std::vector<AudioClip> list, bool newestFirst) {
  std::stable_sort(list.begin(), list.end(), [newestFirst](const AudioClip& a, const AudioClip& b) {
    return newestFirst ? a.recordedAt > b.recordedAt : a.recordedAt < b.recordedAt;
  });
  return list;
}

// A node whose type cannot be resolved counts as having no notes, which keeps fillDraft() from
// writing a field its schema may not know.
bool hasNotesProperty(const OvraGraph& graph, const Node& node) {
  const std::optional<TypeInfo> type = graph.type(node);
  return type && OvraGraph::schema(*type).has("notes");
}

// The draft patch of one owner, or nothing when it carries no draft.
std::vector<GraphChange> fillDraft(const OvraGraph& graph, const GraphID& ownerID,
                                   const VoiceTitle& voice) {
  const std::optional<Node> owner = graph.graph().node(ownerID);
  if (!owner) return {};
  const std::optional<std::string> draft = owner->string(Markup::System::voiceDraft);
  if (!draft) return {};
  // The marker goes even when the title no longer matches, so a later transcript will not touch
  // this owner again.
  JSONObject values{{std::string(Markup::System::voiceDraft), kNull}};
  // The title is replaced only while it is still the draft. With the draft "New note", a title
  // "New note" takes the voice title, while "Buy milk" stays and only the marker is removed. A
  // missing title never matches, because the draft is known to be present here.
  if (owner->string("title") == draft) {
    values.set("title", JSONValue(voice.title));
    // Notes are filled only together with the title, and only where none are stored, so text
    // already written there is never overwritten.
    if (!voice.notes.empty() && owner->string("notes").value_or("").empty() &&
        hasNotesProperty(graph, *owner)) {
      values.set("notes", JSONValue(voice.notes));
    }
  }
  return patchOf(ownerID, std::move(values));
}

std::vector<GraphChange> fillDrafts(const OvraGraph& graph, const AudioClip& clip,
                                    std::string_view transcript) {
  // The title is derived once and shared by all owners. When the transcript yields none, the
  // drafts keep their markers and can still be filled by a later transcript.
  const std::optional<VoiceTitle> voice = VoiceTitle::make(transcript);
  if (!voice) return {};
  std::vector<GraphChange> out;
  for (const GraphID& owner : clip.owners) append(out, fillDraft(graph, owner, *voice));
  return out;
}

// True when every pair equals the node's stored value (a missing key equals
// null).
bool storedAlready(const Node& node, const JSONObject& values) {
  for (const auto& entry : values) {
    const JSONValue* stored = node[entry.key];
    // A null pointer means the key is missing. A wanted null model therefore matches a node
    // without that key, while a wanted "en" for a missing language does not.
    if (stored == nullptr ? !entry.value.isNull() : !(*stored == entry.value)) return false;
  }
  return true;
}

// The second half of the keep-text round trip begun by requeue(): the newly recognised text,
// engine, language and model are all discarded. Returning to edited makes setTranscript() ignore
// further results. Without new timing, the stored timing stays as it is.
std::vector<GraphChange> keepEditedText(const AudioClip& clip, const std::optional<BlobRef>& timing) {
  JSONObject values{{std::string(AudioField::state), JSONValue(rawValue(TranscriptState::edited))},
                    {std::string(Markup::System::keepText), kNull}};
  if (timing) values.set(AudioField::timing, timing->json());
  if (clip.error) values.set(AudioField::error, kNull);
  return patchOf(clip.id, std::move(values));
}

}  // namespace

// ---- Queries -------------------------------------------------------------

std::optional<TypeInfo> audioType(const OvraGraph& graph) {
  // With several audio types, only the first is used for new recordings and for finding the
  // attachment relation. isAudio() and clips() go by the role instead and accept nodes of the
  // others too.
  std::vector<TypeInfo> types = graph.graph().typesWithRole(Role::audio);
  if (types.empty()) return std::nullopt;
  return std::move(types.front());
}

std::optional<RelationInfo> attachment(const OvraGraph& graph) {
  const std::optional<TypeInfo> type = audioType(graph);
  if (!type) return std::nullopt;
  for (RelationInfo& relation : graph.graph().relationsFrom(Meta::type())) {
    // Both key and target must match, so a relation with the same key that leads to another type
    // is passed over.
    if (relation.key == AudioField::relation && relation.to == type->id) return std::move(relation);
  }
  return std::nullopt;
}

bool isAudio(const OvraGraph& graph, const GraphID& id) {
  const std::optional<Node> node = graph.graph().node(id);
  return node && graph.has(*node, Role::audio);
}

// Goes by edges alone and does not check the target's role, whereas audio() does.
bool hasAudio(const OvraGraph& graph, const GraphID& id) {
  const std::optional<RelationInfo> relation = attachment(graph);
  return relation && !graph.graph().outgoing(id, relation->id).empty();
}

std::vector<Node> owners(const OvraGraph& graph, const GraphID& audio) {
  const std::optional<RelationInfo> relation = attachment(graph);
  if (!relation) return {};
  std::vector<Node> out;
  // A pair can be joined by several edges of the relation under different names. The set keeps the
  // owner's first appearance and drops the repeats.
  std::unordered_set<GraphID, GraphIDHash> seen;
  for (Node& source : graph.graph().sources(audio, relation->id)) {
    if (seen.insert(source.id).second) out.push_back(std::move(source));
  }
  return out;
}

// The gate for planners that work on an existing recording: a missing node or one without the
// audio role gives no clip, which they turn into an empty plan.
std::optional<AudioClip> clip(const OvraGraph& graph, const GraphID& id) {
  const std::optional<Node> node = graph.graph().node(id);
  if (!node || !graph.has(*node, Role::audio)) return std::nullopt;
  return clipOf(graph, *node);
}

std::vector<AudioClip> audio(const OvraGraph& graph, const GraphID& owner) {
  const std::optional<RelationInfo> relation = attachment(graph);
  if (!relation) return {};
  std::vector<AudioClip> out;
  std::unordered_set<GraphID, GraphIDHash> seen;
  for (const Node& target : graph.graph().targets(owner, relation->id)) {
    // The insert runs first, so a target reached through two edges is listed once. A target whose
    // type lacks the audio role is left out.
    if (!seen.insert(target.id).second || !graph.has(target, Role::audio)) continue;
    out.push_back(clipOf(graph, target));
  }
  return sortedByRecording(std::move(out), false);
}

std::vector<AudioClip> clips(const OvraGraph& graph) {
  std::vector<AudioClip> out;
  for (const Node& node : graph.graph().nodesWithRole(Role::audio)) out.push_back(clipOf(graph, node));
  return out;
}

std::vector<AudioClip> unsortedAudio(const OvraGraph& graph) {
  std::vector<AudioClip> list = clips(graph);
  std::erase_if(list, [](const AudioClip& c) { return !c.isUnsorted(); });
  return sortedByRecording(std::move(list), true);
}

// Uses the same isQueued() test as requeue(), so a recording listed here is one that requeue()
// leaves alone.
std::vector<AudioClip> queuedAudio(const OvraGraph& graph) {
  std::vector<AudioClip> list = clips(graph);
  std::erase_if(list, [](const AudioClip& c) { return !isQueued(c.state); });
  return sortedByRecording(std::move(list), false);
}

// ---- Planners ------------------------------------------------------------

std::vector<GraphChange> addAudio(const OvraGraph& graph, const GraphID& id, const BlobRef& blob,
                                  double duration, Date recordedAt,
                                  const std::vector<GraphID>& ownerIDs, bool transcribe) {
  const std::optional<TypeInfo> type = audioType(graph);
  const std::optional<RelationInfo> relation = attachment(graph);
  // Checked before anything is built, so a failure leaves no partial plan.
  if (!type || !relation) throw OvraCoreError::unknownType(std::string(Role::audio));
  // An owner is enough to queue the recording, even with transcribe false. Only a recording with
  // no owner and no request starts as none.
  const TranscriptState state =
      !ownerIDs.empty() || transcribe ? TranscriptState::pending : TranscriptState::none;
  JSONObject values{{std::string(AudioField::blob), blob.json()},
                    {std::string(AudioField::duration), JSONValue(roundedDuration(duration))},
                    {std::string(AudioField::recordedAt), JSONValue(TaskDate::momentString(recordedAt))},
                    {std::string(AudioField::state), JSONValue(rawValue(state))}};
  std::vector<GraphChange> out;
  // The node comes first in the batch because the edges after it refer to its identifier.
  out.push_back(GraphChange::nodeCreated(id, type->id, std::move(values)));
  for (const GraphID& owner : ownerIDs) append(out, link(graph, *relation, id, owner));
  return out;
}

std::vector<GraphChange> attach(const OvraGraph& graph, const GraphID& audio, const GraphID& owner) {
  const std::optional<AudioClip> found = clip(graph, audio);
  const std::optional<RelationInfo> relation = attachment(graph);
  if (!found || !relation) return {};
  // The owners come from all edges of the relation, so an attachment under another name also
  // counts and no second edge is planned beside it.
  if (std::find(found->owners.begin(), found->owners.end(), owner) != found->owners.end()) return {};
  std::vector<GraphChange> out = link(graph, *relation, audio, owner);
  // Only a recording that was never queued is started. One that is done, edited or failed keeps
  // its state and text when it gains another owner.
  if (found->state == TranscriptState::none) {
    append(out, patchOf(audio, JSONObject{{std::string(AudioField::state),
                                           JSONValue(rawValue(TranscriptState::pending))}}));
  }
  return out;
}

std::vector<GraphChange> detach(const OvraGraph& graph, const GraphID& audio, const GraphID& owner) {
  const std::optional<RelationInfo> relation = attachment(graph);
  if (!relation) return {};
  std::vector<GraphChange> out;
  // The loop runs on after a match because one pair may have several edges. The recording's own
  // state is untouched, so a queued one stays queued even without owners.
  for (const Edge& edge : graph.graph().outgoing(owner, relation->id)) {
    if (edge.to == audio) out.push_back(GraphChange::edgeRemoved(edge.id));
  }
  return out;
}

std::vector<GraphChange> setTranscriptState(const OvraGraph& graph, const GraphID& audio,
                                            TranscriptState state,
                                            const std::optional<std::string>& error) {
  const std::optional<AudioClip> found = clip(graph, audio);
  if (!found) return {};
  JSONObject values;
  if (found->state != state) values.set(AudioField::state, JSONValue(rawValue(state)));
  // An error passed with any other state is ignored. Going from failed to running therefore
  // patches the state and also clears the stored error, and repeating the same call on the updated
  // graph plans nothing.
  const std::optional<std::string> wanted = state == TranscriptState::failed ? error : std::nullopt;
  if (found->error != wanted) values.set(AudioField::error, optionalOrNull(wanted));
  return patchOf(audio, std::move(values));
}

std::vector<GraphChange> setTranscript(const OvraGraph& graph, const GraphID& audio,
                                       std::string_view text,
                                       const std::optional<std::string>& language,
                                       const std::string& engine,
                                       const std::optional<std::string>& model,
                                       const std::optional<BlobRef>& timing) {
  const std::optional<AudioClip> found = clip(graph, audio);
  // A result that arrives after the user's edit is dropped whole, its timing included. This test
  // must precede the keep-text branch, which would otherwise patch an edited recording.
  if (!found || found->state == TranscriptState::edited) return {};
  if (found->keepsText) return keepEditedText(*found, timing);
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
  // Absent language and model are written as null, so values from an earlier run do not linger
  // beside the new text.
  JSONObject values{{std::string(AudioField::transcript), textOrNull(trimmed)},
                    {std::string(AudioField::state), JSONValue(rawValue(TranscriptState::done))},
                    {std::string(AudioField::engine), JSONValue(engine)},
                    {std::string(AudioField::language), optionalOrNull(language)},
                    {std::string(AudioField::model), optionalOrNull(model)}};
  if (timing) {
    values.set(AudioField::timing, timing->json());
  } else if (found->timing) {
    // The stored timing belongs to the previous transcript, so it is removed when the new one
    // brings none.
    values.set(AudioField::timing, kNull);
  }
  if (found->error) values.set(AudioField::error, kNull);
  // The same transcript stored again plans nothing (its drafts were filled
  // when it first arrived).
  if (storedAlready(*graph.graph().node(audio), values)) return {};
  std::vector<GraphChange> out = patchOf(audio, std::move(values));
  // `trimmed` views the caller's text and the patch holds its own copy, so it is still valid after
  // `values` was moved.
  append(out, fillDrafts(graph, *found, trimmed));
  return out;
}

std::vector<GraphChange> markEdited(const OvraGraph& graph, const GraphID& audio,
                                    std::string_view text) {
  const std::optional<AudioClip> found = clip(graph, audio);
  if (!found) return {};
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
  // Both must match: confirming a finished transcript word for word still marks it edited, which
  // shields it from later setTranscript() calls. Blank text also counts as an edit and clears the
  // transcript.
  if (trimmed == found->transcript && found->state == TranscriptState::edited) return {};
  return patchOf(audio,
                 JSONObject{{std::string(AudioField::transcript), textOrNull(trimmed)},
                            {std::string(AudioField::state), JSONValue(rawValue(TranscriptState::edited))},
                            {std::string(AudioField::error), kNull}});
}

std::vector<GraphChange> requeue(const OvraGraph& graph, const GraphID& audio,
                                 std::optional<bool> keepText) {
  const std::optional<AudioClip> found = clip(graph, audio);
  // For a recording already pending or running the whole request is dropped, including any change
  // to the keep-text marker.
  if (!found || isQueued(found->state)) return {};
  JSONObject values{{std::string(AudioField::state), JSONValue(rawValue(TranscriptState::pending))},
                    {std::string(AudioField::error), kNull}};
  const std::string keepKey(Markup::System::keepText);
  // An absent option equals neither true nor false, so it skips both branches. An edited recording
  // requeued with true becomes pending with the marker set, and the next setTranscript() returns
  // it to edited with its text intact.
  if (keepText == true) {
    const bool wanted = found->state == TranscriptState::edited;
    if (wanted != found->keepsText) values.set(keepKey, wanted ? JSONValue(true) : kNull);
  } else if (keepText == false && found->keepsText) {
    values.set(keepKey, kNull);
  }
  return patchOf(audio, std::move(values));
}

}  // namespace ovra
