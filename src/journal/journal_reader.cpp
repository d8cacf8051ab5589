/*
 * Reads a journal through one growing buffer and turns its lines into events. fill() appends
 * blocks from the descriptor, and next() and raw() hand out views of the bytes at begin_,
 * advancing begin_ and offset_ together. Because fill() may move or replace the buffer, such a
 * view is good only until the next call. JournalLine::read() first tries WrittenForm, a strict
 * scanner for the usual line layout, and falls back to a full JSON parse when that gives nothing.
 * events() runs the whole path and collects the result.
 */
#include "journal/journal_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "graph/graph_error.h"
#include "journal/graph_store.h"
#include "journal/piece_digest.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

std::optional<JournalReader::SharedFile> JournalReader::open(const GraphStore& store) {
  Env& env = store.env();
  const std::string& path = store.fileURL();
  std::optional<FileDescriptor> fd;
  try {
    fd = store.openFile(O_RDONLY);
  } catch (const FileError& e) {
    throw GraphError::storage(e.description());
  }
  if (!fd) return std::nullopt;
  // The descriptor goes into the struct before the lock is asked for, so a throw below gives it up
  // along with the struct.
  SharedFile file{std::move(*fd), FileLock()};
  if (int e = FileLock::acquire(env, file.fd.get(), FileLock::Mode::shared, file.lock); e != 0) {
    throw GraphError::storage(FileError("lock", path, e).description());
  }
  return file;
}

JournalReader::JournalReader(Env& env, int fd, std::string path, std::uint64_t offset,
                             std::int64_t linesBefore)
    : env_(&env),
      fd_(fd),
      path_(std::move(path)),
      start_(offset),
      offset_(offset),
      line_(linesBefore) {}

// Feeding starts at begin_: bytes already handed out stay out of the digest, while bytes that are
// buffered but not yet handed out will still be included.
void JournalReader::digestInto(PieceDigest& sink) {
  sink_ = &sink;
  digested_ = begin_;
}

// Feeds the range from digested_ to begin_ in one update, so many lines cost a single call. Bytes
// taken through raw() lie in that range too. Both marks are positions in buffer_, so this has to
// run before fill() shifts its contents.
void JournalReader::digestHandedOut() {
  if (sink_ != nullptr && digested_ < begin_) sink_->update(buffer_.get() + digested_, begin_ - digested_);
  digested_ = begin_;
}

