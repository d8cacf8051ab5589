// The flow translator (members of OvraGraph, declared in model/ovra_graph.h):
// board events become graph changes that the caller performs and appends;
// the flow projection (flow_projection.h) reads them back into the same
// board events. Pure functions over the wrapped graph: they plan, never write.
//
// changes(events, on, after, target) translates the events in order on a
// scratch copy of the graph: each event's changes are applied there (dated at
// the event's moment rounded to whole milliseconds; a change that does not
// apply is kept all the same), so a later event sees what earlier ones made
// (a task added and moved in one batch). A failing event abandons the list:
// it throws OvraCoreError and returns nothing.
//
// What each board change becomes:
//   added       a task node ("title", "stage" "queue", the plain values) of
//               the target's task type of that key (else its default task
//               type), its containment edge from the target, and reference
//               edges for values under relation keys;
//   retyped     retype() of the task to its board's task type of that key;
//   patched, renamed, described, waiting, started, kept
//               patch() of the task's values ("_startedAt" and "_keptUntil"
//               as ISO 8601 texts in UTC to whole seconds);
//   moved       patch() of "stage" with the reason as note, clearing
//               "waitingFor"/"checkAt" (unless waiting), "_keptUntil", and
//               "_startedAt" for the queue, or writing the board's start on
//               the first move out of the queue;
//   removed     the task's removal with its contained descendants;
//   restored    the task's restore, and the restore of what its removal took
//               with it (comment and note nodes removed with the task in the
//               same batch, and their edges), so that undoing a removal loses
//               no comment;
//   ranked      "_rank" on the task's membership edge in the scope;
//   commented   a comment node {"text"} contained by the task;
//   noted       a note node {"text"} contained by the target board;
//   limitsChanged  "_limits" on the scope node.
// A task's node is named by its UUID's upper-case text; every identifier
// made here is a fresh random UUID text.
//
// Errors (OvraCoreError only): unknownBoard (added or noted on a target that
// is not live, or that cannot hold a note); unknownType (added with no
// usable task type on the target, retyped to a key the task's board does not
// admit; added or retyped naming no type while the board's type set is
// empty: the empty key); unknownItem (moved or commented on a task that is
// not live, ranked on a task without membership in the scope, commented when
// no comment type can be contained). Other events about missing tasks plan
// nothing; restored always plans the task's restore.
#ifndef OVRA_BOARD_FLOW_TRANSLATOR_H_
#define OVRA_BOARD_FLOW_TRANSLATOR_H_

#include "board/board.h"
#include "board/journal_event.h"
#include "model/ovra_core_error.h"
#include "model/ovra_graph.h"

#endif  // OVRA_BOARD_FLOW_TRANSLATOR_H_
