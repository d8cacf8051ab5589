/*
 * Ties a board identifier to one journal path and hands loading and appending to `JSONLines`. The
 * constructor settles the path through `name`, and later calls only test whether there is one.
 */
#include "workspace/journal_store.h"

#include "model/board_catalog.h"
#include "platform/file_name.h"
#include "platform/whole_file.h"
#include "workspace/json_lines.h"

namespace ovra {

std::optional<std::string> JournalStore::name(std::string_view boardID) {
  if (boardID == BoardInfo::mainID) return std::string(fileName);
  if (!isSafeFileNameComponent(boardID)) return std::nullopt;
  // The board "work" gets "journal-work.jsonl"; the check above must come before the identifier is
  // joined in.
  std::string file = "journal-";
  file += boardID;
  file += ".jsonl";
  return file;
}

JournalStore::JournalStore(std::string_view folder, std::string_view boardID) {
  if (std::optional<std::string> file = name(boardID)) fileURL = joinPath(folder, *file);
}

std::vector<JournalEvent> JournalStore::load(Env& env) const {
  if (!fileURL) return {};
  return JSONLines::load<JournalEvent>(*fileURL, env);
}

void JournalStore::append(const std::vector<JournalEvent>& events, Env& env) const {
  // An empty batch succeeds even for a store without a file, because this test comes before the
  // path check.
  if (events.empty()) return;
  if (!fileURL) throw OvraCoreError::storage("the board identifier cannot name a journal file");
  JSONLines::append(events, *fileURL, env);
}

void JournalStore::append(const JournalEvent& event, Env& env) const {
  append(std::vector<JournalEvent>{event}, env);
}

}  // namespace ovra
