// Markup: the domain's fixed vocabulary over the graph and the base markup
// built on it.
//
//  - Fixed node identifiers: the root "workspace", the main space "space:main"
//    and the main board "main".
//  - Markup::System: the system value keys. Every key that begins with "_" is
//    a system value: stored beside the user fields, never checked against a
//    type's schema and never touched by a type document import.
//  - The base markup: one constant type graph document with the fourteen base
//    record types and thirty-three relations of a new workspace (base(),
//    baseText()); baseGraph() holds exactly those; seed() plans the three
//    fixed nodes and their containment edges where missing; fresh() is the
//    complete graph of a new workspace.
//  - upgrade(): the changes that bring a stored graph up to the current base
//    markup without undoing the user's own edits (read from the graph's
//    history). It only plans; the caller performs the list.
//
// Nothing here reports an error: the built-in document is valid, and every
// failure branch falls back as described at each operation. No state: all
// members are constants or pure functions, safe from any thread.
#ifndef OVRA_MODEL_MARKUP_H_
#define OVRA_MODEL_MARKUP_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/date.h"
#include "graph/graph_change.h"
#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

class Graph;

struct Markup {
  Markup() = delete;

  // Fixed node identifiers. The root's identifier is also the scope that
  // stands for all boards of the workspace; "main" equals the board
  // catalogue's main board identifier.
  static constexpr std::string_view rootRaw = "workspace";
  static constexpr std::string_view mainSpaceRaw = "space:main";
  static constexpr std::string_view mainBoardRaw = "main";
  static inline const GraphID root{rootRaw};
  static inline const GraphID mainSpace{mainSpaceRaw};
  static inline const GraphID mainBoard{mainBoardRaw};

  // System value keys.
  struct System {
    System() = delete;
    // A scope's own work-in-progress limits {"active", "waiting"?}.
    static constexpr std::string_view limits = "_limits";
    // A board's default task type key.
    static constexpr std::string_view taskType = "_taskType";
    // On a board-to-task containment edge: the task's queue position.
    static constexpr std::string_view rank = "_rank";
    static constexpr std::string_view keptUntil = "_keptUntil";
    static constexpr std::string_view startedAt = "_startedAt";
    static constexpr std::string_view planStart = "_planStart";
    static constexpr std::string_view planEnd = "_planEnd";
    // Reserved; nothing reads or writes it.
    static constexpr std::string_view contact = "_contact";
    static constexpr std::string_view voiceDraft = "_voiceDraft";
    static constexpr std::string_view keepText = "_keepText";
    static constexpr std::string_view zoneMinutes = "_zoneMinutes";
    static constexpr std::string_view zoneRepeat = "_zoneRepeat";
    static constexpr std::string_view zoneTimes = "_zoneTimes";
    static constexpr std::string_view zoneSince = "_zoneSince";
    // Followed by a "yyyy-MM-dd" day key: a task's fact for that day's window.
    static constexpr std::string_view zoneFactPrefix = "_zone@";
    static constexpr std::string_view myWindows = "_myWindows";
    // The day a day note is filed under.
    static constexpr std::string_view day = "_day";

    // zoneFactPrefix followed by the day key.
    static std::string zoneFactKey(std::string_view dayKey) {
      std::string key(zoneFactPrefix);
      key += dayKey;
      return key;
    }
  };

  // ---- Base markup -------------------------------------------------------

  // The base markup document as JSON text ({"types": [...], "relations":
  // [...]}), fixed byte for byte.
  static std::string_view baseText();

  // The document parsed anew at every call; an empty object when the text
  // does not parse. Nothing is cached.
  static JSONValue base();
  // The same document, parsed once per process and shared read-only: what
  // every load (upgrade) and every new workspace read.
  static const JSONValue& baseDocument();

  // A graph holding the bootstrap items and the base types and relations,
  // every one created by an event dated at the origin. When the import or its
  // perform fails, the bare bootstrap graph.
  static Graph baseGraph();

  // The changes that create whichever of the root, the main space, the main
  // board and their two containment edges are missing, in this order: root,
  // main space, its edge, main board, its edge. A node counts as present when
  // the graph has it at all, removed or live; an edge is considered only
  // together with the creation of its target. Seeded nodes carry no values,
  // so the caller applies these with the structural apply, not perform.
  static std::vector<GraphChange> seed(const Graph& graph);

  // The graph of a new workspace: baseGraph(), then the seed applied change
  // by change at `at` rounded to whole milliseconds (a change that does not
  // apply is skipped).
  static Graph fresh(Date at);

  // ---- Upgrades ----------------------------------------------------------

  struct AddedProperty {
    std::vector<std::string_view> roles;  // any of these roles qualifies a type
    std::string_view name;
    std::string_view after;  // inserted right after this property, else at the end
  };
  struct RetiredProperty {
    std::string_view role;
    std::string_view name;
    JSONValue spec;  // the built-in schema the property must still have
  };
  struct RenamedType {
    std::string_view typeKey;
    std::string_view oldTitle;
    std::string_view newTitle;
  };
  struct RenamedDescription {
    std::string_view typeKey;
    std::string_view oldDescription;  // the new one is the base markup's
  };
  struct RenamedRelation {
    std::string_view relationKey;
    std::string_view targetTypeKey;
    std::string_view oldText;
    std::string_view newText;
  };

  static const std::vector<AddedProperty>& addedProperties();
  static const std::vector<RetiredProperty>& retired();
  // Endpoint pairs "from>to" of relations added by later versions.
  static const std::vector<std::string_view>& addedRelations();
  static const std::vector<RenamedType>& renamedTypes();
  static const std::vector<RenamedDescription>& renamedDescriptions();
  static const std::vector<RenamedRelation>& renamedRelations();
  static const std::vector<RenamedRelation>& renamedInverseTitles();

  // The changes that bring `graph` up to the base markup, in pass order:
  // missing base types and their relations (unless the user removed the
  // type), the task role of events, added properties, retired properties,
  // added relations, relations between any types, schedules of spaces,
  // built-in titles, and the "tasks" relations of repaired events. Empty on a
  // graph that is up to date; after performing the list it is empty again.
  // Never fails; `graph` is not changed. The changes carry no date.
  static std::vector<GraphChange> upgrade(const Graph& graph);
};

}  // namespace ovra

#endif  // OVRA_MODEL_MARKUP_H_
