/*
 * Keeps a workspace's spaces and boards as two plain lists plus the identifier of the current
 * board, and turns them into a JSON file and back. Reading goes in two stages: decode() accepts or
 * rejects the file's form strictly, then loaded() fills what decoding leaves open, so that a
 * loaded catalog has a main space, a main board and a `current` that names a listed board. The
 * edits keep that state: they look up their target and throw before the first change. Saving runs
 * the other way, from json() through encoded() to an atomic write.
 */
#include "model/board_catalog.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/ovra_core_error.h"
#include "platform/file_error.h"
#include "platform/text.h"
#include "platform/uuid.h"
#include "platform/open_folder.h"
#include "platform/whole_file.h"

namespace ovra {

namespace {

// Identifiers are compared byte for byte, so lowercasing gives those made here a single spelling.
// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string newIdentifier() {
  std::string text = UUID::random().uuidString();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Folds one more hash into the seed. The old seed is shifted and mixed in, so the order of calls
// counts: the same two texts swapped between two members normally give another result. Overflow
// wraps, as std::size_t is unsigned.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent text gets a fixed value rather than the hash of "", because absent and empty compare
// as different and should normally hash apart too.
std::size_t hashOptional(const std::optional<std::string>& text) {
  return text ? std::hash<std::string>{}(*text) : 0x51ed27;
}

// --- Reading the file form ---

// A required string member; absent (an unreadable file) when missing, null or
// of another kind.
std::optional<std::string> requiredString(const JSONObject& object, std::string_view key) {
  const JSONValue* value = object.get(key);
  // An empty string passes, since only presence and kind are tested. The main board starts with an
  // empty name, so rejecting it would make a saved standard catalog unreadable.
  if (!value || !value->string()) return std::nullopt;
  return *value->string();
}

// An optional string member: missing or null reads as absent; any other
// non-string kind makes the whole file unreadable (outer absent).
std::optional<std::optional<std::string>> optionalString(const JSONObject& object,
                                                         std::string_view key) {
  const JSONValue* value = object.get(key);
  // The inner type is spelled out because std::nullopt would make the outer optional absent and
  // reject the file. For key "type", {} gives a present outer with an absent inner, {"type": 5} an
  // absent outer, and {"type": "x"} the text.
  if (!value || value->isNull()) return std::optional<std::string>();
  if (!value->string()) return std::nullopt;
  return std::optional<std::string>(*value->string());
}

std::optional<SpaceInfo> decodeSpace(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (!object) return std::nullopt;
  auto id = requiredString(*object, "id");
  auto name = requiredString(*object, "name");
  auto type = optionalString(*object, "type");
  // `!type` tests the outer optional only: a member of the wrong kind fails here, while a missing
  // one passes. `*type` below then strips the outer layer and leaves the optional that the struct
  // stores.
  if (!id || !name || !type) return std::nullopt;
  return SpaceInfo{*id, *name, *type};
}

// Follows decodeSpace with three optional members. The space is not looked up, so a board naming
// an unknown space is accepted here and ends up in the main space through space(board).
std::optional<BoardInfo> decodeBoard(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (!object) return std::nullopt;
  auto id = requiredString(*object, "id");
  auto name = requiredString(*object, "name");
  auto space = optionalString(*object, "space");
  auto type = optionalString(*object, "type");
  auto taskType = optionalString(*object, "taskType");
  if (!id || !name || !space || !type || !taskType) return std::nullopt;
  return BoardInfo{*id, *name, *space, *type, *taskType};
}

// --- Writing the file form ---

void putOptional(JSONObject& object, std::string_view key, const std::optional<std::string>& text) {
  if (text) object.set(key, JSONValue(*text));
}

}  // namespace

SpaceInfo SpaceInfo::main() { return SpaceInfo{std::string(mainID), "", std::nullopt}; }

BoardInfo BoardInfo::main() {
  return BoardInfo{std::string(mainID), "", std::nullopt, std::nullopt, std::nullopt};
}

// Covers the same members as the defaulted operator==, so equal values hash alike, as hash
// containers require. A member added to the struct belongs here as well.
std::size_t SpaceInfoHash::operator()(const SpaceInfo& s) const {
  std::size_t seed = std::hash<std::string>{}(s.id);
  combine(seed, std::hash<std::string>{}(s.name));
  combine(seed, hashOptional(s.type));
  return seed;
}

// `space` is hashed as stored: an absent space and an explicit "main" differ here and in
// operator==, although spaceID() gives "main" for both.
std::size_t BoardInfoHash::operator()(const BoardInfo& b) const {
  std::size_t seed = std::hash<std::string>{}(b.id);
  combine(seed, std::hash<std::string>{}(b.name));
  combine(seed, hashOptional(b.space));
  combine(seed, hashOptional(b.type));
  combine(seed, hashOptional(b.taskType));
  return seed;
}

BoardCatalog BoardCatalog::standard() {
  return BoardCatalog{{SpaceInfo::main()}, {BoardInfo::main()}, std::string(BoardInfo::mainID),
                      std::nullopt};
}

// --- Queries ---

BoardInfo BoardCatalog::currentBoard() const {
  // The scope wins even when `current` names a board, so select() does not change this result
  // while a scope is present. The last fallback covers a `current` that names no board, which
  // decode() lets through and loaded() corrects.
  if (scope) return *scope;
  if (auto found = board(current)) return *found;
  return BoardInfo::main();
}

SpaceInfo BoardCatalog::space(const BoardInfo& board) const {
  const std::string wanted = board.spaceID();
  for (const auto& s : spaces) {
    if (s.id == wanted) return s;
  }
  // A second pass is needed because the wanted space may stand after the main one; the fallback is
  // right only once the whole list has been searched. The catalog's own entry is preferred since
  // it may carry a name or a type.
  for (const auto& s : spaces) {
    if (s.id == SpaceInfo::mainID) return s;
  }
  return SpaceInfo::main();
}

// Hands out a copy of the first match, so changing the result leaves the catalog as it was. Edits
// use firstWithID instead.
std::optional<BoardInfo> BoardCatalog::board(std::string_view id) const {
  for (const auto& b : boards) {
    if (b.id == id) return b;
  }
  return std::nullopt;
}

std::optional<SpaceInfo> BoardCatalog::space(std::string_view id) const {
  for (const auto& s : spaces) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

std::vector<BoardInfo> BoardCatalog::boardsIn(std::string_view spaceID) const {
  std::vector<BoardInfo> result;
  for (const auto& b : boards) {
    // Resolving through space(b) puts boards with an unknown space under "main". With spaces main
    // and s1, and boards a (absent), b ("s1") and c ("gone"), "main" gives a and c, "s1" gives b,
    // and "gone" gives nothing.
    if (space(b).id == spaceID) result.push_back(b);
  }
  return result;
}

// --- Edits ---

std::string BoardCatalog::clean(std::string_view name) {
  std::string_view trimmed = text::trimWhitespaceAndNewlines(name);
  if (trimmed.empty()) throw OvraCoreError::emptyTitle();
  return std::string(trimmed);
}

BoardInfo BoardCatalog::add(std::string_view name, const std::optional<std::string>& spaceID) {
  if (spaceID && !space(*spaceID)) throw OvraCoreError::unknownSpace(*spaceID);
  std::string cleaned = clean(name);
  std::optional<std::string> stored;
  // The main space is stored as absent, so a board added without a space and one added to "main"
  // take the same form.
  if (spaceID && *spaceID != SpaceInfo::mainID) stored = *spaceID;
  BoardInfo added{newIdentifier(), std::move(cleaned), std::move(stored), std::nullopt,
                  std::nullopt};
  // The new board goes to the end of the list and is not selected: `current` stays as it was.
  boards.push_back(added);
  return added;
}

namespace {

// Points into the list so that edits change the entry in place. The pointer holds only until the
// vector gains or loses entries; null means no match.
template <typename T>
T* firstWithID(std::vector<T>& list, std::string_view id) {
  for (auto& item : list) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

}  // namespace

void BoardCatalog::rename(std::string_view boardID, std::string_view name) {
  // Cleaning comes first, so an empty name for an unknown board throws emptyTitle, not
  // unknownBoard.
  std::string cleaned = clean(name);
  BoardInfo* found = firstWithID(boards, boardID);
  if (!found) throw OvraCoreError::unknownBoard(std::string(boardID));
  found->name = std::move(cleaned);
}

void BoardCatalog::remove(std::string_view boardID) {
  // The main board has to stay listed because `current` falls back to it below when the selected
  // board is removed.
  if (boardID == BoardInfo::mainID) throw OvraCoreError::mainBoardIsPermanent();
  if (!firstWithID(boards, boardID)) throw OvraCoreError::unknownBoard(std::string(boardID));
  std::erase_if(boards, [&](const BoardInfo& b) { return b.id == boardID; });
  if (current == boardID) current = std::string(BoardInfo::mainID);
}

void BoardCatalog::select(std::string_view boardID) {
  if (!firstWithID(boards, boardID)) throw OvraCoreError::unknownBoard(std::string(boardID));
  current = std::string(boardID);
}

void BoardCatalog::move(std::string_view boardID, std::string_view spaceID) {
  if (!firstWithID(spaces, spaceID)) throw OvraCoreError::unknownSpace(std::string(spaceID));
  BoardInfo* found = firstWithID(boards, boardID);
  if (!found) throw OvraCoreError::unknownBoard(std::string(boardID));
  // A board that stays where it is keeps its types. An absent space counts as "main" here, so
  // moving such a board to "main" changes nothing.
  if (found->spaceID() == spaceID) return;
  if (spaceID == SpaceInfo::mainID) {
    found->space.reset();
  } else {
    found->space = std::string(spaceID);
  }
  // Both types go with the old space; setTypeOfSpace() and removeSpace() clear them in the same
  // way.
  found->type.reset();
  found->taskType.reset();
}

void BoardCatalog::setTypeOfBoard(const std::optional<std::string>& type, std::string_view boardID) {
  BoardInfo* found = firstWithID(boards, boardID);
  if (!found) throw OvraCoreError::unknownBoard(std::string(boardID));
  found->type = type;
}

void BoardCatalog::setTaskTypeOfBoard(const std::optional<std::string>& taskType,
                                      std::string_view boardID) {
  BoardInfo* found = firstWithID(boards, boardID);
  if (!found) throw OvraCoreError::unknownBoard(std::string(boardID));
  found->taskType = taskType;
}

SpaceInfo BoardCatalog::addSpace(std::string_view name, const std::optional<std::string>& type) {
  // Initialisers in braces run left to right, and clean() throws before push_back, so a bad name
  // leaves the list untouched.
  SpaceInfo added{newIdentifier(), clean(name), type};
  spaces.push_back(added);
  return added;
}

void BoardCatalog::renameSpace(std::string_view spaceID, std::string_view name) {
  std::string cleaned = clean(name);
  SpaceInfo* found = firstWithID(spaces, spaceID);
  if (!found) throw OvraCoreError::unknownSpace(std::string(spaceID));
  found->name = std::move(cleaned);
}

void BoardCatalog::setTypeOfSpace(const std::optional<std::string>& type, std::string_view spaceID) {
  SpaceInfo* found = firstWithID(spaces, spaceID);
  if (!found) throw OvraCoreError::unknownSpace(std::string(spaceID));
  found->type = type;
  for (auto& b : boards) {
    // spaceID() reads an absent space as "main", so retyping the main space reaches those boards
    // too. The reset also happens when the new type equals the old one.
    if (b.spaceID() == spaceID) {
      b.type.reset();
      b.taskType.reset();
    }
  }
}

void BoardCatalog::removeSpace(std::string_view spaceID) {
  if (spaceID == SpaceInfo::mainID) throw OvraCoreError::mainSpaceIsPermanent();
  if (!firstWithID(spaces, spaceID)) throw OvraCoreError::unknownSpace(std::string(spaceID));
  std::erase_if(spaces, [&](const SpaceInfo& s) { return s.id == spaceID; });
  for (auto& b : boards) {
    // Boards outlive their space and return to the main one. Comparing the stored value is enough,
    // as absent means "main" and that was ruled out above.
    if (b.space && *b.space == spaceID) {
      b.space.reset();
      b.type.reset();
      b.taskType.reset();
    }
  }
}

// --- Persistence ---

JSONValue BoardCatalog::json() const {
  JSONValue::Array boardList;
  for (const auto& b : boards) {
    JSONObject object;
    object.set("id", JSONValue(b.id));
    object.set("name", JSONValue(b.name));
    putOptional(object, "space", b.space);
    putOptional(object, "taskType", b.taskType);
    putOptional(object, "type", b.type);
    boardList.push_back(JSONValue(std::move(object)));
  }
  JSONValue::Array spaceList;
  for (const auto& s : spaces) {
    JSONObject object;
    object.set("id", JSONValue(s.id));
    object.set("name", JSONValue(s.name));
    putOptional(object, "type", s.type);
    spaceList.push_back(JSONValue(std::move(object)));
  }
  JSONObject root;
  root.set("boards", JSONValue(std::move(boardList)));
  root.set("current", JSONValue(current));
  root.set("spaces", JSONValue(std::move(spaceList)));
  return JSONValue(std::move(root));
}

std::optional<BoardCatalog> BoardCatalog::decode(const JSONValue& value) {
  const JSONObject* root = value.object();
  if (!root) return std::nullopt;
  BoardCatalog catalog;
  const JSONValue* spaceList = root->get("spaces");
  // Spaces may be missing or null, whereas the board list below is required. An empty array passes
  // in both places; loaded() adds the main entries afterwards.
  if (!spaceList || spaceList->isNull()) {
    catalog.spaces = {SpaceInfo::main()};
  } else {
    const JSONValue::Array* array = spaceList->array();
    if (!array) return std::nullopt;
    for (const auto& element : *array) {
      auto s = decodeSpace(element);
      if (!s) return std::nullopt;
      catalog.spaces.push_back(std::move(*s));
    }
  }
  const JSONValue* boardList = root->get("boards");
  if (!boardList || !boardList->array()) return std::nullopt;
  for (const auto& element : *boardList->array()) {
    auto b = decodeBoard(element);
    if (!b) return std::nullopt;
    catalog.boards.push_back(std::move(*b));
  }
  // Only presence and kind are checked; whether it names a board is settled in loaded().
  auto current = requiredString(*root, "current");
  if (!current) return std::nullopt;
  catalog.current = std::move(*current);
  return catalog;
}

std::string BoardCatalog::encoded() const {
  JSONEncodeOptions options;
  options.pretty = true;
  options.sortedKeys = true;
  return encodeJSON(json(), options);
}

namespace {

// What load() makes of the file's bytes (absent: no file).
BoardCatalog loaded(const std::optional<std::string>& bytes) {
  if (!bytes) return BoardCatalog::standard();
  std::optional<BoardCatalog> decoded;
  try {
    // Failure shows up in two ways: decodeJSON throws on text it cannot parse, while decode()
    // returns absent for JSON of the wrong shape. Both lead to standard().
    decoded = BoardCatalog::decode(decodeJSON(*bytes));
  } catch (const DecodingError&) {
    return BoardCatalog::standard();
  }
  if (!decoded) return BoardCatalog::standard();
  BoardCatalog catalog = std::move(*decoded);
  if (!catalog.space(SpaceInfo::mainID)) catalog.spaces.insert(catalog.spaces.begin(), SpaceInfo::main());
  if (!catalog.board(BoardInfo::mainID)) catalog.boards.insert(catalog.boards.begin(), BoardInfo::main());
  // Runs after the main board is inserted, so the fallback names a listed board. Boards [a] with
  // current "zz" become [main, a] with current "main".
  if (!catalog.board(catalog.current)) catalog.current = std::string(BoardInfo::mainID);
  catalog.scope.reset();
  return catalog;
}

}  // namespace

BoardCatalog BoardCatalog::load(const std::string& folder, Env& env) {
  try {
    return loaded(readFile(joinPath(folder, fileName), env));
  } catch (const FileError&) {
    return standard();
  }
}

BoardCatalog BoardCatalog::load(const OpenFolder& folder) {
  return loaded(folder.readLeniently(fileName));
}

void BoardCatalog::save(const std::string& folder, Env& env) const {
  try {
    // encoded() is evaluated before the write begins, so an encoding failure touches no file. It
    // stays inside the try so that its EncodingError also becomes a storage error.
    writeFileAtomically(joinPath(folder, fileName), encoded(), env);
  } catch (const FileError& error) {
    throw OvraCoreError::storage(error.description());
  } catch (const EncodingError& error) {
    throw OvraCoreError::storage(error.description());
  }
}

}  // namespace ovra
