/*
 * Turns schema problems into text. A kind prints its case name from a table, followed by an offset
 * or a quoted text for the tags that carry one, and a problem puts its path in front. SchemaIssues
 * joins these lines once, at construction, so what() only has to return a stored string.
 */
#include "model/schema_problem.h"

#include <array>
#include <cstdio>

namespace ovra {

namespace {

// Indexed by the numeric value of Kind::Tag, so the order must match the enum's declaration order
// exactly.
constexpr std::array<const char*, 21> kNames = {
    "notJSON",         "unknownKeyword", "missingKeyword",  "invalidValue",
    "conflict",        "unknownRequired", "notObject",      "badName",
    "badDefault",      "ovraNeeds",      "mustBeRequired",  "wrongShape",
    "stageValues",     "stageDefault",   "readOnlyCustom",  "requiredWithoutDefault",
    "mustBeOptional",  "reserved",       "referenceNotAllowed", "noTypes",
    "typeInUse",
};

// A text in double quotes with the usual escapes.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Reading the bytes as unsigned keeps UTF-8 bytes from 0x80 up out of the c < 0x20 test, so they
  // are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string SchemaProblem::Kind::description() const {
  std::string out = kNames[static_cast<std::size_t>(tag_)];
  switch (tag_) {
    case Tag::notJSON: return out + "(offset: " + std::to_string(offset_) + ")";
    case Tag::unknownKeyword:
    case Tag::missingKeyword:
    case Tag::invalidValue:
    case Tag::conflict:
    case Tag::unknownRequired: return out + "(" + quoted(text_) + ")";
    default: return out;
  }
}

std::string SchemaProblem::description() const {
  return (path.empty() ? std::string("(root)") : path) + ": " + kind.description();
}

SchemaIssues::SchemaIssues(std::vector<SchemaProblem> problems) : problems_(std::move(problems)) {
  for (const SchemaProblem& problem : problems_) {
    if (!message_.empty()) message_ += "\n";
    message_ += problem.description();
  }
}

}  // namespace ovra
