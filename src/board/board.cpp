#include "board/board.h"

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "model/task_date.h"
#include "model/task_field.h"
#include "model/workspace_schema.h"

namespace ovra {

namespace {

TypeSet standardTaskTypes() { return WorkspaceSchema::standard().types(RecordKind::task); }

TypeSet singleTaskType(const RecordSchema& schema) {
  RecordSchema taskSchema = schema;
  taskSchema.kind = RecordKind::task;
  return TypeSet(RecordKind::task, {RecordType{"task", std::move(taskSchema)}});
}

std::optional<std::string> knownType(const TypeSet& types, std::optional<std::string> id) {
  if (id && types.find(*id) == nullptr) return std::nullopt;
  return id;
}

}  // namespace

bool Board::RankLess::operator()(double a, double b) const {
  // NaN sorts above every number, so the order stays strict and weak.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

Board::Board() : types(standardTaskTypes()) {}

Board::Board(const std::vector<JournalEvent>& events, TypeSet typeSet,
             std::optional<std::string> defaultTypeID, std::optional<Known> knownRecords)
    : types(std::move(typeSet)),
      defaultType(knownType(types, std::move(defaultTypeID))),
      known(std::move(knownRecords)) {
  std::size_t adds = 0;
  for (const JournalEvent& event : events) {
    if (event.change.kind() == Change::Kind::added) ++adds;
  }
  items_.reserve(adds);
  for (const JournalEvent& event : events) apply(event);
}

Board::Board(const std::vector<JournalEvent>& events, const RecordSchema& schema)
    : Board(events, singleTaskType(schema)) {}

void Board::addRank(double rank) { ++queueRanks_[rank]; }

void Board::dropRank(double rank) {
  auto found = queueRanks_.find(rank);
  if (found == queueRanks_.end()) return;
  if (--found->second <= 0) queueRanks_.erase(found);
}

void Board::apply(const JournalEvent& event) {
  const Date at = event.at;
  if (!epochStart) epochStart = at;

  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Change::Noted>) {
          return;
        } else if constexpr (std::is_same_v<T, Change::LimitsChanged>) {
          limits = c.limits;
          epochStart = at;
        } else if constexpr (std::is_same_v<T, Change::Added>) {
          auto [slot, fresh] = items_.try_emplace(c.id);
          if (!fresh) return;
          Item& item = slot->second;
          item.id = c.id;
          item.type = c.type;
          if (c.values) {
            for (const auto& [key, value] : *c.values) {
              if (!value.isNull()) item.values.emplace_hint(item.values.end(), key, value);
            }
          }
          item.values.insert_or_assign(std::string(TaskField::title), JSONValue(c.title));
          item.stage = Stage::queue;
          item.createdAt = at;
          item.enteredStageAt = at;
          item.rank = queueRanks_.empty() ? 1.0 : queueRanks_.rbegin()->first + 1.0;
          addRank(item.rank);
        } else if constexpr (std::is_same_v<T, Change::Restored>) {
          if (items_.contains(c.id)) return;
          auto removed = removedItems_.find(c.id);
          if (removed == removedItems_.end()) return;
          if (removed->second.stage == Stage::queue) addRank(removed->second.rank);
          items_.insert(removedItems_.extract(removed));
        } else {
          auto found = items_.find(c.id);
          if (found == items_.end()) return;
          Item& item = found->second;
          if constexpr (std::is_same_v<T, Change::Retyped>) {
            item.type = c.type;
          } else if constexpr (std::is_same_v<T, Change::Patched>) {
            for (const auto& [key, value] : c.values) {
              if (key == TaskField::stage) continue;
              if (value.isNull()) {
                item.values.erase(key);
              } else {
                item.values.insert_or_assign(key, value);
              }
            }
          } else if constexpr (std::is_same_v<T, Change::Renamed>) {
            item.values.insert_or_assign(std::string(TaskField::title), JSONValue(c.title));
          } else if constexpr (std::is_same_v<T, Change::Described>) {
            if (c.notes.empty()) {
              item.values.erase(std::string(TaskField::notes));
            } else {
              item.values.insert_or_assign(std::string(TaskField::notes), JSONValue(c.notes));
            }
          } else if constexpr (std::is_same_v<T, Change::Moved>) {
            if (item.stage == c.to) return;
            if (c.reason) {
              ++item.overLimitCount;
              overrides.push_back(Override{item.id, c.to, at, *c.reason});
            }
            if (item.stage == Stage::queue) dropRank(item.rank);
            item.stage = c.to;
            item.enteredStageAt = at;
            switch (c.to) {
              case Stage::active:
              case Stage::waiting:
                if (!item.startedAt) item.startedAt = at;
                item.finishedAt.reset();
                break;
              case Stage::done:
                if (!item.startedAt) item.startedAt = at;
                item.finishedAt = at;
                break;
              case Stage::queue:
                item.startedAt.reset();
                item.finishedAt.reset();
                item.rank = queueRanks_.empty() ? 0.0 : queueRanks_.begin()->first - 1.0;
                addRank(item.rank);
                break;
            }
            item.keptUntil.reset();
            if (c.to != Stage::waiting) {
              item.values.erase(std::string(TaskField::waitingFor));
              item.values.erase(std::string(TaskField::checkAt));
            }
          } else if constexpr (std::is_same_v<T, Change::Started>) {
            if (item.stage != Stage::queue) item.startedAt = c.at;
          } else if constexpr (std::is_same_v<T, Change::Removed>) {
            if (item.stage == Stage::queue) dropRank(item.rank);
            // The node moves between the maps; a later removal replaces an
            // earlier one.
            removedItems_.erase(c.id);
            removedItems_.insert(items_.extract(found));
          } else if constexpr (std::is_same_v<T, Change::Ranked>) {
            if (item.stage == Stage::queue) {
              dropRank(item.rank);
              addRank(c.rank);
            }
            item.rank = c.rank;
          } else if constexpr (std::is_same_v<T, Change::Waiting>) {
            if (c.what.empty()) {
              item.values.erase(std::string(TaskField::waitingFor));
            } else {
              item.values.insert_or_assign(std::string(TaskField::waitingFor), JSONValue(c.what));
            }
            if (c.checkAt) {
              item.values.insert_or_assign(std::string(TaskField::checkAt),
                                           JSONValue(TaskDate::momentString(*c.checkAt)));
            } else {
              item.values.erase(std::string(TaskField::checkAt));
            }
          } else if constexpr (std::is_same_v<T, Change::Commented>) {
            item.comments.push_back(Item::Comment{at, c.text});
          } else {
            static_assert(std::is_same_v<T, Change::Kept>);
            item.keptUntil = c.until;
          }
        }
      },
      event.change.value());
}

JournalEvent Board::applied(Date at, Change change) {
  JournalEvent event(at, std::move(change));
  apply(event);
  return event;
}

bool operator==(const Board& a, const Board& b) {
  // The rank index follows from the items and is left out.
  return a.items_ == b.items_ && a.limits == b.limits && a.epochStart == b.epochStart &&
         a.overrides == b.overrides && a.types == b.types && a.defaultType == b.defaultType &&
         a.known == b.known && a.boardLimits == b.boardLimits && a.homes == b.homes &&
         a.blockers == b.blockers && a.removedItems_ == b.removedItems_;
}

}  // namespace ovra
