// The extension's intents as the intent host knows them: titles, parameters
// and how a host's values reach each intent's fields.
#include <functional>

#include "extension/board_entity.h"
#include "extension/task_intents.h"

namespace ovra {
namespace {

// Adapts an intent value type to the host: `Fields` sets one parameter.
template <typename Intent>
class Hosted final : public HostedIntent {
 public:
  using Fields = std::function<bool(Intent&, std::string_view, const IntentValue&)>;
  explicit Hosted(Fields fields) : fields_(std::move(fields)) {}

  // Returns false for an unknown parameter name or a value of the wrong kind; the intent then
  // keeps what it had.
  bool set(std::string_view parameter, const IntentValue& value) override {
    return fields_(intent_, parameter, value);
  }
  IntentResult perform() override { return intent_.perform(); }
  std::optional<std::string> displayTitle() const override {
    // Decided for each intent type at compile time: OvraFocusFilter has displayTitle(), while
    // SelectBoardIntent has none and still compiles, reporting no title.
    if constexpr (requires(const Intent& i) { i.displayTitle(); }) {
      return intent_.displayTitle();
    } else {
      return std::nullopt;
    }
  }

 private:
  // Starts with default values, so a parameter that is never set keeps its default; for
  // OvraFocusFilter that means no board.
  Intent intent_;
  Fields fields_;
};

// Describes an intent type to the host. The factory keeps a copy of `fields` and gives one to each
// Hosted it makes, so every made intent has values of its own and none carry over from an earlier
// one.
template <typename Intent>
IntentType hosted(std::vector<IntentParameter> parameters, typename Hosted<Intent>::Fields fields,
                  bool isFocusFilter = false) {
  return IntentType{std::string(Intent::title), std::move(parameters), isFocusFilter,
                    [fields] { return std::make_unique<Hosted<Intent>>(fields); }};
}

// Setters for the two kinds of parameter.
bool setText(std::string& field, const IntentValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (text) field = *text;
  return text != nullptr;
}

// Field may be a BoardEntity or an optional one, since both take the assignment. Only an entity
// value is accepted; a plain text leaves the field alone.
template <typename Field>
bool setBoard(Field& field, const IntentValue& value) {
  const auto* entity = std::get_if<IntentEntity>(&value);
  if (entity) field = BoardEntity::from(*entity);
  return entity != nullptr;
}

// Carries the same type name as BoardQuery::entityType(); both take it from BoardEntity::typeName.
const IntentParameter kBoard{"board", "Board", false, std::string(BoardEntity::typeName)};

// The intents whose one parameter is an optional board.
template <typename Intent>
IntentType onOptionalBoard(bool isFocusFilter = false) {
  return hosted<Intent>(
      {kBoard},
      [](Intent& intent, std::string_view name, const IntentValue& value) {
        // The name is tested first, so a value meant for another parameter never reaches the
        // field.
        return name == "board" && setBoard(intent.board, value);
      },
      isFocusFilter);
}

}  // namespace

IntentHost extensionIntentHost() {
  IntentHost host;
  host.add(hosted<AddTaskIntent>(
      {{"taskTitle", "Title", true, std::nullopt}, kBoard},
      [](AddTaskIntent& intent, std::string_view name, const IntentValue& value) {
        if (name == "taskTitle") return setText(intent.taskTitle, value);
        return name == "board" && setBoard(intent.board, value);
      }));
  host.add(onOptionalBoard<StartNextTaskIntent>());
  // With no parameters declared, the setter refuses every name.
  host.add(hosted<FinishFocusTaskIntent>(
      {}, [](FinishFocusTaskIntent&, std::string_view, const IntentValue&) { return false; }));
  host.add(hosted<FinishTaskIntent>(
      {{"taskID", "Task", true, std::nullopt}},
      [](FinishTaskIntent& intent, std::string_view name, const IntentValue& value) {
        return name == "taskID" && setText(intent.taskID, value);
      }));
  host.add(onOptionalBoard<InProgressIntent>());
  // A changed copy, because kBoard describes a board that may be left out, while
  // SelectBoardIntent's board is not optional and must be supplied.
  IntentParameter required = kBoard;
  required.required = true;
  host.add(hosted<SelectBoardIntent>(
      {required}, [](SelectBoardIntent& intent, std::string_view name, const IntentValue& value) {
        return name == "board" && setBoard(intent.board, value);
      }));
  host.add(onOptionalBoard<OvraFocusFilter>(true));
  host.add(BoardQuery::entityType());
  return host;
}

}  // namespace ovra
