// RecordKind: the six kinds of workspace records. Person, group and space
// records live at the workspace level; task, board and project records live
// inside a space. The raw text of a kind is its case name, and that text is
// its JSON form.
//
// A kind names the record kinds its records may reference (`referenceable`):
// no kind may reference a space, and only a task may reference a task. A
// reference property spells its target kind in the JSON "format" keyword,
// where a task is spelled "uuid".
#ifndef OVRA_MODEL_RECORD_KIND_H_
#define OVRA_MODEL_RECORD_KIND_H_

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ovra {

class JSONValue;

enum class RecordKind { person, group, space, task, board, project };

using RecordKindSet = std::set<RecordKind>;
using NameSet = std::set<std::string, std::less<>>;

namespace record_kind {

// Declaration order.
inline constexpr std::array<RecordKind, 6> allCases = {RecordKind::person, RecordKind::group,
                                                       RecordKind::space,  RecordKind::task,
                                                       RecordKind::board,  RecordKind::project};
inline constexpr std::array<RecordKind, 3> workspaceLevel = {RecordKind::person, RecordKind::group,
                                                             RecordKind::space};
inline constexpr std::array<RecordKind, 3> spaceLevel = {RecordKind::task, RecordKind::board,
                                                         RecordKind::project};

// The kind whose raw text is exactly `text` (case-sensitive), else absent.
std::optional<RecordKind> fromRawValue(std::string_view text);
// "person", "group", "space", "task", "board" or "project" (also the id).
std::string_view rawValue(RecordKind kind);
inline std::string_view id(RecordKind kind) { return rawValue(kind); }

// True for task, board and project.
bool isSpaceLevel(RecordKind kind);

// The "format" text of a reference to this kind: the raw text, "uuid" for task.
std::string_view format(RecordKind kind);
// The kind a "format" text names: "uuid" gives task, "task" gives absent, any
// other raw text its kind; absent for everything else.
std::optional<RecordKind> fromFormat(std::string_view format);

// The kinds a record of `kind` may reference.
const RecordKindSet& referenceable(RecordKind kind);

// The built-in field names of a kind and the system-computed ones among them
// (the record contract); built once, never changed.
const NameSet& known(RecordKind kind);
const NameSet& computed(RecordKind kind);
// True when `name` is not a built-in field of `kind`.
bool isCustom(RecordKind kind, std::string_view name);

// The JSON form: a string holding the raw text; reading is exact.
JSONValue json(RecordKind kind);
std::optional<RecordKind> fromJSON(const JSONValue& value);

}  // namespace record_kind
}  // namespace ovra

#endif  // OVRA_MODEL_RECORD_KIND_H_
