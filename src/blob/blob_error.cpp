/*
 * Gives every BlobError its text at construction: the constructor stores the case, renders it once
 * and keeps the string, so what() can return a pointer without allocating. Rendering visits the
 * variant, passes free texts through a quoting helper and, for a journal failure, nests the
 * rendering of the GraphError inside.
 */
#include "blob/blob_error.h"

#include <string>
#include <type_traits>

#include "platform/env.h"

namespace ovra {

namespace {

// Backslashes are escaped as well as quotes, so an escape in the result can't be mistaken for
// input text: a"b becomes "a\"b". Bytes outside the listed cases pass unchanged, which keeps UTF-8
// text readable.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string quoted(const GraphID& id) { return quoted(id.rawValue()); }

// The final else takes any alternative not tested above it, so one added to GraphError needs its
// own branch here or, if it has a text member, it would read as invalidDocument.
std::string render(const GraphError& error) {
  std::string name;
  std::string payload;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, GraphError::Unknown>) {
          name = "unknown", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::Duplicate>) {
          name = "duplicate", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::UnknownType>) {
          name = "unknownType", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::UnknownRelation>) {
          name = "unknownRelation", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::WrongEndpoints>) {
          name = "wrongEndpoints";
          payload = quoted(c.relation) + ", " + quoted(c.from) + ", " + quoted(c.to);
        } else if constexpr (std::is_same_v<T, GraphError::Cardinality>) {
          name = "cardinality", payload = quoted(c.relation) + ", " + quoted(c.node);
        } else if constexpr (std::is_same_v<T, GraphError::InvalidValues>) {
          name = "invalidValues";
          // Problems keep their order: id n with problems a and b gives "n", ["a", "b"], and an
          // empty list gives [].
          std::string list = "[";
          for (std::size_t i = 0; i < c.problems.size(); ++i) {
            if (i > 0) list += ", ";
            list += quoted(c.problems[i]);
          }
          payload = quoted(c.id) + ", " + list + "]";
        } else if constexpr (std::is_same_v<T, GraphError::MetaIsReadOnly>) {
          name = "metaIsReadOnly", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::InUse>) {
          name = "inUse", payload = quoted(c.id);
        } else if constexpr (std::is_same_v<T, GraphError::CorruptJournal>) {
          name = "corruptJournal", payload = std::to_string(c.line);
        } else if constexpr (std::is_same_v<T, GraphError::Storage>) {
          name = "storage", payload = quoted(c.text);
        } else {
          name = "invalidDocument", payload = quoted(c.text);
        }
      },
      error.value());
  return "GraphCore.GraphError." + name + "(" + payload + ")";
}

// Hashes and nested errors stand unquoted, free texts quoted, as in
// journal(GraphCore.GraphError.corruptJournal(3)). The last branch reads no member, so a new case
// without a branch would compile and silently render as cancelled.
std::string render(const BlobError::Case& value) {
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, BlobError::InvalidHash>) {
          return "invalidHash(" + quoted(c.text) + ")";
        } else if constexpr (std::is_same_v<T, BlobError::InvalidReference>) {
          return "invalidReference(" + quoted(c.text) + ")";
        } else if constexpr (std::is_same_v<T, BlobError::NotFound>) {
          return "notFound(" + c.hash.rawValue() + ")";
        } else if constexpr (std::is_same_v<T, BlobError::Corrupt>) {
          return "corrupt(expected: " + c.expected.rawValue() + ", actual: " +
                 c.actual.rawValue() + ")";
        } else if constexpr (std::is_same_v<T, BlobError::Storage>) {
          return "storage(" + quoted(c.text) + ")";
        } else if constexpr (std::is_same_v<T, BlobError::Journal>) {
          return "journal(" + render(c.error) + ")";
        } else {
          return "cancelled";
        }
      },
      value);
}

}  // namespace

// The path is joined in raw and quoted later with the whole text, so escaping it here would escape
// it twice.
BlobError BlobError::storageAt(const std::string& path, int error) {
  return storage(path + ": " + systemErrorText(error));
}

// Members initialise in declaration order, so case_ must stay declared before description_.
// Rendering reads case_ because c has already been moved from.
BlobError::BlobError(Case c) : case_(std::move(c)), description_(render(case_)) {}

}  // namespace ovra
