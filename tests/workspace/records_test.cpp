// The older format's record set: replay, queries and schema resolution, and
// the validated operations with their undo.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ovra_core_error.h"
#include "workspace/records.h"

namespace ovra {
namespace {

// Catalogue: spaces "main" and "s2"; boards "main" (main space) and "b2" (s2).
BoardCatalog catalog() {
  BoardCatalog c = BoardCatalog::standard();
  // The third field names a space type, "work", which schema() defines; the two fixtures must keep
  // this identifier in step for s2 to resolve.
  c.spaces.push_back(SpaceInfo{"s2", "Second", "work"});
  // The third field is the space identifier here, so b2 reaches its types in two steps: board b2
  // to space s2, then s2 to space type "work".
  c.boards.push_back(BoardInfo{"b2", "Work", "s2", std::nullopt, std::nullopt});
  return c;
}

// The standard schema with a second space type "work" whose first board type
// is "wide" and a person type "client" whose required "level" and optional
// "badge" have defaults.
WorkspaceSchema schema() {
  WorkspaceSchema s = WorkspaceSchema::standard();
  // Taken by value, so renaming it and adding a board type leave the first space type alone.
  // "work" still has the same project types, which is why projects can be created in s2 as well.
  SpaceType work = s.space.front();
  work.id = "work";
  RecordType wide = work.board.types.front();
  wide.id = "wide";
  // Position matters: the first type is the one used when no type is given, so inserting at the
  // front makes "wide" the default for b2 and leaves the standard board type second.
  work.board.types.insert(work.board.types.begin(), wide);
  s.space.push_back(work);
  RecordType client = s.person.types.front();
  client.id = "client";
  RecordSchema::Property level;
  level.name = "level";
  level.kind = RecordSchema::Kind::text();
  level.defaultValue = JSONValue("gold");
  client.schema.properties.push_back(level);
  // Listing "level" as required is what separates it from "badge": a null for it is refused, and a
  // retype to "client" has to fill it in.
  client.schema.required.push_back("level");
  RecordSchema::Property badge;
  badge.name = "badge";
  badge.kind = RecordSchema::Kind::text();
  badge.defaultValue = JSONValue("none");
  client.schema.properties.push_back(badge);
  s.person.types.push_back(client);
  return s;
}

// Builds a creation event by hand, with its identifier and values exactly as given. It bypasses
// the checks of Records::create, so replay can be fed nulls, repeated identifiers and fixed names.
RecordEvent created(Date at, std::string id, RecordKind kind, std::string type,
                    std::optional<std::string> space, RecordChange::Values values) {
  return RecordEvent(at, RecordChange::Created{std::move(id), kind, std::move(type), std::move(space),
                                               std::move(values)});
}

// Runs the call and hands back the OvraCoreError it threw, so that a test can compare the whole
// error, payload included. Any other exception type passes through to the test framework.
OvraCoreError failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const OvraCoreError& e) {
    return e;
  }
  // A call that does not throw is recorded as a failure here, so the test fails even when the
  // placeholder error returned below happens to equal the expected one.
  ADD_FAILURE() << "no error";
  return OvraCoreError::emptyTitle();
}

