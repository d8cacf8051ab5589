// Workspace schema documents and board catalog files are outside input.
// Any input either reads or fails with the reader's one error type
// (SchemaIssues, never empty, for the schema document; an absent catalog for
// the catalog file). What reads is written again and must read back equal,
// and a second writing must give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_coder.h"
#include "json/json_value.h"
#include "model/board_catalog.h"
#include "model/workspace_schema.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "workspace_schema_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

void checkWorkspaceSchema(std::string_view input) {
  std::optional<ovra::WorkspaceSchema> schema;
  try {
    schema = ovra::WorkspaceSchema::make(input);
  } catch (const ovra::SchemaIssues& issues) {
    if (issues.problems().empty()) die("a refused document without problems", input);
    return;
  }
  const std::string text = schema->text();
  ovra::WorkspaceSchema again = ovra::WorkspaceSchema::standard();
  try {
    again = ovra::WorkspaceSchema::make(text);
  } catch (const ovra::SchemaIssues&) {
    die("a written schema does not read back", input);
  }
  if (!(again == *schema)) die("round trip changed the schema", input);
  if (again.text() != text) die("second writing differs", input);
}

void checkBoardCatalog(std::string_view input) {
  std::optional<ovra::BoardCatalog> catalog;
  try {
    catalog = ovra::BoardCatalog::decode(ovra::decodeJSON(input));
  } catch (const ovra::DecodingError&) {
    return;
  }
  if (!catalog) return;
  std::string bytes;
  try {
    bytes = catalog->encoded();
  } catch (const ovra::EncodingError&) {
    die("a decoded catalog does not encode", input);
  }
  std::optional<ovra::BoardCatalog> again;
  try {
    again = ovra::BoardCatalog::decode(ovra::decodeJSON(bytes));
  } catch (const ovra::DecodingError&) {
    die("an encoded catalog does not decode", input);
  }
  if (!again || !(*again == *catalog)) die("catalog round trip changed it", input);
  if (again->encoded() != bytes) die("second catalog encoding differs", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkWorkspaceSchema(input);
  checkBoardCatalog(input);
  return 0;
}
