// Fixture: a header of its own folder, the one below and a library.
#include "model/values.h"
#include <vector>
#include "zones/ok.h"
// #include "timeline/rows.h" (a comment, not an include)
