// The workspace folder and its journal as another local user would meet them:
// a folder of theirs, a folder they may write into, a journal planted as a
// link; and a journal whose status cannot be read. Each is refused with a
// storage error naming the path, and nothing is written anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_error.h"
#include "journal/graph_store.h"
#include "model/markup.h"
#include "platform/env.h"
#include "platform/faked_status_env.h"
#include "platform/file_fault_env.h"
#include "platform/group_database_env.h"
#include "workspace/workspace.h"
#include "workspace/workspace_fixture.h"

namespace ovra {
namespace {

using testing::GroupDatabaseEnv;
using testing::Op;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

// The storage text `load` fails with, or "" (and a test failure) when it does not.
std::string storageText(const std::function<void()>& load) {
  try {
    load();
  } catch (const OvraCoreError& e) {
    if (const auto* storage = e.as<OvraCoreError::Storage>()) return storage->description;
    ADD_FAILURE() << "not storage: " << e.what();
    return "";
  }
  ADD_FAILURE() << "loaded";
  return "";
}

// The Env of one case: its group database puts another user in every group,
// so that a folder its group may write is one others may write on every
// machine, and it reports the owners a case fakes (only root may give a
// folder away, and an ordinary user must meet the case all the same).
struct SharedGroups {
  GroupDatabaseEnv groups{GroupDatabaseEnv::shared()};
  testing::FakedStatusEnv env{groups};

  Workspace::Options options() {
    Workspace::Options options = fixture::options(1);
    options.env = &env;
    return options;
  }
};

// What another user may have done to a folder, and the cause it is refused for.
struct Untrusted {
  const char* name;
  std::function<void(const std::string&, testing::FakedStatusEnv&)> prepare;
  std::string cause;
};

const std::vector<Untrusted>& untrustedFolders() {
  static const std::vector<Untrusted> cases = {
      {"another user's",
       [](const std::string& f, testing::FakedStatusEnv& env) { env.fakeOwner(f, testing::anotherUser()); },
       "the folder belongs to another user"},
      {"writable by all",
       [](const std::string& f, testing::FakedStatusEnv&) { ASSERT_EQ(::chmod(f.c_str(), 0777), 0); },
       "other users may write into the folder"},
      {"writable by the group",
       [](const std::string& f, testing::FakedStatusEnv&) { ASSERT_EQ(::chmod(f.c_str(), 0770), 0); },
       "other users may write into the folder"},
  };
  return cases;
}

TEST(WorkspaceTrust, FoldersOthersOwnOrMayWriteAreRefused) {
  for (const Untrusted& c : untrustedFolders()) {
    TempFolder temp;
    const std::string folder = temp.file("app.group");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    SharedGroups shared;
    c.prepare(folder, shared.env);
    EXPECT_EQ(storageText([&] { (void)Workspace(folder, shared.options()).load(); }),
              folder + ": " + c.cause)
        << c.name;
    EXPECT_EQ(storageText([&] { (void)Workspace(folder, shared.options()).perform({}, 1); }),
              folder + ": " + c.cause)
        << c.name;
    EXPECT_EQ(temp.names(), std::vector<std::string>{"app.group"}) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name;
  }
}

TEST(WorkspaceTrust, AJournalPlantedAsALinkIsNeverWrittenThrough) {
  TempFolder temp;
  const std::string folder = temp.file("app.group");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string precious = temp.file("thesis.txt");
  writeBytes(precious, "chapter one\nchapter two, unfinished");
  ASSERT_EQ(::symlink(precious.c_str(), (folder + "/graph.jsonl").c_str()), 0);

  EXPECT_EQ(storageText([&] { (void)Workspace(folder, fixture::options(1)).load(); }),
            folder + "/graph.jsonl: a symbolic link, not a regular file");
  EXPECT_EQ(storageText([&] { (void)Workspace(folder, fixture::options(1)).perform({}, 1); }),
            folder + "/graph.jsonl: a symbolic link, not a regular file");
  // The journal's own appends refuse it too, whoever calls them.
  EXPECT_THROW(GraphStore(folder).append(fixture::eventsOf(Markup::fresh(1))), GraphError);
  EXPECT_THROW(GraphStore(folder).openSession(), GraphError);
  EXPECT_EQ(readBytes(precious), "chapter one\nchapter two, unfinished");
}

// With the sample on, whoever may write the shared root could swap the
// sample folder or the marker under the user: the root passes the rule as
// well, whatever the sample folder is like, and the sample folder is reached
// from the root without following a link (the root itself may be one).
TEST(WorkspaceTrust, TheSharedRootAboveTheSampleFolderIsUnderTheSameRule) {
  const auto sampleIn = [](const std::string& root, SharedGroups& shared) {
    Workspace::Options options = shared.options();
    options.inSharedRoot = true;
    return Workspace(root + "/demo", options);
  };
  for (const Untrusted& c : untrustedFolders()) {
    TempFolder temp;
    const std::string root = temp.file("app.group");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/demo").c_str(), 0700), 0);
    writeBytes(root + "/demo.on", "");
    SharedGroups shared;
    c.prepare(root, shared.env);
    EXPECT_EQ(storageText([&] { (void)sampleIn(root, shared).load(); }), root + ": " + c.cause) << c.name;
    EXPECT_EQ(storageText([&] { (void)sampleIn(root, shared).perform({}, 1); }), root + ": " + c.cause)
        << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(root + "/demo")) << c.name;
  }

