/*
 * Turns domain errors into the failure the user sees and builds its text. The kind picks a row of
 * kEntries by position, which gives the case name and the message key; the payload holds nothing,
 * a whole number or a text. The accessors and localizedText() look at what the payload holds and
 * not at the kind, so the constructor and the factories must pair the two correctly.
 */
#include "extension/intent_failure.h"

#include "platform/message_format.h"

namespace ovra {
namespace {

using K = OvraCoreError::Kind;

// One row: the case name that what() returns and the key that localizedText() starts from.
struct Entry {
  const char* name;
  const char* key;
};

// In the order of IntentFailure::Kind.
constexpr Entry kEntries[] = {
    {"limitReached", "Limit of %lld reached. Open Ovra and decide what to let go."},
    {"corruptJournal", "The journal is damaged at line %lld."},
    {"legacyUnreadable",
     "The old data file “%@” can't be read. Nothing was changed: fix or move the file and open "
     "Ovra again."},
    {"storage", "%@"},
    {"noStorage", "No place to save tasks."},
    {"emptyTitle", "A task needs a title."},
    {"notFound", "This task is no longer on the board."},
    {"alreadyThere", "The task is already there."},
    {"invalidLimit", "A limit must be between 1 and 99."},
    {"emptyQueue", "The queue is empty."},
    {"allBlocked", "Everything in the queue waits for other tasks."},
    {"boardGone", "This board no longer exists."},
    {"spaceGone", "This space no longer exists."},
    {"recordGone", "This record no longer exists."},
    {"mainBoard", "The main board can't be removed."},
    {"mainSpace", "The main space can't be removed."},
    {"schema", "The task doesn't fit the task schema. Open Ovra and add it there."},
};

// The enumerators count from 0, so mainSpace is 15 and reads the sixteenth row. A case added to
// Kind needs its row at the same position, or the later cases show each other's texts.
const Entry& entry(IntentFailure::Kind kind) { return kEntries[static_cast<std::size_t>(kind)]; }

}  // namespace

// Delegating first gives kind_ and payload_ valid values; a kind that no case below matched would
// stay schema with an empty payload. The switch has no default, so a compiler that checks enum
// switches can point out a new core kind.
IntentFailure::IntentFailure(const OvraCoreError& error) : IntentFailure(Kind::schema) {
  switch (error.kind()) {
    case K::invalidLimit: kind_ = Kind::invalidLimit; break;
    case K::unknownItem: kind_ = Kind::notFound; break;
    case K::alreadyThere: kind_ = Kind::alreadyThere; break;
    case K::limitReached:
      kind_ = Kind::limitReached;
      // The detail is read without a null test, because kind() has just told which one the error
      // carries.
      payload_ = error.as<OvraCoreError::LimitReached>()->limit;
      break;
    case K::corruptJournal:
      kind_ = Kind::corruptJournal;
      payload_ = error.as<OvraCoreError::CorruptJournal>()->line;
      break;
    case K::unknownBoard: kind_ = Kind::boardGone; break;
    case K::storage:
      kind_ = Kind::storage;
      payload_ = error.as<OvraCoreError::Storage>()->description;
      break;
    // These six kinds share one message, so the property or type at fault does not reach the user.
    case K::unknownProperty:
    case K::invalidValue:
    case K::readOnlyProperty:
    case K::requiredProperty:
    case K::unknownType:
    case K::graph: kind_ = Kind::schema; break;
    case K::unknownRecord: kind_ = Kind::recordGone; break;
    case K::unknownSpace: kind_ = Kind::spaceGone; break;
    case K::legacyUnreadable:
      kind_ = Kind::legacyUnreadable;
      payload_ = error.as<OvraCoreError::LegacyUnreadable>()->file;
      break;
    case K::emptyTitle: kind_ = Kind::emptyTitle; break;
    case K::mainBoardIsPermanent: kind_ = Kind::mainBoard; break;
    case K::mainSpaceIsPermanent: kind_ = Kind::mainSpace; break;
  }
}

IntentFailure IntentFailure::limitReached(std::int64_t limit) {
  return IntentFailure(Kind::limitReached, limit);
}
IntentFailure IntentFailure::corruptJournal(std::int64_t line) {
  return IntentFailure(Kind::corruptJournal, line);
}
IntentFailure IntentFailure::legacyUnreadable(std::string file) {
  return IntentFailure(Kind::legacyUnreadable, std::move(file));
}
IntentFailure IntentFailure::storage(std::string message) {
  return IntentFailure(Kind::storage, std::move(message));
}

std::optional<std::int64_t> IntentFailure::number() const {
  if (const auto* n = std::get_if<std::int64_t>(&payload_)) return *n;
  return std::nullopt;
}

std::optional<std::string> IntentFailure::text() const {
  if (const auto* s = std::get_if<std::string>(&payload_)) return *s;
  return std::nullopt;
}

std::string_view IntentFailure::key() const { return entry(kind_).key; }

// Example: limitReached(3) gives "Limit of 3 reached. Open Ovra and decide what to let go." The
// key of storage is the placeholder alone, so its message comes out as it is. Without a payload
// the key itself is the text.
std::string IntentFailure::localizedText() const {
  if (const auto* n = std::get_if<std::int64_t>(&payload_)) return formatMessage(key(), {*n});
  if (const auto* s = std::get_if<std::string>(&payload_)) return formatMessage(key(), {*s});
  return std::string(key());
}

// Returns a string literal from the table, so nothing is allocated and the pointer outlives the
// exception.
const char* IntentFailure::what() const noexcept { return entry(kind_).name; }

}  // namespace ovra
