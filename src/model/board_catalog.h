// BoardCatalog: the spaces and boards of a workspace with the current board.
//
// A plain value: copies are independent, and nothing but load() and save()
// touches a file. Boards and spaces are addressed by identifiers compared as
// whole strings (no case folding, no trimming). "main" is both the main board
// and the main space; "workspace" is the scope of all boards.
//
// Edits change the catalog only when they succeed: each failure throws
// OvraCoreError (and only that) and leaves the catalog unchanged. Checks run
// in the documented order, so e.g. an unknown space is reported before an
// empty name.
//
// The older file format keeps the catalog in "boards.json": pretty-printed
// by the standard encoder with sorted keys; absent optionals are left out
// (never written as null) and `scope` is never written.
#ifndef OVRA_MODEL_BOARD_CATALOG_H_
#define OVRA_MODEL_BOARD_CATALOG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace ovra {

class OpenFolder;

class JSONValue;

struct SpaceInfo {
  std::string id;
  std::string name;
  // The space type in the workspace schema; absent means the first one.
  std::optional<std::string> type;

  static constexpr std::string_view mainID = "main";
  // {id "main", name "", type absent}.
  static SpaceInfo main();

  friend bool operator==(const SpaceInfo&, const SpaceInfo&) = default;
};

struct BoardInfo {
  std::string id;
  std::string name;
  // The board's space; absent means the main space.
  std::optional<std::string> space;
  // The board's record type, and its default task type.
  std::optional<std::string> type;
  std::optional<std::string> taskType;

  static constexpr std::string_view mainID = "main";
  static constexpr std::string_view allID = "workspace";
  // {id "main", name "", everything else absent}.
  static BoardInfo main();

  // `space` when present, else "main".
  std::string spaceID() const { return space ? *space : std::string(mainID); }
  bool isMain() const { return id == mainID; }
  bool isAll() const { return id == allID; }

  friend bool operator==(const BoardInfo&, const BoardInfo&) = default;
};

struct SpaceInfoHash {
  std::size_t operator()(const SpaceInfo& s) const;
};
struct BoardInfoHash {
  std::size_t operator()(const BoardInfo& b) const;
};

struct BoardCatalog {
  std::vector<SpaceInfo> spaces;
  std::vector<BoardInfo> boards;
  std::string current;
  // Stands for the current scope when that is not a board (a space, the
  // whole workspace). Filled only from the graph; never stored in the file.
  std::optional<BoardInfo> scope;

  static constexpr std::string_view fileName = "boards.json";
  // The main space and the main board, both unnamed; current "main".
  static BoardCatalog standard();

  // --- Queries (none fails) ---

  // `scope` when present; else the board named by `current`; else BoardInfo::main().
  BoardInfo currentBoard() const;
  SpaceInfo currentSpace() const { return space(currentBoard()); }
  // The board's space; a board whose space is unknown belongs to the main space
  // (the catalog's "main" entry, else SpaceInfo::main()).
  SpaceInfo space(const BoardInfo& board) const;
  std::optional<BoardInfo> board(std::string_view id) const;
  std::optional<SpaceInfo> space(std::string_view id) const;
  // The boards, in catalog order, whose space as found by space(board) has `spaceID`.
  std::vector<BoardInfo> boardsIn(std::string_view spaceID) const;

  // --- Edits (throw OvraCoreError; unchanged on failure) ---

  // The name rule: trimmed of Unicode white space and line breaks at both
  // ends; empty afterwards throws emptyTitle.
  static std::string clean(std::string_view name);

  BoardInfo add(std::string_view name, const std::optional<std::string>& space = std::nullopt);
  void rename(std::string_view boardID, std::string_view name);
  void remove(std::string_view boardID);
  void select(std::string_view boardID);
  void move(std::string_view boardID, std::string_view spaceID);
  void setTypeOfBoard(const std::optional<std::string>& type, std::string_view boardID);
  void setTaskTypeOfBoard(const std::optional<std::string>& taskType, std::string_view boardID);
  SpaceInfo addSpace(std::string_view name, const std::optional<std::string>& type = std::nullopt);
  void renameSpace(std::string_view spaceID, std::string_view name);
  void setTypeOfSpace(const std::optional<std::string>& type, std::string_view spaceID);
  void removeSpace(std::string_view spaceID);

  // --- Persistence ---

  // Reads "boards.json" in the folder. Never fails: a missing, unreadable or
  // malformed file gives standard(); a read file gets the main space and the
  // main board inserted at the front when missing, and a current that names
  // no board becomes "main".
  // The first form reads the folder at that path (the older format's files
  // are read so, and the sample is built so); the second inside the folder
  // open (a link at the file's name reads as unreadable).
  static BoardCatalog load(const std::string& folder, Env& env = Env::posix());
  static BoardCatalog load(const OpenFolder& folder);
  // Writes "boards.json" atomically (a failed save leaves the earlier file as
  // it was and no temporary file); throws OvraCoreError::storage carrying the
  // platform's description of the failure.
  void save(const std::string& folder, Env& env = Env::posix()) const;

  // The file's JSON form (members in the order the encoder sorts them to).
  JSONValue json() const;
  // The exact bytes save() writes.
  std::string encoded() const;
  // Reads the file's JSON form, as decoded; absent when any rule of the
  // format is broken. No fall-backs are applied here.
  static std::optional<BoardCatalog> decode(const JSONValue& value);

  friend bool operator==(const BoardCatalog&, const BoardCatalog&) = default;
};

}  // namespace ovra

#endif  // OVRA_MODEL_BOARD_CATALOG_H_
