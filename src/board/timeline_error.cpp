/*
 * Names the error's case as fixed text, so what() allocates nothing and cannot throw.
 */
#include "board/timeline_error.h"

namespace ovra {

const char* TimelineError::what() const noexcept {
  switch (kind()) {
    case Kind::notTask:
      return "notTask";
    case Kind::selfDependency:
      return "selfDependency";
    case Kind::cycle:
      return "cycle";
    case Kind::eventNeedsTime:
      return "eventNeedsTime";
    case Kind::unknownTarget:
      return "unknownTarget";
    case Kind::unsupportedMove:
      return "unsupportedMove";
    case Kind::invalidInterval:
      return "invalidInterval";
    case Kind::noDependencyRelation:
      return "noDependencyRelation";
  }
  // Reached only when kind() matches no enumerator, such as for a variant left valueless by an
  // exception.
  return "timelineError";
}

}  // namespace ovra
