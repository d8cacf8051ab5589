#include "board/board_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "journal/binary_form.h"

namespace ovra {

namespace {

// Bumped whenever the form changes.
constexpr std::uint8_t kForm = 2;

using Malformed = BinaryReader::Malformed;

// A number of tasks the form tells about but does not hold.
std::int64_t count(BinaryReader& in) {
  const std::uint64_t n = in.index();
  if (n > static_cast<std::uint64_t>(INT64_MAX)) throw Malformed{};
  return static_cast<std::int64_t>(n);
}

// ---- Writing ---------------------------------------------------------------

void putUUID(BinaryWriter& out, const UUID& id) {
  for (std::uint8_t b : id.bytes()) out.byte(b);
}

void putOptionalNumber(BinaryWriter& out, const std::optional<double>& d) {
  out.byte(d ? 1 : 0);
  if (d) out.number(*d);
}

void putLimits(BinaryWriter& out, const Limits& limits) {
  out.number(static_cast<double>(limits.active));
  putOptionalNumber(out, limits.waiting ? std::optional<double>(static_cast<double>(*limits.waiting))
                                        : std::nullopt);
}

void putItem(BinaryWriter& out, const Item& item) {
  putUUID(out, item.id);
  out.byte(item.type ? 1 : 0);
  if (item.type) out.text(*item.type);
  out.count(item.values.size());
  for (const auto& [key, value] : item.values) {
    out.text(key);
    out.value(value);
  }
  out.byte(static_cast<std::uint8_t>(item.stage));
  out.number(item.createdAt);
  out.number(item.enteredStageAt);
  putOptionalNumber(out, item.startedAt);
  putOptionalNumber(out, item.finishedAt);
  out.number(static_cast<double>(item.overLimitCount));
  out.number(item.rank);
  out.count(item.comments.size());
  for (const Item::Comment& comment : item.comments) {
    out.number(comment.at);
    out.text(comment.text);
  }
  putOptionalNumber(out, item.keptUntil);
}

// In identifier order, whatever order the map holds them in: one board has
// one form, however it was made or read.
void putItems(BinaryWriter& out, const Board::Items& items) {
  std::vector<const Item*> ordered;
  ordered.reserve(items.size());
  for (const auto& [id, item] : items) ordered.push_back(&item);
  std::sort(ordered.begin(), ordered.end(), [](const Item* a, const Item* b) { return a->id < b->id; });
  out.count(ordered.size());
  for (const Item* item : ordered) putItem(out, *item);
}

// ---- Reading ---------------------------------------------------------------

// Adds an entry read to a sorted map, only after every key it holds: the
// order the writer walks the map in, so that what is read writes the very
// bytes it was read from. That also rules out a key given twice.
template <typename Map, typename Key, typename Value>
void appendInOrder(Map& map, Key&& key, Value&& value) {
  if (!map.empty() && !(map.rbegin()->first < key)) throw Malformed{};
  map.emplace_hint(map.end(), std::forward<Key>(key), std::forward<Value>(value));
}

UUID getUUID(BinaryReader& in) {
  UUID::Bytes bytes{};
  for (std::uint8_t& b : bytes) b = in.byte();
  return UUID(bytes);
}

bool getFlag(BinaryReader& in) {
  const std::uint8_t flag = in.byte();
  if (flag > 1) throw Malformed{};
  return flag == 1;
}

std::optional<double> getOptionalNumber(BinaryReader& in) {
  if (!getFlag(in)) return std::nullopt;
  return in.number();
}

// A whole number written as a double: exactly one in the int64 range, and
// never -0, which the writer never writes (a zero is +0).
std::int64_t getWhole(BinaryReader& in) {
  const double d = in.number();
  const bool whole = d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
                     static_cast<double>(static_cast<std::int64_t>(d)) == d;
  if (!whole || (d == 0 && std::signbit(d))) throw Malformed{};
  return static_cast<std::int64_t>(d);
}

Limits getLimits(BinaryReader& in) {
  Limits limits;
  limits.active = getWhole(in);
  limits.waiting = std::nullopt;
  if (getFlag(in)) limits.waiting = getWhole(in);
  return limits;
}

Stage getStage(BinaryReader& in) {
  const std::uint8_t stage = in.byte();
  if (stage > static_cast<std::uint8_t>(Stage::done)) throw Malformed{};
  return static_cast<Stage>(stage);
}

Item getItem(BinaryReader& in) {
  Item item;
  item.id = getUUID(in);
  if (getFlag(in)) item.type = std::string(in.text());
  const std::uint64_t values = in.count(2);
  for (std::uint64_t i = 0; i < values; ++i) {
    std::string key(in.text());
    // Values are held as the reducer left them: never a null, each key once.
    JSONValue value = in.value(1);
    if (value.isNull()) throw Malformed{};
    appendInOrder(item.values, std::move(key), std::move(value));
  }
  item.stage = getStage(in);
  item.createdAt = in.number();
  item.enteredStageAt = in.number();
  item.startedAt = getOptionalNumber(in);
  item.finishedAt = getOptionalNumber(in);
  item.overLimitCount = getWhole(in);
  item.rank = in.number();
  const std::uint64_t comments = in.count(9);
  for (std::uint64_t i = 0; i < comments; ++i) {
    Item::Comment comment;
    comment.at = in.number();
    comment.text = std::string(in.text());
    item.comments.push_back(std::move(comment));
  }
  item.keptUntil = getOptionalNumber(in);
  return item;
}

// Only the order putItems() writes, which also rules out an identifier
// given twice.
void getItems(BinaryReader& in, Board::Items& items) {
  const std::uint64_t n = in.count(16);
  items.reserve(n);
  std::optional<UUID> last;
  for (std::uint64_t i = 0; i < n; ++i) {
    Item item = getItem(in);
    const UUID id = item.id;
    if (last && !(*last < id)) throw Malformed{};
    last = id;
    items.emplace(id, std::move(item));
  }
}

}  // namespace

void BoardCodec::encode(const Board& board, std::string& bytes) {
  BinaryWriter out(bytes);
  out.byte(kForm);
  putItems(out, board.items_);
  putItems(out, board.removedItems_);
  putLimits(out, board.limits);
  putOptionalNumber(out, board.epochStart);
  out.count(board.overrides.size());
  for (const Board::Override& o : board.overrides) {
    putUUID(out, o.itemID);
    out.byte(static_cast<std::uint8_t>(o.stage));
    out.number(o.at);
    out.text(o.reason);
  }
  out.count(board.boardLimits.size());
  for (const auto& [id, limits] : board.boardLimits) {
    out.text(id);
    putLimits(out, limits);
  }
  out.count(board.homes.size());
  for (const auto& [task, home] : board.homes) {
    putUUID(out, task);
    out.text(home);
  }
  out.count(board.blockers.size());
  for (const auto& [task, blockers] : board.blockers) {
    putUUID(out, task);
    out.count(blockers.size());
    for (const UUID& blocker : blockers) putUUID(out, blocker);
  }
  // An open part's cut: absent (0), or what it knows of the queue and, when
  // it still knows them, of the finished tasks.
  const std::optional<Board::Cut>& cut = board.cut_;
  out.byte(!cut ? 0 : cut->finished ? 2 : 1);
  if (!cut) return;
  out.count(static_cast<std::uint64_t>(cut->queueLeftOut));
  if (!cut->finished) return;
  out.count(static_cast<std::uint64_t>(cut->finished->count));
  cut->finished->cycleTimes.encode(out);
}

std::optional<Board> BoardCodec::decode(std::string_view bytes, TypeSet types,
                                        std::optional<std::string> defaultType) {
  try {
    BinaryReader in(bytes);
    if (in.byte() != kForm) return std::nullopt;
    Board board({}, std::move(types), std::move(defaultType));
    getItems(in, board.items_);
    getItems(in, board.removedItems_);
    board.limits = getLimits(in);
    board.epochStart = getOptionalNumber(in);
    const std::uint64_t overrides = in.count(26);
    for (std::uint64_t i = 0; i < overrides; ++i) {
      Board::Override o;
      o.itemID = getUUID(in);
      o.stage = getStage(in);
      o.at = in.number();
      o.reason = std::string(in.text());
      board.overrides.push_back(std::move(o));
    }
    const std::uint64_t boardLimits = in.count(10);
    for (std::uint64_t i = 0; i < boardLimits; ++i) {
      std::string id(in.text());
      appendInOrder(board.boardLimits, std::move(id), getLimits(in));
    }
    const std::uint64_t homes = in.count(17);
    for (std::uint64_t i = 0; i < homes; ++i) {
      const UUID task = getUUID(in);
      appendInOrder(board.homes, task, std::string(in.text()));
    }
    const std::uint64_t blocked = in.count(17);
    for (std::uint64_t i = 0; i < blocked; ++i) {
      const UUID task = getUUID(in);
      std::vector<UUID> list(in.count(16));
      for (UUID& blocker : list) blocker = getUUID(in);
      appendInOrder(board.blockers, task, std::move(list));
    }
    if (const std::uint8_t cut = in.byte(); cut != 0) {
      if (cut > 2) return std::nullopt;
      // Assigned, not emplaced: clang takes a nested type with member
      // initializers for not default-constructible inside its enclosing class.
      board.cut_ = Board::Cut{};
      Board::Cut& read = *board.cut_;
      read.queueLeftOut = count(in);
      if (cut == 2) read.finished = Board::Cut::Finished{count(in), PercentileWindows::decode(in)};
    }
    if (!in.atEnd()) return std::nullopt;
    // The queue's rank index and the stage index follow from the live tasks.
    for (const auto& [id, item] : board.items_) {
      if (item.stage == Stage::queue) board.addRank(item.rank);
    }
    board.byStage_.rebuild(board.items_);
    return board;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace ovra
