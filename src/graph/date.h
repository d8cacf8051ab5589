// Date: a moment in time as seconds since 1970-01-01T00:00:00Z (a double).
// Journal moments are whole milliseconds (see GraphEvent).
#ifndef OVRA_GRAPH_DATE_H_
#define OVRA_GRAPH_DATE_H_

#include "platform/date.h"

#endif  // OVRA_GRAPH_DATE_H_
