/*
 * Covers the decisions made around a dictated recording: which node it goes to, what happens to
 * its text, and what is shown while the transcript is on its way. voicePlan combines a destination
 * with a use of the text, and claim later attaches recordings to an owner through the same edges
 * and queueing as attach. The functions only return values; the graph is never changed.
 */
#include "notes/voice_input.h"

#include <gtest/gtest.h>

#include "notes/notes_fixture.h"
#include "notes/ovra_graph_audio.h"

namespace ovra {
namespace {

using fixture::GraphBuilder;
using C = GraphChange;

JSONObject audioValues(const std::string& state) {
  return JSONObject{{"blob", fixture::blobRef().json()}, {"transcriptState", JSONValue(state)}};
}

TEST(VoiceInput, PlansWhereARecordingGoes) {
  // "gone" exists only as a removed node, and noRelation has a valid t1 but nothing to link it
  // with. Either one must lead to unclaimed, because an owner is named only where an edge could
  // really be made.
  GraphBuilder builder;
  builder.task("t1").node("A", "audio", audioValues("none")).task("gone").apply(C::nodeRemoved(GraphID("gone")));
  const OvraGraph graph = builder.view();
  const OvraGraph noRelation =
      GraphBuilder().task("t1").apply(C::edgeRemoved(GraphID(fixture::kAttachment))).view();
  const auto owner = VoiceDestination::owner(GraphID("t1"));
  const auto unclaimed = VoiceDestination::unclaimed();

  EXPECT_EQ(voiceDestination(graph, GraphID("t1")), owner);
  EXPECT_EQ(voiceDestination(graph, std::nullopt), unclaimed);
  EXPECT_EQ(voiceDestination(graph, GraphID("gone")), unclaimed);
  EXPECT_EQ(voiceDestination(graph, GraphID("A")), unclaimed);  // a recording owns no recording
  EXPECT_EQ(voiceDestination(noRelation, GraphID("t1")), unclaimed);

  // A query field discards the recording even though t1 would be a valid owner. The other kinds
  // keep it and only offer the text.
  EXPECT_EQ(voicePlan(graph, VoiceFieldKind::query, GraphID("t1")),
            (VoicePlan{VoiceDestination::discard(), VoiceText::insert}));
  for (const VoiceFieldKind kind : {VoiceFieldKind::record, VoiceFieldKind::newTask, VoiceFieldKind::newEntry}) {
    EXPECT_EQ(voicePlan(graph, kind, GraphID("t1")), (VoicePlan{owner, VoiceText::offer}));
  }
}

TEST(VoiceInput, ClaimAttachesEachRecordingOnceToAValidOwner) {
  GraphBuilder builder;
  builder.task("t1").node("A", "audio", audioValues("none")).node("B", "audio", audioValues("done"));
  const OvraGraph graph = builder.view();
  const GraphID relation(fixture::kAttachment);
  // A is listed twice but attached once, and t1 is skipped because it is no recording. A had the
  // state "none" and is queued; B is "done" and gets its edge only.
  EXPECT_EQ(claim(graph, {GraphID("A"), GraphID("B"), GraphID("A"), GraphID("t1")}, GraphID("t1")),
            (std::vector<C>{C::edgeCreated("audio:t1>A", relation, "t1", "A", {}),
                            C::nodePatched("A", JSONObject{{"transcriptState", JSONValue("pending")}}),
                            C::edgeCreated("audio:t1>B", relation, "t1", "B", {})}));
  // Neither a recording nor a missing node can claim: nothing is queued without an owner.
  EXPECT_TRUE(claim(graph, {GraphID("A")}, GraphID("B")).empty());
  EXPECT_TRUE(claim(graph, {GraphID("A")}, GraphID("nobody")).empty());
}

TEST(VoiceInput, TaskTitleSource) {
  // Typed text wins even when the flag is true. The flag decides only once nothing is left after
  // trimming: true gives Voice, false gives None.
  EXPECT_EQ(VoiceTaskTitle::make("  Buy milk \n", true), (VoiceTaskTitle{VoiceTaskTitle::Typed{"Buy milk"}}));
  EXPECT_EQ(VoiceTaskTitle::make(" \n", true), (VoiceTaskTitle{VoiceTaskTitle::Voice{}}));
  EXPECT_EQ(VoiceTaskTitle::make("", false), (VoiceTaskTitle{VoiceTaskTitle::None{}}));
}

TEST(VoiceInput, TranscriptStatusOfAClip) {
  // Builds the clip by hand, without a graph, and sets just the fields these cases vary.
  auto clipIn = [](TranscriptState state, std::string transcript, std::optional<std::string> error = {}) {
    AudioClip clip;
    clip.state = state;
    clip.transcript = std::move(transcript);
    clip.error = std::move(error);
    return std::optional<AudioClip>(clip);
  };
  using S = VoiceTranscriptStatus;
  EXPECT_EQ(S::of(std::nullopt), S{S::Gone{}});
  // The state outranks the text: a clip that is queued again still holds its old "x", but it is
  // reported as in progress.
  EXPECT_EQ(S::of(clipIn(TranscriptState::pending, "x")), S{S::Transcribing{}});
  EXPECT_EQ(S::of(clipIn(TranscriptState::running, "x")), S{S::Transcribing{}});
  EXPECT_EQ(S::of(clipIn(TranscriptState::failed, "x", "offline")), S{S::Failed{"offline"}});
  EXPECT_EQ(S::of(clipIn(TranscriptState::failed, "x")), S{S::Failed{std::nullopt}});
  // Text counts only after trimming, so a finished but blank transcript is Empty. The state "none"
  // with text is Ready all the same.
  EXPECT_EQ(S::of(clipIn(TranscriptState::done, " \n")), S{S::Empty{}});
  EXPECT_EQ(S::of(clipIn(TranscriptState::edited, " hi ")), S{S::Ready{"hi"}});
  EXPECT_EQ(S::of(clipIn(TranscriptState::none, "hi")), S{S::Ready{"hi"}});
}

}  // namespace
}  // namespace ovra
