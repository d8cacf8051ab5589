/*
 * Draws a widget as text or as a picture, presses one of its buttons, or runs a control's action.
 * CLI11 fills a shared options object, from which the callback builds a WidgetCommand; that loads
 * a timeline, picks the entry for the current moment, and draws it or runs a button's intent. When
 * watching, the same object loops, waiting for a change notice or the next due date before drawing
 * again. Buttons and controls both end in the intent host, whose result becomes the exit status.
 */
#include "widget_commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extension/ovra_widget_bundle.h"
#include "platform/bundle.h"
#include "platform/change_notice.h"
#include "platform/file_error.h"
#include "platform/view_render.h"
#include "platform/widget_host.h"
#include "workspace/shared_folder.h"

namespace ovra {
namespace {

// A press of 0 means none was asked for; an absent redraws or seconds sets no limit on watching.
struct WidgetOptions {
  std::string family = "medium";
  std::string png;
  bool plain = false;
  int press = 0;
  bool watch = false;
  std::optional<int> redraws;
  std::optional<double> seconds;
};

// A number of seconds to wait: finite and not negative (NaN would never end).
const CLI::Validator kFiniteSeconds(
    [](std::string& text) -> std::string {
      double seconds = 0;
      if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) || seconds < 0) {
        return "Value " + text + " is not a finite, non-negative number of seconds";
      }
      // An empty string tells CLI11 that the value passed.
      return {};
    },
    "SECONDS");

// Runs an action through the intent host, as a shortcut would.
int runAction(const IntentHost& host, const view::Action& action) {
  const IntentType* type = host.find(action.intent);
  if (type == nullptr) {
    std::cerr << "The intent “" << action.intent << "” is not available.\n";
    return 1;
  }
  return host.run(*type, action.parameters, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}

// One run of the widget command: run() must set widget_ before reload() uses it, and reload() must
// come before an entry is picked.
class WidgetCommand {
 public:
  WidgetCommand(const IntentHost& intents, const WidgetOptions& options)
      : intents_(intents), options_(options) {
    ovraWidgetMain(widgets_);
    family_ = widget_family::fromName(options.family).value_or(WidgetFamily::systemMedium);
  }

  int run() {
    const WidgetConfiguration* widget = widgets_.widget(OvraWidget::kind);
    if (widget == nullptr) return 1;
    widget_ = widget;
    // A press neither draws nor watches, so it returns before a listener is set up.
    if (options_.press > 0) return press();
    // Listen before the first drawing, so that no change slips in between.
    std::optional<ChangeListener> listener;
    if (options_.watch) {
      try {
        listener.emplace(
            SharedFolder::changedNotification(SharedFolder::appGroupID(Bundle::fromEnvironment())));
      } catch (const FileError& error) {
        std::cerr << error.what() << "\n";
        return 1;
      }
    }
    reload();
    if (const int status = draw(); status != 0 || !listener) return status;
    return watch(*listener);
  }

 private:
  // Rebuilds dates_ with the timeline, index for index, because the step worked out from the dates
  // is used to index the entries.
  void reload() {
    timeline_ = widget_->timeline(TimelineContext{family_, false});
    dates_.clear();
    for (const DrawnEntry& entry : timeline_.entries) dates_.push_back(entry.date);
  }

  // The pointer leads into timeline_, so it must not be kept across a reload().
  const DrawnEntry* currentEntry() const {
    if (timeline_.entries.empty()) return nullptr;
    return &timeline_.entries[timelineStep(dates_, timeline_.policy, currentDate()).entry];
  }

  // An empty timeline draws nothing and still counts as success.
  int draw() {
    const DrawnEntry* entry = currentEntry();
    if (entry == nullptr) return 0;
    if (!options_.png.empty()) {
      try {
        view::renderPicture(entry->view, widget_family::pictureBox(family_), options_.png);
      } catch (const FileError& error) {
        std::cerr << error.what() << "\n";
        return 1;
      }
      return 0;
    }
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const bool colour = !options_.plain && terminal && std::getenv("NO_COLOR") == nullptr;
    // The first drawing leaves the screen as it is; later ones move the cursor home and clear a
    // terminal, or put a line break between drawings in piped output.
    if (drawings_ > 0) std::cout << (terminal ? "\x1b[H\x1b[2J" : "\n");
    std::cout << view::renderTerminal(entry->view, widget_family::terminalBox(family_, colour))
              << std::flush;
    ++drawings_;
    return 0;
  }

  int press() {
    reload();
    const DrawnEntry* entry = currentEntry();
    const std::vector<view::Action> buttons =
        entry != nullptr ? view::actions(entry->view) : std::vector<view::Action>{};
    // Rows count from 1: with two buttons, row 2 reads index 1 and row 3 is refused here, before
    // the subtraction below is used as an index.
    if (static_cast<std::size_t>(options_.press) > buttons.size()) {
      std::cerr << "The " << widget_family::name(family_) << " widget has no row "
                << options_.press << "; it shows " << buttons.size() << ".\n";
      return 1;
    }
    return runAction(intents_, buttons[static_cast<std::size_t>(options_.press) - 1]);
  }

  // Runs after the first drawing, which is not counted: a limit of 0 redraws returns at once.
  int watch(ChangeListener& listener) {
    using std::chrono::milliseconds;
    const Date start = currentDate();
    const std::optional<Date> stop =
        options_.seconds ? std::optional<Date>(start + *options_.seconds) : std::nullopt;
    int redrawn = 0;
    while (!options_.redraws || redrawn < *options_.redraws) {
      const TimelineStep step = timelineStep(dates_, timeline_.policy, currentDate());
      std::optional<Date> until = step.wake;
      // The earlier of the next wake and the stop time wins: a wake 90 s away and a stop 40 s away
      // give a wait of 40 s. With neither, the day-long wait is still cut into slices below.
      if (stop) until = until ? std::min(*until, *stop) : *stop;
      const double wait = until ? std::max(0.0, *until - currentDate()) : 86400.0;
      // Waiting in slices of at most a minute keeps the clock honest across
      // a suspended machine.
      const auto slice = milliseconds(static_cast<long long>(std::ceil(std::min(wait, 60.0) * 1000)));
      // A notice is looked at before the deadline, so a change arriving in the last slice is still
      // drawn.
      if (listener.wait(slice) > 0) {
        reload();
      } else if (stop && currentDate() >= *stop) {
        // Reaching the stop time ends the watch without a last drawing.
        return 0;
      } else if (step.wake && currentDate() >= *step.wake) {
        // Without a reload, the drawing below picks the entry now due from the timeline already
        // held.
        if (step.reload) reload();
      } else {
        // Only the slice ran out: nothing is drawn or counted, and the step is worked out afresh
        // from the clock.
        continue;
      }
      if (const int status = draw(); status != 0) return status;
      ++redrawn;
    }
    return 0;
  }

  const IntentHost& intents_;
  WidgetOptions options_;
  WidgetHost widgets_;
  WidgetFamily family_ = WidgetFamily::systemMedium;
  const WidgetConfiguration* widget_ = nullptr;
  Timeline<DrawnEntry> timeline_;
  std::vector<Date> dates_;
  int drawings_ = 0;
};

// The name a control goes by on the command line: the last part of its kind.
std::string controlName(const ControlConfiguration& control) {
  // A kind of "a.b.start-next" gives "start-next"; one without a dot is taken whole.
  const std::size_t dot = control.kind.rfind('.');
  return control.kind.substr(dot == std::string::npos ? 0 : dot + 1);
}

int runControl(const IntentHost& intents, const std::string& name) {
  WidgetHost widgets;
  ovraWidgetMain(widgets);
  for (const ControlConfiguration& control : widgets.controls()) {
    if (controlName(control) == name) return runAction(intents, control.action);
  }
  std::cerr << "There is no control “" << name << "”";
  if (widgets.controls().empty()) {
    std::cerr << " on this system version.\n";
  } else {
    std::cerr << "; the controls are";
    for (const ControlConfiguration& control : widgets.controls())
      std::cerr << " " << controlName(control);
    std::cerr << ".\n";
  }
  return 1;
}

}  // namespace

