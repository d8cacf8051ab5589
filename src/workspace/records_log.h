// RecordEvent and RecordChange: one change of the older format's record set
// (people, groups, spaces, boards and projects) with its moment, the line
// type of "records.jsonl". The record set replays them (Records), its
// operations make them, and the legacy import reads them.
//
// JSON form: {"at": seconds since 1970 (a number, fraction kept), "change":
// {<case>: {fields}}}, the case object holding "id", "kind", "type", "space"
// (left out when absent), "values" for created; "id" and "values" for
// patched; "id" and "type" for retyped; "id" alone for removed and restored.
// Written through JSONLines: compact, sorted keys, "/" unescaped.
//
// RecordStore is the handle of "records.jsonl" in a folder.
//
// Reading: only members of "change" named after a case count; not exactly one
// fails ("Invalid number of keys found, expected one."). A case's fields must
// be present with the right types, except "space" of created, which may be
// missing or null (absent); a "kind" outside the six kinds fails. Other
// members are ignored. Every reading failure is a DecodingError.
#ifndef OVRA_WORKSPACE_RECORDS_LOG_H_
#define OVRA_WORKSPACE_RECORDS_LOG_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/record_kind.h"
#include "platform/date.h"
#include "platform/env.h"

namespace ovra {

class RecordChange {
 public:
  // Property values by name; a JSON null among patched values removes a key.
  using Values = std::map<std::string, JSONValue>;

  struct Created {
    std::string id;
    RecordKind kind = RecordKind::person;
    std::string type;
    std::optional<std::string> space;
    Values values;
    friend bool operator==(const Created&, const Created&) = default;
  };
  struct Patched {
    std::string id;
    Values values;
    friend bool operator==(const Patched&, const Patched&) = default;
  };
  struct Retyped {
    std::string id;
    std::string type;
    friend bool operator==(const Retyped&, const Retyped&) = default;
  };
  struct Removed {
    std::string id;
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Restored {
    std::string id;
    friend bool operator==(const Restored&, const Restored&) = default;
  };

  using Case = std::variant<Created, Patched, Retyped, Removed, Restored>;
  enum class Kind { created, patched, retyped, removed, restored };

  RecordChange(Created c) : case_(std::move(c)) {}
  RecordChange(Patched c) : case_(std::move(c)) {}
  RecordChange(Retyped c) : case_(std::move(c)) {}
  RecordChange(Removed c) : case_(std::move(c)) {}
  RecordChange(Restored c) : case_(std::move(c)) {}

  const Case& value() const { return case_; }
  Kind kind() const { return static_cast<Kind>(case_.index()); }
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }
  // The identifier of the record the change concerns.
  const std::string& id() const;

  // "created", "patched", "retyped", "removed" or "restored".
  static std::string_view name(Kind kind);

  JSONValue json() const;
  // Throws DecodingError.
  static RecordChange decode(const CodingReader& reader);

  friend bool operator==(const RecordChange&, const RecordChange&) = default;

 private:
  Case case_;
};

struct RecordEvent {
  Date at;
  RecordChange change;

  RecordEvent(Date moment, RecordChange what) : at(moment), change(std::move(what)) {}

  // {"at", "change"}.
  JSONValue json() const;
  // Throws DecodingError.
  static RecordEvent decode(const CodingReader& reader);
  static RecordEvent fromJSON(const JSONValue& value) { return decode(CodingReader(value)); }

  friend bool operator==(const RecordEvent&, const RecordEvent&) = default;
};

// The record log "records.jsonl" of a folder, read and appended through
// JSONLines. A value holding the path; nothing is touched until a call.
struct RecordStore {
  static constexpr std::string_view fileName = "records.jsonl";

  std::string fileURL;

  explicit RecordStore(std::string_view folder);

  // Throws OvraCoreError (storage, corruptJournal).
  std::vector<RecordEvent> load(Env& env = Env::posix()) const;
  // Throws OvraCoreError (storage).
  void append(const std::vector<RecordEvent>& events, Env& env = Env::posix()) const;
};

}  // namespace ovra

#endif  // OVRA_WORKSPACE_RECORDS_LOG_H_
