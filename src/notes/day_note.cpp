/*
 * Lists a scope's notes as diary entries and plans the change that moves one note to another day.
 * Days are reduced to their start by the passed calendar before they are compared, so plain
 * equality decides whether two are the same, and listing and planning agree only when given the
 * same calendar. The listing for one day filters and re-sorts the full one. Planning only returns
 * changes; it does not apply them.
 */
#include "notes/day_note.h"

#include <algorithm>
#include <unordered_set>

#include "model/markup.h"
#include "model/role.h"
#include "notes/ovra_graph_audio.h"
#include "zones/day_key.h"

namespace ovra {
namespace {

// The start of the day the node's "_day" names, when it reads.
std::optional<Date> filedDay(const Node& node, const Calendar& calendar) {
  const std::optional<std::string> key = node.string(Markup::System::day);
  if (!key) return std::nullopt;
  const std::optional<Date> date = DayKey::date(*key, calendar);
  if (!date) return std::nullopt;
  return calendar.startOfDay(*date);
}

DayNote dayNote(const OvraGraph& graph, const Node& node, const Calendar& calendar) {
  const Date created = calendar.startOfDay(node.createdAt);
  const Date day = filedDay(node, calendar).value_or(created);
  // Backdating is judged by comparing days, not by the presence of "_day": a value that names the
  // creation day leaves isBackdated false.
  return DayNote{node.id,       node.string("text").value_or(""),
                 node.createdAt, day,
                 day != created, audio(graph, node.id).size()};
}

}  // namespace

Date JournalDayChoice::day(std::optional<Date> chosen, Date now, const Calendar& calendar) {
  const Date today = calendar.startOfDay(now);
  if (!chosen) return today;
  const Date start = calendar.startOfDay(*chosen);
  return start <= today ? start : today;  // never a future day (nor NaN)
}

std::vector<DayNote> dayNotes(const OvraGraph& graph, const GraphID& scope, const Calendar& calendar) {
  std::vector<DayNote> notes;
  std::unordered_set<GraphID, GraphIDHash> taken;
  for (const Node& board : graph.boardsInScope(scope)) {
    for (const Node& note : graph.children(board.id, Role::note)) {
      // The insert reports false for an id already seen, so a note keeps the position of its first
      // board, which decides its place among ties.
      if (taken.insert(note.id).second) notes.push_back(dayNote(graph, note, calendar));
    }
  }
  std::stable_sort(notes.begin(), notes.end(), [](const DayNote& a, const DayNote& b) {
    if (a.day != b.day) return a.day > b.day;
    return a.createdAt > b.createdAt;
  });
  return notes;
}

std::vector<DayNote> dayNotes(const OvraGraph& graph, Date on, const GraphID& scope,
                              const Calendar& calendar) {
  const Date target = calendar.startOfDay(on);
  std::vector<DayNote> notes = dayNotes(graph, scope, calendar);
  std::erase_if(notes, [target](const DayNote& note) { return note.day != target; });
  std::stable_sort(notes.begin(), notes.end(),
                   [](const DayNote& a, const DayNote& b) { return a.createdAt < b.createdAt; });
  return notes;
}

std::vector<GraphChange> noteDayChanges(const OvraGraph& graph, const GraphID& note, Date day,
                                        const Calendar& calendar) {
  const std::optional<Node> node = graph.graph().node(note);
  if (!node || !graph.has(*node, Role::note)) return {};
  const std::string key(Markup::System::day);
  const Date target = calendar.startOfDay(day);
  // The creation day is expressed by having no "_day". For a note created on 3 May and filed under
  // 1 May, a move to 3 May patches the key to null. Only the key's presence is tested, so an
  // unreadable value is cleared as well.
  if (target == calendar.startOfDay(node->createdAt)) {
    if (!node->values.contains(key)) return {};
    return {GraphChange::nodePatched(note, JSONObject{{key, JSONValue::null()}})};
  }
  // A missing or unreadable "_day" gives an empty optional, which equals no date, so such a note
  // goes on to be patched.
  if (filedDay(*node, calendar) == target) return {};
  // A moment without a day that reads back files the note nowhere.
  std::optional<std::string> text = DayKey::readableString(target, calendar);
  if (!text) return {};
  return {GraphChange::nodePatched(note, JSONObject{{key, JSONValue(std::move(*text))}})};
}

}  // namespace ovra
