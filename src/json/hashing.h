// Small hashing helpers shared by the graph's value types (internal).
#ifndef OVRA_JSON_HASHING_H_
#define OVRA_JSON_HASHING_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "platform/text.h"

namespace ovra::hashing {

// The shifted seed is mixed in before the xor, so the same hashes in another order generally give
// another result.
inline void combine(std::size_t& seed, std::size_t h) {
  seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

inline std::size_t ofDouble(double d) {
  return d == 0 ? 0 : std::hash<double>{}(d);  // 0 and -0 are equal
}

inline std::size_t ofObject(const JSONObject& object) {
  std::size_t seed = object.size();
  for (const JSONObject::Entry& e : object) {
    combine(seed, text::canonicalHash(e.key));
    combine(seed, e.value.hash());
  }
  return seed;
}

inline std::size_t ofText(const std::string& s) { return text::canonicalHash(s); }

// The 1 added keeps a present text whose hash is 0 apart from an absent one, which gives 0.
inline std::size_t ofOptionalText(const std::optional<std::string>& s) {
  return s ? text::canonicalHash(*s) + 1 : 0;
}

// The date 0 hashes to 0 in ofDouble and so to 1 here, while an absent date gives 0.
inline std::size_t ofOptionalDate(const std::optional<double>& d) {
  return d ? ofDouble(*d) + 1 : 0;
}

// Starting from the count lets the length take part in the hash; an empty list gives 0.
inline std::size_t ofTexts(const std::vector<std::string>& texts) {
  std::size_t seed = texts.size();
  for (const std::string& t : texts) combine(seed, text::canonicalHash(t));
  return seed;
}

}  // namespace ovra::hashing

#endif  // OVRA_JSON_HASHING_H_
