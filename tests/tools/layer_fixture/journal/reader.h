// Fixture: the journal on top of the graph and the JSON room below it.
#include "graph/graph.h"
#include "json/json_value.h"
#include "platform/env.h"
