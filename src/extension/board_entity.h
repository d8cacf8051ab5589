// Board choice: what an intent works on, as the user picks it.
//
// BoardEntity is one choice: a board (its identifier), a space (its graph
// identifier, "space:" and the key) or all boards ("workspace"). Its
// identifier is the intent runner's scope. `space` names the board's space
// and is set only on boards of a workspace with two or more spaces.
//
// BoardQuery lists the choices from the workspace's catalogue, anew on every
// call; SelectBoardIntent ("Switch Board") makes one the current board, and
// OvraFocusFilter ("Set Board") does the same when a Focus turns on.
#ifndef OVRA_EXTENSION_BOARD_ENTITY_H_
#define OVRA_EXTENSION_BOARD_ENTITY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/board_catalog.h"
#include "platform/intent_host.h"

namespace ovra {

struct BoardEntity {
  std::string id;
  std::string name;
  std::optional<std::string> space;

  // The entity type's display name.
  static constexpr std::string_view typeName = "Board";

  // The display representation: title `name`, subtitle `space`.
  IntentEntity representation() const { return {id, name, space}; }
  static BoardEntity from(const IntentEntity& entity) {
    return {entity.id, entity.title, entity.subtitle};
  }

  friend bool operator==(const BoardEntity&, const BoardEntity&) = default;
};

struct BoardQuery {
  // The choices in display order: "All Spaces" when the workspace has more
  // than one space or board; then per space (in catalogue order) a space
  // entry when there are two or more spaces and it has two or more boards,
  // followed by its boards. Throws IntentFailure (noStorage) when there is no
  // data folder; a workspace that cannot be loaded gives the standard
  // catalogue's one board.
  static std::vector<BoardEntity> scopes();
  // The same list for a given catalogue; never fails.
  static std::vector<BoardEntity> scopes(const BoardCatalog& catalog);

  std::vector<BoardEntity> suggestedEntities() const { return scopes(); }
  // The entries of scopes() whose identifier is one of `ids`, in the order of
  // scopes(), each once; identifiers that match nothing are dropped.
  std::vector<BoardEntity> entities(const std::vector<std::string>& ids) const;

  // The entity type for the intent host.
  static EntityType entityType();
};

// "Switch Board": makes the chosen board current and announces it.
struct SelectBoardIntent {
  static constexpr std::string_view title = "Switch Board";
  BoardEntity board;  // required
  // Throws IntentFailure.
  IntentResult perform() const;
};

// The Focus filter "Set Board": as "Switch Board" when a board is chosen;
// does nothing without one.
struct OvraFocusFilter {
  static constexpr std::string_view title = "Set Board";
  std::optional<BoardEntity> board;
  // The chosen board's name, or "—" while none is chosen.
  std::string displayTitle() const;
  // Throws IntentFailure.
  IntentResult perform() const;
};

}  // namespace ovra

#endif  // OVRA_EXTENSION_BOARD_ENTITY_H_
