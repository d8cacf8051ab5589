/*
 * Reads a journal as newline-terminated lines and classifies each one. A caller opens the file
 * under a shared lock, then next() hands out lines from a buffer that fill() extends block by
 * block, and JournalLine::read() turns a line into an event, another record, or a corrupt mark.
 * The offset and line count advance only past complete lines, so a tail without a newline is
 * neither returned nor counted.
 */
#include "graph/journal_reader.h"

#include <fcntl.h>

#include <cstring>
#include <utility>

#include "graph/graph_error.h"
#include "graph/graph_store.h"
#include "platform/file_error.h"
#include "platform/whole_file.h"

namespace ovra {

std::optional<JournalReader::SharedFile> JournalReader::open(Env& env, const std::string& path) {
  std::optional<FileDescriptor> fd;
  try {
    fd = openRegularFile(path, O_RDONLY, 0, env);
  } catch (const FileError& e) {
    throw GraphError::storage(e.description());
  }
  if (!fd) return std::nullopt;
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

bool JournalReader::fill() {
  if (atEnd_) return false;
  // Keep the unfinished line, moved to the front; make room for one block.
  if (begin_ > 0) {
    // Moving bytes invalidates views returned earlier by next(); scanned_ stays correct because it
    // counts from begin_.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < end_ + block_) buffer_.resize(end_ + block_);
  // Seeks once; later reads continue from the descriptor's own position, so nothing else may move
  // it meanwhile.
  if (!seeked_) {
    const SysResult r = env_->lseek(fd_, static_cast<std::int64_t>(start_), SEEK_SET);
    if (!r.ok()) throw GraphError::storage(FileError("seek", path_, r.error).description());
    seeked_ = true;
  }
  const SysResult r = env_->read(fd_, buffer_.data() + end_, block_);
  if (block_ < kLargestBlock) block_ *= 2;
  if (!r.ok()) throw GraphError::storage(FileError("read", path_, r.error).description());
  if (r.value == 0) {
    // End of file is final: bytes appended later are not picked up.
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(r.value);
  return true;
}

std::optional<std::string_view> JournalReader::next() {
  for (;;) {
    const char* from = buffer_.data() + begin_ + scanned_;
    const std::size_t left = end_ - begin_ - scanned_;
    if (const void* found = left > 0 ? std::memchr(from, '\n', left) : nullptr) {
      const std::size_t length =
          static_cast<std::size_t>(static_cast<const char*>(found) - (buffer_.data() + begin_));
      const std::string_view piece(buffer_.data() + begin_, length);
      begin_ += length + 1;
      // The newline counts too: from offset 100, "abc" moves it to 104.
      offset_ += length + 1;
      scanned_ = 0;
      ++line_;
      return piece;
    }
    // Remembers the searched bytes, so a long line is not rescanned after each block.
    scanned_ = end_ - begin_;
    if (!fill()) return std::nullopt;
  }
}

JournalLine JournalLine::read(std::string_view line) {
  JournalLine out;
  if (line.empty()) return out;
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
  out.event = GraphEvent::fromJSON(value);
  out.kind = out.event ? Kind::event : Kind::other;
  return out;
}

}  // namespace ovra
