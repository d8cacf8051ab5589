// QueuePick: the task that "Start Next Task" takes from a board's queue, the
// first queue task (in queue order) that waits for no unfinished task.
//
// Three cases, compared by case and payload:
//  - task: the picked item, and the blocked items passed over before it
//    (`skipped`, in queue order);
//  - allBlocked: every queue item is blocked; all of them, in queue order;
//  - empty: the queue is empty.
// Made by Board::nextPick(); a plain value.
#ifndef OVRA_BOARD_QUEUE_PICK_H_
#define OVRA_BOARD_QUEUE_PICK_H_

#include <variant>
#include <vector>

#include "board/item.h"

namespace ovra {

class QueuePick {
 public:
  struct Task {
    Item item;
    std::vector<Item> skipped;
    friend bool operator==(const Task&, const Task&) = default;
  };
  struct AllBlocked {
    std::vector<Item> items;
    friend bool operator==(const AllBlocked&, const AllBlocked&) = default;
  };
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };

  // Alternatives in the order of Kind, so index() is the kind.
  using Case = std::variant<Task, AllBlocked, Empty>;
  enum class Kind { task, allBlocked, empty };

  explicit QueuePick(Case value) : value_(std::move(value)) {}
  static QueuePick task(Item item, std::vector<Item> skipped) {
    return QueuePick(Task{std::move(item), std::move(skipped)});
  }
  static QueuePick allBlocked(std::vector<Item> items) {
    return QueuePick(AllBlocked{std::move(items)});
  }
  static QueuePick empty() { return QueuePick(Empty{}); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Case& value() const { return value_; }
  // The payload when the pick is of that case, else nullptr.
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&value_);
  }

  friend bool operator==(const QueuePick&, const QueuePick&) = default;

 private:
  Case value_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_QUEUE_PICK_H_
