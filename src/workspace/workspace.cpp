#include "workspace/workspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "graph/meta.h"
#include "journal/graph_cache.h"
#include "model/markup.h"
#include "platform/file_descriptor.h"
#include "platform/whole_file.h"
#include "workspace/focus_task.h"
#include "workspace/legacy_migration.h"
#include "workspace/shared_folder.h"

namespace ovra {

Workspace::Workspace(std::string folder) : Workspace(std::move(folder), Options()) {}

Workspace::Workspace(std::string folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)) {
  if (options_.env == nullptr) options_.env = &Env::posix();
}

GraphStore Workspace::store() const {
  return GraphStore(folder_, GraphStore::fileName,
                    GraphStore::Options{options_.env, options_.flush});
}

GraphStore Workspace::journal() const { return journal(openFolder()); }

GraphStore Workspace::journal(const OpenFolder& folder) const {
  return store().anchoredTo(folder.shared());
}

Date Workspace::now() const {
  if (options_.clock) return options_.clock();
  return currentDate();
}

OvraCoreError Workspace::coreError(const GraphError& error) {
  if (const auto* corrupt = error.as<GraphError::CorruptJournal>()) {
    return OvraCoreError::corruptJournal(corrupt->line);
  }
  if (const auto* storage = error.as<GraphError::Storage>()) {
    return OvraCoreError::storage(storage->text);
  }
  return OvraCoreError::graph(error);
}

// ---- Loading -------------------------------------------------------------

namespace {

OvraCoreError storageAt(const std::string& path, const std::string& cause) {
  return OvraCoreError::storage(path + ": " + cause);
}

}  // namespace

OpenFolder Workspace::openFolder() const {
  if (options_.opened) return *options_.opened;
  if (!options_.inSharedRoot) return SharedFolder::openChecked(folder_, env());
  const OpenFolder root = SharedFolder::openChecked(parentFolder(folder_), env());
  return SharedFolder::openChecked(root, lastComponent(folder_));
}

void Workspace::ensureJournal(const GraphStore& journal, const OpenFolder& folder) const {
  FileStatus status;
  if (SysResult r = journal.status(status, false); r.ok()) {
    // Appends would go wherever a link leads: the journal is a file of its own.
    if (status.isSymbolicLink()) throw storageAt(journal.fileURL(), std::string(kLinkNotFile));
    return;
  } else if (r.error != ENOENT) {
    // Only a journal that is not there is missing: anything else is no cue
    // to start afresh.
    throw storageAt(journal.fileURL(), systemErrorText(r.error));
  }
  // The older format's files are many and read by path: through the
  // process's own descriptor of the folder, which leads nowhere else.
  const std::string through = descriptorPath(folder.descriptor()).value_or(folder_);
  Graph initial = LegacyMigration::hasLegacy(through, env())
                      ? LegacyMigration::graph(through, now(), env())
                      : Markup::fresh(now());
  // A journal another process created meanwhile is kept (create() reports
  // false); loading goes on with whichever file exists.
  mapped([&] {
    return journal.create(
        std::vector<GraphEvent>(initial.events().begin(), initial.events().end()));
  });
}

void Workspace::upkeep(Graph& graph, GraphStore::Session& session) const {
  std::vector<GraphEvent> appended;
  if (std::vector<GraphChange> upgrades = Markup::upgrade(graph); !upgrades.empty()) {
    try {
      appended = graph.perform(upgrades, Meta::origin).events;
    } catch (const GraphError&) {
      // Skipped: the graph stays as read, and the next load tries again.
    }
  }
  for (GraphChange& change : Markup::seed(graph)) {
    GraphEvent event(now(), std::move(change));  // one reading of the clock per change
    try {
      graph.apply(event);
    } catch (const GraphError&) {
      continue;  // not appended either: it would fail again at every load
    }
    appended.push_back(std::move(event));
  }
  mapped([&] { session.append(appended); });
}

Workspace::Held Workspace::hold() const {
  OpenFolder folder = openFolder();
  const GraphStore journal = this->journal(folder);
  ensureJournal(journal, folder);
  GraphStore::Session session = mapped([&] { return journal.openSession(); });
  Graph graph = mapped([&] { return GraphCache::shared().graph(session); });
  upkeep(graph, session);
  return Held{std::move(folder), std::move(session), std::move(graph)};
}

OvraGraph Workspace::load() const {
  const OpenFolder folder = openFolder();
  const GraphStore journal = this->journal(folder);
  ensureJournal(journal, folder);
  Graph graph = mapped([&] { return GraphCache::shared().graph(journal); });
  // An up-to-date journal needs no writer's lock. Otherwise the journal is
  // read again under the lock, so that what is appended fits it as it stands.
  if (Markup::upgrade(graph).empty() && Markup::seed(graph).empty()) {
    return OvraGraph(std::move(graph));
  }
  return OvraGraph(std::move(hold().graph));
}

// ---- Performing ------------------------------------------------------------

GraphTransaction Workspace::perform(const std::vector<GraphChange>& changes, Date at) const {
  Held held = hold();
  GraphTransaction transaction = mapped([&] { return held.graph.perform(changes, at); });
  mapped([&] { held.session.append(transaction.events); });
  return transaction;
}

}  // namespace ovra
