/*
 * Pins the small value types that name a blob: the hash, the reference joining a hash to a media
 * type and a size, the error's text form and the lookup of a file extension. No store is opened;
 * each test builds values in memory and compares results, or whole thrown errors with their text.
 * Most tests lean on one shared well-formed hash, and the JSON cases on a helper that can malform
 * any member. Where an input breaks two rules at once, the expected error fixes which check runs
 * first.
 */
#include "blob/blob_ref.h"

#include <gtest/gtest.h>

#include "blob/blob_error.h"
#include "blob/blob_file_extension.h"
#include "blob/blob_hash.h"
#include "blob/blob_store_support.h"

namespace ovra {
namespace {

// Well-formed without being computed from any data here; its first two digits make the shard name
// "aa".
const std::string kHash(64, 'a');

using testing::errorOf;

// Takes JSON values instead of strings and numbers so a case can put the wrong kind in any member.
// An absent size leaves the key out, which is a different input from a null size.
JSONValue ref(JSONValue hash, JSONValue type, std::optional<JSONValue> size) {
  JSONObject o;
  o.set("hash", std::move(hash));
  o.set("type", std::move(type));
  if (size) o.set("size", *size);
  return JSONValue(std::move(o));
}

TEST(BlobHashTest, AcceptsExactlySixtyFourLowerCaseHexDigits) {
  EXPECT_EQ(BlobHash(kHash).rawValue(), kHash);
  EXPECT_EQ(BlobHash(kHash).shard(), "aa");
  std::string upper = kHash;
  upper[10] = 'A';
  // The space and "sha256:" entries are padded to exactly 64 characters (1 + 63 and 7 + 57), so a
  // length check alone would let them through. The upper-case entry differs in one digit only, and
  // 'g' is the first letter past the hex range.
  for (const std::string& bad :
       {upper, std::string(63, 'a'), std::string(65, 'a'), std::string(), " " + kHash.substr(1),
        std::string("sha256:") + kHash.substr(7), std::string(64, 'g')}) {
    EXPECT_EQ(errorOf([&] { BlobHash h(bad); }), BlobError::invalidHash(bad)) << bad;
  }
}

TEST(BlobHashTest, DigestsAreLowerCaseHexOfSHA256) {
  EXPECT_EQ(BlobHash::of("").rawValue(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(BlobHash::of("abc").rawValue(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Ordering follows the digits' text: '0' comes before 'a' in ASCII as it does in value.
  EXPECT_LT(BlobHash(std::string(64, '0')), BlobHash(kHash));
  EXPECT_EQ(BlobHash::fromJSON(BlobHash(kHash).json()), BlobHash(kHash));
}

TEST(BlobRefTest, ConstructorChecksTypeThenSize) {
  BlobHash h(kHash);
  EXPECT_EQ(errorOf([&] { BlobRef r(h, " \t ", 1); }), BlobError::invalidReference("type: пустой"));
  EXPECT_EQ(errorOf([&] { BlobRef r(h, "audio/mp4", -5); }),
            BlobError::invalidReference("size: -5 — вне 0…2^53"));
  // Both arguments are bad here and the type is the one reported, so the type check has to stay
  // ahead of the size check.
  EXPECT_EQ(errorOf([&] { BlobRef r(h, "", -5); }), BlobError::invalidReference("type: пустой"));
  // Blanks count only when nothing else is there: the text is kept untrimmed. A size of 0 is
  // accepted.
  EXPECT_EQ(BlobRef(h, " audio/mp4 ", 0).type(), " audio/mp4 ");
  EXPECT_FALSE(BlobRef(h, "a", 1) == BlobRef(h, "b", 1));
}

TEST(BlobRefTest, JSONReaderChecksInOrderAndTheFirstFailureWins) {
  // The largest size accepted. Doubles this large are 2 apart, so two53 + 2 is the very next value
  // and the tightest input that must fail; two53 + 1 could not be told from two53.
  const double two53 = 9007199254740992.0;
  struct Case {
    const char* name;
    JSONValue value;
    std::optional<BlobError> error;  // absent: reads
  };
  // The kinds of the members are checked before their contents: "ABC" with size -1 reports the
  // size, while "ABC" with size 1 gets as far as the hash format. Negative zero equals zero and
  // therefore reads.
  const Case cases[] = {
      {"array", JSONValue(JSONValue::Array{}), BlobError::invalidReference("не объект")},
      {"no hash", JSONValue(JSONObject{{"type", "a"}, {"size", 1}}),
       BlobError::invalidReference("hash: нет строки")},
      {"hash number", ref(5, "a", 1), BlobError::invalidReference("hash: нет строки")},
      {"type null", ref(kHash, JSONValue(), 1), BlobError::invalidReference("type: нет строки")},
      {"size 1.5", ref(kHash, "a", 1.5), BlobError::invalidReference("size: не целое от нуля")},
      {"size -1", ref(kHash, "a", -1), BlobError::invalidReference("size: не целое от нуля")},
      {"size text", ref(kHash, "a", "1"), BlobError::invalidReference("size: не целое от нуля")},
      {"no size", ref(kHash, "a", std::nullopt),
       BlobError::invalidReference("size: не целое от нуля")},
      {"size inf", ref(kHash, "a", std::numeric_limits<double>::infinity()),
       BlobError::invalidReference("size: не целое от нуля")},
      {"size 2^53", ref(kHash, "a", two53), std::nullopt},
      {"size 2^53+2", ref(kHash, "a", two53 + 2),
       BlobError::invalidReference("size: не целое от нуля")},
      {"size 1e300", ref(kHash, "a", 1e300), BlobError::invalidReference("size: не целое от нуля")},
      {"size -0", ref(kHash, "a", -0.0), std::nullopt},
      {"upper hash", ref("ABC", "a", 1), BlobError::invalidHash("ABC")},
      {"bad hash, bad size", ref("ABC", "a", -1),
       BlobError::invalidReference("size: не целое от нуля")},
      {"blank type", ref(kHash, "   ", 1), BlobError::invalidReference("type: пустой")},
      {"spaced type", ref(kHash, " audio/mp4 ", 1), std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.error) {
      EXPECT_EQ(errorOf([&] { BlobRef::fromJSON(c.value); }), *c.error) << c.name;
    } else {
      EXPECT_NO_THROW(BlobRef::fromJSON(c.value)) << c.name;
    }
  }
  BlobRef r = BlobRef::fromJSON(ref(kHash, " audio/mp4 ", two53));
  EXPECT_EQ(r.type(), " audio/mp4 ");
  EXPECT_EQ(r.size(), BlobRef::kMaxSize);
}

TEST(BlobRefTest, JSONFormRoundTripsWithKeysInOrder) {
  BlobRef r(BlobHash(kHash), "audio/mp4", 1234);
  // Comparing the text, not the parsed value, is what fixes the key order hash, type, size.
  EXPECT_EQ(r.json().serialized(), R"({"hash":")" + kHash + R"(","type":"audio/mp4","size":1234})");
  EXPECT_EQ(BlobRef::fromJSON(r.json()), r);
  // An unknown key is ignored, so an object with extra members still reads as the same reference.
  JSONValue withExtra = r.json();
  withExtra.object()->set("other", JSONValue(true));
  EXPECT_EQ(BlobRef::fromJSON(withExtra), r);
}

TEST(BlobRefTest, KeyedCoding) {
  BlobRef r(BlobHash(kHash), "audio/mp4", 42);
  // Sorted keys put size before type, unlike the order json() writes, so decoding must find
  // members by name and not by position.
  JSONValue decoded = decodeJSON(encodeJSON(r.encoded(), {.sortedKeys = true}));
  EXPECT_EQ(BlobRef::decode(CodingReader(decoded)), r);
  JSONValue noSize(JSONObject{{"hash", kHash}, {"type", "a"}});
  // A missing member is a DecodingError here, whereas fromJSON reports the same gap as an invalid
  // reference. Members that are present but hold bad contents still raise a BlobError, as the next
  // two cases show.
  EXPECT_THROW(BlobRef::decode(CodingReader(noSize)), DecodingError);
  JSONValue badHash(JSONObject{{"hash", "x"}, {"type", "a"}, {"size", 1}});
  EXPECT_EQ(errorOf([&] { BlobRef::decode(CodingReader(badHash)); }), BlobError::invalidHash("x"));
  JSONValue blank(JSONObject{{"hash", kHash}, {"type", " "}, {"size", 1}});
  EXPECT_EQ(errorOf([&] { BlobRef::decode(CodingReader(blank)); }),
            BlobError::invalidReference("type: пустой"));
}

TEST(BlobErrorTest, GenericRendering) {
  BlobHash a(kHash);
  BlobHash b(std::string(64, 'b'));
  EXPECT_EQ(BlobError::cancelled().description(), "cancelled");
  EXPECT_EQ(BlobError::invalidReference("say \"x\" \\").description(),
            R"(invalidReference("say \"x\" \\"))");
  EXPECT_EQ(BlobError::notFound(a).description(), "notFound(" + kHash + ")");
  EXPECT_EQ(BlobError::corrupt(a, b).description(),
            "corrupt(expected: " + kHash + ", actual: " + b.rawValue() + ")");
  EXPECT_EQ(BlobError::journal(GraphError::storage("disk full")).description(),
            R"(journal(GraphCore.GraphError.storage("disk full")))");
}

TEST(BlobFileExtensionTest, LooksUpTheBareMediaType) {
  // Case, surrounding blanks and parameters are dropped before the lookup. Empty pieces ahead of
  // the type are skipped too: ";audio/mpeg;x=y" gives "mp3", which cutting at the first semicolon
  // would miss. "audio/m4a" stays unknown although "m4a" is a known extension.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"audio/mp4", "m4a"},
      {"AUDIO/X-M4A", "m4a"},
      {"Audio/MP4; codecs=mp4a.40.2", "m4a"},
      {" image/jpeg;q=1", "jpg"},
      {";audio/mpeg;x=y", "mp3"},
      {"\ttext/markdown\t", "md"},
      {"audio/m4a", std::nullopt},
      {"application/octet-stream", std::nullopt},
      {"", std::nullopt},
      {";", std::nullopt},
  };
  for (const auto& [type, ext] : cases) EXPECT_EQ(BlobFileExtension::forType(type), ext) << type;
  // Adding or removing a table entry fails here until this count is changed with it.
  EXPECT_EQ(BlobFileExtension::table().size(), 23u);
}

}  // namespace
}  // namespace ovra
