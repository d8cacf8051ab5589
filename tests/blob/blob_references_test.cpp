/*
 * Checks how blob references are collected from a JSON value, from a list of graph events and from
 * a journal on disk. The value walk is tested alone first; one shared history then has to give the
 * same set whether passed directly or appended to a journal and read back. The last test covers
 * reading that cannot finish, where an error must come out instead of a partial or empty set,
 * since a reference left out would look like a blob nobody uses.
 */
#include "blob/blob_references.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>

#include "blob/blob_error.h"
#include "blob/blob_store_support.h"
#include "graph/graph_error.h"
#include "journal/graph_store.h"

namespace ovra {
namespace {

using testing::errorOf;
using testing::TempFolder;
using testing::writeBytes;

const std::string kA(64, 'a');
const std::string kB(64, 'b');
const std::string kC(64, 'c');

// Writes JSON text directly so a case can give a size such as 1.5. The arguments are pasted in
// unescaped, and `extra` must bring its own leading comma because it lands just before the closing
// brace.
std::string ref(const std::string& hash, const std::string& type, const std::string& size,
                const std::string& extra = "") {
  return R"({"hash":")" + hash + R"(","type":")" + type + R"(","size":)" + size + extra + "}";
}

TEST(BlobReferencesTest, WalkFindsReferencesWhereverTheyStand) {
  struct Case {
    const char* name;
    std::string json;
    std::unordered_set<BlobRef> expected;
  };
  // An object that reads as a reference ends the walk there, so the reference under its "more" key
  // is not reported. Spoil only the hash, with upper-case digits, and the same shape becomes an
  // ordinary object whose "more" is searched.
  const std::vector<Case> cases = {
      {"scalars", R"([1, "x", null, true])", {}},
      {"a node value", R"({"title":"t","blob":)" + ref(kA, "audio/mp4", "12") + "}",
       {BlobRef(BlobHash(kA), "audio/mp4", 12)}},
      {"in arrays and nested objects",
       R"([[)" + ref(kA, "audio/mp4", "1") + R"(], {"x":{"timing":)" + ref(kB, "application/json", "2") +
           "}}]",
       {BlobRef(BlobHash(kA), "audio/mp4", 1), BlobRef(BlobHash(kB), "application/json", 2)}},
      {"a reference is not searched inside",
       ref(kA, "audio/mp4", "1", R"(,"more":)" + ref(kB, "audio/mp4", "2")),
       {BlobRef(BlobHash(kA), "audio/mp4", 1)}},
      {"an object that is no reference is searched inside",
       ref(std::string(64, 'A'), "audio/mp4", "1", R"(,"more":)" + ref(kB, "audio/mp4", "2")),
       {BlobRef(BlobHash(kB), "audio/mp4", 2)}},
      {"blank type, fractional size, missing size",
       std::string("[").append(ref(kA, "  ", "1")) + "," + ref(kA, "audio/mp4", "1.5") +
           R"(,{"hash":")" + kA + R"(","type":"audio/mp4"}])",
       {}},
      {"the same reference twice, and another type of one hash",
       std::string("[").append(ref(kA, "audio/mp4", "3")) + "," + ref(kA, "audio/mp4", "3") + "," +
           ref(kA, "audio/x-m4a", "3") + "]",
       {BlobRef(BlobHash(kA), "audio/mp4", 3), BlobRef(BlobHash(kA), "audio/x-m4a", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlobReferences::refsIn(JSONValue::parse(c.json)), c.expected) << c.name;
  }
  // Uses the last case, so that one must stay at the end of the list. Its two references differ in
  // type but share a hash, and hashes() folds them into one.
  BlobReferences twoTypes(BlobReferences::refsIn(JSONValue::parse(cases.back().json)));
  EXPECT_EQ(twoTypes.hashes(), std::unordered_set<BlobHash>{BlobHash(kA)});
}

// One reference arrives when the node is created and the other in a later patch, so both kinds of
// change have to be searched.
std::vector<GraphEvent> recordingHistory() {
  const JSONValue blob = BlobRef(BlobHash(kA), "audio/mp4", 10).json();
  const JSONValue timing = BlobRef(BlobHash(kB), "application/json", 20).json();
  return {
      GraphEvent(1.0, GraphChange::nodeCreated("n1", "audio", JSONObject{{"blob", blob}})),
      GraphEvent(2.0, GraphChange::nodePatched("n1", JSONObject{{"timing", timing}})),
      // Cleared and removed later: the references still count.
      GraphEvent(3.0, GraphChange::nodePatched("n1", JSONObject{{"timing", nullptr}})),
      GraphEvent(4.0, GraphChange::nodeRemoved("n1")),
  };
}

TEST(BlobReferencesTest, EventsAndJournalGiveEveryReferenceEverRecorded) {
  const std::unordered_set<BlobRef> expected = {BlobRef(BlobHash(kA), "audio/mp4", 10),
                                                BlobRef(BlobHash(kB), "application/json", 20)};
  EXPECT_EQ(BlobReferences(recordingHistory()).refs, expected);

  TempFolder folder;
  GraphStore journal(folder.path());
  journal.append(recordingHistory());
  EXPECT_EQ(BlobReferences(journal).refs, expected);
  EXPECT_EQ(BlobReferences(journal).hashes(),
            (std::unordered_set<BlobHash>{BlobHash(kA), BlobHash(kB)}));
}

TEST(BlobReferencesTest, JournalFailuresAreTyped) {
  TempFolder folder;
  GraphStore journal(folder.path());
  // No journal: an error, never an empty keep set.
  EXPECT_EQ(errorOf([&] { BlobReferences{journal}; }),
            BlobError::journal(GraphError::storage("open " + journal.fileURL() + ": " +
                                                   systemErrorText(ENOENT))));

  writeBytes(journal.fileURL(), R"({"at":1,"change":{"nodeRemoved":{"id":"x"}}})"
                                "\n\n{not json}\n");
  EXPECT_EQ(errorOf([&] { BlobReferences{journal}; }),
            BlobError::journal(GraphError::corruptJournal(3)));

  journal.append(recordingHistory());
  // Replaces the whole file, broken line included, with exactly four good records, which makes the
  // count of checks below exact.
  writeBytes(journal.fileURL(), GraphStore::lines(recordingHistory()));
  int checks = 0;
  // Turns true on its third call, with a record still unread behind it; the put-together set is
  // dropped and the caller sees only the cancellation.
  EXPECT_EQ(errorOf([&] { BlobReferences(journal, [&] { return ++checks == 3; }); }),
            BlobError::cancelled());
  EXPECT_EQ(checks, 3);  // one check before every record
}

}  // namespace
}  // namespace ovra
