// TimelineOutlook: a row's summary read against its due date: when its work
// is expected to finish (done, by the forecast, by the plan, or unknown), the
// day it is due, and by how many whole days the pessimistic finish overruns
// that day. A due or plan end at midnight belongs to the day before.
//
// TimelineEdge: places marks that lie outside the visible interval on its
// leading or trailing edge, numbered from the mark farthest away so that
// they can be stacked. Both are pure values over the caller's calendar.
#ifndef OVRA_TIMELINE_TIMELINE_OUTLOOK_H_
#define OVRA_TIMELINE_TIMELINE_OUTLOOK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/calendar.h"
#include "timeline/timeline_row.h"

namespace ovra {

class TimelineOutlook {
 public:
  // Both the start of a day; latest never before likely.
  struct Forecast {
    Date likely = 0;
    Date latest = 0;
    friend bool operator==(const Forecast&, const Forecast&) = default;
  };
  // The start of the day on which the plan ends.
  struct Plan {
    Date day = 0;
    friend bool operator==(const Plan&, const Plan&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  using Finish = std::variant<Forecast, Plan, Done, Unknown>;

  TimelineOutlook(const TimelineSummary& summary, Date now, const Calendar& calendar);

  const Finish& finish() const { return finish_; }
  const std::optional<Date>& dueDay() const { return dueDay_; }
  // Present only when the finish day lies after the due day; then at least 1.
  const std::optional<std::int64_t>& daysLate() const { return daysLate_; }
  const std::optional<double>& chance() const { return chance_; }

  bool isAtRisk() const { return daysLate_.has_value(); }
  bool isOnTrack() const;
  // The forecast's latest day or the plan's day; absent otherwise.
  std::optional<Date> latestDay() const;

  std::size_t hash() const;
  friend bool operator==(const TimelineOutlook&, const TimelineOutlook&) = default;

 private:
  Finish finish_;
  std::optional<Date> dueDay_;
  std::optional<std::int64_t> daysLate_;
  std::optional<double> chance_;
};

struct TimelineEdge {
  TimelineEdge() = delete;

  struct Mark {
    std::string id;
    Date date = 0;
    std::size_t hash() const;
    friend bool operator==(const Mark&, const Mark&) = default;
  };

  enum class Side { leading, trailing };

  struct Placement {
    Mark mark;
    std::optional<Side> side;  // absent inside the interval
    std::int64_t slot = 0;     // from 0, the farthest mark of its side; 0 inside
    std::size_t hash() const;
    friend bool operator==(const Placement&, const Placement&) = default;
  };

  // One placement per mark, in input order. Marks after the interval's end
  // are trailing (latest first), marks before its start leading (earliest
  // first), equal dates by id; a mark at either end is inside. Equal marks
  // share the slot of the first.
  static std::vector<Placement> place(const std::vector<Mark>& marks, DateInterval visible);
};

}  // namespace ovra

#endif  // OVRA_TIMELINE_TIMELINE_OUTLOOK_H_
