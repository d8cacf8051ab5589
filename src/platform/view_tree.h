// View tree: the small value toolkit the widget views are built from.
//
// A view is a value: stacks, texts with a style and a colour, filled circles,
// spacers, dividers, named system images and buttons that run an intent. The
// widget code builds a tree for one entry and one family; a renderer (the
// terminal or a picture) lays it out and draws it. Nothing here draws or
// measures; see view_layout.h.
//
// Lengths are points, as a widget is specified; a renderer maps points to its
// own units. Colours are named roles, not values, so each renderer chooses the
// nearest colour it has.
#ifndef OVRA_PLATFORM_VIEW_TREE_H_
#define OVRA_PLATFORM_VIEW_TREE_H_

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ovra::view {

enum class Colour { primary, secondary, red, orange, yellow, tint };

// The text styles the widgets use; `custom` takes `size` in points.
enum class TextStyle { caption, callout, custom };

struct Font {
  TextStyle style = TextStyle::callout;
  double size = 0;  // only for TextStyle::custom
  bool semibold = false;
  bool rounded = false;
  bool monospacedDigits = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// What a button does when pressed: an intent by its title, as the intent host
// knows it, with its parameters by name as texts (for example
// {"Finish Task", {{"taskID", "..."}}}).
struct Action {
  std::string intent;
  std::vector<std::pair<std::string, std::string>> parameters;
  friend bool operator==(const Action&, const Action&) = default;
};

struct Text {
  std::string content;
  Font font;
  Colour colour = Colour::primary;
  std::optional<int> lineLimit;  // absent: as many lines as the text needs
  friend bool operator==(const Text&, const Text&) = default;
};

struct Circle {
  double diameter = 0;
  Colour fill = Colour::secondary;
  friend bool operator==(const Circle&, const Circle&) = default;
};

// Takes the room its stack leaves over, at least `minLength` points.
struct Spacer {
  double minLength = 0;
  friend bool operator==(const Spacer&, const Spacer&) = default;
};

// A thin line across the stack, with `padding` points of room above and below.
struct Divider {
  double padding = 0;
  friend bool operator==(const Divider&, const Divider&) = default;
};

// A symbol named as the host platform names its system images
// ("pause.circle", "checkmark.circle", "play.circle").
struct Image {
  std::string systemName;
  Font font;
  Colour colour = Colour::primary;
  friend bool operator==(const Image&, const Image&) = default;
};

struct Button {
  Action action;
  std::string systemImage;  // the label
  Colour tint = Colour::tint;
  friend bool operator==(const Button&, const Button&) = default;
};

struct View;

enum class HorizontalAlignment { leading, center };
enum class VerticalAlignment { center, firstTextBaseline };

struct VStack {
  HorizontalAlignment alignment = HorizontalAlignment::center;
  double spacing = 0;
  bool fill = false;  // takes the whole room offered, content at the top
  std::vector<View> children;
  friend bool operator==(const VStack&, const VStack&) = default;
};

struct HStack {
  VerticalAlignment alignment = VerticalAlignment::center;
  double spacing = 8;
  std::vector<View> children;
  friend bool operator==(const HStack&, const HStack&) = default;
};

struct View {
  std::variant<Text, Circle, Spacer, Divider, Image, Button, VStack, HStack> body;
  friend bool operator==(const View&, const View&) = default;
};

// Every text of a tree in drawing order (depth first), for tests and for
// plain-text output.
std::vector<std::string> texts(const View& root);

// The actions of every button in drawing order.
std::vector<Action> actions(const View& root);

}  // namespace ovra::view

#endif  // OVRA_PLATFORM_VIEW_TREE_H_
