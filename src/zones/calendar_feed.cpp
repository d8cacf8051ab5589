/*
 * Turns the boards and spaces of a scope into one sorted list of calendar items. calendar() makes
 * a Feed for the call, adds the boards first and notes their identifiers, then adds the other
 * children of the scope's spaces. The small builder functions make items without looking at the
 * interval; Feed::add filters and colours what they return. Feed also keeps the colours and date
 * properties it has looked up, so they last for one call. The order of adding matters, because the
 * final sort is stable and leaves equal items as they were added.
 */
#include "zones/calendar_feed.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "graph/field_change.h"
#include "model/markup.h"
#include "model/ovra_graph.h"
#include "model/record_schema.h"
#include "model/role.h"
#include "model/task_date.h"
#include "platform/text.h"
#include "platform/time_zone.h"

namespace ovra {

namespace {

using Kind = CalendarItem::Kind;
using IDSet = std::unordered_set<GraphID, GraphIDHash>;

std::string textOf(const Node& node, std::string_view key) { return node.string(key).value_or(""); }

std::optional<Stage> stageOf(const Node& node) {
  const JSONValue* value = node.values.get("stage");
  return value != nullptr ? stage::fromJSON(*value) : std::nullopt;
}

// Fills what the item kinds have in common. One node can yield several items, so the suffix tells
// their identifiers apart, as in a planned block ending in "#plan" and a finish mark ending in
// "#done" for the same task.
CalendarItem item(const Node& node, Kind kind, std::string suffix, Date start, std::optional<GraphID> space,
                  std::optional<Stage> stage) {
  CalendarItem made;
  made.id = node.id.rawValue() + "#" + suffix;
  made.kind = kind;
  made.node = node.id;
  made.title = textOf(node, "title");
  made.start = start;
  made.space = std::move(space);
  made.stage = stage;
  return made;
}

// The time-value rule over one key of the node.
std::optional<Date> timeOf(const Node& node, std::string_view key, const TimeZone& zone) {
  return TaskDate::date(node.values.get(key), zone);
}

std::optional<CalendarItem> eventItem(const Node& node, const std::optional<GraphID>& space,
                                      std::optional<Stage> stage, const TimeZone& zone) {
  std::optional<Date> start = timeOf(node, EventField::startAt, zone);
  if (!start) return std::nullopt;
  CalendarItem made = item(node, Kind::event, "event", *start, space, stage);
  // An end at or before the start is not taken over, so the event itself is kept even when its end
  // is unusable.
  if (std::optional<Date> end = timeOf(node, EventField::endAt, zone); end && *end > *start) made.end = end;
  const std::optional<std::string> text = node.string(EventField::startAt);
  // Decided by the text and not by the parsed moment: "2030-05-01" is all-day, while
  // "2030-05-01T00:00" is timed although both mean midnight.
  made.allDay = text && text->find('T') == std::string::npos;
  made.field = std::string(EventField::startAt);
  return made;
}

std::optional<CalendarItem> blockItem(const Node& node, const std::optional<GraphID>& space,
                                      std::optional<Stage> stage, const TimeZone& zone) {
  std::optional<Date> start = timeOf(node, Markup::System::planStart, zone);
  if (!start) return std::nullopt;
  CalendarItem made = item(node, Kind::block, "plan", *start, space, stage);
  std::optional<Date> end = timeOf(node, Markup::System::planEnd, zone);
  // Unlike an event, a block gets an end in every case: a missing end, or one not after the start,
  // is replaced by the start plus the default duration.
  made.end = end && *end > *start ? *end : *start + CalendarItem::defaultDuration;
  return made;
}

bool isDateKind(const RecordSchema::Kind& kind) {
  return kind.tag() == RecordSchema::Kind::Tag::date || kind.tag() == RecordSchema::Kind::Tag::dateTime;
}

// The writable date and date-time properties of a type's record schema, in
// schema order (the schema through the shared cache).
std::vector<RecordSchema::Property> dateProperties(const TypeInfo& type) {
  std::vector<RecordSchema::Property> kept;
  for (RecordSchema::Property& property : OvraGraph::schema(type).properties) {
    if (!property.readOnly && isDateKind(property.kind)) kept.push_back(std::move(property));
  }
  return kept;
}

// Makes one item for each property that holds a readable time, in the order given. These items get
// no end, so the interval test treats them as instants, and all-day follows the property's kind
// rather than the stored text as it does for events.
std::vector<CalendarItem> dateItems(const Node& node, const std::vector<RecordSchema::Property>& properties,
                                    const std::optional<GraphID>& space, std::optional<Stage> stage,
                                    const TimeZone& zone) {
  std::vector<CalendarItem> items;
  for (const RecordSchema::Property& property : properties) {
    std::optional<Date> start = timeOf(node, property.name, zone);
    if (!start) continue;
    CalendarItem made = item(node, Kind::date, property.name, *start, space, stage);
    made.allDay = property.kind.tag() == RecordSchema::Kind::Tag::date;
    made.field = property.name;
    made.fieldTitle = property.title;
    items.push_back(std::move(made));
  }
  return items;
}

// The finish mark of a done task: the newest change that set "stage" to "done".
std::optional<CalendarItem> doneItem(const OvraGraph& graph, const Node& task, const std::optional<GraphID>& space) {
  const std::vector<FieldChange> history = graph.graph().fieldHistory(task.id, "stage");
  const JSONValue done("done");
  // Walks from the back to reach the latest change first. With the steps done, open, done, the
  // mark takes the time of the third. A step without a value is passed over, and a history without
  // a matching step gives no mark.
  for (auto step = history.rbegin(); step != history.rend(); ++step) {
    if (step->value && *step->value == done) return item(task, Kind::done, "done", step->at, space, Stage::done);
  }
  return std::nullopt;
}

CalendarItem noteItem(const Node& note, const std::optional<GraphID>& space) {
  CalendarItem made = item(note, Kind::note, "note", note.createdAt, space, std::nullopt);
  // Replaces the title that item() read from "title", since a note is shown by its "text".
  made.title = textOf(note, "text");
  return made;
}

// Collects the qualifying items of one call with their colours.
class Feed {
 public:
  Feed(const OvraGraph& graph, const DateInterval& in, const TimeZone& zone) : graph_(graph), in_(in), zone_(zone) {}

