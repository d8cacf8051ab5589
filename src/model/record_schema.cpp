/*
 * Finds options, properties and required names of a schema by scanning its vectors in order, and
 * holds the keyword tables of its documents. The scans compare through text::canonicallyEqual and
 * stop at the first match, so a later duplicate is not reached. The keyword sets compare their
 * entries byte by byte.
 */
#include "model/record_schema.h"

#include "platform/text.h"

namespace ovra {

std::vector<std::string> RecordSchema::Options::values() const {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const Option& option : items) out.push_back(option.value);
  return out;
}

std::optional<std::string> RecordSchema::Options::title(std::string_view value) const {
  for (const Option& option : items) {
    // The first match decides even without a title: for "a" untitled followed by "a" titled "A",
    // the result is absent.
    if (text::canonicallyEqual(option.value, value)) return option.title;
  }
  return std::nullopt;
}

// The pointer refers into the properties vector, so adding or removing properties can leave it
// dangling.
const RecordSchema::Property* RecordSchema::property(std::string_view name) const {
  for (const Property& p : properties) {
    if (text::canonicallyEqual(p.name, name)) return &p;
  }
  return nullptr;
}

RecordSchema::Property* RecordSchema::property(std::string_view name) {
  for (Property& p : properties) {
    if (text::canonicallyEqual(p.name, name)) return &p;
  }
  return nullptr;
}

// Reads only the required list; a name listed there without a matching property still gives true.
bool RecordSchema::isRequired(std::string_view name) const {
  for (const std::string& r : required) {
    if (text::canonicallyEqual(r, name)) return true;
  }
  return false;
}

const NameSet& RecordSchema::rootKeywords() {
  static const NameSet kSet = {"$schema", "$id",        "title",    "description",
                               "type",    "properties", "required", "additionalProperties"};
  return kSet;
}

const NameSet& RecordSchema::propertyKeywords() {
  static const NameSet kSet = {"type",      "title",     "description", "default", "readOnly",
                               "format",    "contentMediaType", "minLength", "maxLength",
                               "minimum",   "maximum",   "enum",        "oneOf",   "items",
                               "uniqueItems"};
  return kSet;
}

const NameSet& RecordSchema::itemKeywords() {
  static const NameSet kSet = {"type", "format", "enum", "oneOf"};
  return kSet;
}

const NameSet& RecordSchema::optionKeywords() {
  static const NameSet kSet = {"const", "title", "description"};
  return kSet;
}

const NameSet& RecordSchema::types() {
  static const NameSet kSet = {"string", "number", "integer", "boolean", "array", "object"};
  return kSet;
}

}  // namespace ovra
