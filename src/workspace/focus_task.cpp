/*
 * Keeps the focused task of a scope in step with the board and with its stored copy. `refresh`
 * runs the whole path: it loads the old focus, has `resolve` keep or replace it, and passes both
 * to `replace`, which writes only a difference. `store` enters at that last step with a focus from
 * the caller. `encoded` and `decoded` must agree on member names and types, or a stored choice
 * reads as none.
 */
#include "workspace/focus_task.h"

#include "board/board.h"
#include "json/json_coder.h"
#include "json/json_value.h"
#include "platform/file_error.h"
#include "platform/open_folder.h"

namespace ovra {

std::optional<FocusTask> FocusTask::resolve(const Board& board, std::string_view boardID,
                                            const std::optional<FocusTask>& previous) {
  // An automatic focus fails this test and is picked anew, so it follows the first active task. A
  // chosen task that left the active stage falls through too, and its replacement is not marked as
  // chosen.
  if (previous && previous->isChosen && previous->boardID == boardID) {
    auto found = board.items().find(previous->id);
    if (found != board.items().end() && found->second.stage == Stage::active) {
      return FocusTask{std::string(boardID), found->second.id, found->second.title(), true};
    }
  }
  std::vector<Item> active = board.items(Stage::active);
  if (active.empty()) return std::nullopt;
  return FocusTask{std::string(boardID), active.front().id, active.front().title(), false};
}

std::string FocusTask::encoded() const {
  JSONObject object;
  object.set("boardID", JSONValue(boardID));
  object.set("id", JSONValue(id.uuidString()));
  object.set("isChosen", JSONValue(isChosen));
  object.set("title", JSONValue(title));
  // Texts and a flag only: nothing here can fail to encode.
  return encodeJSON(JSONValue(std::move(object)), {.pretty = true, .sortedKeys = true});
}

std::optional<FocusTask> FocusTask::decoded(std::string_view bytes) {
  try {
    const JSONValue value = decodeJSON(bytes);
    const CodingReader reader(value);
    FocusTask focus;
    focus.boardID = reader.requiredString("boardID");
    // A missing or wrongly typed member throws and is caught below; a malformed UUID comes back
    // absent and needs its own test.
    std::optional<UUID> id = UUID::parse(reader.requiredString("id"));
    if (!id) return std::nullopt;
    focus.id = *id;
    focus.isChosen = reader.requiredBool("isChosen");
    focus.title = reader.requiredString("title");
    return focus;
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

std::optional<FocusTask> FocusTask::load(const OpenFolder& folder) {
  const std::optional<std::string> bytes = folder.readLeniently(fileName);
  if (!bytes) return std::nullopt;
  return decoded(*bytes);
}

namespace {

// Stores `focus` over the stored value `stored` (as read just before).
void replace(const std::optional<FocusTask>& focus, const std::optional<FocusTask>& stored,
             const OpenFolder& folder) {
  // All four members are compared, so a changed title alone causes a write.
  if (stored == focus) return;
  const std::string name(FocusTask::fileName);
  if (!focus) {
    folder.remove(name);  // a failure leaves the old file; the next store retries
    return;
  }
  try {
    folder.write(name, focus->encoded());
  } catch (const FileError&) {
    // The old file stays until the next store succeeds.
  }
}

}  // namespace

void FocusTask::store(const std::optional<FocusTask>& focus, const OpenFolder& folder) {
  replace(focus, load(folder), folder);
}

std::optional<FocusTask> FocusTask::refresh(const Board& board, std::string_view boardID,
                                            const OpenFolder& folder) {
  // One read serves as the previous focus for `resolve` and as the value `replace` compares with.
  const std::optional<FocusTask> stored = load(folder);
  std::optional<FocusTask> focus = resolve(board, boardID, stored);
  replace(focus, stored, folder);
  // Returned even if the write failed; the next refresh then starts from the old file.
  return focus;
}

}  // namespace ovra
