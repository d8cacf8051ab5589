// TaskField: the names of the built-in task fields and of the names the
// system reserves for itself. `computed` are filled in by the system,
// `known` are all built-in fields, `system` may be declared by no record
// schema. The sets are built once, on first use, and never change.
#ifndef OVRA_MODEL_TASK_FIELD_H_
#define OVRA_MODEL_TASK_FIELD_H_

#include <string_view>

#include "model/record_kind.h"

namespace ovra {

struct TaskField {
  static constexpr std::string_view id = "id";
  static constexpr std::string_view title = "title";
  static constexpr std::string_view stage = "stage";
  static constexpr std::string_view notes = "notes";
  static constexpr std::string_view waitingFor = "waitingFor";
  static constexpr std::string_view checkAt = "checkAt";
  static constexpr std::string_view createdAt = "createdAt";
  static constexpr std::string_view startedAt = "startedAt";
  static constexpr std::string_view finishedAt = "finishedAt";

  // {"id", "createdAt", "startedAt", "finishedAt"}
  static const NameSet& computed();
  // computed and {"title", "stage", "notes", "waitingFor", "checkAt"}
  static const NameSet& known();
  // {"rank", "comments", "keptUntil"}
  static const NameSet& system();

  // True when `name` is not in known().
  static bool isCustom(std::string_view name);
};

}  // namespace ovra

#endif  // OVRA_MODEL_TASK_FIELD_H_
