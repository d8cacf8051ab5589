// The five task intents: add a task to the queue, start the next task, finish
// the current (focus) task, finish a given task, and tell what is in progress.
//
// Each is a plain value with its parameters as fields and a perform() that
// runs one body through the IntentRunner and turns the outcome into a dialog
// (or a value with a dialog). An unset board means the current board. Every
// perform throws IntentFailure and nothing else.
#ifndef OVRA_EXTENSION_TASK_INTENTS_H_
#define OVRA_EXTENSION_TASK_INTENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "extension/board_entity.h"
#include "platform/intent_host.h"
#include "platform/uuid.h"

namespace ovra {

// "Add Task to Queue": adds a queue task with the title to the board's
// default target; says "Added to the queue of “<board>”.".
struct AddTaskIntent {
  static constexpr std::string_view title = "Add Task to Queue";
  std::string taskTitle;  // required
  std::optional<BoardEntity> board;
  IntentResult perform() const;
};

// "Start Next Task": moves the first unblocked queue task to active.
struct StartNextTaskIntent {
  static constexpr std::string_view title = "Start Next Task";
  std::optional<BoardEntity> board;

  // What the body found.
  struct Started {
    std::string title;
    std::int64_t skipped = 0;  // blocked tasks passed over before it
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct AllBlocked {
    friend bool operator==(const AllBlocked&, const AllBlocked&) = default;
  };
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  using Outcome = std::variant<Started, AllBlocked, Empty>;

  IntentResult perform() const;
};

// "Finish Current Task": moves the focus task of the current board to done.
struct FinishFocusTaskIntent {
  static constexpr std::string_view title = "Finish Current Task";
  IntentResult perform() const;
};

// "Finish Task": moves the task with that identifier, on any board, to done.
struct FinishTaskIntent {
  static constexpr std::string_view title = "Finish Task";
  std::string taskID;  // required; the UUID's standard text

  FinishTaskIntent() = default;
  explicit FinishTaskIntent(const UUID& id) : taskID(id.uuidString()) {}
  IntentResult perform() const;
};

// "What's in Progress": the titles of the board's active tasks.
struct InProgressIntent {
  static constexpr std::string_view title = "What's in Progress";
  std::optional<BoardEntity> board;
  IntentResult perform() const;
};

// The host with every intent of the extension, the Focus filter and the board
// entity registered.
IntentHost extensionIntentHost();

}  // namespace ovra

#endif  // OVRA_EXTENSION_TASK_INTENTS_H_
