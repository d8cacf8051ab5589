/*
 * Runs a workspace's audio and blob calls on real files in a temporary folder, then compares the
 * journal's bytes, the files under blobs and the source recording with what was there before. The
 * fixture loads the workspace first, so a journal exists by the time a test takes its bytes as the
 * reference. Failures come from bad arguments or from a fault environment that the workspace
 * shares with the test. Transcript tests read their result through a new load, so they check what
 * was journaled and not just what the call returned.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "blob/blob_store.h"
#include "graph/graph_error.h"
#include "notes/audio_timing.h"
#include "notes/ovra_graph_audio.h"
#include "platform/file_fault_env.h"
#include "platform/uuid.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::Fault;
using testing::Op;
using C = GraphChange;

constexpr Date kNow = 1'700'000'000;

class WorkspaceAudioTest : public ::testing::Test {
 protected:
  // The environment goes into the options before the workspace is built from them. Loading here
  // writes the first journal while no fault is set, so a fault injected by a test meets that
  // test's own calls.
  WorkspaceAudioTest() {
    Workspace::Options options = fixture::options(kNow);
    options.env = &env;
    workspace = std::make_unique<Workspace>(folder.path(), options);
    workspace->load();
    testing::writeBytes(recording, "RIFF....WAVEfmt recorded voice");
  }

  std::string journal() const { return testing::readBytes(folder.file("graph.jsonl")); }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
  // Lists the hashes of the stored files by taking the first 64 characters of each name and
  // dropping what follows. The result is sorted because directory iteration has no fixed order. A
  // missing folder gives an empty list, which is the state before the first blob is stored.
  std::vector<std::string> storedHashes() const {
    std::vector<std::string> out;
    const std::string root = folder.file("blobs");
    if (!exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      const std::string name = e.path().filename().string();
      // Names that start with a dot or are shorter than a hash are not counted as blobs.
      if (e.is_regular_file() && name.size() >= 64 && name[0] != '.') out.push_back(name.substr(0, 64));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The OvraCoreError `call` throws; fails the test when it throws none.
  template <typename Call>
  OvraCoreError errorOf(Call&& call) {
    try {
      call();
    } catch (const OvraCoreError& e) {
      return e;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a placeholder error
    // has to be returned for the caller to go on with.
    ADD_FAILURE() << "no OvraCoreError thrown";
    return OvraCoreError::emptyTitle();
  }

  // Declaration order matters: the recording's path is built from the folder, and the workspace
  // keeps a pointer to env, so env must be built before it and destroyed after it.
  testing::TempFolder folder;
  testing::FaultyEnv env;
  std::unique_ptr<Workspace> workspace;
  std::string recording = folder.file("memo.wav");
  // Hashes the same bytes that the constructor writes to the recording; the two literals must stay
  // equal.
  const std::string recordingHash = BlobHash::of("RIFF....WAVEfmt recorded voice").rawValue();
};

// The node comes before the edge because the edge names it as its target, and a batch is applied
// in order.
const std::vector<C> kNoteFirst = {
    C::nodeCreated("n1", "type:note", JSONObject{{"text", JSONValue("hello")}}),
    C::edgeCreated("n1-in-main", "rel:board.notes.note", "main", "n1", JSONObject())};

TEST_F(WorkspaceAudioTest, AddsAMovedRecordingAndItsChangesInOneAppend) {
  const Workspace::AddedAudio added =
      workspace->addAudio(recording, "audio/wav", 3.14, kNow - 60, {GraphID("main")}, false, true, kNoteFirst);

  EXPECT_FALSE(exists(recording));
  EXPECT_EQ(storedHashes(), std::vector<std::string>{recordingHash});
  // Asserted, since the next line dereferences the parsed value. Printing the UUID again and
  // comparing pins the spelling of the identifier, not just its validity.
  ASSERT_TRUE(UUID::parse(added.id.rawValue()));
  EXPECT_EQ(added.id.rawValue(), UUID::parse(added.id.rawValue())->uuidString());  // upper case
  ASSERT_EQ(added.transaction.events.size(), 4u);  // the note, its edge, the recording, its edge
  EXPECT_EQ(added.transaction.events[0].change(), kNoteFirst[0]);

  const OvraGraph graph = workspace->load();
  const std::optional<AudioClip> clip = ovra::clip(graph, added.id);
  ASSERT_TRUE(clip);
  // 30 is the length in bytes of the recording's text.
  EXPECT_EQ(clip->blob, BlobRef(BlobHash(recordingHash), "audio/wav", 30));
  // The duration is kept to one decimal: 3.14 is stored as 3.1.
  EXPECT_EQ(clip->duration, 3.1);
  EXPECT_EQ(clip->state, TranscriptState::pending);
  EXPECT_EQ(clip->owners, std::vector<GraphID>{GraphID("main")});
  EXPECT_TRUE(workspace->url(*clip->blob));

  // The same bytes again: the store holds them already, the source still goes.
  testing::writeBytes(recording, "RIFF....WAVEfmt recorded voice");
  workspace->addAudio(recording, "audio/wav", 1, kNow, {}, false, true);
  EXPECT_FALSE(exists(recording));
  EXPECT_EQ(storedHashes(), std::vector<std::string>{recordingHash});
}

TEST_F(WorkspaceAudioTest, AnAppendThatFailsAfterTheMoveLeavesTheRecordingAtItsSource) {
  const std::string before = journal();
  // The recording is moved into the store rather than copied, so the append is the first to meet
  // this fault.
  env.inject(Op::write, Fault::fail(ENOSPC, 0, 1));  // the journal's one write
  const OvraCoreError error = errorOf([&] {
    workspace->addAudio(recording, "audio/wav", 2, kNow, {GraphID("main")}, true, true);
  });
  EXPECT_EQ(error.kind(), OvraCoreError::Kind::storage);
  EXPECT_EQ(journal(), before);
  ASSERT_TRUE(exists(recording));
  EXPECT_EQ(testing::readBytes(recording), "RIFF....WAVEfmt recorded voice");
  // The stored copy stays for the collector.
  EXPECT_EQ(storedHashes(), std::vector<std::string>{recordingHash});
}

// A full disk or a file size limit fails the append and would fail a copy of
// the recording back just the same: the recording is put back without
// needing room, and the stored file stays beside it.
TEST_F(WorkspaceAudioTest, ARecordingOutlivesAnAppendThatFindsNoRoom) {
  // The first round leaves its stored file behind, so the second also covers a recording whose
  // bytes the store already holds.
  for (int error : {ENOSPC, EFBIG}) {
    SCOPED_TRACE(systemErrorText(error));
    testing::writeBytes(recording, "RIFF....WAVEfmt recorded voice");
    const std::string before = journal();
    env.inject(Op::write, Fault::fail(error));  // every write from here on
    const OvraCoreError failed = errorOf([&] {
      workspace->addAudio(recording, "audio/wav", 2, kNow, {GraphID("main")}, true, true);
    });
    // This fault has no count and would otherwise carry on into the next round.
    env.clear();
    ASSERT_EQ(failed.kind(), OvraCoreError::Kind::storage);
    // The system's own text for the error must reach the caller, so that a full disk can be told
    // from a size limit.
    EXPECT_NE(failed.as<OvraCoreError::Storage>()->description.find(systemErrorText(error)),
              std::string::npos);
    EXPECT_EQ(journal(), before);
    ASSERT_TRUE(exists(recording));
    EXPECT_EQ(testing::readBytes(recording), "RIFF....WAVEfmt recorded voice");
    EXPECT_EQ(storedHashes(), std::vector<std::string>{recordingHash});
  }
}

// A FIFO given as the recording never holds the call up: it is refused
// before anything is stored or appended, and stays.
TEST_F(WorkspaceAudioTest, ARecordingThatIsNotARegularFileIsRefused) {
  const std::string fifo = folder.file("voice.fifo");
  // A plain open of a FIFO for reading waits until some process opens it for writing, and none
  // does here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string before = journal();
  ::alarm(20);  // a hang ends the test binary instead of the whole run
  const OvraCoreError refused = errorOf([&] {
    workspace->addAudio(fifo, "audio/wav", 2, kNow, {GraphID("main")}, false, true);
  });
  ::alarm(0);
  ASSERT_EQ(refused.kind(), OvraCoreError::Kind::storage);
  EXPECT_NE(refused.as<OvraCoreError::Storage>()->description.find(fifo + ": not a regular file"),
            std::string::npos);
  EXPECT_EQ(journal(), before);
  EXPECT_TRUE(exists(fifo));
  EXPECT_TRUE(storedHashes().empty());
}

// Both bad batches are tried before the state is checked once. An empty store and a recording
// still in place show that the changes are validated before the file is touched.
TEST_F(WorkspaceAudioTest, AnInvalidBatchStoresNothingAndAppendsNothing) {
  const std::string before = journal();
  const std::vector<C> invalid = {C::nodeCreated("n2", "type:note", JSONObject())};  // no "text"
  EXPECT_EQ(errorOf([&] { workspace->addAudio(recording, "audio/wav", 2, kNow, {}, false, true, invalid); }).kind(),
            OvraCoreError::Kind::graph);
  // A missing owner fails the same way.
  EXPECT_EQ(errorOf([&] { workspace->addAudio(recording, "audio/wav", 2, kNow, {GraphID("nobody")}, false, true); })
                .kind(),
            OvraCoreError::Kind::graph);
  EXPECT_EQ(journal(), before);
  EXPECT_TRUE(exists(recording));
  EXPECT_TRUE(storedHashes().empty());
}

TEST_F(WorkspaceAudioTest, AGraphWithoutTheAttachmentRelationStoresNothing) {
  // The relation is itself an edge of the graph, so it is removed as one. This appends to the
  // journal, which is why the reference bytes are taken afterwards.
  workspace->perform({C::edgeRemoved(GraphID("rel:*.audio.audio"))}, kNow);
  const std::string before = journal();
  // No owner is given, so no attachment edge would be made, yet the call still fails without the
  // relation.
  EXPECT_EQ(errorOf([&] { workspace->addAudio(recording, "audio/wav", 2, kNow, {}, false, true); }),
            OvraCoreError::unknownType("audio"));
  EXPECT_EQ(journal(), before);
  EXPECT_TRUE(exists(recording));
  EXPECT_TRUE(storedHashes().empty());
}

TEST_F(WorkspaceAudioTest, StoreFailuresAreStorageErrors) {
  const OvraCoreError missing = errorOf([&] {
    workspace->addAudio(folder.file("nothing.wav"), "audio/wav", 2, kNow, {}, false, true);
  });
  ASSERT_EQ(missing.kind(), OvraCoreError::Kind::storage);
  EXPECT_NE(missing.as<OvraCoreError::Storage>()->description.find("nothing.wav"), std::string::npos);
  // A blank media type is reported as a storage error too, like the missing file above.
  EXPECT_EQ(errorOf([&] { workspace->putBlob(std::string_view("x"), " "); }).kind(), OvraCoreError::Kind::storage);
}

TEST_F(WorkspaceAudioTest, SavesTranscriptsWithTheirTimingAndReadsThemBack) {
  const GraphID id = workspace->addAudio(recording, "audio/wav", 2, kNow, {}, true, false).id;
  // The recording's hash ties the timing to its audio; one segment covers seconds 0 to 2 and its
  // single word 0 to 1.
  const AudioTiming timing(recordingHash, "whisper", "small", "en", 2,
                           {AudioTiming::Segment(0, 2, "Hi there", false, {AudioTiming::Word(0, 1, "Hi")})});
  // The spaces around the text are trimmed before it is stored, as the transcript read back below
  // shows.
  ASSERT_TRUE(workspace->saveTranscript(id, " Hi there ", "en", "whisper", "small", timing));

  const AudioClip clip = *ovra::clip(workspace->load(), id);
  EXPECT_EQ(clip.transcript, "Hi there");
  EXPECT_EQ(clip.state, TranscriptState::done);
  ASSERT_TRUE(clip.timing);
  EXPECT_EQ(clip.timing->type(), "application/json");
  EXPECT_EQ(workspace->timing(clip), timing);

  // Nothing to change: nothing appended.
  const std::string before = journal();
  // The text is passed already trimmed and still counts as unchanged, so the comparison is with
  // the stored form. False means that nothing was saved.
  EXPECT_FALSE(workspace->saveTranscript(id, "Hi there", "en", "whisper", "small", timing));
  EXPECT_EQ(journal(), before);
  // An unknown recording gives false as well, not an error.
  EXPECT_FALSE(workspace->saveTranscript(GraphID("nobody"), "x", {}, "e", {}, std::nullopt));
}

TEST_F(WorkspaceAudioTest, SavesTranscriptsThatAreNotUTF8) {
  const GraphID id = workspace->addAudio(recording, "audio/wav", 2, kNow, {}, true, false).id;
  // The journal holds each ill-formed byte as U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"ok\x80", "ok\uFFFD"},
      {"\xff", "\uFFFD"},
      {"a\xc3", "a\uFFFD"},
      {"Two. Sentences\x80", "Two. Sentences\uFFFD"},
  };
  for (const auto& [text, stored] : cases) {
    // Each text differs from the one saved before it, so the save has something to change and
    // returns true.
    ASSERT_TRUE(workspace->saveTranscript(id, text, "en", "whisper", {}, std::nullopt)) << text;
    EXPECT_EQ(ovra::clip(workspace->load(), id)->transcript, stored);
  }
}

TEST_F(WorkspaceAudioTest, ATimingIsReadOnlyForItsOwnRecording) {
  const GraphID id = workspace->addAudio(recording, "audio/wav", 2, kNow, {}, true, false).id;
  // A well-formed hash that is not the recording's. Saving accepts such a timing; it is the
  // reading that turns it down.
  const AudioTiming foreign(std::string(64, 'f'), "e", {}, {}, {}, {});
  workspace->saveTranscript(id, "text", {}, "e", {}, foreign);
  AudioClip clip = *ovra::clip(workspace->load(), id);
  EXPECT_FALSE(workspace->timing(clip));  // made for another recording

  const AudioTiming own(recordingHash, "e", {}, {}, {}, {});
  workspace->saveTranscript(id, "other text", {}, "e", {}, own);
  clip = *ovra::clip(workspace->load(), id);
  ASSERT_TRUE(workspace->timing(clip));
  // Deletes the stored file behind the clip's back: the reference stays in the clip, but neither
  // the timing nor a path can be had from it.
  std::filesystem::remove(*workspace->url(*clip.timing));
  EXPECT_FALSE(workspace->timing(clip));  // its file is gone
  EXPECT_FALSE(workspace->url(*clip.timing));

  testing::writeBytes(folder.file("broken.json"), "{not json");
  // Changes just this local copy of the clip, so the broken file is reached without journaling a
  // reference to it.
  clip.timing = workspace->putBlob(folder.file("broken.json"), "application/json", false);
  EXPECT_FALSE(workspace->timing(clip));  // unreadable
}

TEST_F(WorkspaceAudioTest, CollectionRemovesOnlyOldUnreferencedBlobs) {
  // Collecting before the first blob is stored gives an empty result instead of an error.
  EXPECT_EQ(workspace->collectBlobs(false, Workspace::blobCollectAge, kNow), BlobCollection{});  // no folder

  workspace->addAudio(recording, "audio/wav", 2, kNow, {}, false, true);
  const BlobRef loose = workspace->putBlob(std::string_view("unreferenced"), "text/plain");
  // Stored files carry the file system's real times, so their age is reckoned from the real clock
  // and not from kNow. Twice the limit makes both blobs old enough, which leaves the missing
  // reference as the reason one is removed.
  const Date later = currentDate() + 2 * Workspace::blobCollectAge;

  // A dry run reports what would go but removes nothing, so both files are still counted below.
  const BlobCollection dry = workspace->collectBlobs(true, Workspace::blobCollectAge, later);
  EXPECT_EQ(dry.removed, std::vector<BlobHash>{loose.hash()});
  EXPECT_EQ(storedHashes().size(), 2u);
  const BlobCollection real = workspace->collectBlobs(false, Workspace::blobCollectAge, later);
  EXPECT_EQ(real.removed, dry.removed);
  EXPECT_EQ(real.bytes, dry.bytes);
  EXPECT_EQ(storedHashes(), std::vector<std::string>{recordingHash});
  // A fresh blob is not old yet.
  workspace->putBlob(std::string_view("fresh"), "text/plain");
  // This blob is unreferenced too, but at the real current time its age is below the limit, so it
  // stays.
  EXPECT_TRUE(workspace->collectBlobs(false, Workspace::blobCollectAge, currentDate()).removed.empty());
}

}  // namespace
}  // namespace ovra
