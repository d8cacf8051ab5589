// Fixture: one step holds timeline and notes; neither includes the other.
#include "board/board.h"
#  include "notes/note.h"