void addWidgetCommands(CLI::App& app, const IntentHost& host, int& status) {
  // Shared with the callback, since CLI11 writes into these fields during the parse, after this
  // function has returned.
  auto options = std::make_shared<WidgetOptions>();
  CLI::App* widget = app.add_subcommand("widget", "Draw the board widget's current entry");
  widget->add_option("--family", options->family, "small, medium or large")
      ->check(CLI::IsMember({"small", "medium", "large"}));
  widget->add_option("--png", options->png, "Draw it as a PNG picture into this file");
  widget->add_flag("--plain", options->plain, "No colours");
  widget->add_option("--press", options->press, "Press the button of this row (from 1)")
      ->check(CLI::PositiveNumber);
  CLI::Option* watch = widget->add_flag("--watch", options->watch,
                                        "Draw again on every change and when the next entry is due");
  widget->add_option("--redraws", options->redraws, "With --watch: stop after this many more drawings")
      ->needs(watch)
      ->check(CLI::NonNegativeNumber);
  widget->add_option("--for", options->seconds, "With --watch: stop after this many seconds")
      ->needs(watch)
      ->check(kFiniteSeconds);
  // The command is built inside the callback, so it copies the options after parsing has filled
  // them.
  widget->callback([&host, &status, options] { status = WidgetCommand(host, *options).run(); });

  auto control = std::make_shared<std::string>();
  CLI::App* controls = app.add_subcommand("control", "Run a control widget's intent");
  controls->add_option("control", *control, "start-next or finish-current")->required();
  controls->callback([&host, &status, control] { status = runControl(host, *control); });
}

}  // namespace ovra
