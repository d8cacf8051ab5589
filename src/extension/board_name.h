// BoardName: the name a catalogue entry is shown by: "All Spaces" for the
// all-boards entry whatever its stored name, "Main" for the main board while
// it has no name of its own, else the stored name.
#ifndef OVRA_EXTENSION_BOARD_NAME_H_
#define OVRA_EXTENSION_BOARD_NAME_H_

#include <string>

#include "model/board_catalog.h"

namespace ovra::BoardName {

std::string string(const BoardInfo& board);

}  // namespace ovra::BoardName

#endif  // OVRA_EXTENSION_BOARD_NAME_H_
