/*
 * Runs an IntentHost from lookup to printed output with two fake intents and one fake entity type.
 * host() registers them; run() finds an intent by name, passes it text arguments and packs the
 * exit code and both streams into one HostRun to compare. The host makes the intent from its
 * factory, hands values to set() and calls perform(). Echo puts what it received into its result,
 * so the printed text also shows how an argument was converted.
 */
#include "platform/intent_host.h"

#include <sstream>

#include <gtest/gtest.h>

namespace ovra {
namespace {

// The two texts differ, so a test that expects the message on the error stream fails if the host
// prints what() instead of localizedText().
class Refusal : public LocalizedError {
 public:
  explicit Refusal(std::string text) : text_(std::move(text)) {}
  std::string localizedText() const override { return text_; }
  const char* what() const noexcept override { return "refusal"; }

 private:
  std::string text_;
};

// An intent that echoes what it was given.
struct Echo : HostedIntent {
  std::string title;
  std::optional<IntentEntity> place;
  // True needs both a known name and the matching kind of value. A known name with the wrong kind
  // falls through to false, just like an unknown name, and std::get cannot throw after the
  // holds_alternative check.
  bool set(std::string_view name, const IntentValue& value) override {
    if (name == "title" && std::holds_alternative<std::string>(value)) {
      title = std::get<std::string>(value);
      return true;
    }
    if (name == "place" && std::holds_alternative<IntentEntity>(value)) {
      place = std::get<IntentEntity>(value);
      return true;
    }
    return false;
  }
  IntentResult perform() override {
    // The title doubles as a switch: "fail" throws before any result exists, which stands for an
    // intent that fails while running.
    if (title == "fail") throw Refusal("It can't be done.");
    if (!place) return IntentResult::says("Echo " + title + ".");
    // With a place the result has a value as well as a dialog. For title "hi" and place p1 the
    // host prints "Echo hi at p1.", then "p1" and "Home" on lines of their own.
    return IntentResult::returns({place->id, place->title}, "Echo " + title + " at " + place->id + ".");
  }
};

struct Filter : HostedIntent {
  std::optional<IntentEntity> place;
  // The name is ignored and the kind is not checked: std::get throws std::bad_variant_access for
  // anything but an entity. This relies on the intent's one parameter being declared as a Place in
  // host().
  bool set(std::string_view, const IntentValue& value) override {
    place = std::get<IntentEntity>(value);
    return true;
  }
  IntentResult perform() override { return IntentResult::empty(); }
  // An instance without a place shows a dash, which is what the listing test expects after "Focus
  // filter:".
  std::optional<std::string> displayTitle() const override {
    return place ? place->title : std::string("—");
  }
};

// The order of registration matters: tests use intents()[0] and intents()[1], and the expected
// listing has the same order.
IntentHost host() {
  IntentHost h;
  // A parameter gives its name, title, whether it is required, and its entity type; no entity type
  // means plain text. The flag after the parameters is true for the intent that is listed with a
  // focus filter.
  h.add(IntentType{"Say What's Here",
                   {{"title", "Title", true, std::nullopt}, {"place", "Place", false, "Place"}},
                   false,
                   [] { return std::make_unique<Echo>(); }});
  h.add(IntentType{"Set Place", {{"place", "Place", false, "Place"}}, true,
                   [] { return std::make_unique<Filter>(); }});
  h.add(EntityType{"Place",
                   [] {
                     // Two places share the title "Office", so a lookup by title has to choose:
                     // the earlier one, p2, is expected.
                     return std::vector<IntentEntity>{{"p1", "Home", std::nullopt},
                                                      {"p2", "Office", "Town"},
                                                      {"p3", "Office", std::nullopt}};
                   },
                   [](const std::vector<std::string>& ids) {
                     // Unknown identifiers are left out instead of being an error. "Office" and
                     // "gone" therefore give an empty list here, and the host has to go on to
                     // titles or keep the text.
                     std::vector<IntentEntity> out;
                     for (const std::string& id : ids) {
                       if (id == "p1") out.push_back({"p1", "Home", std::nullopt});
                       if (id == "fail") throw Refusal("No place to look.");
                     }
                     return out;
                   }});
  return h;
}

// The defaulted comparison checks code, output and errors in one EXPECT_EQ, and the stream
// operator makes a mismatch readable.
struct HostRun {
  int code;
  std::string out;
  std::string err;
  friend bool operator==(const HostRun&, const HostRun&) = default;
  friend std::ostream& operator<<(std::ostream& o, const HostRun& r) {
    return o << r.code << " out=" << r.out << " err=" << r.err;
  }
};

HostRun run(const IntentHost& h, std::string_view intent,
        std::vector<std::pair<std::string, std::string>> arguments) {
  std::ostringstream out, err;
  const IntentType* type = h.find(intent);
  // An unknown name gives -1, a code no test here expects, so a misspelt intent shows up as a
  // mismatch and not as a null dereference.
  if (type == nullptr) return {-1, "", "no such intent"};
  const int code = h.run(*type, arguments, out, err);
  return {code, out.str(), err.str()};
}

TEST(IntentHost, FindsIntentsByTitleOrCommandName) {
  const IntentHost h = host();
  ASSERT_NE(h.find("Say What's Here"), nullptr);
  // Comparing the pointers shows that both names lead to the same registered intent. The command
  // name is in lower case, with hyphens for spaces and the apostrophe dropped.
  EXPECT_EQ(h.find("say-whats-here"), h.find("Say What's Here"));
  EXPECT_EQ(h.find("Say"), nullptr);
  EXPECT_EQ(h.intents()[1].commandName(), "set-place");
  EXPECT_EQ(optionName(h.intents()[0].parameters[0]), "title");
}

TEST(IntentHost, PrintsTheDialogThenTheValue) {
  const IntentHost h = host();
  EXPECT_EQ(run(h, "say-whats-here", {{"title", "hi"}}), (HostRun{0, "Echo hi.\n", ""}));
  EXPECT_EQ(run(h, "say-whats-here", {{"title", "hi"}, {"place", "p1"}}),
            (HostRun{0, "Echo hi at p1.\np1\nHome\n", ""}));
  // An empty result prints nothing at all, not even a line break.
  EXPECT_EQ(run(h, "set-place", {}), (HostRun{0, "", ""}));
}

// Titles come from any process that writes the journal: on a terminal their
// control characters (C0, DEL, C1) show as U+FFFD; elsewhere scripts read
// them byte for byte.
TEST(IntentHost, ControlCharactersReachATerminalOnlyAsReplacementMarks) {
  const IntentHost h = host();
  // The literal is split after \x07 because a hex escape would take the following "b" as another
  // digit. The NUL is added as a char because building a string from a character pointer stops at
  // the first NUL.
  const std::string hostile = std::string("a\x1b]0;pwned\x07" "b\x1b[2J") + '\0' + "c\x7f\u009b1m\u00e9";
  // U+009B takes two bytes in UTF-8 but becomes a single mark, while the é after it, which is no
  // control character, stays.
  const std::string shown = "a\uFFFD]0;pwned\uFFFDb\uFFFD[2J\uFFFDc\uFFFD\uFFFD1m\u00e9";
  // The place matches no entity, so its text serves as both identifier and title. The text thus
  // appears four times: twice in the dialog and once on each value line.
  const std::vector<std::pair<std::string, std::string>> arguments = {{"title", hostile},
                                                                      {"place", hostile}};
  for (const bool terminal : {true, false}) {
    std::ostringstream out, err;
    EXPECT_EQ(h.run(*h.find("say-whats-here"), arguments, out, err, terminal), 0);
    const std::string line = terminal ? shown : hostile;
    EXPECT_EQ(out.str(), "Echo " + line + " at " + line + ".\n" + line + "\n" + line + "\n")
        << terminal;
  }
}

TEST(IntentHost, ResolvesEntitiesByIdentifierThenTitleElseKeepsTheText) {
  const IntentHost h = host();
  const EntityType& places = *h.entity("Place");
  EXPECT_EQ(h.resolve(places, "p1"), (IntentEntity{"p1", "Home", std::nullopt}));
  EXPECT_EQ(h.resolve(places, "Office"), (IntentEntity{"p2", "Office", "Town"}));
  EXPECT_EQ(h.resolve(places, "gone"), (IntentEntity{"gone", "gone", std::nullopt}));
}

// The first failure comes from perform(), the second from the entity lookup by identifier. Both
// end with code 1 and leave the output stream empty.
TEST(IntentHost, FailuresGoToTheErrorStreamWithCodeOne) {
  const IntentHost h = host();
  EXPECT_EQ(run(h, "say-whats-here", {{"title", "fail"}}), (HostRun{1, "", "It can't be done.\n"}));
  EXPECT_EQ(run(h, "say-whats-here", {{"title", "x"}, {"place", "fail"}}),
            (HostRun{1, "", "No place to look.\n"}));
}

TEST(IntentHost, RefusesUsageMistakesBeforeMakingTheIntent) {
  const IntentHost h = host();
  EXPECT_EQ(run(h, "say-whats-here", {}),
            (HostRun{1, "", "“Say What's Here” needs a value for “Title”.\n"}));
  // The required title is given here, so the unknown name is the one mistake left to report.
  EXPECT_EQ(run(h, "say-whats-here", {{"title", "x"}, {"color", "red"}}),
            (HostRun{1, "", "“Say What's Here” has no parameter “color”.\n"}));
}

TEST(IntentHost, ListsIntentsParametersAndTheFilterSetting) {
  std::ostringstream out;
  host().list(out);
  EXPECT_EQ(out.str(),
            "Say What's Here (say-whats-here)\n"
            "  --title  Title: text, required\n"
            "  --place  Place: Place\n"
            "Set Place (set-place), Focus filter: —\n"
            "  --place  Place: Place\n");
}

}  // namespace
}  // namespace ovra
