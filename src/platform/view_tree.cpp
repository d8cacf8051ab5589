/*
 * Flattens a view tree into a list of texts or button actions, using one recursive walk that hands
 * each node to a visitor.
 */
#include "platform/view_tree.h"

namespace ovra::view {

namespace {

template <typename Visit>
void walk(const View& view, const Visit& visit) {
  // Parents come before children, siblings in stored order. A new body type with children needs
  // its own branch here, or its subtree is skipped.
  visit(view);
  if (const auto* stack = std::get_if<VStack>(&view.body))
    for (const View& child : stack->children) walk(child, visit);
  if (const auto* stack = std::get_if<HStack>(&view.body))
    for (const View& child : stack->children) walk(child, visit);
}

}  // namespace

std::vector<std::string> texts(const View& root) {
  std::vector<std::string> out;
  walk(root, [&](const View& view) {
    if (const auto* text = std::get_if<Text>(&view.body)) out.push_back(text->content);
  });
  return out;
}

std::vector<Action> actions(const View& root) {
  std::vector<Action> out;
  walk(root, [&](const View& view) {
    if (const auto* button = std::get_if<Button>(&view.body)) out.push_back(button->action);
  });
  return out;
}

}  // namespace ovra::view
