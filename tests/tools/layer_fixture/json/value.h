// Fixture: the JSON room reaching up to the graph it serves.
#include "platform/text.h"
#include "graph/node.h"
