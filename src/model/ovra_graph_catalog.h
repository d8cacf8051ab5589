// The board catalog of a workspace graph, built afresh at every call
// (a member of OvraGraph, declared in ovra_graph.h).
//
// OvraGraph::catalog(current): the spaces of the root (each as its key, its
// "title" text and its type identifier), the boards sitting directly in those
// spaces (space by space, each with its space key, type identifier and
// "_taskType" text), `current` unchanged, and a scope entry when `current`
// names a live node that is not a board (a space, a project, the root, a node
// of a missing type). Never fails and changes nothing.
#ifndef OVRA_MODEL_OVRA_GRAPH_CATALOG_H_
#define OVRA_MODEL_OVRA_GRAPH_CATALOG_H_

#include <string_view>

#include "model/board_catalog.h"
#include "model/ovra_graph.h"

namespace ovra {

}  // namespace ovra

#endif  // OVRA_MODEL_OVRA_GRAPH_CATALOG_H_