// Replays one history with a misfit at most steps: the second creation of "a" meets a live record,
// the patch at 5 meets a removed one, and the retype at 6 names a record that was never created.
// None of them throws or leaves a trace.
TEST(Records, ReplayKeepsFirstCreationIgnoresWhatDoesNotFitAndRestoresWhole) {
  Records records({
                      created(1, "a", RecordKind::person, "person", std::nullopt, {{"title", "A"}, {"phone", nullptr}}),
                      created(2, "a", RecordKind::person, "person", std::nullopt, {{"title", "Other"}}),
                      RecordEvent(3, RecordChange::Patched{"a", {{"email", "a@x.org"}, {"nothing", nullptr}}}),
                      RecordEvent(4, RecordChange::Removed{"a"}),
                      RecordEvent(5, RecordChange::Patched{"a", {{"title", "Lost"}}}),
                      RecordEvent(6, RecordChange::Retyped{"ghost", "client"}),
                  },
                  schema(), catalog());
  EXPECT_EQ(records["a"], nullptr);
  // Removal only hides the record, so a restore brings back its values as they stood: the title
  // from event 1 and the email from event 3. "Lost" was patched in while the record was removed
  // and is gone, and the null "phone" was never stored.
  records.apply(RecordEvent(7, RecordChange::Restored{"a"}));
  ASSERT_NE(records["a"], nullptr);
  EXPECT_EQ(records["a"]->values, (RecordChange::Values{{"title", "A"}, {"email", "a@x.org"}}));
  // The creation time is that of event 1; neither the ignored second creation nor the restore at 7
  // moves it. Times count seconds from the Unix epoch, so 1 reads as 00:00:01Z.
  EXPECT_EQ(records["a"]->createdAt, 1);
  EXPECT_EQ(records["a"]->value("createdAt"), JSONValue("1970-01-01T00:00:01Z"));
  EXPECT_EQ(records["a"]->value("id"), JSONValue("a"));
  EXPECT_EQ(records["a"]->title(), "A");

  // Removed, created again, restored: the new record stays live.
  records.apply(RecordEvent(8, RecordChange::Removed{"a"}));
  // Unlike event 2, this creation finds no live record under "a" and therefore takes effect. The
  // restore that follows must not put the old person back over the new group.
  records.apply(created(9, "a", RecordKind::group, "group", std::nullopt, {{"title", "New"}}));
  records.apply(RecordEvent(10, RecordChange::Restored{"a"}));
  EXPECT_EQ(records["a"]->kind, RecordKind::group);
}

TEST(Records, ListsKnownIdentifiersAndBacklinks) {
  // p2 precedes p1 in the history with the same time, and p0 comes later in the history with an
  // earlier time, so the expected lists can't come from history order.
  const Records records({
                            created(5, "p2", RecordKind::project, "project", "s2", {{"title", "B"}}),
                            created(5, "p1", RecordKind::project, "project", "s2", {{"title", "A"}}),
                            created(1, "p0", RecordKind::project, "project", std::nullopt, {{"title", "C"}}),
                            created(2, "g", RecordKind::group, "group", std::nullopt, {{"title", "G"}}),
                            created(3, "ann", RecordKind::person, "person", std::nullopt,
                                    {{"title", "Ann"}, {"groups", JSONValue::Array{"g", "g"}}}),
                        },
                        schema(), catalog());
  auto ids = [](const std::vector<Record>& list) {
    std::vector<std::string> out;
    for (const Record& r : list) out.push_back(r.id);
    return out;
  };
  // Creation time sorts first, putting p0 (1) ahead of the two at 5; within that tie p1, titled
  // "A", comes before p2, titled "B". Filtering by "s2" drops p0, which has no space.
  EXPECT_EQ(ids(records.list(RecordKind::project)), (std::vector<std::string>{"p0", "p1", "p2"}));
  EXPECT_EQ(ids(records.list(RecordKind::project, "s2")), (std::vector<std::string>{"p1", "p2"}));

  // Projects and boards are narrowed to the given space, while persons, groups and spaces are not.
  // Tasks get no entry at all, as opposed to an empty set.
  const Records::Known known = records.known("s2");
  EXPECT_EQ(known.size(), 5u);
  EXPECT_FALSE(known.contains(RecordKind::task));
  EXPECT_EQ(known.at(RecordKind::project), (NameSet{"p1", "p2"}));
  EXPECT_EQ(known.at(RecordKind::board), (NameSet{"b2"}));
  EXPECT_EQ(known.at(RecordKind::space), (NameSet{"main", "s2"}));
  EXPECT_EQ(known.at(RecordKind::person), (NameSet{"ann"}));

  // Ann lists "g" twice, yet gives one backlink: links are counted per record and property, not
  // per occurrence in the list.
  const std::vector<Records::Backlink> links = records.backlinks("g");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].record.id, "ann");
  EXPECT_EQ(links[0].property.name, "groups");
}

