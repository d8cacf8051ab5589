// Voice recordings in the workspace graph: the queries over audio nodes and
// the planners that add, attach, detach and transcribe them. Free functions
// over an OvraGraph (graph first).
//
// The audio type is the first type with the role "audio"; the attachment
// relation the first relation from any type ("meta:type") with the key
// "audio" to that type. Without it there are no owners and no attachments,
// and addAudio fails. The edges planned here are named "audio:" + owner +
// ">" + audio and carry no values; edges of the relation with other names are
// honoured by every query.
//
// Queries are pure and never fail. Planners return the changes for the caller
// to perform as one batch (empty when there is nothing to change, or when the
// identifier names no live audio node); they do not check what the batch
// will meet. Only addAudio throws, OvraCoreError::unknownType("audio").
#ifndef OVRA_NOTES_OVRA_GRAPH_AUDIO_H_
#define OVRA_NOTES_OVRA_GRAPH_AUDIO_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "graph/node.h"
#include "graph/relation_info.h"
#include "graph/type_info.h"
#include "model/ovra_graph.h"
#include "notes/audio_clip.h"
#include "platform/date.h"

namespace ovra {

class BlobRef;

// ---- Queries ----
std::optional<TypeInfo> audioType(const OvraGraph& graph);
std::optional<RelationInfo> attachment(const OvraGraph& graph);
// A live node whose type has the role "audio".
bool isAudio(const OvraGraph& graph, const GraphID& id);
// The node has a live outgoing attachment edge.
bool hasAudio(const OvraGraph& graph, const GraphID& id);
// The live sources of the recording's attachment edges, each once, in edge
// order.
std::vector<Node> owners(const OvraGraph& graph, const GraphID& audio);
// The recording's read form; absent unless `id` names a live audio node.
std::optional<AudioClip> clip(const OvraGraph& graph, const GraphID& id);
// The recordings attached to `owner`, each once, oldest recording first
// (equal moments keep the edge order).
std::vector<AudioClip> audio(const OvraGraph& graph, const GraphID& owner);
// Every audio node, type by type.
std::vector<AudioClip> clips(const OvraGraph& graph);
// The recordings without owners, newest first.
std::vector<AudioClip> unsortedAudio(const OvraGraph& graph);
// The recordings pending or running, oldest first.
std::vector<AudioClip> queuedAudio(const OvraGraph& graph);

// ---- Planners ----
// Creates the audio node `id` {"blob", "duration" (at least 0, to a tenth of
// a second), "recordedAt" (ISO-8601, UTC, whole seconds), "transcriptState"
// ("pending" with owners or when asked to transcribe, else "none")} and links
// it to each owner in order. Throws OvraCoreError::unknownType("audio")
// without an audio type or attachment relation.
std::vector<GraphChange> addAudio(const OvraGraph& graph, const GraphID& id, const BlobRef& blob,
                                  double duration, Date recordedAt,
                                  const std::vector<GraphID>& owners, bool transcribe);
// Links the recording to the owner (restoring a removed edge of that name);
// a recording in the state none becomes pending. Nothing when the owner
// already owns it.
std::vector<GraphChange> attach(const OvraGraph& graph, const GraphID& audio, const GraphID& owner);
// Removes every live attachment edge from the owner to the recording.
std::vector<GraphChange> detach(const OvraGraph& graph, const GraphID& audio, const GraphID& owner);
// Sets the state; "transcriptError" is kept only for failed with an error.
std::vector<GraphChange> setTranscriptState(const OvraGraph& graph, const GraphID& audio,
                                            TranscriptState state,
                                            const std::optional<std::string>& error);
// Stores a finished transcript (trimmed; an empty one removes the key) with
// its engine, language, model and timing, state done, and fills the owners'
// drafts (see below). A recording marked "_keepText" keeps its edited text:
// it only becomes edited, loses the marker and takes the timing. Nothing for
// a recording already edited.
//
// Draft filling: each live owner carrying a "_voiceDraft" string loses it;
// while its title still equals the draft it takes the transcript's
// VoiceTitle, and, when its notes are empty and its type's schema has
// "notes", the voice notes. Nothing at all for a blank transcript.
std::vector<GraphChange> setTranscript(const OvraGraph& graph, const GraphID& audio,
                                       std::string_view text,
                                       const std::optional<std::string>& language,
                                       const std::string& engine,
                                       const std::optional<std::string>& model,
                                       const std::optional<BlobRef>& timing);
// The user's edit of the transcript (trimmed): state edited, error removed.
// Nothing when the text is unchanged and the state already edited.
std::vector<GraphChange> markEdited(const OvraGraph& graph, const GraphID& audio,
                                    std::string_view text);
// Queues the recording again (pending, error removed) unless it is queued.
// With keepText true "_keepText" is set exactly when the state was edited,
// with false it is removed, with absent it is left alone.
std::vector<GraphChange> requeue(const OvraGraph& graph, const GraphID& audio,
                                 std::optional<bool> keepText);

}  // namespace ovra

#endif  // OVRA_NOTES_OVRA_GRAPH_AUDIO_H_
