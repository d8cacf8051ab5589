// RecordSchema: the description of one record type, a flat list of typed
// properties, stored as a small, clean subset of JSON Schema 2020-12.
//
// A value: copies are independent and compare field by field, in order. The
// record kind is not part of the document; whoever reads a schema sets it.
//
// Facets, each in its own source file:
// - the model and lookups (record_schema.cpp);
// - the document writer and the strict / lenient readers, which collect every
//   problem in one pass and accept a document only when none was found
//   (record_schema_document.cpp), and the record meta-schema text
//   (record_meta_schema.cpp);
// - the check of a value against a property and the reference views
//   (record_schema_values.cpp);
// - the record contract: mandatory fields, shapes of built-in fields, defaults,
//   editable properties and stage titles (record_contract.cpp).
// Reading fails with SchemaIssues only; nothing else throws.
#ifndef OVRA_MODEL_RECORD_SCHEMA_H_
#define OVRA_MODEL_RECORD_SCHEMA_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "model/record_kind.h"
#include "model/schema_problem.h"
#include "model/stage.h"
#include "model/task_field.h"
#include "platform/uuid.h"

namespace ovra {

class RecordSchema {
 public:
  // One option of a choice or list, identified by its value.
  struct Option {
    std::string value{};
    std::optional<std::string> title{};
    std::optional<std::string> description{};
    friend bool operator==(const Option&, const Option&) = default;
  };

  // The options of a choice or list. `labeled`: written (and read) as
  // "oneOf" labelled options rather than a bare "enum".
  struct Options {
    std::vector<Option> items;
    bool labeled = false;

    Options() = default;
    explicit Options(std::vector<Option> options, bool isLabeled = false)
        : items(std::move(options)), labeled(isLabeled) {}

    // Every option's value, in order.
    std::vector<std::string> values() const;
    // The title of the first option with `value`; absent when there is none
    // or it has no title.
    std::optional<std::string> title(std::string_view value) const;

    friend bool operator==(const Options&, const Options&) = default;
  };

  // What values a property holds: 19 cases; choice carries options, list
  // optional options, reference and references a target kind.
  class Kind {
   public:
    enum class Tag {
      choice,
      list,
      reference,
      references,
      text,
      longText,
      markdown,
      date,
      dateTime,
      time,
      url,
      email,
      color,
      uuid,
      number,
      integer,
      boolean,
      links,
      blob,
    };

    Kind() : Kind(Tag::text) {}
    static Kind choice(Options options) { return Kind(Tag::choice, std::move(options)); }
    static Kind list(std::optional<Options> options = std::nullopt) {
      return Kind(Tag::list, std::move(options));
    }
    static Kind reference(RecordKind kind) { return Kind(Tag::reference, std::nullopt, kind); }
    static Kind references(RecordKind kind) { return Kind(Tag::references, std::nullopt, kind); }
    static Kind text() { return Kind(Tag::text); }
    static Kind longText() { return Kind(Tag::longText); }
    static Kind markdown() { return Kind(Tag::markdown); }
    static Kind date() { return Kind(Tag::date); }
    static Kind dateTime() { return Kind(Tag::dateTime); }
    static Kind time() { return Kind(Tag::time); }
    static Kind url() { return Kind(Tag::url); }
    static Kind email() { return Kind(Tag::email); }
    static Kind color() { return Kind(Tag::color); }
    static Kind uuid() { return Kind(Tag::uuid); }
    static Kind number() { return Kind(Tag::number); }
    static Kind integer() { return Kind(Tag::integer); }
    static Kind boolean() { return Kind(Tag::boolean); }
    static Kind links() { return Kind(Tag::links); }
    static Kind blob() { return Kind(Tag::blob); }

    Tag tag() const { return tag_; }
    // The options of a choice (always present) or a list (when it has them).
    const std::optional<Options>& options() const { return options_; }
    // The target kind of reference / references.
    std::optional<RecordKind> target() const {
      if (tag_ == Tag::reference || tag_ == Tag::references) return target_;
      return std::nullopt;
    }

    friend bool operator==(const Kind&, const Kind&) = default;

   private:
    explicit Kind(Tag tag, std::optional<Options> options = std::nullopt,
                  RecordKind target = RecordKind::person)
        : tag_(tag), options_(std::move(options)), target_(target) {}
    Tag tag_;
    std::optional<Options> options_;
    RecordKind target_;
  };

  // One property, identified by its name.
  struct Property {
    std::string name{};
    Kind kind{};
    std::optional<std::string> title{};
    std::optional<std::string> description{};
    std::optional<JSONValue> defaultValue{};  // JSON null counts as present
    bool readOnly = false;
    std::optional<std::int64_t> minLength{};
    std::optional<std::int64_t> maxLength{};
    std::optional<double> minimum{};
    std::optional<double> maximum{};
    std::optional<bool> uniqueItems{};

    // The property object of the document.
    JSONObject json() const;

    // True when the property may hold `value` (the value checks per kind).
    // A date value is checked for being a Gregorian day ("2024-02-30" is not),
    // which does not depend on any time zone.
    bool accepts(const JSONValue& value) const;
    // The task identifiers a task-link value links to, in value order; empty
    // for built-in task fields, non-links and an absent (null) value.
    std::vector<UUID> targets(const JSONValue* value) const;
    // The kind this property references, if any.
    std::optional<RecordKind> referenceKind() const;
    // The identifier texts a reference / references value holds, in order.
    std::vector<std::string> referenceIDs(const JSONValue* value) const;
    // True for a uuid / links property that is not a built-in task field.
    bool isLink() const;

