// IntentFailure: the one error that the intents, the board query and the
// Focus filter throw, and the text the user sees for it.
//
// Seventeen cases. Four carry a payload: limitReached (the limit) and
// corruptJournal (the line) a whole number, legacyUnreadable (the file name)
// and storage (a message) a text. localizedText() is the case's text with the
// payload filled in; storage shows its message unchanged and nothing else.
//
// Every OvraCoreError has one IntentFailure (see the constructor); noStorage,
// emptyQueue and allBlocked come from the intents themselves.
#ifndef OVRA_EXTENSION_INTENT_FAILURE_H_
#define OVRA_EXTENSION_INTENT_FAILURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "model/ovra_core_error.h"
#include "platform/intent_host.h"

namespace ovra {

class IntentFailure : public LocalizedError {
 public:
  enum class Kind {
    limitReached,
    corruptJournal,
    legacyUnreadable,
    storage,
    noStorage,
    emptyTitle,
    notFound,
    alreadyThere,
    invalidLimit,
    emptyQueue,
    allBlocked,
    boardGone,
    spaceGone,
    recordGone,
    mainBoard,
    mainSpace,
    schema,
  };

  // The failure that the user sees for a domain error (the stage of
  // limitReached and the payloads of most other cases are dropped).
  explicit IntentFailure(const OvraCoreError& error);

  static IntentFailure limitReached(std::int64_t limit);
  static IntentFailure corruptJournal(std::int64_t line);
  static IntentFailure legacyUnreadable(std::string file);
  static IntentFailure storage(std::string message);
  static IntentFailure noStorage() { return IntentFailure(Kind::noStorage); }
  static IntentFailure emptyTitle() { return IntentFailure(Kind::emptyTitle); }
  static IntentFailure notFound() { return IntentFailure(Kind::notFound); }
  static IntentFailure alreadyThere() { return IntentFailure(Kind::alreadyThere); }
  static IntentFailure invalidLimit() { return IntentFailure(Kind::invalidLimit); }
  static IntentFailure emptyQueue() { return IntentFailure(Kind::emptyQueue); }
  static IntentFailure allBlocked() { return IntentFailure(Kind::allBlocked); }
  static IntentFailure boardGone() { return IntentFailure(Kind::boardGone); }
  static IntentFailure spaceGone() { return IntentFailure(Kind::spaceGone); }
  static IntentFailure recordGone() { return IntentFailure(Kind::recordGone); }
  static IntentFailure mainBoard() { return IntentFailure(Kind::mainBoard); }
  static IntentFailure mainSpace() { return IntentFailure(Kind::mainSpace); }
  static IntentFailure schema() { return IntentFailure(Kind::schema); }

  Kind kind() const { return kind_; }
  // The whole number of limitReached and corruptJournal; else absent.
  std::optional<std::int64_t> number() const;
  // The text of legacyUnreadable and storage; else absent.
  std::optional<std::string> text() const;

  // The case's localization key, with "%lld" / "%@" where the payload goes.
  std::string_view key() const;
  // What the user sees.
  std::string localizedText() const override;
  // The case name ("limitReached").
  const char* what() const noexcept override;

  friend bool operator==(const IntentFailure& a, const IntentFailure& b) {
    return a.kind_ == b.kind_ && a.payload_ == b.payload_;
  }

 private:
  using Payload = std::variant<std::monostate, std::int64_t, std::string>;
  explicit IntentFailure(Kind kind, Payload payload = {}) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

}  // namespace ovra

#endif  // OVRA_EXTENSION_INTENT_FAILURE_H_
