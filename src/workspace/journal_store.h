// JournalStore: the board journal of one board in the older format, one
// JournalEvent per line through JSONLines: "journal.jsonl" for the board
// "main", "journal-<board>.jsonl" for any other board.
//
// A board identifier comes from "boards.json" and becomes part of a file
// name only when it is a safe file name component (isSafeFileNameComponent);
// for any other identifier the store has no file: loading gives no events
// and appending fails with storage, so such an identifier never names a path
// outside the folder or another file.
//
// A value holding the path; nothing is touched until a call. Errors are
// OvraCoreError only.
#ifndef OVRA_WORKSPACE_JOURNAL_STORE_H_
#define OVRA_WORKSPACE_JOURNAL_STORE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/journal_event.h"
#include "platform/env.h"

namespace ovra {

struct JournalStore {
  static constexpr std::string_view fileName = "journal.jsonl";

  // The journal's path; absent for an unsafe board identifier.
  std::optional<std::string> fileURL;

  JournalStore(std::string_view folder, std::string_view boardID);

  // The file name of a board's journal, or absent for an unsafe identifier.
  static std::optional<std::string> name(std::string_view boardID);

  // The events in file order; none when the file is missing or the store has
  // no file. Throws OvraCoreError (storage, corruptJournal).
  std::vector<JournalEvent> load(Env& env = Env::posix()) const;
  // Appends the events as one write. Throws OvraCoreError (storage).
  void append(const std::vector<JournalEvent>& events, Env& env = Env::posix()) const;
  void append(const JournalEvent& event, Env& env = Env::posix()) const;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_JOURNAL_STORE_H_
