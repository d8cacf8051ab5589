/*
 * Turns the host's intents into subcommands at start-up and runs the chosen one when CLI11 calls
 * back during the parse. Parsed values land in a map shared with the callback, go to the host by
 * parameter name, and the host's result becomes the exit status. Once a parse has thrown, a second
 * check tells a plain help request from one made where a required value is lacking.
 */
#include "intent_commands.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>

namespace ovra {

void addIntentCommands(CLI::App& app, const IntentHost& host, int& status) {
  app.add_subcommand("intents", "List the intents with their parameters")->callback([&host] {
    host.list(std::cout);
  });
  for (const IntentType& type : host.intents()) {
    CLI::App* command = app.add_subcommand(type.commandName(), type.title);
    // The texts given on the command line, by parameter name.
    auto given = std::make_shared<std::map<std::string, std::string>>();
    bool positional = false;
    for (const IntentParameter& parameter : type.parameters) {
      std::string names = "--" + optionName(parameter);
      // CLI11 takes a name without dashes as positional, so the first required text parameter
      // becomes, say, `--title,title`; later ones and entity parameters get the dashed form only.
      if (parameter.required && !parameter.entityType && !positional) {
        names += "," + optionName(parameter);
        positional = true;
      }
      std::string description = parameter.title;
      if (parameter.entityType) description += " (identifier or name)";
      CLI::Option* option = command->add_option(names, (*given)[parameter.name], description);
      if (parameter.required) option->required();
    }
    command->callback([&host, &type, &status, given, command] {
      std::vector<std::pair<std::string, std::string>> arguments;
      for (const IntentParameter& parameter : type.parameters) {
        const std::string names = "--" + optionName(parameter);
        // An option not given is left out of the arguments instead of being passed as empty text.
        if (command->get_option(names)->count() > 0) {
          arguments.emplace_back(parameter.name, given->at(parameter.name));
        }
      }
      status = host.run(type, arguments, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
    });
  }
}

bool helpInPlaceOfValue(const CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::CallForHelp*>(&error) == nullptr &&
      dynamic_cast<const CLI::CallForAllHelp*>(&error) == nullptr) {
    return false;
  }
  for (const CLI::App* command : app.get_subcommands([](const CLI::App* c) { return c->parsed(); })) {
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_required() && option->count() == 0) return true;
    }
  }
  return false;
}

}  // namespace ovra