TEST(Records, SchemasOfSpacesAndBoardsComeFromTheCatalogue) {
  const Records records({}, schema(), catalog());
  // A board the catalogue lacks resolves through the main space's space type.
  EXPECT_EQ(records.schema(RecordKind::board, "unknown", "wide", "s2"),
            schema().space.front().board.types.front().schema);
  // b2 lives in s2, of space type "work", whose first board type is "wide".
  EXPECT_EQ(records.schema(RecordKind::board, "b2", std::nullopt, std::nullopt),
            schema().space[1].board.types.front().schema);
  // A space's schema ignores the type argument.
  EXPECT_EQ(records.schema(RecordKind::space, "s2", "space", std::nullopt), schema().space[1].schema);
  EXPECT_EQ(records.spaceType("s2"), "work");
  // A board's space is looked up in the catalogue, a space is its own, and a person has none even
  // when a space is passed in.
  EXPECT_EQ(records.spaceID(RecordKind::board, "b2", std::nullopt), "s2");
  EXPECT_EQ(records.spaceID(RecordKind::space, "s2", std::nullopt), "s2");
  EXPECT_EQ(records.spaceID(RecordKind::person, "x", "s2"), std::nullopt);
}

TEST(Records, EmptyHistoryStillKnowsTheCatalogueAndFixedNamesWin) {
  Records records({}, schema(), catalog());
  EXPECT_TRUE(records.all().empty());
  EXPECT_TRUE(records.list(RecordKind::person).empty());
  EXPECT_TRUE(records.list(RecordKind::project, "main").empty());
  // The same five kinds have an entry without any history. Persons map to an empty set, so at()
  // finds the key; boards and spaces come from the catalogue and need no records.
  const Records::Known known = records.known("main");
  EXPECT_EQ(known.size(), 5u);
  EXPECT_EQ(known.at(RecordKind::board), (NameSet{"main"}));
  EXPECT_EQ(known.at(RecordKind::space), (NameSet{"main", "s2"}));
  EXPECT_TRUE(known.at(RecordKind::person).empty());

  // "id" and "createdAt" are the record's own, whatever its values hold.
  records.apply(created(86400 + 3661, "r", RecordKind::person, "person", std::nullopt,
                        {{"title", "R"}, {"createdAt", "yesterday"}, {"id", "other"}}));
  // 86400 + 3661 seconds is one day, one hour, one minute and one second after the epoch, hence 2
  // January at 01:01:01.
  EXPECT_EQ(records["r"]->value("createdAt"), JSONValue("1970-01-02T01:01:01Z"));
  EXPECT_EQ(records["r"]->value("id"), JSONValue("r"));
  EXPECT_EQ(records["r"]->value("title"), JSONValue("R"));
  // A property the record has no value for reads as nullopt, not as a JSON null.
  EXPECT_EQ(records["r"]->value("phone"), std::nullopt);
}

