// The read-only questions of a board: display orders, counts, limits and the
// record type of a task.
#include <algorithm>

#include "board/board.h"

namespace ovra {

namespace {


// The function-local static lives until the program ends, so schema() can return a reference to it
// even when the board has no record types.
const RecordSchema& emptyTaskSchema() {
  static const RecordSchema empty;  // kind task, no properties
  return empty;
}

// Dereferences each pointer, so none may be null; the result no longer depends on the board's own
// items.
std::vector<Item> copies(const std::vector<const Item*>& items) {
  std::vector<Item> out;
  out.reserve(items.size());
  for (const Item* item : items) out.push_back(*item);
  return out;
}

}  // namespace

// Builds a three-way result from RankLess by asking in both directions; 0 means neither value
// comes before the other, which lets the caller go on to its next key.
int Board::order(double a, double b) {
  const RankLess before;
  if (before(a, b)) return -1;
  if (before(b, a)) return 1;
  return 0;
}

// Collects the stage's item pointers, then sorts them by keys that depend on the stage. The final
// tie-break on id leaves no two distinct tasks equal, so a limited list is the exact start of the
// full one.
std::vector<const Item*> Board::ordered(Stage stage, std::size_t limit) const {
  std::vector<const Item*> list;
  list.reserve(byStage_.count(stage));
  byStage_.forEach(stage, [&](const Item* item) { list.push_back(item); });
  auto byKeys = [](int first, int second, const Item* a, const Item* b) {
    if (first != 0) return first < 0;
    if (second != 0) return second < 0;
    return a->id < b->id;
  };
  // Only the first `limit` need their places: a long queue shown four at a
  // time is not sorted whole.
  auto sortFirst = [&](auto before) {
    // With limit 4 and 10 tasks, partial_sort settles the first four and resize drops the other
    // six, whose order is unspecified. A limit of 10 or more sorts the whole list.
    if (limit < list.size()) {
      std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(limit), list.end(),
                        before);
      list.resize(limit);
    } else {
      std::sort(list.begin(), list.end(), before);
    }
  };
  switch (stage) {
    case Stage::queue:
      sortFirst([&](const Item* a, const Item* b) {
        return byKeys(order(a->rank, b->rank), order(a->createdAt, b->createdAt), a, b);
      });
      break;
    case Stage::active:
    case Stage::waiting:
      // The 0 passed as second key counts as a tie, so equal entry times are settled by id.
      sortFirst([&](const Item* a, const Item* b) {
        return byKeys(order(a->enteredStageAt, b->enteredStageAt), 0, a, b);
      });
      break;
    case Stage::done:
      // Swapping a and b in the call reverses the order, putting the latest entry first; ties on
      // id still ascend.
      sortFirst([&](const Item* a, const Item* b) {
        return byKeys(order(b->enteredStageAt, a->enteredStageAt), 0, a, b);
      });
      break;
  }
  return list;
}

std::vector<Item> Board::items(Stage stage) const { return copies(ordered(stage)); }

std::vector<Item> Board::items(Stage stage, std::size_t limit) const {
  return copies(ordered(stage, limit));
}

std::vector<Item> Board::inProgress() const {
  std::vector<const Item*> list;
  list.reserve(byStage_.count(Stage::active) + byStage_.count(Stage::waiting));
  for (Stage stage : {Stage::active, Stage::waiting}) {
    byStage_.forEach(stage, [&](const Item* item) { list.push_back(item); });
  }
  std::sort(list.begin(), list.end(), [](const Item* a, const Item* b) {
    // A task without a start time is placed by when it entered its stage, so active and waiting
    // tasks merge into one sequence.
    int first = order(a->startedAt.value_or(a->enteredStageAt),
                      b->startedAt.value_or(b->enteredStageAt));
    if (first != 0) return first < 0;
    return a->id < b->id;
  });
  return copies(list);
}

// On a cut board the queue holds only part of its tasks: 200 held and 50 left out count as 250,
// though items() returns just the held ones.
std::int64_t Board::count(Stage stage) const {
  const std::int64_t held = countHeld(stage);
  return cut_ && stage == Stage::queue ? held + cut_->queueLeftOut : held;
}

std::int64_t Board::countHeld(Stage stage) const { return static_cast<std::int64_t>(byStage_.count(stage)); }

// A stage without a limit is never full. With a limit of 3, three tasks make it full but not yet
// over the limit; the fourth does both.
bool Board::isFull(Stage stage) const {
  std::optional<std::int64_t> limit = limits.limit(stage);
  return limit && count(stage) >= *limit;
}

bool Board::isOverLimit(Stage stage) const {
  std::optional<std::int64_t> limit = limits.limit(stage);
  return limit && count(stage) > *limit;
}

// Checks the stage's overall limit first, then the limit of the board that is home to the moving
// task, and returns whichever blocks. A task with no home, or whose home sets no limit, faces only
// the first check.
std::optional<std::int64_t> Board::reachedLimit(const UUID& moving, Stage to) const {
  if (isFull(to)) return limits.limit(to);
  auto home = homes.find(moving);
  if (home == homes.end()) return std::nullopt;
  auto own = boardLimits.find(home->second);
  if (own == boardLimits.end()) return std::nullopt;
  std::optional<std::int64_t> limit = own->second.limit(to);
  if (!limit) return std::nullopt;
  std::int64_t onBoard = 0;
  // Tasks without a home entry are not counted towards a home board's limit.
  byStage_.forEach(to, [&](const Item* item) {
    auto itemHome = homes.find(item->id);
    if (itemHome != homes.end() && itemHome->second == home->second) ++onBoard;
  });
  if (onBoard >= *limit) return limit;
  return std::nullopt;
}

// A default id that matches no type falls through to the first type; null is returned only when
// there are no types.
const RecordType* Board::defaultRecordType() const {
  if (defaultType) {
    if (const RecordType* named = types.find(*defaultType)) return named;
  }
  return types.types.empty() ? nullptr : &types.types.front();
}

std::string Board::defaultTypeID() const {
  const RecordType* type = defaultRecordType();
  return type != nullptr ? type->id : std::string();
}

const RecordSchema& Board::schema() const {
  const RecordType* type = defaultRecordType();
  return type != nullptr ? type->schema : emptyTaskSchema();
}

// An unknown type id falls back to the default just as in schema(item), so the reported id and the
// schema agree.
std::string Board::typeID(const Item& item) const {
  if (item.type && types.find(*item.type) != nullptr) return *item.type;
  return defaultTypeID();
}

const RecordSchema& Board::schema(const Item& item) const {
  if (item.type) {
    if (const RecordType* own = types.find(*item.type)) return own->schema;
  }
  return schema();
}

const RecordSchema& Board::schema(const UUID& id) const {
  auto found = items_.find(id);
  if (found == items_.end()) return schema();
  return schema(found->second);
}

}  // namespace ovra