bool JournalReader::fill() {
  if (atEnd_) return false;
  digestHandedOut();
  // Keep the unfinished line and the few bytes before it (for recent()),
  // moved to the front; make room for one block.
  if (const std::size_t drop = begin_ - std::min(begin_, kRecent); drop > 0) {
    // With begin_ at 1000 and end_ at 1300, drop is 744: 556 bytes move to the front, begin_
    // becomes 256 and end_ 556. scanned_ counts from begin_, so it needs no change. The ranges can
    // overlap, hence memmove.
    std::memmove(buffer_.get(), buffer_.get() + drop, end_ - drop);
    end_ -= drop;
    begin_ -= drop;
    digested_ = begin_;
  }
  // While a line has no end yet, begin_ stays put and the buffer must grow to hold all of it.
  // Doubling keeps the copying rare, and the second operand covers a block larger than that:
  // capacity 4096 with 4000 bytes held and a block of 8192 gives 12192.
  if (capacity_ < end_ + block_) {
    const std::size_t capacity = std::max(capacity_ * 2, end_ + block_);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (end_ > 0) std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }
  // The seek waits for the first read and happens once. Later reads continue from wherever the
  // descriptor's own offset stands.
  if (!seeked_) {
    const SysResult r = env_->lseek(fd_, static_cast<std::int64_t>(start_), SEEK_SET);
    if (!r.ok()) throw GraphError::storage(FileError("seek", path_, r.error).description());
    seeked_ = true;
  }
  const SysResult r = env_->read(fd_, buffer_.get() + end_, block_);
  // Grown only after the read, since the room made above was for the old size. The sizes run 4096,
  // 8192 and so on, and stay at kLargestBlock once there.
  if (block_ < kLargestBlock) block_ *= 2;
  if (!r.ok()) throw GraphError::storage(FileError("read", path_, r.error).description());
  if (r.value == 0) {
    // The end is remembered, so later calls do not read again. Whatever lies between begin_ and
    // end_ stays buffered.
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(r.value);
  return true;
}

// Looks for a line feed only in bytes not searched before, so a long line arriving over many
// blocks is not rescanned from its start. If "ab" is buffered and "c\nd" arrives, the search
// resumes at "c", the line is "abc" with length 3, and begin_ moves on by 4. The pointers are
// worked out afresh on each round because fill() may have moved the buffer.
std::optional<std::string_view> JournalReader::next() {
  for (;;) {
    const char* from = buffer_.get() + begin_ + scanned_;
    const std::size_t left = end_ - begin_ - scanned_;
    if (const void* found = left > 0 ? std::memchr(from, '\n', left) : nullptr) {
      const std::size_t length =
          static_cast<std::size_t>(static_cast<const char*>(found) - (buffer_.get() + begin_));
      const std::string_view piece(buffer_.get() + begin_, length);
      begin_ += length + 1;
      offset_ += length + 1;
      scanned_ = 0;
      ++line_;
      return piece;
    }
    scanned_ = end_ - begin_;
    if (!fill()) {
      // fill() returns before feeding the digest if the end was already met, for instance by
      // raw(). Lines handed out since then are fed here.
      digestHandedOut();
      return std::nullopt;
    }
  }
}

namespace {

// Reads a line in exactly the form the journal's writer gives it (members in
// the writer's order, no white space, nothing else), straight into its event:
// only the values object and texts with escapes or bytes outside printable
// ASCII go through the JSON parser, as pieces. Absent whenever the line is in
// any other form or a piece does not read; the full parse then decides, so the
// result is always what parsing the whole line gives.
class WrittenForm {
 public:
  WrittenForm(std::string_view line, GraphIDPool* identifiers) : s_(line), identifiers_(identifiers) {}

  // Walks i_ through the line, each step either consuming its piece or giving up. For
  // {"at":5,"change":{"nodeRemoved":{"id":"a"}}} the final "}}}" closes the payload, the change
  // and the line. The size test then refuses trailing bytes.
  std::optional<GraphEvent> event() {
    if (!literal("{\"at\":")) return std::nullopt;
    const std::optional<double> at = number();
    if (!at || !literal(",\"change\":{\"")) return std::nullopt;
    // The kind ends at the first quote, with no regard for escapes. A name holding a backslash
    // equals none of the kinds in payload(), so such a line goes to the full parse.
    const std::size_t kindEnd = s_.find('"', i_);
    if (kindEnd == std::string_view::npos) return std::nullopt;
    const std::string_view kind = s_.substr(i_, kindEnd - i_);
    i_ = kindEnd + 1;
    if (!literal(":{\"id\":")) return std::nullopt;
    std::optional<GraphID> id = identifier();
    if (!id) return std::nullopt;
    std::optional<GraphChange> change = payload(kind, std::move(*id));
    if (!change || !literal("}}}") || i_ != s_.size()) return std::nullopt;
    return GraphEvent(*at, std::move(*change));
  }

 private:
  // Reads what follows the id, up to but not including the closing braces, which event() checks.
  // Kinds without a type must be settled before the "type" literal is demanded.
  std::optional<GraphChange> payload(std::string_view kind, GraphID id) {
    using C = GraphChange;
    if (kind == "nodeRemoved") return C::nodeRemoved(std::move(id));
    if (kind == "nodeRestored") return C::nodeRestored(std::move(id));
    if (kind == "edgeRemoved") return C::edgeRemoved(std::move(id));
    if (kind == "edgeRestored") return C::edgeRestored(std::move(id));
    if (kind == "nodePatched" || kind == "edgePatched") {
      if (!literal(",\"values\":")) return std::nullopt;
      std::optional<JSONObject> values = object();
      if (!values) return std::nullopt;
      std::optional<std::string> note;
      // A literal that does not match leaves i_ where it was, so a missing note simply leads to
      // the return below. A note that is present but not a text, such as null, rejects the fast
      // form.
      if (literal(",\"note\":")) {
        note = text();
        if (!note) return std::nullopt;
      }
      return kind == "nodePatched" ? C::nodePatched(std::move(id), std::move(*values), std::move(note))
                                   : C::edgePatched(std::move(id), std::move(*values), std::move(note));
    }
    if (!literal(",\"type\":")) return std::nullopt;
    std::optional<GraphID> type = identifier();
    if (!type) return std::nullopt;
    if (kind == "nodeRetyped") return C::nodeRetyped(std::move(id), std::move(*type));
    if (kind == "nodeCreated") {
      if (!literal(",\"values\":")) return std::nullopt;
      std::optional<JSONObject> values = object();
      if (!values) return std::nullopt;
      return C::nodeCreated(std::move(id), std::move(*type), std::move(*values));
    }
    if (kind == "edgeCreated") {
      if (!literal(",\"from\":")) return std::nullopt;
      std::optional<GraphID> from = identifier();
      if (!from || !literal(",\"to\":")) return std::nullopt;
      std::optional<GraphID> to = identifier();
      if (!to || !literal(",\"values\":")) return std::nullopt;
      std::optional<JSONObject> values = object();
      if (!values) return std::nullopt;
      return C::edgeCreated(std::move(id), std::move(*type), std::move(*from), std::move(*to),
                            std::move(*values));
    }
    return std::nullopt;
  }

  bool literal(std::string_view text) {
    // Needs i_ no greater than the line's size, since substr throws beyond it. object() can leave
    // i_ further on, but only when it fails, and its callers then return at once.
    if (s_.substr(i_, text.size()) != text) return false;
    i_ += text.size();
    return true;
  }

  // A piece read by the JSON parser; absent when it does not read.
  static std::optional<JSONValue> parsed(std::string_view piece) {
    try {
      return JSONValue::parse(piece);
    } catch (const JSONParseError&) {
      return std::nullopt;
    }
  }

  // Gathers the characters a number may contain and leaves their arrangement to the parser. The
  // test for a zero byte is needed because strchr also finds the terminator of its own string.
  std::optional<double> number() {
    const std::size_t start = i_;
    while (i_ < s_.size() && std::strchr("0123456789+-.eE", s_[i_]) != nullptr && s_[i_] != 0) ++i_;
    if (i_ == start) return std::nullopt;
    std::optional<JSONValue> value = parsed(s_.substr(start, i_ - start));
    return value ? value->number() : std::nullopt;
  }

  // The text starting here: its own bytes when it is printable ASCII
  // without escapes (which reads as itself), else what the JSON parser reads
  // it as, held in `decoded`.
  std::optional<std::string_view> textPiece(std::string& decoded) {
    if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
    bool plain = true;
    std::size_t j = i_ + 1;
    // Stepping over the escaped byte keeps \" from ending the text: in "a\"b" the scan goes from
    // the backslash straight to b and stops at the last quote.
    for (; j < s_.size() && s_[j] != '"'; ++j) {
      const auto c = static_cast<unsigned char>(s_[j]);
      if (c == '\\') {
        plain = false;
        ++j;  // the escaped byte, a quote included
      } else if (c < 0x20 || c >= 0x7f) {
        plain = false;
      }
    }
    if (j >= s_.size()) return std::nullopt;
    const std::string_view quoted = s_.substr(i_, j + 1 - i_);
    i_ = j + 1;
    if (plain) return quoted.substr(1, quoted.size() - 2);
    std::optional<JSONValue> value = parsed(quoted);
    if (!value || value->string() == nullptr) return std::nullopt;
    // The returned view points into the caller's string, which must therefore outlive it.
    decoded = std::move(*value->string());
    return std::string_view(decoded);
  }

  std::optional<std::string> text() {
    std::string decoded;
    const std::optional<std::string_view> piece = textPiece(decoded);
    if (!piece) return std::nullopt;
    // Equal addresses mean the text was decoded, so the string can be returned as it is. Otherwise
    // the view lies in the line and must be copied.
    if (piece->data() == decoded.data()) return decoded;
    return std::string(*piece);
  }

  std::optional<GraphID> identifier() {
    std::string decoded;
    const std::optional<std::string_view> piece = textPiece(decoded);
    if (!piece) return std::nullopt;
    if (identifiers_ != nullptr) return identifiers_->get(*piece);
    if (piece->data() == decoded.data()) return GraphID(std::move(decoded));
    return GraphID(*piece);
  }

  // The object starting here, parsed alone. Inside the line it lies three
  // levels deep, so it must nest three levels less than the parser allows.
  std::optional<JSONObject> object() {
    // Finds the matching end by counting brackets outside texts, braces and square ones alike; the
    // parser judges whether they pair properly. For {"a":[1]} the depth goes 1, 2, 1, 0 and
    // deepest is 2.
    const std::size_t start = i_;
    int depth = 0, deepest = 0;
    bool inText = false;
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (inText) {
        if (c == '\\') {
          ++i_;
        } else if (c == '"') {
          inText = false;
        }
      } else if (c == '"') {
        inText = true;
      } else if (c == '{' || c == '[') {
        deepest = std::max(deepest, ++depth);
      } else if ((c == '}' || c == ']') && --depth == 0) {
        break;
      }
    }
    // The end test comes first because start itself may be at the end of the line.
    if (i_ >= s_.size() || s_[start] != '{' || deepest > JSONValue::kMaxDepth - 3) {
      return std::nullopt;
    }
    ++i_;
    std::optional<JSONValue> value = parsed(s_.substr(start, i_ - start));
    if (!value || value->object() == nullptr) return std::nullopt;
    return std::move(*value->object());
  }

  std::string_view s_;
  std::size_t i_ = 0;
  GraphIDPool* identifiers_;  // may be null
};

}  // namespace

