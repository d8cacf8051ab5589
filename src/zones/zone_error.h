// ZoneError: the one error of binding a task to a time window.
//
// Five cases without payloads, in this order: noTask (the task is missing,
// removed or not of a task type), noZone (the same for the window), noRelation
// (the graph's markup lacks the zone relation), badDuration (minutes outside
// 1...1440), badTimes (a weekly count outside 1...7). The error carries no
// message text: a caller that shows one supplies its own words; what() only
// names the case. Two errors are equal when their cases are.
#ifndef OVRA_ZONES_ZONE_ERROR_H_
#define OVRA_ZONES_ZONE_ERROR_H_

#include <exception>

namespace ovra {

class ZoneError : public std::exception {
 public:
  enum class Kind { noTask, noZone, noRelation, badDuration, badTimes };

  explicit ZoneError(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  // The case name ("noTask", ...).
  const char* what() const noexcept override;

  friend bool operator==(const ZoneError& a, const ZoneError& b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

}  // namespace ovra

#endif  // OVRA_ZONES_ZONE_ERROR_H_
