/*
 * Checks how spoken-word timings are normalised, stored as JSON and looked up. Constructors clean
 * up the times, so encoding and comparison work on rounded values, while decoding checks format
 * and version and reports failures as storage errors. The later tests find the word for a playback
 * time and match a timing to its audio by hash.
 */
#include "notes/audio_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blob/blob_hash.h"
#include "blob/blob_ref.h"
#include "model/ovra_core_error.h"

namespace ovra {
namespace {

using Word = AudioTiming::Word;
using Segment = AudioTiming::Segment;

// Shared by the timings and by the blob reference below, so that belongs has an equal hash to
// find.
const std::string kHash(64, 'c');

// The storage text `call` fails with; fails the test when it does not.
template <typename Call>
std::string storageText(Call&& call) {
  // Only the catch block can return a real description; a call that throws nothing falls through
  // to the failure at the end.
  try {
    call();
  } catch (const OvraCoreError& e) {
    if (const auto* storage = e.as<OvraCoreError::Storage>()) return storage->description;
    ADD_FAILURE() << "not storage: " << e.what();
    return {};
  }
  ADD_FAILURE() << "no OvraCoreError thrown";
  return {};
}

TEST(AudioTiming, ConstructorsRaiseClampAndRoundTimes) {
  const Word late(1.2344, 1.0, "a");
  EXPECT_EQ(late.start, 1.234);
  EXPECT_EQ(late.end, 1.234);  // raised to the start before rounding

  // The start is raised to 0 and the probability 0.98765 is rounded to three decimals, 0.988.
  const Word early(-0.5, 0.2, "b", 0.98765);
  EXPECT_EQ(early.start, 0);
  EXPECT_EQ(early.end, 0.2);
  EXPECT_EQ(early.probability, 0.988);

  // A start that is not a number becomes 0, and so does the end.
  const Word notANumber(std::nan(""), std::nan(""), "c", -0.0004);
  EXPECT_EQ(notANumber.start, 0);
  EXPECT_EQ(notANumber.end, 0);
  EXPECT_EQ(notANumber.probability, -0.0);  // rounded, not clamped

  // The end of 1 lies before the start, so it is raised to 2.0005 and then rounded in the same
  // way.
  const Segment segment(2.0005, 1, "s", true, {late});
  EXPECT_EQ(segment.start, 2.001);  // halves away from zero
  EXPECT_EQ(segment.end, 2.001);

  // A negative duration becomes 0, and a positive one is rounded to three decimals like the times.
  EXPECT_EQ(AudioTiming(kHash, "e", {}, {}, -4, {}).duration, 0);
  EXPECT_EQ(AudioTiming(kHash, "e", {}, {}, 12.34567, {}).duration, 12.346);
}

TEST(AudioTiming, EncodesSortedCompactAndWithoutAbsentKeys) {
  const AudioTiming timing(kHash, "e/1", std::nullopt, std::nullopt, std::nullopt,
                           {Segment(0, 1.5, "a/b", false, {Word(0, 1.5, "a/b")})});
  // Keys come in alphabetical order and slashes are not escaped. The absent optional fields and
  // the word's missing probability leave no keys, not nulls.
  EXPECT_EQ(timing.encoded(),
            R"({"audio":")" + kHash +
                R"(","engine":"e/1","format":"ovra.audio-timing","segments":[{"approximate":false,)"
                R"("end":1.5,"start":0,"text":"a/b","words":[{"end":1.5,"start":0,"text":"a/b"}]}],"version":1})");
}

TEST(AudioTiming, DecodesWhatItEncodes) {
  // The times have at most three decimals, so rounding does not alter them. The segments cover
  // non-ASCII text, words with and without a probability, and an empty word list.
  const AudioTiming timing(kHash, "whisper", "large", "ru", 61.25,
                           {Segment(0, 2, "Раз два", true, {Word(0, 1, "Раз", 0.9), Word(1, 2, "два")}),
                            Segment(2, 3, "", false, {})});
  EXPECT_EQ(AudioTiming::decode(timing.encoded()), timing);
}

TEST(AudioTiming, DecodeChecksFormatVersionAndKeys) {
  const std::string segments = R"("segments":[])";
  // The version is inserted without quotes, so a caller can pass any JSON number, such as 1.5
  // below.
  auto document = [&](const std::string& format, const std::string& version) {
    return R"({"audio":"h","engine":"e","format":")" + format + R"(",)" + segments +
           R"(,"version":)" + version + "}";
  };
  // The message holds both the tag and the version, whichever of the two was refused.
  EXPECT_EQ(storageText([&] { AudioTiming::decode(document("ovra.audio-timing", "2")); }),
            "unsupported timing ovra.audio-timing v2");
  EXPECT_EQ(storageText([&] { AudioTiming::decode(document("other.tag", "1")); }),
            "unsupported timing other.tag v1");
  // Versions below 2 are read, unknown keys ignored.
  EXPECT_EQ(AudioTiming::decode(document("ovra.audio-timing", "0")).version, 0);
  EXPECT_EQ(AudioTiming::decode(R"({"x":1,"audio":"h","engine":"e","format":"ovra.audio-timing",)" + segments +
                                R"(,"version":1})")
                .engine,
            "e");

  const std::string noEngine = R"({"audio":"h","format":"ovra.audio-timing",)" + segments + R"(,"version":1})";
  // Only the key name is looked for, so the rest of the message may change freely.
  EXPECT_NE(storageText([&] { AudioTiming::decode(noEngine); }).find("engine"), std::string::npos);
  EXPECT_FALSE(storageText([&] { AudioTiming::decode("not json"); }).empty());
  EXPECT_FALSE(storageText([&] { AudioTiming::decode(document("ovra.audio-timing", "1.5")); }).empty());
  // The segment has its own \"end\" but the word has none, so the failure comes from the nested
  // word.
  const std::string badWord = R"({"audio":"h","engine":"e","format":"ovra.audio-timing","segments":[)"
                              R"({"approximate":false,"end":1,"start":0,"text":"t","words":[{"start":0,"text":"w"}]}],"version":1})";
  EXPECT_NE(storageText([&] { AudioTiming::decode(badWord); }).find("end"), std::string::npos);
}

TEST(AudioTiming, EncodingANonFiniteNumberFailsWithStorage) {
  // The constructor lets an infinite probability through, and JSON has no number for it, so the
  // failure appears only on encoding.
  const AudioTiming timing(kHash, "e", {}, {}, {},
                           {Segment(0, 1, "t", false, {Word(0, 1, "w", std::numeric_limits<double>::infinity())})});
  EXPECT_FALSE(storageText([&] { (void)timing.encoded(); }).empty());
}

TEST(AudioTiming, IndexFindsTheWordBeingSpoken) {
  // The result is the last word that has started: 1.0 gives index 2 right at its start, and 5
  // still gives 2 although that word ended at 1.2. Before the first start, or for a time that is
  // not a number, there is none.
  const std::vector<Word> words = {Word(0, 0.4, "a"), Word(0.5, 0.9, "b"), Word(1.0, 1.2, "c")};
  const struct {
    double time;
    std::optional<std::size_t> index;
  } cases[] = {{0.7, 1}, {1.0, 2}, {5, 2}, {0, 0}, {-0.1, std::nullopt}, {std::nan(""), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(AudioTiming::index(c.time, words), c.index) << c.time;
  EXPECT_EQ(AudioTiming::index(1, {}), std::nullopt);
}

TEST(AudioTiming, WordsApproximationAndOwnership) {
  // This segment is marked approximate but has no words. Alone it does not make a timing
  // approximate; beside segments that have words it does.
  const Segment approximateEmpty(0, 1, "", true, {});
  const Segment exact(1, 2, "b c", false, {Word(1, 1.5, "b"), Word(1.5, 2, "c")});
  const Segment first(0, 1, "a", false, {Word(0, 1, "a")});

  const AudioTiming onlyEmpty(kHash, "e", {}, {}, {}, {approximateEmpty});
  EXPECT_FALSE(onlyEmpty.isApproximate());
  const AudioTiming mixed(kHash, "e", {}, {}, {}, {first, approximateEmpty, exact});
  EXPECT_TRUE(mixed.isApproximate());
  // Words are joined in segment order, and the empty segment adds nothing.
  EXPECT_EQ(mixed.words(), (std::vector<Word>{Word(0, 1, "a"), Word(1, 1.5, "b"), Word(1.5, 2, "c")}));

  // The two references differ only in their hash, so that alone decides; an absent reference does
  // not belong.
  EXPECT_TRUE(mixed.belongs(BlobRef(BlobHash(kHash), "audio/m4a", 3)));
  EXPECT_FALSE(mixed.belongs(BlobRef(BlobHash(std::string(64, 'd')), "audio/m4a", 3)));
  EXPECT_FALSE(mixed.belongs(std::nullopt));
}

}  // namespace
}  // namespace ovra