std::vector<GraphEvent> JournalReader::events() {
  std::vector<GraphEvent> out;
  // Room for the lines the file's size suggests (journal lines run from about
  // a hundred bytes up), so that the list is rarely moved as it grows.
  if (FileStatus status; env_->fstat(fd_, status).ok() && status.size > offset_) {
    // Only an estimate: 12800 remaining bytes reserve 100 places, and a failed fstat merely skips
    // the reservation.
    out.reserve(static_cast<std::size_t>((status.size - offset_) / kTypicalLine));
  }
  if (std::optional<std::int64_t> corrupt =
          forEachEvent([&](GraphEvent&& event) { out.push_back(std::move(event)); })) {
    throw GraphError::corruptJournal(*corrupt);
  }
  return out;
}

// Consumes nothing when the file ends too soon, so the buffered bytes remain for next(). Line
// feeds inside the bytes do not advance line_; a caller's linesBefore has to account for them.
std::optional<std::string_view> JournalReader::raw(std::size_t count) {
  while (end_ - begin_ < count) {
    if (!fill()) return std::nullopt;
  }
  const std::string_view bytes(buffer_.get() + begin_, count);
  begin_ += count;
  offset_ += count;
  // The searched stretch was measured from the old begin_; keeping it could make next() skip a
  // line feed.
  scanned_ = 0;
  return bytes;
}

std::string_view JournalReader::recent(std::size_t count) const {
  // Near the start fewer bytes exist: with begin_ at 40, a request for 256 gives 40.
  const std::size_t held = std::min(count, begin_);
  return std::string_view(buffer_.get() + begin_ - held, held);
}

// An empty line keeps the default kind, blank. In the slow path the record test must come before
// the value is moved into fromJSON(), whose absence marks a valid record as other and not as
// corrupt.
JournalLine JournalLine::read(std::string_view line, GraphIDPool* identifiers) {
  JournalLine out;
  if (line.empty()) return out;
  if ((out.event = WrittenForm(line, identifiers).event())) {
    out.kind = Kind::event;
    return out;
  }
  JSONValue value;
  try {
    value = JSONValue::parse(line);
  } catch (const JSONParseError&) {
    out.kind = Kind::corrupt;
    return out;
  }
  if (!GraphStore::isRecord(value)) {
    out.kind = Kind::corrupt;
    return out;
  }
  out.event = GraphEvent::fromJSON(std::move(value));
  out.kind = out.event ? Kind::event : Kind::other;
  return out;
}

}  // namespace ovra
