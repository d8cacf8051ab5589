// Record schema documents are outside input (type values of a shared journal,
// legacy task schema files). Any input either reads or fails with the
// readers' one error type, SchemaIssues, never empty; nothing else escapes.
// What reads is written again and must read back equal, and a second writing
// must give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "json/json_value.h"
#include "model/record_schema.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "record_schema_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

// Reads `input` with `read`; on success checks the writer's round trip
// through `reread`.
template <typename Read, typename Reread>
void check(std::string_view input, Read read, Reread reread) {
  std::optional<ovra::RecordSchema> schema;
  try {
    schema.emplace(read());
  } catch (const ovra::SchemaIssues& issues) {
    if (issues.problems().empty()) die("a refused document without problems", input);
    return;
  }
  const std::string text = schema->text();
  std::optional<ovra::RecordSchema> again;
  try {
    again.emplace(reread(text));
  } catch (const ovra::SchemaIssues&) {
    die("a written schema does not read back", input);
  }
  if (!(*again == *schema)) die("round trip changed the schema", input);
  if (again->text() != text) die("second writing differs", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The lenient reader: no contract, kind task.
  check(
      input, [&] { return ovra::RecordSchema::parse(input); },
      [](const std::string& text) { return ovra::RecordSchema::parse(text); });

  // The strict reader, through both entry points, for kinds picked by the
  // input's length so that mutations reach every kind; the value entry point
  // with the extra root keyword the workspace schema allows.
  const auto& kinds = ovra::record_kind::allCases;
  const ovra::RecordKind kind = kinds[size % kinds.size()];
  check(
      input, [&] { return ovra::RecordSchema::make(input, kind); },
      [&](const std::string& text) { return ovra::RecordSchema::make(text, kind); });
  const std::optional<ovra::JSONValue> value = ovra::fuzz::parsedJSON(input);
  if (!value) return 0;
  const ovra::RecordKind other = kinds[(size / kinds.size()) % kinds.size()];
  static const ovra::NameSet kExtra = {"$defs"};
  check(
      input, [&] { return ovra::RecordSchema::make(*value, other, kExtra); },
      [&](const std::string& text) { return ovra::RecordSchema::make(text, other); });
  return 0;
}
