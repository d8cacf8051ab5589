// Task dependencies of an OvraGraph (members declared in model/ovra_graph.h;
// TimelineDependency, BlockerMap and TimelineError are defined in their own
// headers, included here).
//
// A task waits for another over an edge of the relation "waitsFor", which the
// base markup declares from any type to any type (many, no containment). A
// dependency is satisfied once its blocker is live with the "stage" text
// "done"; a missing, deleted or unstaged blocker keeps it unsatisfied. Only
// live edges count, so a dependency drops out while either task is deleted
// and counts again once it is restored. Edges of the relation count whatever
// their identifier; the ones made here are named "wait:W>B", so adding a
// removed dependency again restores its edge instead of making a second one.
//
// Queries never fail and change nothing: without the relation every list is
// empty and every answer false. The edits only plan: addDependency() throws
// TimelineError only (its cycle test follows every live dependency edge,
// satisfied or not); removeDependency() never fails.
#ifndef OVRA_BOARD_OVRA_GRAPH_DEPENDENCIES_H_
#define OVRA_BOARD_OVRA_GRAPH_DEPENDENCIES_H_

#include "board/timeline_dependency.h"
#include "board/timeline_error.h"
#include "model/ovra_graph.h"

#endif  // OVRA_BOARD_OVRA_GRAPH_DEPENDENCIES_H_