  TempFolder temp;
  SharedGroups shared;
  const std::string synced = temp.file("synced"), elsewhere = temp.file("elsewhere");
  for (const std::string& f : {synced, synced + "/demo", elsewhere}) {
    ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
  }
  const std::string root = temp.file("app.group");
  ASSERT_EQ(::symlink(synced.c_str(), root.c_str()), 0);
  // The sample folder under the rule of its own.
  ASSERT_EQ(::chmod((synced + "/demo").c_str(), 0777), 0);
  EXPECT_EQ(storageText([&] { (void)sampleIn(root, shared).load(); }),
            root + "/demo: other users may write into the folder");
  ASSERT_EQ(::chmod((synced + "/demo").c_str(), 0700), 0);
  EXPECT_TRUE(sampleIn(root, shared).load().graph().node(Markup::mainBoard).has_value());
  EXPECT_FALSE(readBytes(synced + "/demo/graph.jsonl").empty());
  // A link at the sample's name, even to a folder of the user's, is not it.
  std::filesystem::rename(synced + "/demo", synced + "/demo.moved");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (synced + "/demo").c_str()), 0);
  EXPECT_EQ(storageText([&] { (void)sampleIn(root, shared).load(); }),
            root + "/demo: " + std::string(std::strerror(ENOTDIR)));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// A folder its group may write is the user's own when the group is the
// user's alone (a user private group, which a umask of 002 expects): the
// workspace is kept in it. A group with another member or none, and a folder
// others may write whatever its group, are refused as before.
TEST(WorkspaceTrust, AFolderOnlyTheUsersPrivateGroupMayWriteIsTheUsers) {
  using Members = GroupDatabaseEnv::Members;
  using Users = GroupDatabaseEnv::Users;
  const std::uint32_t me = ::geteuid(), other = testing::anotherUser();
  struct Case {
    const char* name;
    mode_t bits;
    Members members;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"the user's private group", 0770, Users{me}, true},
      {"a group with another member", 0770, Users{me, other}, false},
      {"another user's group", 0770, Users{other}, false},
      {"a group with no member", 0770, Users{}, false},
      {"writable by all, the user's private group", 0777, Users{me}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string folder = temp.file("app.group");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.bits), 0);
    GroupDatabaseEnv env([&](std::uint32_t) { return c.members; });
    Workspace::Options options = fixture::options(1);
    options.env = &env;
    if (c.accepted) {
      EXPECT_TRUE(Workspace(folder, options).load().graph().node(Markup::mainBoard).has_value());
      EXPECT_FALSE(readBytes(folder + "/graph.jsonl").empty());
    } else {
      EXPECT_EQ(storageText([&] { (void)Workspace(folder, options).load(); }),
                folder + ": other users may write into the folder");
      EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
  }
}

// A link to the workspace folder is followed: users keep it in a synced folder.
TEST(WorkspaceTrust, ALinkToTheFolderIsFollowed) {
  TempFolder temp;
  const std::string folder = temp.file("synced");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(folder.c_str(), temp.file("app.group").c_str()), 0);
  const OvraGraph graph = Workspace(temp.file("app.group"), fixture::options(1)).load();
  EXPECT_TRUE(graph.graph().node(Markup::mainBoard).has_value());
  EXPECT_FALSE(readBytes(folder + "/graph.jsonl").empty());
}

