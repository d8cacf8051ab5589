// A scope summary is read back by every quick command from beside the kept
// state, after whatever happened to the file on disk. Whatever its bytes,
// reading never crashes, and a summary it accepts has one form: the very
// bytes it was read from, which read back as an equal summary.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/scope_summary.h"

namespace {

[[noreturn]] void die(const char* what, std::string_view input) {
  std::fprintf(stderr, "scope_summary_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<ovra::ScopeSummary> summary = ovra::ScopeSummary::decode(input);
  if (!summary) return 0;
  const std::string form = summary->encode();
  if (form != input) die("an accepted summary encodes to other bytes than it was read from", input);
  const std::optional<ovra::ScopeSummary> back = ovra::ScopeSummary::decode(form);
  if (!back) die("a decoded summary encodes to a form that does not decode", input);
  if (!(*back == *summary)) die("a decoded summary encodes to a form that reads otherwise", input);
  return 0;
}