  void addBoard(const Node& board);
  void addSpaceChildren(const Node& space, const IDSet& boards);
  // Callable only on an expiring Feed, because it moves the items out and leaves nothing useful
  // behind.
  std::vector<CalendarItem> sorted() &&;

 private:
  void add(CalendarItem made);
  void add(std::optional<CalendarItem> made) {
    if (made) add(std::move(*made));
  }
  void add(std::vector<CalendarItem> made) {
    for (CalendarItem& one : made) add(std::move(one));
  }
  void addTask(const Node& task, const std::optional<GraphID>& space);
  void addDates(const Node& node, const std::optional<GraphID>& space, std::optional<Stage> stage);
  std::optional<std::string> fallbackColor(const GraphID& id);

  // The graph and the zone are held by reference and must outlive the Feed, which holds as it
  // lives only inside one calendar() call.
  const OvraGraph& graph_;
  DateInterval in_;
  const TimeZone& zone_;
  std::vector<CalendarItem> items_;
  // Holds absent colours too, so a board or space without a tint is also looked up just once.
  std::unordered_map<GraphID, std::optional<std::string>, GraphIDHash> colors_;
  // The date properties by type identifier, looked up once per type and call;
  // absent for a type identifier that names no live type.
  std::unordered_map<GraphID, std::optional<std::vector<RecordSchema::Property>>, GraphIDHash> dateFields_;
};

// The single gate to items_: the other overloads and the add methods for boards, tasks and
// children all end here. The interval test comes before the colour lookups, so items outside the
// interval cost none.
void Feed::add(CalendarItem made) {
  const Date reach = made.end.value_or(made.start);
  // Both ends count. For an interval from 100 to 200, an item from 50 to 100 stays, one starting
  // at 200 stays, and one at 50 without an end is dropped. A NaN start fails the test as well,
  // which keeps the sort's comparison consistent.
  if (!(reach >= in_.start && made.start <= in_.end())) return;
  made.color = graph_.tint(made.node);
  if (!made.color) {
    std::optional<Node> board = graph_.parent(made.node, Role::board);
    // The space stands in only for a node that has no parent board.
    std::optional<GraphID> fallback = board ? std::optional<GraphID>(board->id) : made.space;
    if (fallback) made.color = fallbackColor(*fallback);
  }
  items_.push_back(std::move(made));
}

std::optional<std::string> Feed::fallbackColor(const GraphID& id) {
  auto found = colors_.find(id);
  if (found != colors_.end()) return found->second;
  std::optional<std::string> color = graph_.tint(id);
  colors_.emplace(id, color);
  return color;
}

// Resolves the node's type on first sight and stores the answer even when there is none, so many
// nodes of one type cost a single schema lookup.
void Feed::addDates(const Node& node, const std::optional<GraphID>& space, std::optional<Stage> stage) {
  auto found = dateFields_.find(node.type);
  if (found == dateFields_.end()) {
    std::optional<TypeInfo> type = graph_.type(node);
    found = dateFields_.emplace(node.type, type ? std::optional(dateProperties(*type)) : std::nullopt).first;
  }
  if (found->second) add(dateItems(node, *found->second, space, stage, zone_));
}

void Feed::addTask(const Node& task, const std::optional<GraphID>& space) {
  const std::optional<Stage> stage = stageOf(task);
  if (graph_.has(task, Role::event)) {
    add(eventItem(task, space, stage, zone_));
    // An event stops here, so its date fields, plan and finish mark do not appear next to the
    // event item.
    return;
  }
  addDates(task, space, stage);
  add(blockItem(task, space, stage, zone_));
  // The present stage is checked first: a reopened task still has "done" in its history but must
  // not show a finish mark.
  if (stage == Stage::done) add(doneItem(graph_, task, space));
}

void Feed::addBoard(const Node& board) {
  std::optional<GraphID> space;
  // A board without a parent space is still added; its items then carry no space.
  if (std::optional<Node> parent = graph_.parent(board.id, Role::space)) space = parent->id;
  for (const Node& task : graph_.children(board.id, Role::task)) addTask(task, space);
  for (const Node& note : graph_.children(board.id, Role::note)) add(noteItem(note, space));
}

void Feed::addSpaceChildren(const Node& space, const IDSet& boards) {
  for (const Node* child : graph_.graph().childNodes(space.id)) {
    // Boards in scope have already given their items through addBoard(). The role test is needed
    // besides, because a scope that is one board brings in its parent space, whose other boards
    // are children too.
    if (boards.contains(child->id) || graph_.has(*child, Role::board) || graph_.has(*child, Role::schedule)) {
      continue;
    }
    if (graph_.has(*child, Role::event)) {
      add(eventItem(*child, space.id, stageOf(*child), zone_));
    } else {
      // Passes no stage, unlike the event branch above.
      addDates(*child, space.id, std::nullopt);
    }
  }
}

std::vector<CalendarItem> Feed::sorted() && {
  std::stable_sort(items_.begin(), items_.end(), [](const CalendarItem& a, const CalendarItem& b) {
    // CalendarIndex::items() searches by halving over this order, so start has to remain the first
    // sort key.
    if (a.start != b.start) return a.start < b.start;
    return text::compareCanonical(a.title, b.title) < 0;
  });
  return std::move(items_);
}

}  // namespace

std::vector<Node> spaces(const OvraGraph& graph, const GraphID& inScope) {
  if (inScope == Markup::root) return graph.children(Markup::root, Role::space);
  std::optional<Node> node = graph.graph().node(inScope);
  if (!node) return {};
  if (graph.has(*node, Role::board)) {
    std::optional<Node> space = graph.parent(inScope, Role::space);
    if (!space) return {};
    return {std::move(*space)};
  }
  // A scope that is neither the root nor a board acts as its own space, so its children are listed
  // with its identifier as their space.
  return {std::move(*node)};
}

std::vector<CalendarItem> calendar(const OvraGraph& graph, const GraphID& scope, const DateInterval& in) {
  return calendar(graph, scope, in, TimeZone::current());
}

std::vector<CalendarItem> calendar(const OvraGraph& graph, const GraphID& scope, const DateInterval& in,
                                   const TimeZone& zone) {
  Feed feed(graph, in, zone);
  IDSet boards;
  for (const Node& board : graph.boardsInScope(scope)) {
    // Every board has to be recorded before the loop over the spaces, which reads the finished
    // set.
    feed.addBoard(board);
    boards.insert(board.id);
  }
  for (const Node& space : spaces(graph, scope)) feed.addSpaceChildren(space, boards);
  return std::move(feed).sorted();
}

}  // namespace ovra
