// The JSON Schema form of a record schema: the writer, and the reader that
// walks a whole document, records every problem with its dotted path and
// accepts the document only when none was found. The reader accepts exactly
// the keywords the writer produces, so a schema read and written back reads
// back equal.
#include <cmath>
#include <set>

#include "model/record_schema.h"
#include "model/schema_reading.h"
#include "platform/file_name.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace ovra {

using Tag = RecordSchema::Kind::Tag;

namespace {

// --- Writer ------------------------------------------------------------------

std::string_view typeText(const RecordSchema::Kind& kind) {
  // Several kinds share one JSON type, so this text alone does not identify a kind; writeKind adds
  // the format, media type or options that tell them apart. The default covers text, long text,
  // Markdown, choice, a single reference and the formatted strings such as dates and colors. A new
  // kind that is not a JSON string needs its own case here.
  switch (kind.tag()) {
    case Tag::number: return "number";
    case Tag::integer: return "integer";
    case Tag::boolean: return "boolean";
    case Tag::list:
    case Tag::references:
    case Tag::links: return "array";
    case Tag::blob: return "object";
    default: return "string";
  }
}

// Chooses the shorter "enum" form only when nothing would be lost by it. Two unlabeled options "a"
// and "b" become "enum": ["a", "b"]; give "a" a title and both move to "oneOf" as objects with a
// "const".
void writeOptions(JSONObject& into, const RecordSchema::Options& options) {
  // The labeled flag is set by the reader for a "oneOf" list, so a list written as "oneOf" without
  // a single title or description keeps that form instead of turning into "enum" on the next
  // write.
  bool plain = !options.labeled;
  for (const RecordSchema::Option& option : options.items) {
    if (option.title || option.description) plain = false;
  }
  if (plain) {
    JSONValue::Array values;
    for (const RecordSchema::Option& option : options.items) values.emplace_back(option.value);
    into.set("enum", JSONValue(std::move(values)));
    return;
  }
  JSONValue::Array list;
  for (const RecordSchema::Option& option : options.items) {
    JSONObject entry;
    entry.set("const", JSONValue(option.value));
    if (option.title) entry.set("title", JSONValue(*option.title));
    if (option.description) entry.set("description", JSONValue(*option.description));
    list.emplace_back(std::move(entry));
  }
  into.set("oneOf", JSONValue(std::move(list)));
}

JSONObject stringItems(std::optional<std::string_view> format) {
  JSONObject items;
  items.set("type", JSONValue("string"));
  if (format) items.set("format", JSONValue(*format));
  return items;
}

// Adds the keywords that separate kinds of the same JSON type. Each keyword written here must be
// one that Reader::kind maps back to the same tag, so the two functions have to change together.
void writeKind(JSONObject& into, const RecordSchema::Kind& kind) {
  switch (kind.tag()) {
    case Tag::longText: into.set("contentMediaType", JSONValue("text/plain")); break;
    case Tag::markdown: into.set("contentMediaType", JSONValue("text/markdown")); break;
    case Tag::date: into.set("format", JSONValue("date")); break;
    case Tag::dateTime: into.set("format", JSONValue("date-time")); break;
    case Tag::time: into.set("format", JSONValue("time")); break;
    case Tag::url: into.set("format", JSONValue("uri")); break;
    case Tag::email: into.set("format", JSONValue("email")); break;
    case Tag::color: into.set("format", JSONValue("color")); break;
    case Tag::uuid: into.set("format", JSONValue("uuid")); break;
    case Tag::blob: into.set("format", JSONValue("blob")); break;
    case Tag::choice: writeOptions(into, *kind.options()); break;
    case Tag::reference: into.set("format", JSONValue(record_kind::format(*kind.target()))); break;
    // The options of a list constrain its elements, so they go inside "items" and not beside
    // "type". The reader holds to the same place: it forbids "enum" and "oneOf" directly on an
    // array property.
    case Tag::list: {
      JSONObject items = stringItems(std::nullopt);
      if (kind.options()) writeOptions(items, *kind.options());
      into.set("items", JSONValue(std::move(items)));
      break;
    }
    case Tag::references:
      into.set("items", JSONValue(stringItems(record_kind::format(*kind.target()))));
      break;
    case Tag::links: into.set("items", JSONValue(stringItems("uuid"))); break;
    // The JSON type already says everything about these four kinds. For a string, the absence of
    // format, media type and options is itself what the reader takes as plain text.
    case Tag::text:
    case Tag::number:
    case Tag::integer:
    case Tag::boolean: break;
  }
}

// --- Reader helpers ----------------------------------------------------------

bool isPropertyName(std::string_view name) {
  // The empty test comes first because name[0] is read right after it. The ranges are spelled out
  // so that only ASCII letters and digits pass, whatever the locale: "dueDate2" is a name, while
  // "DueDate", "due_date" and "2nd" are not.
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name.substr(1)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// True when two of the texts are canonically equal.
bool hasRepeats(const std::vector<std::string>& texts) {
  // Comparing the NFC forms makes an "é" stored as one code point equal to an "e" followed by a
  // combining accent. A plain comparison of the bytes would let both into one list, although they
  // look the same to a reader.
  std::set<std::string> seen;
  for (const std::string& t : texts) {
    if (!seen.insert(text::nfc(t)).second) return true;
  }
  return false;
}

// This group and the two below are what Reader::kind forbids on types they do not belong to. A
// keyword that is meant for one type but left out of its group would be accepted without a problem
// on the other types.
const NameSet& textKeywords() {
  static const NameSet kSet = {"format", "contentMediaType", "minLength", "maxLength", "enum",
                               "oneOf"};
  return kSet;
}
const NameSet& numberKeywords() {
  static const NameSet kSet = {"minimum", "maximum"};
  return kSet;
}
const NameSet& listKeywords() {
  static const NameSet kSet = {"items", "uniqueItems"};
  return kSet;
}

// Merging the groups into one set before they are passed to forbid keeps the reported order
// ascending across groups. Number and list keywords together come out as items, maximum, minimum,
// uniqueItems; two separate passes would report them group by group.
NameSet unite(std::initializer_list<const NameSet*> sets) {
  NameSet out;
  for (const NameSet* s : sets) out.insert(s->begin(), s->end());
  return out;
}

// Takes a null pointer as "no match", so the result of get can be passed in directly even when the
// keyword is absent. A value that is not a string does not match either.
bool isString(const JSONValue* value, std::string_view expected) {
  return value != nullptr && value->string() != nullptr && *value->string() == expected;
}

// 2^63: the first double beyond the signed 64-bit range.
constexpr double kInt64Limit = 9223372036854775808.0;

}  // namespace

// --- Writer ------------------------------------------------------------------

JSONObject RecordSchema::Property::json() const {
  JSONObject out;
  out.set("type", JSONValue(typeText(kind)));
  if (title) out.set("title", JSONValue(*title));
  if (description) out.set("description", JSONValue(*description));
  writeKind(out, kind);
  // The optional fields are written when they hold a value, even when that value is false or zero,
  // so an explicit "uniqueItems": false survives a round trip. Read-only is different: it is
  // written only when true, and an absent keyword stands for false.
  if (uniqueItems) out.set("uniqueItems", JSONValue(*uniqueItems));
  if (minLength) out.set("minLength", JSONValue(static_cast<double>(*minLength)));
  if (maxLength) out.set("maxLength", JSONValue(static_cast<double>(*maxLength)));
  if (minimum) out.set("minimum", JSONValue(*minimum));
  if (maximum) out.set("maximum", JSONValue(*maximum));
  if (defaultValue) out.set("default", *defaultValue);
  if (readOnly) out.set("readOnly", JSONValue(true));
  return out;
}

// The nested form differs only in leaving out "$schema". The reader accepts a document without
// that keyword, so both forms can be read back.
JSONValue RecordSchema::json(bool nested) const {
  JSONObject out;
  if (!nested) out.set("$schema", JSONValue(dialect));
  if (id) out.set("$id", JSONValue(*id));
  if (title) out.set("title", JSONValue(*title));
  if (description) out.set("description", JSONValue(*description));
  out.set("type", JSONValue("object"));
  JSONObject props;
  for (const Property& p : properties) props.set(p.name, JSONValue(p.json()));
  out.set("properties", JSONValue(std::move(props)));
  // An empty list is left out altogether; the reader treats a missing "required" as no required
  // names, so the schema reads back the same.
  if (!required.empty()) {
    JSONValue::Array names;
    for (const std::string& name : required) names.emplace_back(name);
    out.set("required", JSONValue(std::move(names)));
  }
  // Written unconditionally because the reader accepts no other value for this keyword: a document
  // may omit it, but if it is there it has to be false.
  out.set("additionalProperties", JSONValue(false));
  return JSONValue(std::move(out));
}

std::string RecordSchema::text() const { return json().serialized(true) + "\n"; }

// --- Reader ------------------------------------------------------------------

std::string RecordSchema::Reader::join(std::string_view path, std::string_view key) {
  // Without this case a root keyword would get a leading dot. The path "properties.owner" and the
  // key "type" give "properties.owner.type", while an empty path and "type" give just "type".
  if (path.empty()) return std::string(key);
  std::string out(path);
  out += '.';
  out += key;
  return out;
}

void RecordSchema::Reader::add(std::string path, SchemaProblem::Kind kind) {
  problems.push_back(SchemaProblem{std::move(path), std::move(kind)});
}

void RecordSchema::Reader::forbid(const JSONObject& object, const NameSet& keywords,
                                  const std::string& path) {
  // NameSet iterates in ascending text order, which is the reporting order.
  for (const std::string& keyword : keywords) {
    if (object.contains(keyword)) add(join(path, keyword), SchemaProblem::Kind::conflict(keyword));
  }
}

std::optional<std::string> RecordSchema::Reader::text(const JSONObject& object,
                                                      std::string_view key,
                                                      const std::string& path) {
  const JSONValue* value = object.get(key);
  // An absent keyword and a keyword of the wrong type both come back as nothing, but only the
  // second leaves a problem behind. Callers therefore cannot tell the two apart from the result;
  // the problem list holds the difference. The count and bound methods below work the same way.
  if (value == nullptr) return std::nullopt;
  if (const std::string* s = value->string()) return *s;
  add(join(path, key), SchemaProblem::Kind::invalidValue(std::string(key)));
  return std::nullopt;
}

std::optional<std::int64_t> RecordSchema::Reader::count(const JSONObject& object,
                                                        std::string_view key,
                                                        const std::string& path) {
  const JSONValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  std::optional<double> n = value->number();
  // Range-checked before the conversion: a count beyond the 64-bit range is
  // a problem of the value like a negative one.
  if (n && std::isfinite(*n) && *n >= 0 && *n == std::trunc(*n) && *n < kInt64Limit) {
    return static_cast<std::int64_t>(*n);
  }
  add(join(path, key), SchemaProblem::Kind::invalidValue(std::string(key)));
  return std::nullopt;
}

std::optional<double> RecordSchema::Reader::bound(const JSONObject& object, std::string_view key,
                                                  const std::string& path) {
  const JSONValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  if (std::optional<double> n = value->number()) return n;
  add(join(path, key), SchemaProblem::Kind::invalidValue(std::string(key)));
  return std::nullopt;
}

std::optional<RecordSchema::Options> RecordSchema::Reader::options(const JSONObject& object,
                                                                   const std::string& path) {
  const JSONValue* enumValue = object.get("enum");
  const JSONValue* oneOf = object.get("oneOf");
  // Nothing is returned both when neither keyword is present, which is no problem, and when the
  // options are malformed, which has been recorded. Reader::kind then carries on as if there were
  // no options, and the recorded problem still keeps the document from being accepted.
  if (enumValue == nullptr && oneOf == nullptr) return std::nullopt;
  if (enumValue != nullptr && oneOf != nullptr) {
    add(join(path, "oneOf"), SchemaProblem::Kind::conflict("oneOf"));
    return std::nullopt;
  }
  if (enumValue != nullptr) {
    const JSONValue::Array* array = enumValue->array();
    std::vector<std::string> values;
    bool ok = array != nullptr && !array->empty();
    if (ok) {
      for (const JSONValue& element : *array) {
        const std::string* s = element.string();
        if (s == nullptr) {
          ok = false;
          break;
        }
        values.push_back(*s);
      }
    }
    // The repeat check runs only when each element was a string, since a failed loop leaves the
    // values incomplete. Either failure yields one problem for the whole keyword, not one for each
    // element.
    if (!ok || hasRepeats(values)) {
      add(join(path, "enum"), SchemaProblem::Kind::invalidValue("enum"));
      return std::nullopt;
    }
    Options options;
    for (std::string& value : values) options.items.push_back(Option{std::move(value), {}, {}});
    return options;
  }
  std::string q = join(path, "oneOf");
  const JSONValue::Array* array = oneOf->array();
  if (array == nullptr || array->empty()) {
    add(q, SchemaProblem::Kind::invalidValue("oneOf"));
    return std::nullopt;
  }
  Options options;
  // Remembers that the document used "oneOf", which makes writeOptions choose that form again even
  // when no entry has a title or description.
  options.labeled = true;
  for (const JSONValue& element : *array) {
    const JSONObject* entry = element.object();
    const JSONValue* constValue = entry != nullptr ? entry->get("const") : nullptr;
    // An entry that is not an object, has no "const" or has one that is not a string ends the
    // reading at once, because no option can be built from it. Unknown keywords in an entry are
    // milder: each is recorded and the reading goes on.
    if (constValue == nullptr || constValue->string() == nullptr) {
      add(q, SchemaProblem::Kind::invalidValue("oneOf"));
      return std::nullopt;
    }
    for (const JSONObject::Entry& member : *entry) {
      if (!optionKeywords().contains(member.key)) {
        add(q, SchemaProblem::Kind::unknownKeyword(member.key));
      }
    }
    Option option{*constValue->string(), {}, {}};
    if (const JSONValue* t = entry->get("title"); t != nullptr && t->string() != nullptr) {
      option.title = *t->string();
    }
    if (const JSONValue* d = entry->get("description"); d != nullptr && d->string() != nullptr) {
      option.description = *d->string();
    }
    options.items.push_back(std::move(option));
  }
  // Checked after the loop because repeats only show once all values are known. The options are
  // still returned, so the rest of the property can be examined for further problems.
  if (hasRepeats(options.values())) add(q, SchemaProblem::Kind::invalidValue("oneOf"));
  return options;
}

// Maps a type and its neighboring keywords to one kind, recording keywords that do not fit. A
// returned kind does not mean that the property is free of problems: forbid may have recorded
// some, and the callers decide by the problem list at the end.
std::optional<RecordSchema::Kind> RecordSchema::Reader::kind(std::string_view type,
                                                             const JSONObject& object,
                                                             const std::string& path) {
  if (type == "string") {
    forbid(object, unite({&numberKeywords(), &listKeywords()}), path);
    std::optional<Options> opts = options(object, path);
    const JSONValue* format = object.get("format");
    const JSONValue* media = object.get("contentMediaType");
    // Options, format and media type each select a kind, so at most one may be present. A string
    // with both "enum" and "format": "date" counts 2 and is a conflict, reported at the property
    // itself because neither keyword alone is at fault.
    int present = (opts ? 1 : 0) + (format != nullptr ? 1 : 0) + (media != nullptr ? 1 : 0);
    if (present > 1) {
      add(path, SchemaProblem::Kind::conflict("format"));
      return std::nullopt;
    }
    if (opts || format != nullptr) {
      static const NameSet kLengths = {"maxLength", "minLength"};
      // Length limits belong to free text, so a choice or a formatted string may not carry them.
      // This matches Property::accepts, which consults the lengths only for text, long text and
      // Markdown.
      forbid(object, kLengths, path);
      if (opts) return Kind::choice(std::move(*opts));
      const std::string* f = format->string();
      if (f == nullptr) {
        add(join(path, "format"), SchemaProblem::Kind::invalidValue("format"));
        return std::nullopt;
      }
      if (*f == "date") return Kind::date();
      if (*f == "date-time") return Kind::dateTime();
      if (*f == "time") return Kind::time();
      if (*f == "uri") return Kind::url();
      if (*f == "email") return Kind::email();
      if (*f == "color") return Kind::color();
      if (*f == "uuid") return Kind::uuid();
      // Tried after the fixed formats, so a format named above keeps its meaning even if it were
      // also the name of a record kind.
      if (std::optional<RecordKind> target = record_kind::fromFormat(*f)) {
        return Kind::reference(*target);
      }
      add(join(path, "format"), SchemaProblem::Kind::invalidValue("format"));
      return std::nullopt;
    }
    if (media != nullptr) {
      if (isString(media, "text/plain")) return Kind::longText();
      if (isString(media, "text/markdown")) return Kind::markdown();
      add(join(path, "contentMediaType"), SchemaProblem::Kind::invalidValue("contentMediaType"));
      return std::nullopt;
    }
    return Kind::text();
  }
  if (type == "number" || type == "integer") {
    forbid(object, unite({&textKeywords(), &listKeywords()}), path);
    return type == "number" ? Kind::number() : Kind::integer();
  }
  if (type == "boolean") {
    forbid(object, unite({&textKeywords(), &numberKeywords(), &listKeywords()}), path);
    return Kind::boolean();
  }
  if (type == "object") {
    if (isString(object.get("format"), "blob")) {
      NameSet forbidden = unite({&textKeywords(), &numberKeywords(), &listKeywords()});
      // The format is what marks the object as a blob, yet it is also one of the text keywords;
      // without this line each blob property would be reported for its own marker.
      forbidden.erase("format");
      forbid(object, forbidden, path);
      return Kind::blob();
    }
    add(join(path, "type"), SchemaProblem::Kind::invalidValue("type"));
    return std::nullopt;
  }
  // "array"
  forbid(object, unite({&textKeywords(), &numberKeywords()}), path);
  const JSONValue* itemsValue = object.get("items");
  if (itemsValue == nullptr) {
    add(path, SchemaProblem::Kind::missingKeyword("items"));
    return std::nullopt;
  }
  std::string i = join(path, "items");
  const JSONObject* items = schema_reading::keywordObject(
      *itemsValue, i, [](const std::string& key) { return itemKeywords().contains(key); }, problems);
  if (items == nullptr) return std::nullopt;
  const JSONValue* itemType = items->get("type");
  // A missing or wrong item type is recorded without returning, so that problems in the item's
  // format or options are reported in the same pass.
  if (itemType == nullptr) {
    add(join(i, "type"), SchemaProblem::Kind::missingKeyword("type"));
  } else if (!isString(itemType, "string")) {
    add(join(i, "type"), SchemaProblem::Kind::invalidValue("type"));
  }
  const JSONValue* format = items->get("format");
  // Without a format the elements are plain strings, optionally limited to options. With one, the
  // array holds references, and the format has to name a record kind.
  if (format == nullptr) return Kind::list(options(*items, i));
  std::optional<RecordKind> target;
  if (const std::string* f = format->string()) target = record_kind::fromFormat(*f);
  if (!target) {
    add(join(i, "format"), SchemaProblem::Kind::invalidValue("format"));
    return std::nullopt;
  }
  if (items->contains("enum") || items->contains("oneOf")) {
    add(join(i, "format"), SchemaProblem::Kind::conflict("format"));
    return std::nullopt;
  }
  // Arrays that point at tasks get their own kind, links, whose elements Property::accepts
  // requires to be UUIDs. Arrays that point at other records become references, whose elements
  // need only be non-empty strings.
  if (*target == RecordKind::task) return Kind::links();
  return Kind::references(*target);
}

std::optional<RecordSchema::Property> RecordSchema::Reader::property(const std::string& name,
                                                                     const JSONValue& value) {
  std::string p = "properties." + name;
  // A bad name is recorded but does not stop the reading, so the problems inside the property are
  // found as well. The paths below use the name as it was written.
  if (!isPropertyName(name)) add(p, SchemaProblem::Kind::badName());
  const JSONObject* object = schema_reading::keywordObject(
      value, p, [](const std::string& key) { return propertyKeywords().contains(key); }, problems);
  if (object == nullptr) return std::nullopt;
  const JSONValue* typeValue = object->get("type");
  if (typeValue == nullptr) {
    add(join(p, "type"), SchemaProblem::Kind::missingKeyword("type"));
    return std::nullopt;
  }
  const std::string* type = typeValue->string();
  if (type == nullptr || !types().contains(*type)) {
    add(join(p, "type"), SchemaProblem::Kind::invalidValue("type"));
    return std::nullopt;
  }
  Property property;
  property.name = name;
  property.title = text(*object, "title", p);
  property.description = text(*object, "description", p);
  // A boolean keyword: kept when present and boolean, a problem when not.
  auto flag = [&](const std::string& key, auto& into) {
    const JSONValue* v = object->get(key);
    if (v == nullptr) return;
    if (std::optional<bool> b = v->boolean()) {
      into = *b;
    } else {
      add(join(p, key), SchemaProblem::Kind::invalidValue(key));
    }
  };
  flag("readOnly", property.readOnly);
  std::optional<Kind> k = kind(*type, *object, p);
  // Without a kind there is nothing to check a default against, so the property is dropped here
  // and its lengths and bounds are not examined. The cause is already in the problem list.
  if (!k) return std::nullopt;
  property.kind = std::move(*k);
  if (const JSONValue* d = object->get("default")) property.defaultValue = *d;
  property.minLength = count(*object, "minLength", p);
  property.maxLength = count(*object, "maxLength", p);
  property.minimum = bound(*object, "minimum", p);
  property.maximum = bound(*object, "maximum", p);
  flag("uniqueItems", property.uniqueItems);
  // Has to come after the kind, lengths, bounds and uniqueItems are set, since accepts consults
  // them all. With "type": "integer", "maximum": 10 and "default": 12, an earlier check would find
  // no maximum and let the default pass.
  if (property.defaultValue && !property.accepts(*property.defaultValue)) {
    add(join(p, "default"), SchemaProblem::Kind::badDefault());
  }
  return property;
}

// Reads as far as it can and may return a schema although problems were recorded. A caller must
// look at the problem list before using the result, as parse and make do.
std::optional<RecordSchema> RecordSchema::Reader::root(const JSONValue& value) {
  const JSONObject* object = schema_reading::keywordObject(
      value, "",
      [this](const std::string& key) { return rootKeywords().contains(key) || extra.contains(key); },
      problems);
  if (object == nullptr) return std::nullopt;
  if (const JSONValue* schema = object->get("$schema"); schema && !isString(schema, dialect)) {
    add("$schema", SchemaProblem::Kind::invalidValue("$schema"));
  }
  const JSONValue* type = object->get("type");
  if (type == nullptr) {
    add("type", SchemaProblem::Kind::missingKeyword("type"));
  } else if (!isString(type, "object")) {
    add("type", SchemaProblem::Kind::invalidValue("type"));
  }
  if (const JSONValue* additional = object->get("additionalProperties")) {
    // Comparing with an optional that holds false covers both errors in one test: true differs by
    // its value, and something like the text "false" gives no boolean at all.
    if (additional->boolean() != std::optional<bool>(false)) {
      add("additionalProperties", SchemaProblem::Kind::invalidValue("additionalProperties"));
    }
  }
  RecordSchema schema;
  schema.id = text(*object, "$id", "");
  schema.title = text(*object, "title", "");
  schema.description = text(*object, "description", "");
  const JSONValue* properties = object->get("properties");
  if (properties == nullptr) {
    add("", SchemaProblem::Kind::missingKeyword("properties"));
  } else if (const JSONObject* members = properties->object()) {
    for (const JSONObject::Entry& member : *members) {
      if (std::optional<Property> p = property(member.key, member.value)) {
        schema.properties.push_back(std::move(*p));
      }
    }
  } else {
    add("properties", SchemaProblem::Kind::invalidValue("properties"));
  }
  if (const JSONValue* required = object->get("required")) {
    if (const JSONValue::Array* names = required->array()) {
      bool bad = false;
      for (const JSONValue& name : *names) {
        if (const std::string* s = name.string()) {
          schema.required.push_back(*s);
        } else {
          // The loop continues past an element that is not a string, so the remaining names are
          // still collected and checked against the properties below. However many such elements
          // there are, they count as one problem.
          bad = true;
        }
      }
      if (bad || hasRepeats(schema.required)) {
        add("required", SchemaProblem::Kind::invalidValue("required"));
      }
    } else {
      add("required", SchemaProblem::Kind::invalidValue("required"));
    }
  }
  // Runs once the properties have been read, because a required name is valid only if the schema
  // has a property of that name.
  for (const std::string& name : schema.required) {
    if (!schema.has(name)) add("required", SchemaProblem::Kind::unknownRequired(name));
  }
  return schema;
}

// Reads a task schema without checking its contract: contractProblems is called by make and not
// here. The problems are thrown together, so a caller sees the full list at once.
RecordSchema RecordSchema::parse(std::string_view text) {
  JSONValue value = schema_reading::parse(text);
  Reader reader;
  std::optional<RecordSchema> schema = reader.root(value);
  if (!reader.problems.empty() || !schema) throw SchemaIssues(std::move(reader.problems));
  schema->kind = RecordKind::task;
  return std::move(*schema);
}

RecordSchema RecordSchema::make(const JSONValue& value, RecordKind kind, const NameSet& extra) {
  Reader reader(extra);
  std::optional<RecordSchema> schema = reader.root(value);
  if (!reader.problems.empty() || !schema) throw SchemaIssues(std::move(reader.problems));
  // The kind is not part of the document, so it is set from the argument before the contract
  // check, which works on the finished schema. Contract problems are looked for only in a document
  // that read without any, so an exception carries one sort or the other, never both.
  schema->kind = kind;
  std::vector<SchemaProblem> contract = schema->contractProblems();
  if (!contract.empty()) throw SchemaIssues(std::move(contract));
  return std::move(*schema);
}

RecordSchema RecordSchema::make(std::string_view text, RecordKind kind) {
  return make(schema_reading::parse(text), kind, NameSet{});
}

// --- Legacy task schema files ------------------------------------------------

std::optional<std::string> RecordSchema::legacyURL(std::string_view folder,
                                                   std::string_view boardID) {
  // The "main" board uses the fixed file name; another board gets a name of its own, so "ops"
  // gives "task-ops.schema.json". The identifier is tested before it becomes part of a path, and
  // one that fails the test has no path at all.
  std::string name;
  if (boardID == "main") {
    name = std::string(fileName);
  } else {
    if (!isSafeFileNameComponent(boardID)) return std::nullopt;
    name = "task-" + std::string(boardID) + ".schema.json";
  }
  return joinPath(folder, name);
}

std::optional<RecordSchema> RecordSchema::legacy(std::string_view folder,
                                                 std::string_view boardID) {
  std::optional<std::string> path = legacyURL(folder, boardID);
  if (!path) return std::nullopt;
  // A refused identifier, an unreadable or missing file and a schema with problems all end in an
  // absent result. The caller cannot learn which it was; use make directly where the problems
  // matter.
  std::optional<std::string> bytes;
  try {
    bytes = readFile(*path);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable reads as missing
  }
  if (!bytes) return std::nullopt;
  try {
    // Ill-formed UTF-8 is repaired before parsing, so damaged bytes alone need not cost the whole
    // schema. Only SchemaIssues is caught here; another type of exception would reach the caller.
    return make(text::repairUTF8(*bytes), RecordKind::task);
  } catch (const SchemaIssues&) {
    return std::nullopt;
  }
}

}  // namespace ovra
