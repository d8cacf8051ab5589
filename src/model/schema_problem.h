// SchemaProblem and SchemaIssues: what is wrong with a record schema
// document, and the failure of every operation that reads one.
//
// A problem is a dotted path into the document (empty for the root) and a
// kind. It prints as the path, or "(root)", then ": " and the kind: the case
// name, with a carried text in double quotes (escaped) or a carried offset as
// "offset: N" in parentheses, e.g. `properties.stage: stageValues`,
// `(root): notJSON(offset: 17)`, `properties.x: unknownKeyword("foo")`.
//
// SchemaIssues carries the problems in the order they were found, never
// reordered or deduplicated.
#ifndef OVRA_MODEL_SCHEMA_PROBLEM_H_
#define OVRA_MODEL_SCHEMA_PROBLEM_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ovra {

struct SchemaProblem {
  class Kind {
   public:
    // The first six carry a value: notJSON an offset, the next five a text.
    enum class Tag {
      notJSON,
      unknownKeyword,
      missingKeyword,
      invalidValue,
      conflict,
      unknownRequired,
      notObject,
      badName,
      badDefault,
      ovraNeeds,
      mustBeRequired,
      wrongShape,
      stageValues,
      stageDefault,
      readOnlyCustom,
      requiredWithoutDefault,
      mustBeOptional,
      reserved,
      referenceNotAllowed,
      noTypes,
      typeInUse,
    };

    static Kind notJSON(std::int64_t offset) { return Kind(Tag::notJSON, {}, offset); }
    static Kind unknownKeyword(std::string t) { return Kind(Tag::unknownKeyword, std::move(t)); }
    static Kind missingKeyword(std::string t) { return Kind(Tag::missingKeyword, std::move(t)); }
    static Kind invalidValue(std::string t) { return Kind(Tag::invalidValue, std::move(t)); }
    static Kind conflict(std::string t) { return Kind(Tag::conflict, std::move(t)); }
    static Kind unknownRequired(std::string t) { return Kind(Tag::unknownRequired, std::move(t)); }
    static Kind notObject() { return Kind(Tag::notObject); }
    static Kind badName() { return Kind(Tag::badName); }
    static Kind badDefault() { return Kind(Tag::badDefault); }
    static Kind ovraNeeds() { return Kind(Tag::ovraNeeds); }
    static Kind mustBeRequired() { return Kind(Tag::mustBeRequired); }
    static Kind wrongShape() { return Kind(Tag::wrongShape); }
    static Kind stageValues() { return Kind(Tag::stageValues); }
    static Kind stageDefault() { return Kind(Tag::stageDefault); }
    static Kind readOnlyCustom() { return Kind(Tag::readOnlyCustom); }
    static Kind requiredWithoutDefault() { return Kind(Tag::requiredWithoutDefault); }
    static Kind mustBeOptional() { return Kind(Tag::mustBeOptional); }
    static Kind reserved() { return Kind(Tag::reserved); }
    static Kind referenceNotAllowed() { return Kind(Tag::referenceNotAllowed); }
    static Kind noTypes() { return Kind(Tag::noTypes); }
    static Kind typeInUse() { return Kind(Tag::typeInUse); }

    Tag tag() const { return tag_; }
    // The carried text (empty for cases without one) and offset (0 unless notJSON).
    const std::string& text() const { return text_; }
    std::int64_t offset() const { return offset_; }

    // The case name, with its value in parentheses when it carries one.
    std::string description() const;

    friend bool operator==(const Kind&, const Kind&) = default;

   private:
    explicit Kind(Tag tag, std::string text = {}, std::int64_t offset = 0)
        : tag_(tag), text_(std::move(text)), offset_(offset) {}
    Tag tag_;
    std::string text_;
    std::int64_t offset_;
  };

  std::string path;  // "" is the document's root
  Kind kind;

  // path (or "(root)"), ": ", kind.description()
  std::string description() const;

  friend bool operator==(const SchemaProblem&, const SchemaProblem&) = default;
};

// The failure of reading a schema document: every problem found, in order.
class SchemaIssues : public std::exception {
 public:
  explicit SchemaIssues(std::vector<SchemaProblem> problems);
  const std::vector<SchemaProblem>& problems() const { return problems_; }
  // The problems' descriptions, one per line.
  const char* what() const noexcept override { return message_.c_str(); }
  friend bool operator==(const SchemaIssues& a, const SchemaIssues& b) {
    return a.problems_ == b.problems_;
  }

 private:
  std::vector<SchemaProblem> problems_;
  std::string message_;
};

}  // namespace ovra

#endif  // OVRA_MODEL_SCHEMA_PROBLEM_H_