// Each refusal below varies one argument of a call, and the set must still be empty after them
// all: create checks everything before it applies anything.
TEST(RecordOperations, CreateChecksKindSpaceTypeTitleAndValues) {
  Records records({}, schema(), catalog());
  for (RecordKind kind : {RecordKind::task, RecordKind::board, RecordKind::space}) {
    // These kinds are refused by their own raw name, even though "main" is a valid space. Boards
    // and spaces get their records through patch instead.
    EXPECT_EQ(failure([&] { records.create(kind, std::nullopt, "main", "x", {}, 1); }),
              OvraCoreError::unknownType(std::string(record_kind::rawValue(kind))));
  }
  // A project needs a space; a missing one is reported as an unknown space with an empty name.
  EXPECT_EQ(failure([&] { records.create(RecordKind::project, std::nullopt, std::nullopt, "x", {}, 1); }),
            OvraCoreError::unknownSpace(""));
  EXPECT_EQ(failure([&] { records.create(RecordKind::project, std::nullopt, "nowhere", "x", {}, 1); }),
            OvraCoreError::unknownSpace("nowhere"));
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, "robot", std::nullopt, "x", {}, 1); }),
            OvraCoreError::unknownType("robot"));
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, std::nullopt, std::nullopt, " \n", {}, 1); }),
            OvraCoreError::emptyTitle());
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, std::nullopt, std::nullopt, "x", {{"age", 3}}, 1); }),
            OvraCoreError::unknownProperty("age"));
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, std::nullopt, std::nullopt, "x", {{"id", "y"}}, 1); }),
            OvraCoreError::readOnlyProperty("id"));
  // The values take precedence over the title argument, so a null "title" is an attempt to clear a
  // required property although "x" was passed.
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, std::nullopt, std::nullopt, "x", {{"title", nullptr}}, 1); }),
            OvraCoreError::requiredProperty("title"));
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, std::nullopt, std::nullopt, "x", {{"groups", JSONValue::Array{"nope"}}}, 1); }),
            OvraCoreError::invalidValue("groups"));
  EXPECT_TRUE(records.all().empty());

  // With no type given, the first person type is used. The space "s2" is dropped because persons
  // belong to none, and the title argument is trimmed from "  Ann \n" to "Ann".
  const RecordEvent event = records.create(RecordKind::person, std::nullopt, "s2", "  Ann \n", {}, 42);
  const auto* made = event.change.as<RecordChange::Created>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->type, "person");
  EXPECT_EQ(made->space, std::nullopt);
  EXPECT_EQ(made->values, (RecordChange::Values{{"title", "Ann"}}));
  // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters; the next check holds the
  // letters to lower case.
  EXPECT_EQ(made->id.size(), 36u);
  EXPECT_EQ(made->id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(event.at, 42);
  // create has already applied the event it returns, so the caller must not need to apply it for
  // the record to be found.
  ASSERT_NE(records[made->id], nullptr);
  EXPECT_EQ(records[made->id]->createdAt, 42);

  // A "title" value is stored as given; a null drops a default unless required.
  EXPECT_EQ(failure([&] { records.create(RecordKind::person, "client", std::nullopt, "x", {{"level", nullptr}}, 43); }),
            OvraCoreError::requiredProperty("level"));
  const RecordEvent vip = records.create(RecordKind::person, "client", std::nullopt, "x",
                                         {{"title", " Bo "}, {"badge", nullptr}}, 43);
  // " Bo " replaces the argument "x" and keeps its spaces, "level" falls back to "gold", and the
  // null removes "badge" together with its default "none".
  EXPECT_EQ(vip.change.as<RecordChange::Created>()->values,
            (RecordChange::Values{{"title", " Bo "}, {"level", "gold"}}));
}

TEST(RecordOperations, ReferencesAreCheckedAgainstTheRecordsSpace) {
  Records records({}, schema(), catalog());
  // The project's board reference must name a board of the project's space.
  RecordSchema::Property board;
  board.name = "board";
  board.kind = RecordSchema::Kind::reference(RecordKind::board);
  WorkspaceSchema s = schema();
  s.space.front().project.types.front().schema.properties.push_back(board);
  s.person.types.front().schema.properties.push_back(board);
  // Swaps the schema on a live set; the creations below are checked against the added "board"
  // property, which the constructor's schema lacked.
  records.setSchema(s);
  EXPECT_EQ(failure([&] { records.create(RecordKind::project, std::nullopt, "main", "P", {{"board", "b2"}}, 1); }),
            OvraCoreError::invalidValue("board"));
  // A person has no space to narrow the boards by, so b2 is accepted here although the project in
  // "main" was refused the same value.
  EXPECT_NO_THROW(records.create(RecordKind::person, std::nullopt, std::nullopt, "A", {{"board", "b2"}}, 1));
  const std::string project =
      records.create(RecordKind::project, std::nullopt, "main", "P", {{"board", "main"}}, 2).change.id();
  // The identifier belongs to an existing record, but to a project, not a board. patch checks
  // references as create does, by kind as well as by existence.
  EXPECT_EQ(failure([&] { records.patch(project, std::nullopt, {{"board", JSONValue(project)}}, 3); }),
            OvraCoreError::invalidValue("board"));
}

