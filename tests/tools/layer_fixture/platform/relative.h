// Fixture: a relative path out of the folder.
#include "../graph/node.h"
