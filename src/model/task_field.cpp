/*
 * Keeps the field name sets as function-local statics, which C++ initialises once even under
 * concurrent first calls, and returns them by reference.
 */
#include "model/task_field.h"

namespace ovra {

const NameSet& TaskField::computed() {
  static const NameSet kSet = {"id", "createdAt", "startedAt", "finishedAt"};
  return kSet;
}

const NameSet& TaskField::known() {
  static const NameSet kSet = {"id",    "createdAt", "startedAt",  "finishedAt", "title",
                               "stage", "notes",     "waitingFor", "checkAt"};
  return kSet;
}

const NameSet& TaskField::system() {
  static const NameSet kSet = {"rank", "comments", "keptUntil"};
  return kSet;
}

// Only known() is consulted, so a system name such as "rank" counts as custom here.
bool TaskField::isCustom(std::string_view name) { return !known().contains(name); }

}  // namespace ovra