// The way to the workspace folder: whoever may write into a folder on it
// could rename the user's folder away and put a link to another folder of
// the user's at its name (in a sticky folder, a link of their own made
// first). Such a way is refused before the folder is judged, naming the
// folder on the way; the user's own link in a sticky folder is followed.
TEST(WorkspaceTrust, AWayAnotherUserCouldHaveChangedIsRefused) {
  TempFolder temp;
  const std::string base = std::filesystem::canonical(temp.path()).string();
  for (const char* name : {"open", "open/app.group", "sticky", "private", "synced"}) {
    ASSERT_EQ(::mkdir((base + "/" + name).c_str(), 0700), 0) << name;
  }
  ASSERT_EQ(::symlink((base + "/private").c_str(), (base + "/sticky/app.group").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/synced").c_str(), (base + "/sticky/mine").c_str()), 0);
  testing::FakedStatusEnv env;
  env.fakePermissions(base + "/open", 0777);
  env.fakePermissions(base + "/sticky", 01777);
  env.fakeOwner(base + "/sticky/app.group", testing::anotherUser());
  Workspace::Options options = fixture::options(1);
  options.env = &env;

  EXPECT_EQ(storageText([&] { (void)Workspace(base + "/open/app.group", options).load(); }),
            base + "/open: other users may write into the folder, and it is not sticky");
  EXPECT_EQ(
      storageText([&] { (void)Workspace(base + "/sticky/app.group", options).perform({}, 1); }),
      base + "/sticky: other users may write into the folder, and \"app.group\" in it belongs to another user");
  EXPECT_TRUE(std::filesystem::is_empty(base + "/private"));
  EXPECT_TRUE(std::filesystem::is_empty(base + "/open/app.group"));

  const OvraGraph graph = Workspace(base + "/sticky/mine", options).load();
  EXPECT_TRUE(graph.graph().node(Markup::mainBoard).has_value());
  EXPECT_FALSE(readBytes(base + "/synced/graph.jsonl").empty());
}

// Renames the workspace folder away just after it was opened for its check
// and leaves a link to another folder of the user's at its path, as another
// user who may write into the folder above could.
class SwappingEnv : public EnvWrapper {
 public:
  SwappingEnv(std::string folder, std::string elsewhere)
      : EnvWrapper(Env::posix()), folder_(std::move(folder)), elsewhere_(std::move(elsewhere)) {}
  SysResult open(const std::string& path, int flags, mode_t mode = 0) override {
    return swappedAfter(EnvWrapper::open(path, flags, mode), path == folder_, flags);
  }
  // The folder is reached by its name in the folder above it, too.
  SysResult openAt(int folder, const std::string& name, int flags, mode_t mode = 0) override {
    return swappedAfter(EnvWrapper::openAt(folder, name, flags, mode),
                        name == std::filesystem::path(folder_).filename(), flags);
  }

 private:
  SysResult swappedAfter(const SysResult& opened, bool isTheFolder, int flags) {
    if (opened.ok() && isTheFolder && (flags & O_DIRECTORY) != 0) {
      EXPECT_EQ(::rename(folder_.c_str(), (folder_ + ".moved").c_str()), 0);
      EXPECT_EQ(::symlink(elsewhere_.c_str(), folder_.c_str()), 0);
    }
    return opened;
  }

  std::string folder_;
  std::string elsewhere_;
};

// The journal is reached inside the folder that was checked: a folder
// swapped at the path afterwards gets nothing written into it, on the first
// run as on a batch.
TEST(WorkspaceTrust, AFolderSwappedAfterItsCheckCannotRedirectTheJournal) {
  TempFolder temp;
  const std::string folder = temp.file("app.group");
  const std::string elsewhere = temp.file("elsewhere");
  for (const std::string& f : {folder, elsewhere}) ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
  Workspace::Options options = fixture::options(1);

  SwappingEnv firstRun(folder, elsewhere);
  options.env = &firstRun;
  const OvraGraph graph = Workspace(folder, options).load();
  EXPECT_TRUE(graph.graph().node(Markup::mainBoard).has_value());
  EXPECT_FALSE(readBytes(folder + ".moved/graph.jsonl").empty());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  // Back in place, then swapped again while a batch is performed.
  ASSERT_EQ(::unlink(folder.c_str()), 0);
  ASSERT_EQ(::rename((folder + ".moved").c_str(), folder.c_str()), 0);
  const std::size_t before = GraphStore(folder).load().size();
  SwappingEnv batch(folder, elsewhere);
  options.env = &batch;
  Workspace(folder, options).perform(fixture::boardChanges("b2", "space:main"), 2);
  EXPECT_EQ(GraphStore(folder + ".moved").load().size(), before + 2);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Repoints a link to the workspace folder at a folder everyone may write
// into when the journal is first locked, after the folder was checked: as
// another user could, were the link theirs to change.
class RepointedAtTheLock : public EnvWrapper {
 public:
  explicit RepointedAtTheLock(const testing::SyncedLink& link) : EnvWrapper(Env::posix()), link_(link) {}
  SysResult flock(int fd, int operation) override {
    if (!std::exchange(repointed, true)) link_.repoint();
    return EnvWrapper::flock(fd, operation);
  }
  bool repointed = false;

 private:
  const testing::SyncedLink& link_;
};

// Every state file of the folder ("current.json" read, "focus.json" and
// "current.json" written) is reached in the folder checked: a link repointed
// afterwards leads neither a read nor a write elsewhere, and a file planted
// there is never read.
TEST(WorkspaceTrust, TheStateFilesStayInTheFolderChecked) {
  TempFolder temp;
  const testing::SyncedLink way(temp, "app.group");
  const std::string &synced = way.synced, &open = way.open, &link = way.link;
  Workspace(link, fixture::options(1)).perform(fixture::boardChanges("b2", "space:main"), 2);
  writeBytes(open + "/current.json", R"({"board":"b2"})");
  const auto repointed = [&](const std::function<void(const Workspace&)>& step) {
    way.restore();
    RepointedAtTheLock env(way);
    Workspace::Options options = fixture::options(3);
    options.env = &env;
    step(Workspace(link, options));
    EXPECT_TRUE(env.repointed);
  };

  repointed([](const Workspace& w) {
    w.perform([](Board& board) {
      JournalEvent added = board.add("Write", {}, std::nullopt, 3);
      JournalEvent started = board.move(*added.change.taskID(), Stage::active, std::nullopt, 3);
      return std::vector<JournalEvent>{std::move(added), std::move(started)};
    });
  });
  // The scope of the folder checked ("main"), not the planted one.
  const std::string focus = readBytes(synced + "/focus.json");
  EXPECT_NE(focus.find(R"("boardID" : "main")"), std::string::npos) << focus;
  EXPECT_NE(focus.find(R"("title" : "Write")"), std::string::npos) << focus;

  repointed([](const Workspace& w) { w.select("b2"); });
  EXPECT_EQ(readBytes(synced + "/current.json"), R"({"board":"b2"})");
  EXPECT_FALSE(std::filesystem::exists(synced + "/focus.json"));  // no task in progress on b2

  std::vector<std::string> planted;
  for (const auto& entry : std::filesystem::directory_iterator(open)) {
    planted.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(planted, std::vector<std::string>{"current.json"});
}

// A folder the caller opened and checked once (as the command host does) is
// where every operation works: its path leading elsewhere afterwards changes
// nothing, and the folder is not walked to again.
TEST(WorkspaceTrust, AFolderOpenedByTheCallerServesEveryOperation) {
  TempFolder temp;
  const std::string synced = temp.file("synced"), other = temp.file("other");
  const std::string link = temp.file("app.group");
  for (const std::string& f : {synced, other}) ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(synced.c_str(), link.c_str()), 0);
  Workspace::Options options = fixture::options(1);
  options.opened = temp.open("synced");
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  const Workspace workspace(link, options);
  workspace.perform(fixture::boardChanges("b2", "space:main"), 2);
  workspace.select("b2");
  EXPECT_EQ(readBytes(synced + "/current.json"), R"({"board":"b2"})");
  EXPECT_EQ(workspace.chosenScope(), "b2");
  EXPECT_TRUE(workspace.load().graph().node(GraphID("b2")).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(other));
}

// Only a journal that is not there is missing: a status that cannot be read
// (an unreadable folder) is a storage error naming the journal, and no first
// run is attempted over it.
TEST(WorkspaceTrust, AnUnreadableJournalIsNotTakenForAMissingOne) {
  TempFolder folder;
  (void)Workspace(folder.path(), fixture::options(1)).load();
  const std::string before = readBytes(folder.file("graph.jsonl"));
  testing::FaultyEnv env;
  for (Op op : {Op::stat, Op::lstat, Op::open}) {
    env.inject(op, testing::Fault::fail(EACCES).on("graph.jsonl"));
  }
  Workspace::Options options = fixture::options(2);
  options.env = &env;
  EXPECT_EQ(storageText([&] { (void)Workspace(folder.path(), options).load(); }),
            folder.file("graph.jsonl") + ": " + systemErrorText(EACCES));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"graph.jsonl"});
  EXPECT_EQ(readBytes(folder.file("graph.jsonl")), before);
}

}  // namespace
}  // namespace ovra
