/*
 * Keeps the registered intent and entity types and turns a call given as texts into one performed
 * intent. Types are looked up by title or by the command word derived from it, the first
 * registered winning. A run checks its arguments and the registry before it makes anything, then
 * builds an intent, turns each text into a value, sets it and performs.
 */
#include "platform/intent_host.h"

#include <algorithm>
#include <ostream>

#include "platform/text.h"

namespace ovra {
namespace {

// A separator is only remembered, then written when the next letter or digit arrives, so runs
// collapse and none leads or trails: "_Add - Task!" gives "add-task". Bytes outside ASCII are
// dropped, so a title made only of them gives an empty word.
std::string commandWord(std::string_view title) {
  std::string word;
  bool separate = false;
  for (const char c : title) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (lower || upper || digit) {
      if (separate && !word.empty()) word += '-';
      separate = false;
      word += upper ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (c == ' ' || c == '-' || c == '_') {
      separate = true;
    }
  }
  return word;
}

}  // namespace

std::string IntentType::commandName() const { return commandWord(title); }

std::string optionName(const IntentParameter& parameter) { return commandWord(parameter.title); }

void IntentHost::add(IntentType type) { intents_.push_back(std::move(type)); }

void IntentHost::add(EntityType type) { entities_.push_back(std::move(type)); }

// The pointer goes into the vector, so a later add() may invalidate it.
const IntentType* IntentHost::find(std::string_view titleOrCommand) const {
  for (const IntentType& type : intents_) {
    if (type.title == titleOrCommand || type.commandName() == titleOrCommand) return &type;
  }
  return nullptr;
}

const EntityType* IntentHost::entity(std::string_view name) const {
  for (const EntityType& type : entities_) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

IntentEntity IntentHost::resolve(const EntityType& type, std::string_view text) const {
  const std::string wanted(text);
  for (IntentEntity& found : type.lookup({wanted})) {
    if (found.id == wanted) return std::move(found);
  }
  // Titles are tried only after the identifier lookup, so an identifier match wins over an equal
  // title.
  for (IntentEntity& offered : type.suggested()) {
    if (offered.title == wanted) return std::move(offered);
  }
  return IntentEntity{wanted, wanted, std::nullopt};
}

int IntentHost::run(const IntentType& type,
                    const std::vector<std::pair<std::string, std::string>>& arguments,
                    std::ostream& out, std::ostream& err, bool terminal) const {
  const auto parameter = [&](std::string_view name) -> const IntentParameter* {
    for (const IntentParameter& p : type.parameters) {
      if (p.name == name) return &p;
    }
    return nullptr;
  };
  // Both loops finish before make() is called, so a call refused here creates no intent; they also
  // make the pointer dereferences below valid.
  for (const auto& [name, text] : arguments) {
    if (parameter(name) == nullptr) {
      err << "“" << type.title << "” has no parameter “" << name << "”.\n";
      return 1;
    }
  }
  for (const IntentParameter& p : type.parameters) {
    const bool given = std::any_of(arguments.begin(), arguments.end(),
                                   [&](const auto& argument) { return argument.first == p.name; });
    if (p.required && !given) {
      err << "“" << type.title << "” needs a value for “" << p.title << "”.\n";
      return 1;
    }
    // This covers optional parameters left out of the arguments too.
    if (p.entityType && entity(*p.entityType) == nullptr) {
      err << "No entity type “" << *p.entityType << "” is registered.\n";
      return 1;
    }
  }
  try {
    std::unique_ptr<HostedIntent> intent = type.make();
    // Values are set in the order given; a repeated name is simply set again.
    for (const auto& [name, text] : arguments) {
      const IntentParameter& p = *parameter(name);
      // The query behind resolve() may throw, so it runs inside the try and its failure is
      // reported like one from perform().
      const IntentValue value =
          p.entityType ? IntentValue(resolve(*entity(*p.entityType), text)) : IntentValue(text);
      if (!intent->set(name, value)) {
        err << "“" << type.title << "” does not take “" << p.title << "” as given.\n";
        return 1;
      }
    }
    const IntentResult result = intent->perform();
    const auto show = [&](const std::string& line) {
      out << (terminal ? text::printableOnTerminal(line) : line) << '\n';
    };
    if (result.dialog) show(*result.dialog);
    if (result.value) {
      for (const std::string& line : *result.value) show(line);
    }
    out.flush();
    return 0;
  } catch (const LocalizedError& failure) {
    err << failure.localizedText() << '\n';
    err.flush();
    return 1;
  }
}

void IntentHost::list(std::ostream& out) const {
  for (const IntentType& type : intents_) {
    out << type.title << " (" << type.commandName() << ")";
    if (type.isFocusFilter) {
      out << ", Focus filter";
      // An intent is made just to ask for its title and is not performed.
      if (std::optional<std::string> shown = type.make()->displayTitle()) out << ": " << *shown;
    }
    out << '\n';
    for (const IntentParameter& p : type.parameters) {
      out << "  --" << optionName(p) << "  " << p.title << ": "
          << (p.entityType ? *p.entityType : std::string("text"))
          << (p.required ? ", required" : "") << '\n';
    }
  }
}

}  // namespace ovra
