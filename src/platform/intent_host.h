// The intent host: what runs the extension's intents outside the system's own
// shortcut machinery. It knows intent types by their title and parameters,
// makes an intent, sets its parameters from texts (an entity-typed parameter
// through the entity type's query), performs it, and shows the dialog (and
// value) or the failure's text.
//
// The host is a plain value holding the registered types; it keeps nothing
// between runs. Intents report failures by throwing a LocalizedError, whose
// text is what the user sees; the host catches nothing else.
//
// Resolving an entity from a text (an identifier or a display title): the
// entity whose identifier is the text, else the first suggested entity whose
// title is the text, else an entity with the text as its identifier and
// title, as a host does with an identifier it stored earlier that is no
// longer offered. The intent then decides what a stale identifier means.
#ifndef OVRA_PLATFORM_INTENT_HOST_H_
#define OVRA_PLATFORM_INTENT_HOST_H_

#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ovra {

// An error that carries the text a host shows the user.
class LocalizedError : public std::exception {
 public:
  virtual std::string localizedText() const = 0;
};

// One parameter of an intent type: its name in the intent, its title for the
// user, whether it must be set, and for an entity the entity type's name.
struct IntentParameter {
  std::string name;
  std::string title;
  bool required = false;
  std::optional<std::string> entityType;  // absent: the parameter is a text
};

// An entity as the host shows and hands it over.
struct IntentEntity {
  std::string id;
  std::string title;
  std::optional<std::string> subtitle;
  friend bool operator==(const IntentEntity&, const IntentEntity&) = default;
};

using IntentValue = std::variant<std::string, IntentEntity>;

// What a perform returns: nothing, a dialog, or a list of texts with a dialog.
struct IntentResult {
  std::optional<std::string> dialog;
  std::optional<std::vector<std::string>> value;

  static IntentResult empty() { return {}; }
  static IntentResult says(std::string dialog) { return {std::move(dialog), std::nullopt}; }
  static IntentResult returns(std::vector<std::string> value, std::string dialog) {
    return {std::move(dialog), std::move(value)};
  }
  friend bool operator==(const IntentResult&, const IntentResult&) = default;
};

// An intent as the host holds it once made.
class HostedIntent {
 public:
  virtual ~HostedIntent() = default;
  // Sets one parameter; false when the intent has no parameter of that name
  // or the value is of the other kind.
  virtual bool set(std::string_view parameter, const IntentValue& value) = 0;
  // Runs the intent. Throws LocalizedError only.
  virtual IntentResult perform() = 0;
  // The display title of a Focus filter's current setting; absent otherwise.
  virtual std::optional<std::string> displayTitle() const { return std::nullopt; }
};

struct IntentType {
  std::string title;
  std::vector<IntentParameter> parameters;
  bool isFocusFilter = false;
  std::function<std::unique_ptr<HostedIntent>()> make;

  // The title as a command word: lower case, words joined by "-", other
  // characters than letters and digits dropped ("What's in Progress" gives
  // "whats-in-progress").
  std::string commandName() const;
};

// An entity type with its query. Both functions throw LocalizedError only.
struct EntityType {
  std::string name;
  std::function<std::vector<IntentEntity>()> suggested;
  std::function<std::vector<IntentEntity>(const std::vector<std::string>&)> lookup;
};

// The option word of a parameter: its title as commandName() spells it.
std::string optionName(const IntentParameter& parameter);

class IntentHost {
 public:
  void add(IntentType type);
  void add(EntityType type);

  const std::vector<IntentType>& intents() const { return intents_; }
  const std::vector<EntityType>& entities() const { return entities_; }
  // The intent type with that title or command name; nullptr when none.
  const IntentType* find(std::string_view titleOrCommand) const;
  const EntityType* entity(std::string_view name) const;

  // See the header comment. Throws LocalizedError from the query.
  IntentEntity resolve(const EntityType& type, std::string_view text) const;

  // Makes an intent of `type`, sets the given parameters (pairs of parameter
  // name and text), performs it and writes the outcome: the dialog and then
  // each value text on a line of its own to `out`, returning 0; or the
  // failure's text to `err`, returning 1. A parameter that the type lacks, a
  // missing required one, or an entity type that is not registered is told on
  // `err` as well, with 1, and nothing is performed. With `terminal` (`out`
  // is a terminal) the dialog and value lines are shown as
  // text::printableOnTerminal gives them: titles come from any process that
  // writes the journal. Otherwise they go out byte for byte, for scripts.
  int run(const IntentType& type, const std::vector<std::pair<std::string, std::string>>& arguments,
          std::ostream& out, std::ostream& err, bool terminal = false) const;

  // Writes every intent type with its parameters, and for a Focus filter its
  // current display title.
  void list(std::ostream& out) const;

 private:
  std::vector<IntentType> intents_;
  std::vector<EntityType> entities_;
};

}  // namespace ovra

#endif  // OVRA_PLATFORM_INTENT_HOST_H_
