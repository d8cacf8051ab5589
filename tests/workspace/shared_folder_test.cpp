// The shared folder: the group identifier from the bundle, the root under the
// data home (created private), the demo switch and the notification name.
#include "workspace/shared_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/file_error.h"
#include "platform/file_fault_env.h"

namespace ovra {
namespace {

using testing::TempFolder;

// Builds an environment lookup over a fixed map, so each test hands its variables in as an
// argument and the process environment plays no part. The map is moved into the closure, so the
// lookup outlives this call and can be used repeatedly. A name missing from the map gives nullopt,
// while a name stored with empty text gives an empty string; the data home test needs both cases.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Masks the mode with 07777, which drops the file type bits and keeps setuid, setgid and sticky
// beside the usual nine, so comparing with 0700 also shows that none of those is set. A failed
// stat records a test failure but does not stop the test; the zeroed struct then yields 0.
std::uint32_t permissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool isFolder(const std::string& path) { return std::filesystem::is_directory(path); }

// Only text can name a group: a missing value, a number, a boolean and empty text all give
// nullopt. Text that opens with an unexpanded "$(" is refused as well, yet "x$(y)" passes
// unchanged, so a "$(" later in the text does not disqualify it.
TEST(SharedFolder, AppGroupIDOnlyFromAnExpandedText) {
  struct Case {
    std::optional<Bundle::Value> value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {Bundle::Value(42.0), std::nullopt},
      {Bundle::Value(true), std::nullopt},
      {Bundle::Value(std::string()), std::nullopt},
      {Bundle::Value(std::string("$(TeamIdentifierPrefix)group.app")), std::nullopt},
      {Bundle::Value(std::string("group.app.tamrel.ovra")), "group.app.tamrel.ovra"},
      {Bundle::Value(std::string("x$(y)")), "x$(y)"},
  };
  for (const Case& c : cases) {
    Bundle bundle;
    if (c.value) bundle.setInfoValue("AppGroupID", *c.value);
    EXPECT_EQ(SharedFolder::appGroupID(bundle), c.expected);
  }
}

TEST(SharedFolder, CommandLineBundleTakesTheGroupFromItsEnvironment) {
  const Bundle bundle = Bundle::fromEnvironment(environmentOf({{"OVRA_APP_GROUP_ID", "group.x"}}));
  EXPECT_EQ(SharedFolder::appGroupID(bundle), "group.x");
  // Without the variable the bundle must equal a default one, so no empty group entry may be
  // stored for it.
  EXPECT_EQ(Bundle::fromEnvironment(environmentOf({})), Bundle());
  const Bundle unexpanded =
      Bundle::fromEnvironment(environmentOf({{"OVRA_APP_GROUP_ID", "$(GROUP)"}}));
  EXPECT_EQ(SharedFolder::appGroupID(unexpanded), std::nullopt);
}

TEST(SharedFolder, RootIsTheGroupContainerCreatedPrivate) {
  TempFolder home;
  const std::string dataHome = home.file("xdg/data");  // missing parents too
  // HOME points elsewhere, so a root built from it instead of XDG_DATA_HOME would fail the path
  // comparison below.
  const auto environment = environmentOf({{"XDG_DATA_HOME", dataHome}, {"HOME", "/nonexistent"}});

  const std::string root = SharedFolder::url("group.x", environment);
  EXPECT_EQ(root, dataHome + "/group.x");
  EXPECT_TRUE(isFolder(root));
  EXPECT_EQ(permissionsOf(root), 0700u);
  // The mode is checked on every level the call had to create, not just on the last folder.
  EXPECT_EQ(permissionsOf(dataHome), 0700u);
  EXPECT_EQ(permissionsOf(home.file("xdg")), 0700u);
  // A second call finds it; an existing folder keeps its permissions.
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  EXPECT_EQ(SharedFolder::url("group.x", environment), root);
  EXPECT_EQ(permissionsOf(root), 0755u);
}

TEST(SharedFolder, WithoutAContainerTheRootFallsBackButTheNotificationKeepsTheID) {
  TempFolder home;
  const auto environment = environmentOf({{"XDG_DATA_HOME", home.path()}});
  const std::string fallback = home.path() + "/app.tamrel.ovra";
  // No identifier, and identifiers that are no plain folder name: never a
  // path outside the data home.
  const std::optional<std::string> ids[] = {
      std::nullopt, "..", ".", "a/b", "../../etc", std::string(256, 'g'), std::string("a\0b", 3)};
  // The 256-character name is one over the usual 255-byte limit for a file name. The last
  // identifier is built with an explicit length of 3, which keeps its embedded NUL; from a plain
  // literal it would shrink to the valid name "a".
  for (const auto& id : ids) {
    EXPECT_EQ(SharedFolder::url(id, environment), fallback);
  }
  // A single entry after all the calls shows that no refused identifier left a folder of its own
  // in the data home.
  EXPECT_EQ(home.names(), std::vector<std::string>{"app.tamrel.ovra"});
  EXPECT_EQ(SharedFolder::changedNotification(std::nullopt), "app.tamrel.ovra.journal-changed");
  // The notification name is never used as a path, so an identifier refused as a folder name is
  // still kept whole here.
  EXPECT_EQ(SharedFolder::changedNotification("a/b"), "a/b.journal-changed");
  EXPECT_EQ(SharedFolder::changedNotification("group.x"), "group.x.journal-changed");
}

TEST(SharedFolder, DataHomeFollowsTheXDGRule) {
  EXPECT_EQ(AppFolders::dataHome(environmentOf({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})), "/x");
  // A relative XDG_DATA_HOME is ignored as if unset, and so is an empty one below, where the
  // trailing slash of "/h/" must not be doubled.
  EXPECT_EQ(AppFolders::dataHome(environmentOf({{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.local/share");
  EXPECT_EQ(AppFolders::dataHome(environmentOf({{"XDG_DATA_HOME", ""}, {"HOME", "/h/"}})),
            "/h/.local/share");
  // A relative HOME is no base either, so there is no data home at all rather than one that
  // depends on the working directory.
  EXPECT_EQ(AppFolders::dataHome(environmentOf({{"HOME", "h"}})), std::nullopt);
  EXPECT_EQ(AppFolders::dataHome(environmentOf({})), std::nullopt);
}

TEST(SharedFolder, FailsWithTheFileErrorWhenNoRootCanBeHad) {
  EXPECT_THROW(SharedFolder::url(std::nullopt, environmentOf({})), FileError);
  EXPECT_THROW(SharedFolder::dataFolder("g", environmentOf({})), FileError);
  TempFolder home;
  testing::writeBytes(home.file("g"), "a file where the root should be");
  EXPECT_THROW(SharedFolder::url("g", environmentOf({{"XDG_DATA_HOME", home.path()}})), FileError);
  // A data home that cannot be made.
  testing::FaultyEnv env;
  // The injected fault makes mkdir fail whatever rights the user running the test has.
  env.inject(testing::Op::mkdir, testing::Fault::fail(EACCES));
  EXPECT_THROW(SharedFolder::url("g", environmentOf({{"XDG_DATA_HOME", home.file("new")}}), env),
               FileError);
  EXPECT_FALSE(isFolder(home.file("new")));
}

TEST(SharedFolder, DemoMarkerMovesTheDataFolder) {
  TempFolder home;
  const auto environment = environmentOf({{"XDG_DATA_HOME", home.path()}});
  const std::string path = SharedFolder::url("g", environment);
  const OpenFolder root = SharedFolder::openChecked(path);
  EXPECT_FALSE(SharedFolder::isDemo(root));
  // The marker is read through the open folder by isDemo but found from the identifier by
  // dataFolder, so both are checked after each switch.
  EXPECT_EQ(SharedFolder::dataFolder("g", environment), path);

  SharedFolder::setDemo(true, root);
  // Switching on twice must leave the same single empty marker.
  SharedFolder::setDemo(true, root);
  EXPECT_TRUE(SharedFolder::isDemo(root));
  EXPECT_EQ(testing::readBytes(path + "/demo.on"), "");
  EXPECT_EQ(SharedFolder::dataFolder("g", environment), path + "/demo");
  EXPECT_FALSE(isFolder(path + "/demo"));  // not created here

  ASSERT_TRUE(std::filesystem::create_directory(path + "/demo"));
  SharedFolder::setDemo(false, root);
  SharedFolder::setDemo(false, root);  // no marker: nothing happens
  EXPECT_FALSE(SharedFolder::isDemo(root));
  EXPECT_EQ(SharedFolder::dataFolder("g", environment), path);
  EXPECT_TRUE(isFolder(path + "/demo"));  // left as it was

  // Any kind of item switches the demo on; switching off removes an empty
  // folder too, and leaves one that holds something.
  ASSERT_TRUE(std::filesystem::create_directory(path + "/demo.on"));
  EXPECT_TRUE(SharedFolder::isDemo(root));
  SharedFolder::setDemo(false, root);
  EXPECT_FALSE(SharedFolder::isDemo(root));
  ASSERT_TRUE(std::filesystem::create_directory(path + "/demo.on"));
  testing::writeBytes(path + "/demo.on/x", "");
  // A folder that holds something cannot be removed by rmdir, so the call returns quietly and the
  // demo stays on; callers who need to know must ask isDemo afterwards.
  SharedFolder::setDemo(false, root);
  EXPECT_TRUE(SharedFolder::isDemo(root));
}

TEST(SharedFolder, SetDemoSwallowsFailures) {
  // Every call inside the folder fails.
  class Refusing : public EnvWrapper {
   public:
    Refusing() : EnvWrapper(Env::posix()) {}
    SysResult openAt(int, const std::string&, int, mode_t) override { return SysResult::failure(EACCES); }
    SysResult unlinkAt(int, const std::string&) override { return SysResult::failure(EPERM); }
    SysResult rmdirAt(int, const std::string&) override { return SysResult::failure(EACCES); }
  } env;
  TempFolder root;
  SharedFolder::setDemo(true, root.open(env));
  EXPECT_TRUE(root.names().empty());
  // Made directly through the file system, past the refusing environment, so that there is a
  // marker for the next call to fail on.
  ASSERT_TRUE(std::filesystem::create_directory(root.file("demo.on")));
  SharedFolder::setDemo(false, root.open(env));
  EXPECT_EQ(root.names(), std::vector<std::string>{"demo.on"});
}

}  // namespace
}  // namespace ovra
