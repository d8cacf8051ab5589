// Fixture: a model file reaching up to the zones.
#include "model/values.h"

#include <vector>

#include "platform/text.h"
#include "zones/clock.h"
