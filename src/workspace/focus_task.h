// FocusTask: the one task in progress that counts as the current one on a
// scope, the task that "Finish Current Task" completes, stored per data
// folder in "focus.json".
//
// Either the user chose it (isChosen true, made by the application and stored
// with store()) or it is picked automatically: the task that has been active
// longest. It is re-resolved after every board action and scope change, so
// after each refresh it names a task still active on its scope, or no focus
// is stored.
//
// "focus.json" holds one JSON object {"boardID", "id", "isChosen", "title"}:
// written pretty-printed with sorted keys and "/" escaped; read leniently
// (any layout), but all four members are required with their types and "id"
// must spell a UUID, else the file reads as no focus.
//
// Nothing here fails or throws: unreadable files read as no focus, and a
// focus that cannot be written or deleted leaves the old file in place until
// the next store succeeds. A store that would not change the stored value
// neither writes nor touches the file. Each store is one atomic replacement
// or one deletion.
#ifndef OVRA_WORKSPACE_FOCUS_TASK_H_
#define OVRA_WORKSPACE_FOCUS_TASK_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/uuid.h"

namespace ovra {

class Board;
class OpenFolder;

struct FocusTask {
  std::string boardID;  // the scope the focus holds for
  UUID id;              // the task
  std::string title;    // the task's title when last resolved
  bool isChosen = false;

  static constexpr std::string_view fileName = "focus.json";

  // The focus to keep for `board` of scope `boardID`: the previous focus,
  // titled afresh, when it is chosen, of the same scope, and its task is
  // active on the board; else the first active task (board order), not
  // chosen; else none. Pure.
  static std::optional<FocusTask> resolve(const Board& board, std::string_view boardID,
                                          const std::optional<FocusTask>& previous);

  // The focus stored in the data folder `folder`, or none when the file is
  // missing, unreadable (a link at its name among them) or does not decode.
  static std::optional<FocusTask> load(const OpenFolder& folder);

  // Writes (or, for none, deletes) "focus.json" in `folder` unless it already
  // holds an equal value.
  static void store(const std::optional<FocusTask>& focus, const OpenFolder& folder);

  // load, resolve, store; returns the resolved focus.
  static std::optional<FocusTask> refresh(const Board& board, std::string_view boardID,
                                          const OpenFolder& folder);

  // The file's bytes, and their reading (none when they do not decode).
  std::string encoded() const;
  static std::optional<FocusTask> decoded(std::string_view bytes);

  friend bool operator==(const FocusTask&, const FocusTask&) = default;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_FOCUS_TASK_H_
