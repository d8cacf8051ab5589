// Fixture: a folder without a place in the order.
#include "platform/text.h"
