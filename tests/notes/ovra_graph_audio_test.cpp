/*
 * Pins down how changes to audio nodes are planned and how the same nodes are read back. A planner
 * takes a const view of the graph and returns a list of GraphChange values without applying them,
 * so the tests compare whole lists, order included. Where one step depends on another, the planned
 * list goes back through GraphBuilder::apply and a fresh view is taken before the next call. An
 * empty list is the planners' way of saying that nothing has to change. The queries at the end
 * read clips, their owners and their order from a graph that also holds removed nodes and
 * malformed values.
 */
#include "notes/ovra_graph_audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graph/graph.h"
#include "model/ovra_core_error.h"
#include "notes/notes_fixture.h"

namespace ovra {
namespace {

using fixture::blobRef;
using fixture::GraphBuilder;
using fixture::t0;
using C = GraphChange;

// In a patch, an explicit null clears the key, while a key left out stays as it was. The expected
// patches below depend on that difference.
const JSONValue kNull = JSONValue::null();

// The entries of more are set last, so a test can also replace the blob or the state given here,
// as the "loose" clip does with its blob.
JSONObject audioValues(const std::string& state, JSONObject more = {}) {
  JSONObject values{{"blob", blobRef().json()}, {"transcriptState", JSONValue(state)}};
  for (const auto& entry : more) values.set(entry.key, entry.value);
  return values;
}

C patch(const std::string& id, JSONObject values) { return C::nodePatched(GraphID(id), std::move(values)); }

// ---- Adding --------------------------------------------------------------

TEST(AudioPlanners, AddAudioCreatesTheNodeThenOneEdgePerOwner) {
  const OvraGraph graph = GraphBuilder().task("t1").task("t2").view();
  // The transcribe flag is false, yet the clip is expected as "pending": having an owner is enough
  // to queue it. The duration 12.34 is stored with one decimal, as 12.3.
  const std::vector<C> changes = addAudio(graph, GraphID("A"), blobRef(), 12.34, t0, {GraphID("t1"), GraphID("t2")}, false);
  // The node comes before the edges that point at it. Edge IDs are built from both ends, "audio:"
  // + owner + ">" + clip, which lets attach and detach find the edge of a pair again.
  const std::vector<C> expected = {
      C::nodeCreated("A", "type:audio",
                     JSONObject{{"blob", blobRef().json()},
                                {"duration", JSONValue(12.3)},
                                {"recordedAt", JSONValue("2023-11-14T22:13:20Z")},
                                {"transcriptState", JSONValue("pending")}}),
      C::edgeCreated("audio:t1>A", GraphID(fixture::kAttachment), "t1", "A", {}),
      C::edgeCreated("audio:t2>A", GraphID(fixture::kAttachment), "t2", "A", {})};
  EXPECT_EQ(changes, expected);
  // The planned batch is valid as it stands.
  Graph copy = graph.graph();
  EXPECT_NO_THROW(copy.perform(changes, t0));
}

TEST(AudioPlanners, AddAudioRoundsTheDurationAndChoosesTheState) {
  const OvraGraph graph = GraphBuilder().view();
  // With no owners the flag alone picks the state. Durations are rounded to a tenth, so 0.05
  // becomes 0.1, and negative, NaN and infinite input is written as 0, which keeps the stored
  // number finite and never below zero.
  const struct {
    double duration;
    bool transcribe;
    double written;
    const char* state;
  } cases[] = {{12.34, false, 12.3, "none"}, {0.05, true, 0.1, "pending"}, {-3, false, 0, "none"},
               {std::nan(""), false, 0, "none"}, {INFINITY, false, 0, "none"}};
  for (const auto& c : cases) {
    const std::vector<C> changes = addAudio(graph, GraphID("A"), blobRef(), c.duration, t0, {}, c.transcribe);
    // No owners means no edges, so the node's creation is the only change.
    ASSERT_EQ(changes.size(), 1u);
    const JSONObject& values = changes[0].as<C::NodeCreated>()->values;
    EXPECT_EQ(*values.get("duration"), JSONValue(c.written)) << c.duration;
    EXPECT_EQ(*values.get("transcriptState"), JSONValue(c.state)) << c.duration;
  }
}

TEST(AudioPlanners, AddAudioNeedsTheAudioTypeAndItsRelation) {
  const OvraGraph bare{Graph()};
  try {
    // Caught by hand instead of with EXPECT_THROW because the error's value matters here, not only
    // its type. ADD_FAILURE covers the case where nothing is thrown.
    addAudio(bare, GraphID("A"), blobRef(), 1, t0, {}, false);
    ADD_FAILURE() << "no error";
  } catch (const OvraCoreError& e) {
    EXPECT_EQ(e, OvraCoreError::unknownType("audio"));
  }
  // With the type but no attachment relation, nothing attaches either.
  const OvraGraph noRelation = GraphBuilder()
                                   .task("t1")
                                   .node("A", "audio", audioValues("none"))
                                   .apply(C::edgeRemoved(GraphID(fixture::kAttachment)))
                                   .view();
  EXPECT_FALSE(attachment(noRelation));
  // Throws although no owner is given: the relation is required even when there is no edge to
  // create.
  EXPECT_THROW(addAudio(noRelation, GraphID("B"), blobRef(), 1, t0, {}, false), OvraCoreError);
  // Nor is a recording queued for an owner it cannot be linked to.
  EXPECT_TRUE(attach(noRelation, GraphID("A"), GraphID("t1")).empty());
}

// ---- Attaching -----------------------------------------------------------

TEST(AudioPlanners, AttachRestoresLinksAndQueuesOnlyUntranscribedClips) {
  GraphBuilder builder;
  // Leaves "none" with a removed edge to t1, and "done" with a live edge to t2 and no edge to t1
  // at all. These are the three situations attach has to tell apart.
  builder.task("t1").task("t2")
      .node("none", "audio", audioValues("none"))
      .node("done", "audio", audioValues("done"))
      .attached("done", "t2")
      .attached("none", "t1")
      .apply(C::edgeRemoved(GraphID("audio:t1>none")));
  const OvraGraph graph = builder.view();

  // The removed edge still holds its ID, so it is restored and not created a second time. The clip
  // was never transcribed (state "none"), so attaching also queues it.
  EXPECT_EQ(attach(graph, GraphID("none"), GraphID("t1")),
            (std::vector<C>{C::edgeRestored("audio:t1>none"), patch("none", {{"transcriptState", JSONValue("pending")}})}));
  // A clip that is already "done" gets its edge only; a patch to "pending" here would have it
  // transcribed again.
  EXPECT_EQ(attach(graph, GraphID("done"), GraphID("t1")),
            (std::vector<C>{C::edgeCreated("audio:t1>done", GraphID(fixture::kAttachment), "t1", "done", {})}));
  EXPECT_TRUE(attach(graph, GraphID("done"), GraphID("t2")).empty());   // already attached
  EXPECT_TRUE(attach(graph, GraphID("t1"), GraphID("t2")).empty());     // no recording
  EXPECT_EQ(detach(graph, GraphID("done"), GraphID("t2")), (std::vector<C>{C::edgeRemoved("audio:t2>done")}));
  EXPECT_TRUE(detach(graph, GraphID("none"), GraphID("t1")).empty());  // its edge is removed
}

// ---- Transcription states --------------------------------------------------

TEST(AudioPlanners, SetTranscriptStateKeepsTheErrorOnlyForFailed) {
  GraphBuilder builder;
  builder.node("failedNoError", "audio", audioValues("failed"))
      .node("failedWithError", "audio", audioValues("failed", {{"transcriptError", JSONValue("boom")}}));
  const OvraGraph graph = builder.view();
  // An empty expected list means that the state and the error already match, or that the node is
  // missing. Failing again with the new error "late" patches only the error. Leaving "failed" for
  // "running" clears the stored "boom" and drops the error passed in, so an error never stays
  // beside a state other than failed.
  const struct {
    const char* id;
    TranscriptState state;
    std::optional<std::string> error;
    std::vector<C> expected;
  } cases[] = {
      {"failedNoError", TranscriptState::failed, std::nullopt, {}},
      {"failedNoError", TranscriptState::failed, "late", {patch("failedNoError", {{"transcriptError", JSONValue("late")}})}},
      {"failedWithError", TranscriptState::failed, "boom", {}},
      {"failedWithError", TranscriptState::running, "ignored",
       {patch("failedWithError", {{"transcriptState", JSONValue("running")}, {"transcriptError", kNull}})}},
      {"missing", TranscriptState::done, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setTranscriptState(graph, GraphID(c.id), c.state, c.error), c.expected) << c.id;
  }
}

TEST(AudioPlanners, MarkEditedAndRequeueFollowTheStateTable) {
  GraphBuilder builder;
  builder.node("edited", "audio", audioValues("edited", {{"transcript", JSONValue("same")}}))
      .node("done", "audio", audioValues("done", {{"transcript", JSONValue("same")}, {"_keepText", JSONValue(true)}}))
      .node("running", "audio", audioValues("running"));
  const OvraGraph graph = builder.view();

  // The text is trimmed before it is compared: "  same\n" equals the stored "same" and the state
  // is already "edited", so nothing is planned.
  EXPECT_TRUE(markEdited(graph, GraphID("edited"), "  same\n").empty());
  // The text is unchanged, but the state moves from "done" to "edited", so a patch is still
  // needed. It clears the error even though this clip has none.
  EXPECT_EQ(markEdited(graph, GraphID("done"), "same"),
            (std::vector<C>{patch("done", {{"transcript", JSONValue("same")},
                                           {"transcriptState", JSONValue("edited")},
                                           {"transcriptError", kNull}})}));
  // Text that is blank after trimming is written as null, not as an empty string.
  EXPECT_EQ(markEdited(graph, GraphID("done"), " \n")[0].as<C::NodePatched>()->values.get("transcript")->isNull(), true);

  const JSONObject queued{{"transcriptState", JSONValue("pending")}, {"transcriptError", kNull}};
  // Three outcomes for _keepText: no argument leaves the key out of the patch, a null value clears
  // it, and true sets it.
  auto queuedWith = [&](std::optional<JSONValue> keep) {
    JSONObject values = queued;
    if (keep) values.set("_keepText", *keep);
    return values;
  };
  // A clip whose transcription is running is not queued again, even when its text is to be kept.
  EXPECT_TRUE(requeue(graph, GraphID("running"), true).empty());
  // Only the "edited" clip earns the flag when asked to keep its text. The "done" clip gets its
  // old flag cleared for true and false alike, since its text is no edit.
  EXPECT_EQ(requeue(graph, GraphID("edited"), true), (std::vector<C>{patch("edited", queuedWith(JSONValue(true)))}));
  EXPECT_EQ(requeue(graph, GraphID("done"), true), (std::vector<C>{patch("done", queuedWith(kNull))}));
  EXPECT_EQ(requeue(graph, GraphID("done"), false), (std::vector<C>{patch("done", queuedWith(kNull))}));
  // There is no flag to clear here, so the patch does not mention it.
  EXPECT_EQ(requeue(graph, GraphID("edited"), false), (std::vector<C>{patch("edited", queuedWith({}))}));
  // Without a choice the flag on "done" stays untouched: the key is absent from the patch although
  // the node carries it.
  EXPECT_EQ(requeue(graph, GraphID("done"), std::nullopt), (std::vector<C>{patch("done", queuedWith({}))}));
}

// ---- Transcripts and drafts -------------------------------------------------

class TranscriptTest : public ::testing::Test {
 protected:
  // Both tasks carry the same _voiceDraft, but only the title of "drafted" still equals it;
  // "renamed" stands for a title the user has changed since. The clip starts with a timing blob
  // and an error so that the tests can see them being cleared.
  TranscriptTest() {
    builder.task("drafted", {{"title", JSONValue("Voice memo")}, {"_voiceDraft", JSONValue("Voice memo")}})
        .task("renamed", {{"title", JSONValue("My own title")}, {"_voiceDraft", JSONValue("Voice memo")}})
        .node("A", "audio", audioValues("pending", {{"timing", blobRef('b').json()}, {"transcriptError", JSONValue("x")}}))
        .attached("A", "drafted")
        .attached("A", "renamed");
  }
  // Built anew for each test. Changes passed to apply show up only in a view taken afterwards,
  // which is why the tests call view() again for each step.
  GraphBuilder builder;
};

TEST_F(TranscriptTest, StoresTheTranscriptAndFillsTheDraftsStillInPlace) {
  // The language and engine are given, the model and timing are not. The two missing ones are
  // expected as null, so that the old timing does not outlive the text it belonged to.
  const std::vector<C> changes = setTranscript(builder.view(), GraphID("A"), "  Call the bank. Ask about the card.\n",
                                               "en", "whisper", std::nullopt, std::nullopt);
  // The clip comes first, then its owners in the order they were attached. The trimmed text is
  // split into the title "Call the bank", without its full stop, and the rest as notes. "renamed"
  // keeps its own title and only loses the marker, so a later transcript cannot overwrite it.
  const std::vector<C> expected = {
      patch("A", {{"transcript", JSONValue("Call the bank. Ask about the card.")},
                  {"transcriptState", JSONValue("done")},
                  {"transcriptEngine", JSONValue("whisper")},
                  {"transcriptLanguage", JSONValue("en")},
                  {"transcriptModel", kNull},
                  {"timing", kNull},
                  {"transcriptError", kNull}}),
      patch("drafted", {{"_voiceDraft", kNull},
                        {"title", JSONValue("Call the bank")},
                        {"notes", JSONValue("Ask about the card.")}}),
      patch("renamed", {{"_voiceDraft", kNull}})};
  EXPECT_EQ(changes, expected);
}

TEST_F(TranscriptTest, ABlankTranscriptRemovesTheTextAndLeavesTheDrafts) {
  // The only patch is the clip's. Neither task is touched, so both keep their _voiceDraft.
  const std::vector<C> changes = setTranscript(builder.view(), GraphID("A"), " \n ", std::nullopt, "e", "m",
                                               blobRef('d'));
  ASSERT_EQ(changes.size(), 1u);
  const JSONObject& values = changes[0].as<C::NodePatched>()->values;
  EXPECT_TRUE(values.get("transcript")->isNull());
  // Timing and model are stored even though there is no text to go with them.
  EXPECT_EQ(*values.get("timing"), blobRef('d').json());
  EXPECT_EQ(*values.get("transcriptModel"), JSONValue("m"));
}

TEST_F(TranscriptTest, AKeptEditSurvivesTheNextTranscriptOnce) {
  builder.apply(patch("A", {{"_keepText", JSONValue(true)}, {"transcript", JSONValue("mine")}}));
  const std::vector<C> first = setTranscript(builder.view(), GraphID("A"), "theirs", "en", "e", {}, blobRef('e'));
  // The flag is used up here: it is cleared, "mine" stays and the state becomes "edited". The new
  // text, language and engine are left out of the patch, and so are the drafts; only the timing is
  // taken over.
  EXPECT_EQ(first, (std::vector<C>{patch("A", {{"transcriptState", JSONValue("edited")},
                                               {"_keepText", kNull},
                                               {"timing", blobRef('e').json()},
                                               {"transcriptError", kNull}})}));
  builder.apply(first);
  EXPECT_EQ(clip(builder.view(), GraphID("A"))->transcript, "mine");
  // Now the flag is gone, but the clip is "edited", and that state alone keeps a new transcript
  // from being stored.
  EXPECT_TRUE(setTranscript(builder.view(), GraphID("A"), "theirs", "en", "e", {}, {}).empty());
}

TEST_F(TranscriptTest, TextThatIsNotUTF8IsStoredWithItsOwnBytes) {
  const std::string fffd = "\xEF\xBF\xBD";  // an upper-cased ill-formed byte
  struct Case {
    std::string text;
    std::string transcript;
    std::string title;
    std::string notes;
  };
  // The transcript keeps its bytes exactly, apart from the trimmed blanks. The title differs only
  // where its first character is ill-formed: "\xff" has no upper case and comes out as U+FFFD,
  // while "ok\x80" becomes "Ok\x80".
  const Case cases[] = {
      {"ok\x80", "ok\x80", "Ok\x80", ""},
      {"\xff", "\xff", fffd, ""},
      {" a\xc3 ", "a\xc3", "A\xc3", ""},
      {"Call \xc3. Ask\x80", "Call \xc3. Ask\x80", "Call \xc3", "Ask\x80"},
  };
  for (const Case& c : cases) {
    const std::vector<C> changes = setTranscript(builder.view(), GraphID("A"), c.text, "en", "e", {}, {});
    // One patch for the clip and one for each of the two owners; index 1 below is "drafted".
    ASSERT_EQ(changes.size(), 3u) << c.text;
    EXPECT_EQ(*changes[0].as<C::NodePatched>()->values.get("transcript"),
              JSONValue(c.transcript));
    JSONObject drafted{{"_voiceDraft", kNull}, {"title", JSONValue(c.title)}};
    // Without a rest after the first sentence the patch has no notes key at all, neither null nor
    // empty.
    if (!c.notes.empty()) drafted.set("notes", JSONValue(c.notes));
    EXPECT_EQ(changes[1], patch("drafted", std::move(drafted))) << c.text;
  }
}

TEST_F(TranscriptTest, TheSameTranscriptAgainPlansNothing) {
  // Takes a new view on each call, so the second call sees what the first one stored. A change of
  // language alone, "en" to "de", is enough to plan again.
  const auto save = [&] { return setTranscript(builder.view(), GraphID("A"), "Done.", "en", "e", {}, blobRef('e')); };
  builder.apply(save());
  EXPECT_TRUE(save().empty());
  EXPECT_FALSE(setTranscript(builder.view(), GraphID("A"), "Done.", "de", "e", {}, blobRef('e')).empty());
}

// ---- Queries ---------------------------------------------------------------

TEST(AudioQueries, ReadClipsOwnersAndOrders) {
  GraphBuilder builder;
  // sameA and sameB name the same moment in two spellings and are attached in reverse order of
  // creation. "late" has two edges to t2, which is then removed, and "loose" has a text as
  // duration and a number as blob.
  builder.task("t1").task("t2")
      .node("late", "audio", audioValues("done", {{"recordedAt", JSONValue("2023-11-15T00:00:00Z")}}))
      .node("sameA", "audio", audioValues("running", {{"recordedAt", JSONValue("2023-11-14T10:00:00.000Z")}}))
      .node("sameB", "audio", audioValues("pending", {{"recordedAt", JSONValue("2023-11-14T10:00:00Z")}}))
      .node("loose", "audio", audioValues("none", {{"duration", JSONValue("long")}, {"blob", JSONValue(3)}}))
      .attached("late", "t1").attached("sameB", "t1").attached("sameA", "t1")
      .attached("late", "t2").edge("other-name", std::string(fixture::kAttachment), "t2", "late")
      .apply(C::nodeRemoved(GraphID("t2")));
  const OvraGraph graph = builder.view();

  auto ids = [](const std::vector<AudioClip>& list) {
    std::vector<std::string> out;
    for (const AudioClip& c : list) out.push_back(c.id.rawValue());
    return out;
  };
  // Equal moments keep the edge order.
  EXPECT_EQ(ids(audio(graph, GraphID("t1"))), (std::vector<std::string>{"sameB", "sameA", "late"}));
  // "late" is not listed: it lost t2 but still has t1.
  EXPECT_EQ(ids(unsortedAudio(graph)), (std::vector<std::string>{"loose"}));
  // Running clips count as queued along with pending ones. The order here is not that of t1's
  // edges, where sameB comes first.
  EXPECT_EQ(ids(queuedAudio(graph)), (std::vector<std::string>{"sameA", "sameB"}));
  // A removed owner no longer counts.
  EXPECT_EQ(clip(graph, GraphID("late"))->owners, (std::vector<GraphID>{GraphID("t1")}));
  EXPECT_TRUE(hasAudio(graph, GraphID("t1")));
  // The question is whether a node owns recordings; a recording itself owns none.
  EXPECT_FALSE(hasAudio(graph, GraphID("late")));
  EXPECT_TRUE(isAudio(graph, GraphID("loose")));
  EXPECT_FALSE(clip(graph, GraphID("t1")));

  // Values of the wrong type do not make the clip unreadable. Each falls back on its own: the
  // duration to 0, the blob to absent.
  const AudioClip loose = *clip(graph, GraphID("loose"));
  EXPECT_EQ(loose.duration, 0);
  EXPECT_FALSE(loose.blob);
  EXPECT_EQ(loose.recordedAt, t0);  // no "recordedAt": the creation moment
  EXPECT_TRUE(loose.isUnsorted());
}

TEST(AudioQueries, ADayOnlyRecordingMomentIsTheStartOfThatDay) {
  // A day without a time is read in the local zone, so the zone must be set before the clip is
  // read. Berlin is at UTC+1 in early March, which puts midnight at 23:00 UTC of the day before.
  // The variable belongs to the whole process and is cleared again for the tests that follow.
  setenv("TZ", "Europe/Berlin", 1);
  const OvraGraph graph =
      GraphBuilder().node("A", "audio", audioValues("none", {{"recordedAt", JSONValue("2024-03-05")}})).view();
  EXPECT_EQ(clip(graph, GraphID("A"))->recordedAt, 1709593200);  // 2024-03-04T23:00:00Z
  unsetenv("TZ");
}

}  // namespace
}  // namespace ovra