TEST(RecordOperations, ReferencesToTasksAcceptOnlyTheEmptyList) {
  // The record set holds no tasks, so no task identifier can pass.
  WorkspaceSchema s = schema();
  RecordSchema::Property tasks;
  tasks.name = "tasks";
  tasks.kind = RecordSchema::Kind::references(RecordKind::task);
  s.person.types.front().schema.properties.push_back(tasks);
  Records records({}, s, catalog());
  const RecordEvent made =
      records.create(RecordKind::person, std::nullopt, std::nullopt, "A", {{"tasks", JSONValue::Array{}}}, 1);
  // An empty list is a value in its own right: it is stored, not dropped the way a null is.
  EXPECT_EQ(made.change.as<RecordChange::Created>()->values.at("tasks"), JSONValue(JSONValue::Array{}));
  EXPECT_EQ(failure([&] {
              // Even a well-formed identifier fails, since references are checked for existence
              // and not for their shape.
              records.create(RecordKind::person, std::nullopt, std::nullopt, "B",
                             {{"tasks", JSONValue::Array{"00000000-0000-4000-8000-000000000001"}}}, 2);
            }),
            OvraCoreError::invalidValue("tasks"));
  EXPECT_EQ(failure([&] {
              records.patch(made.change.id(), std::nullopt, {{"tasks", JSONValue(JSONValue::Array{"x"})}}, 3);
            }),
            OvraCoreError::invalidValue("tasks"));
  EXPECT_EQ(records.all().size(), 1u);
}

TEST(RecordOperations, PatchChangesOnlyWhatDiffersAndMakesCatalogueRecords) {
  Records records({}, schema(), catalog());
  const std::string ann = records.create(RecordKind::person, std::nullopt, std::nullopt, "Ann", {}, 1).change.id();
  // Setting the value already held, or clearing one that is not there, yields nullopt rather than
  // an event, so the history gains no empty patches.
  EXPECT_EQ(records.patch(ann, std::nullopt, {{"title", JSONValue("Ann")}}, 2), std::nullopt);
  EXPECT_EQ(records.patch(ann, std::nullopt, {{"phone", std::nullopt}}, 2), std::nullopt);
  EXPECT_EQ(failure([&] { records.patch(ann, std::nullopt, {{"title", JSONValue("  ")}}, 2); }),
            OvraCoreError::emptyTitle());
  // The title is trimmed before it is compared and stored, so " Anna " becomes "Anna", and the
  // event carries just the property that changed.
  const std::optional<RecordEvent> renamed = records.patch(ann, std::nullopt, {{"title", JSONValue(" Anna ")}}, 3);
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->change, RecordChange(RecordChange::Patched{ann, {{"title", "Anna"}}}));

  // Being in the catalogue does not make b2 a record. Without a kind, patch looks among the
  // records and fails; with a kind, the identifier must still be in the catalogue, which "zz" is
  // not.
  EXPECT_EQ(failure([&] { records.patch("b2", std::nullopt, {}, 4); }), OvraCoreError::unknownRecord("b2"));
  EXPECT_EQ(failure([&] { records.patch("zz", RecordKind::board, {}, 4); }), OvraCoreError::unknownRecord("zz"));
  EXPECT_EQ(failure([&] { records.patch("b2", RecordKind::board, {{"title", std::nullopt}}, 4); }),
            OvraCoreError::readOnlyProperty("title"));
  // The project is made in s2, the space of b2, because the board's reference to it is checked
  // against that space.
  const std::string project = records.create(RecordKind::project, std::nullopt, "s2", "P", {}, 5).change.id();
  // The first patch of a catalogue board becomes its creation: the event keeps the identifier b2
  // and has an empty type and no space, since the catalogue supplies both.
  const std::optional<RecordEvent> first = records.patch("b2", RecordKind::board, {{"project", JSONValue(project)}}, 6);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->change, RecordChange(RecordChange::Created{"b2", RecordKind::board, "", std::nullopt,
                                                              {{"project", JSONValue(project)}}}));
  // Now that b2 has a record, the kind can be left out, and clearing the property gives an
  // ordinary patch.
  const std::optional<RecordEvent> second = records.patch("b2", std::nullopt, {{"project", std::nullopt}}, 7);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->change.kind(), RecordChange::Kind::patched);
}

