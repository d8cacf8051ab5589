// Word-timing decoder fuzz target: any input either decodes or fails with
// OvraCoreError (storage); nothing else may escape. A decoded document
// encodes (its numbers are finite, having been parsed) and decodes back to an
// equal document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/ovra_core_error.h"
#include "notes/audio_timing.h"

namespace {

[[noreturn]] void die(const char* what, std::size_t size) {
  std::fprintf(stderr, "audio_timing_fuzz: %s (input of %zu bytes)\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ovra::AudioTiming timing;
  try {
    timing = ovra::AudioTiming::decode(input);
  } catch (const ovra::OvraCoreError& e) {
    if (e.kind() != ovra::OvraCoreError::Kind::storage) die("a decode error other than storage", size);
    return 0;
  }
  std::string encoded;
  try {
    encoded = timing.encoded();
  } catch (const ovra::OvraCoreError&) {
    die("a decoded document does not encode", size);
  }
  try {
    if (!(ovra::AudioTiming::decode(encoded) == timing)) die("round trip changed the document", size);
  } catch (const ovra::OvraCoreError&) {
    die("an encoded document does not decode", size);
  }
  return 0;
}