    friend bool operator==(const Property&, const Property&) = default;
  };

  // The identifier of the JSON Schema 2020-12 meta-schema.
  static constexpr std::string_view dialect = "https://json-schema.org/draft/2020-12/schema";
  // The older format's task schema file of the main board.
  static constexpr std::string_view fileName = "task.schema.json";
  // The file of the record meta-schema.
  static constexpr std::string_view recordFileName = "record.schema.json";

  // Keyword tables of the document.
  static const NameSet& rootKeywords();      // 8
  static const NameSet& propertyKeywords();  // 15
  static const NameSet& itemKeywords();      // 4
  static const NameSet& optionKeywords();    // 3
  static const NameSet& types();             // 6

  // The record meta-schema document (147 lines, ending in a line feed).
  static const std::string& recordText();

  RecordKind kind = RecordKind::task;
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<Property> properties;
  std::vector<std::string> required;

  RecordSchema() = default;
  RecordSchema(RecordKind recordKind, std::optional<std::string> schemaID,
               std::optional<std::string> schemaTitle, std::optional<std::string> schemaDescription,
               std::vector<Property> schemaProperties, std::vector<std::string> schemaRequired)
      : kind(recordKind),
        id(std::move(schemaID)),
        title(std::move(schemaTitle)),
        description(std::move(schemaDescription)),
        properties(std::move(schemaProperties)),
        required(std::move(schemaRequired)) {}

  // The standard task schema: the first task type of the first space type of
  // the standard workspace schema (WorkspaceSchema::standardTaskSchema()).
  static const RecordSchema& standard();

  // The first property named `name`, or null.
  const Property* property(std::string_view name) const;
  Property* property(std::string_view name);
  bool has(std::string_view name) const { return property(name) != nullptr; }
  bool isRequired(std::string_view name) const;

  // --- Document writer -------------------------------------------------------
  // The document; `nested` leaves out "$schema".
  JSONValue json(bool nested) const;
  JSONValue json() const { return json(false); }
  // The standalone document, pretty-printed, followed by one line feed.
  std::string text() const;

  // --- Document readers (throw SchemaIssues) ---------------------------------
  // Lenient about the contract; the result's kind is task.
  static RecordSchema parse(std::string_view text);
  // Strict: the reader's problems, or else the contract's, fail the reading.
  static RecordSchema make(const JSONValue& value, RecordKind kind, const NameSet& extra);
  static RecordSchema make(std::string_view text, RecordKind kind);

  // The reading state shared by the readers: each step appends its problems
  // and returns what it could read.
  class Reader {
   public:
    Reader() = default;
    explicit Reader(NameSet extraRootKeywords) : extra(std::move(extraRootKeywords)) {}

    std::vector<SchemaProblem> problems;
    NameSet extra;  // further keywords allowed at the document's root

    // The schema of a document (kind task), or absent when it is no object.
    std::optional<RecordSchema> root(const JSONValue& value);
    std::optional<Property> property(const std::string& name, const JSONValue& value);
    std::optional<Kind> kind(std::string_view type, const JSONObject& object,
                             const std::string& path);
    std::optional<Options> options(const JSONObject& object, const std::string& path);
    std::optional<std::string> text(const JSONObject& object, std::string_view key,
                                    const std::string& path);
    std::optional<std::int64_t> count(const JSONObject& object, std::string_view key,
                                      const std::string& path);
    std::optional<double> bound(const JSONObject& object, std::string_view key,
                                const std::string& path);

    // `key` when `path` is empty, else path + "." + key.
    static std::string join(std::string_view path, std::string_view key);

   private:
    void add(std::string path, SchemaProblem::Kind kind);
    void forbid(const JSONObject& object, const NameSet& keywords, const std::string& path);
  };

  // --- Legacy task schema files ----------------------------------------------
  // The task schema file of a board in `folder`: "task.schema.json" for
  // "main", else "task-<board>.schema.json". Absent when the board identifier
  // is not a safe file name component (empty, "." or "..", holding "/" or NUL,
  // longer than 200 bytes): such an identifier never becomes part of a path.
  static std::optional<std::string> legacyURL(std::string_view folder, std::string_view boardID);
  // The task schema read strictly from that file; absent when the file is
  // missing, unreadable, malformed or invalid (or the identifier unsafe).
  static std::optional<RecordSchema> legacy(std::string_view folder, std::string_view boardID);

  // --- Record contract -------------------------------------------------------
  // Every breach of the record contract, in check order; empty when kept.
  std::vector<SchemaProblem> contractProblems() const;
  // Properties that are not built-in fields of `kind`, in order.
  std::vector<Property> custom() const;
  // Defaults of a new record: present defaults of properties that are not
  // read-only, except "title" and (task) "stage"; a later name replaces.
  std::map<std::string, JSONValue> defaults() const;
  // Properties that are not read-only, except (task) "stage", in order.
  std::vector<Property> editable() const;
  // The title of a stage's option in a task schema whose "stage" is a choice.
  std::optional<std::string> stageTitle(Stage stage) const;

  // --- Reference views -------------------------------------------------------
  // Task-link properties among custom(), in order.
  std::vector<Property> links() const;
  // Properties whose referenceKind() is `kind`, in order.
  std::vector<Property> references(RecordKind kind) const;
  // Every referenceKind() present.
  RecordKindSet referencedKinds() const;

  friend bool operator==(const RecordSchema&, const RecordSchema&) = default;
};

}  // namespace ovra

#endif  // OVRA_MODEL_RECORD_SCHEMA_H_
