// BinaryWriter and BinaryReader: the primitives of the binary forms one
// process keeps on this machine for the next (events, boards): counts as
// 7-bit groups, numbers as their eight bytes, texts with their length, JSON
// values tagged by kind.
//
// The writer appends to a string. The reader never reads outside the bytes
// it was given, never recurses deeper than JSONValue::kMaxDepth, and sizes
// nothing by a count before the bytes that count stands for are there; on
// anything it cannot read it throws BinaryReader::Malformed (and only that),
// which its callers turn into "not this form".
#ifndef OVRA_JOURNAL_BINARY_FORM_H_
#define OVRA_JOURNAL_BINARY_FORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph_id.h"
#include "json/json_value.h"

namespace ovra {

class BinaryWriter {
 public:
  explicit BinaryWriter(std::string& out) : out_(out) {}

  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void count(std::uint64_t n);
  void number(double d);
  void text(std::string_view t);
  // Any JSON value; object keys as they are.
  void value(const JSONValue& v);
  void object(const JSONObject& o);

 private:
  std::string& out_;
};

class BinaryReader {
 public:
  struct Malformed {};

  explicit BinaryReader(std::string_view bytes)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool atEnd() const { return p_ == end_; }
  // The bytes not read yet.
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint8_t byte();
  // A count of things that take at least `least` bytes each (least >= 1).
  std::uint64_t count(std::uint64_t least);
  // A number written by count() that sizes nothing (an index the caller
  // checks against what it indexes).
  std::uint64_t index() { return varint(); }
  // A finite number (no form here holds another).
  double number();
  // Valid until the reader's bytes go.
  std::string_view text();
  // A value nested at level `depth` (a top-level object is level 1); an
  // object's keys must all differ, canonically.
  JSONValue value(int depth);
  JSONObject object(int depth);
  // A table of identifier texts (their count, then each text) into `table`;
  // then one identifier written as its number in such a table, or that
  // number (below the table's size).
  void identifiers(std::vector<GraphID>& table);
  const GraphID& identifier(const std::vector<GraphID>& table);
  std::size_t identifierNumber(const std::vector<GraphID>& table);

 private:
  void need(std::uint64_t n) const;
  std::uint64_t varint();

  const char* p_;
  const char* end_;
};

}  // namespace ovra

#endif  // OVRA_JOURNAL_BINARY_FORM_H_
