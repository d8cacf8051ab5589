// StageIndex: a board's live tasks grouped by stage, so that a question
// about one stage (how many, which, in what order) walks that stage's tasks
// only, not the whole board.
//
// It holds pointers to the items in the board's own map. The owner must keep
// it in step: add() a task once it is live, remove() it before it stops being
// live, and moved() after its stage changed. The pointers stay good while
// the tasks stay in that map: its nodes do not move when it rehashes, when a
// node is extracted and inserted back, or when the map itself is moved. A
// copied map holds other nodes, so the index cannot be copied: the owner
// rebuilds it over the copy.
//
// Each stage is a flat open-addressed table of pointers: a replay adds and
// moves every task, and a table of nodes would allocate and chase pointers
// on each of those. forEach() visits a stage's tasks in no useful order:
// callers sort what they show.
#ifndef OVRA_BOARD_STAGE_INDEX_H_
#define OVRA_BOARD_STAGE_INDEX_H_

#include <array>
#include <cstddef>
#include <vector>

#include "board/item.h"
#include "model/stage.h"

namespace ovra {

class StageIndex {
 public:
  StageIndex() = default;
  StageIndex(const StageIndex&) = delete;
  StageIndex& operator=(const StageIndex&) = delete;
  StageIndex(StageIndex&&) noexcept = default;
  StageIndex& operator=(StageIndex&&) noexcept = default;

  // The number of live tasks in `stage`.
  std::size_t count(Stage stage) const { return byStage_[slot(stage)].size(); }
  // Calls visit(const Item*) for each live task in `stage`.
  template <typename Visit>
  void forEach(Stage stage, Visit&& visit) const {
    for (const Item* item : byStage_[slot(stage)].slots()) {
      if (item != nullptr) visit(item);
    }
  }

  // Files the task under its stage.
  void add(const Item& item) { byStage_[slot(item.stage)].insert(&item); }
  // Takes the task out of its stage.
  void remove(const Item& item) { byStage_[slot(item.stage)].erase(&item); }
  // Refiles the task, whose stage was `from`, under its stage now.
  void moved(const Item& item, Stage from);

  // Files every task of `items` (pairs of identifier and item) afresh.
  template <typename Items>
  void rebuild(const Items& items) {
    *this = StageIndex();
    for (const auto& [id, item] : items) add(item);
  }

 private:
  // A set of distinct non-null pointers: linear probing in a power-of-two
  // table at most half full, deletion by shifting the run back (no
  // tombstones), and a table that shrinks when it is mostly empty, so that
  // walking it costs about what its entries do.
  class Tasks {
   public:
    std::size_t size() const { return size_; }
    const std::vector<const Item*>& slots() const { return slots_; }
    void insert(const Item* item);
    void erase(const Item* item);

   private:
    std::size_t home(const Item* item) const;
    void resize(std::size_t capacity);

    std::vector<const Item*> slots_;  // null marks a free slot
    std::size_t size_ = 0;
    int shift_ = 64;  // 64 - log2(capacity)
  };

  static std::size_t slot(Stage stage) { return static_cast<std::size_t>(stage); }

  std::array<Tasks, stage::allCases.size()> byStage_;
};

}  // namespace ovra

#endif  // OVRA_BOARD_STAGE_INDEX_H_