TEST(RecordOperations, RetypeRemoveAndUndo) {
  Records records({}, schema(), catalog());
  const std::string ann = records.create(RecordKind::person, std::nullopt, std::nullopt, "Ann", {}, 1).change.id();
  EXPECT_TRUE(records.retype(ann, "person", 2).empty());
  EXPECT_EQ(failure([&] { records.retype(ann, "robot", 2); }), OvraCoreError::unknownType("robot"));
  // Retyping gives two events: the new type, then a patch with the default of the required "level"
  // that Ann lacks. The optional "badge" is not filled in.
  const std::vector<RecordEvent> retyped = records.retype(ann, "client", 3);
  ASSERT_EQ(retyped.size(), 2u);
  EXPECT_EQ(retyped[0].change, RecordChange(RecordChange::Retyped{ann, "client"}));
  EXPECT_EQ(retyped[1].change, RecordChange(RecordChange::Patched{ann, {{"level", "gold"}}}));
  // This gives b2 a record, so the refusal below is not for want of one: a board's type is not
  // changed through retype, even to one that its space type offers.
  records.patch("b2", RecordKind::board, {{"notes", JSONValue("n")}}, 4);
  EXPECT_EQ(failure([&] { records.retype("b2", "wide", 5); }), OvraCoreError::unknownRecord("b2"));

  records.remove(ann, 6);
  EXPECT_EQ(failure([&] { records.remove(ann, 7); }), OvraCoreError::unknownRecord(ann));

  // Undo of [created a, patched a]: [patched a back to null, removed a].
  Records fresh({}, schema(), catalog());
  const std::vector<RecordEvent> events = {
      created(1, "a", RecordKind::person, "person", std::nullopt, {{"title", "A"}}),
      RecordEvent(2, RecordChange::Patched{"a", {{"phone", "1"}}})};
  // The inverse is worked out from the events alone, as the set is still empty. Changes come in
  // reverse order, and the patch must precede the removal because a patch to a removed record is
  // ignored.
  const auto undo = fresh.inverse(events);
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(*undo, (std::vector<RecordChange>{RecordChange::Patched{"a", {{"phone", nullptr}}},
                                              RecordChange::Removed{"a"}}));
  // Without the creation, neither the events nor the set tell what "phone" held before, so there
  // is no inverse to give.
  EXPECT_EQ(fresh.inverse({RecordEvent(1, RecordChange::Patched{"a", {{"phone", "1"}}})}), std::nullopt);
  EXPECT_TRUE(fresh.all().empty());

  // The events have to be applied before the revert, which acts on the set's current records and
  // returns the events it applied.
  for (const RecordEvent& e : events) fresh.apply(e);
  const std::vector<RecordEvent> reverted = fresh.revert(*undo, 9);
  EXPECT_EQ(reverted.size(), 2u);
  EXPECT_EQ(fresh["a"], nullptr);  // removed, not deleted: a restore brings it back
  fresh.apply(RecordEvent(10, RecordChange::Restored{"a"}));
  // "phone" is absent after the restore, which shows that the undo cleared it before removing the
  // record.
  EXPECT_EQ(fresh["a"]->values, (RecordChange::Values{{"title", "A"}}));
}

TEST(RecordOperations, EmptyTypeSetsFailWithUnknownType) {
  WorkspaceSchema s = schema();
  s.group.types.clear();
  Records records({}, s, catalog());
  // With no types there is no first one to fall back on, so the error names the kind instead of a
  // type.
  EXPECT_EQ(failure([&] { records.create(RecordKind::group, std::nullopt, std::nullopt, "G", {}, 1); }),
            OvraCoreError::unknownType("group"));
  WorkspaceSchema noSpaces(s.person, s.group, {});
  Records bare({}, noSpaces, catalog());
  // "main" is still in the catalogue, so the space is found; what is missing is a space type to
  // take project types from, hence an unknown type and not an unknown space.
  EXPECT_EQ(failure([&] { bare.create(RecordKind::project, std::nullopt, "main", "P", {}, 1); }),
            OvraCoreError::unknownType("project"));
  // Looking up a schema tolerates the missing space types where create does not; the cast discards
  // the result, since the check is just that nothing is thrown.
  EXPECT_NO_THROW((void)bare.schema(RecordKind::board, "main", std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace ovra
