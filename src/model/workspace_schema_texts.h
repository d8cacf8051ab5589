// The built-in texts of the workspace schema documents: the standard
// workspace schema (read whenever no valid document exists) and the workspace
// meta-schema (written beside every saved document). Both are pretty-printed
// exactly as the JSON writer prints them and end with one line feed, so the
// standard schema read and written again gives these bytes back.
#ifndef OVRA_MODEL_WORKSPACE_SCHEMA_TEXTS_H_
#define OVRA_MODEL_WORKSPACE_SCHEMA_TEXTS_H_

#include <string_view>

namespace ovra::workspace_schema_texts {

extern const std::string_view standard;
extern const std::string_view meta;

}  // namespace ovra::workspace_schema_texts

#endif  // OVRA_MODEL_WORKSPACE_SCHEMA_TEXTS_H_
