/*
 * Runs changes that a trigger in a real database file refuses, and checks that
 * change_all_or_nothing leaves no trace of them. Each case opens its own file, fills it with rows
 * that hang on one host, installs the trigger and takes a snapshot of the rows in memory.
 * Afterwards that snapshot is compared with the live data and with a second load of the same file,
 * which covers the rollback in memory and the one on disk.
 */
#include "hosts/data/all_or_nothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/data/store_ops.h"
#include "hosts/database/sqlite.h"
#include "hosts/model/host_drafts.h"
#include "hosts/database/testing/open_data.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::open_data;

namespace fs = std::filesystem;

// Dereferences the result without a test, so the address must be one that check_host_draft
// accepts.
HostInput host_input(const std::string& address) {
  return *check_host_draft(new_host_draft(address, 22, "me", false, std::nullopt));
}

ForwardDraft forward_of(Id host) {
  ForwardDraft draft;
  draft.host_id = host;
  draft.name = "web";
  draft.bind_host = "127.0.0.1";
  draft.bind_port = 8080;
  draft.target = ForwardTarget{"127.0.0.1", 80};
  return draft;
}

// What a restart would load, as the data keeps it.
struct Rows {
  std::vector<Group> groups;
  std::vector<Host> hosts;
  std::vector<Credential> credentials;
  std::vector<Forward> forwards;
  std::vector<SnippetCategory> categories;
  std::vector<Snippet> snippets;
  std::vector<AiProvider> providers;
  std::vector<Id> recent;
  std::map<std::pair<Id, Side>, std::vector<std::string>> bookmarks;
  // Compares every member, so a further list of rows is covered only once it is added here and in
  // rows_of.
  bool operator==(const Rows&) const = default;
};

// Filled by position: the order must follow the members of Rows.
Rows rows_of(const HostData& d) {
  return {d.groups,   d.hosts,        d.credentials, d.forwards, d.snippet_categories,
          d.snippets, d.ai_providers, d.recent,      d.bookmarks};
}

struct RefusedCase {
  const char* name;
  const char* refusal;  // the trigger that makes the database refuse the change
  std::function<void(HostData&, Id host)> change;
};

// Whatever a refused change touched, memory is as the database kept it, and the observers
// hear that what they saw meanwhile is gone.
TEST(AllOrNothingTest, ARefusedChangeLeavesMemoryAsTheDatabaseKeptIt) {
  // The last two cases have writes that the trigger lets through before the refused host, so rows
  // already accepted must be undone as well.
  const RefusedCase cases[] = {
      {"a host deleted with its forward, snippet, bookmark and recent place",
       "CREATE TRIGGER keep BEFORE DELETE ON hosts BEGIN SELECT RAISE(ABORT, 'kept'); END;",
       [](HostData& d, Id host) { EXPECT_TRUE(delete_host(d, host)); }},
      {"a forward and a group, then a refused host",
       "CREATE TRIGGER keep BEFORE INSERT ON hosts BEGIN SELECT RAISE(ABORT, 'kept'); END;",
       [](HostData& d, Id host) {
         EXPECT_TRUE(add_forward(d, forward_of(host)));
         add_group(d, "Later", std::nullopt);
         (void)add_host(d, host_input("refused.lan"));
       }},
      {"a snippet folder, a snippet and a model service, then a refused host",
       "CREATE TRIGGER keep BEFORE INSERT ON hosts BEGIN SELECT RAISE(ABORT, 'kept'); END;",
       [](HostData& d, Id) {
         const Id folder = add_snippet_category(d, "Ops", std::nullopt);
         add_snippet(d, SnippetDraft{folder, ScopeEveryHost{}, "up", "uptime", false});
         add_ai_provider(d, {"Local", ProviderProtocol::OpenAi, "http://127.0.0.1:1", {"m"}, {}});
         (void)add_host(d, host_input("refused.lan"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("korvane-all-or-nothing");
    const fs::path file = dir.path() / "korvane.db";
    HostData d = open_data(file);
    const Id host = *add_host(d, host_input("web.lan"));
    ASSERT_TRUE(add_forward(d, forward_of(host)));
    add_snippet(d, SnippetDraft{std::nullopt, ScopeHost{host}, "logs", "journalctl", false});
    ASSERT_TRUE(add_bookmark(d, host, Side::Remote, "/srv"));
    mark_host_connected(d, host);
    // Installed after the setup rows, because a trigger on host inserts would refuse web.lan too.
    ASSERT_TRUE(d.db->exec(c.refusal));
    const Rows before = rows_of(d);
    const auto counter = d.change_counter;
    // Emptied so that the last check sees only what the refused change queued.
    d.changes.clear();

    const AllOrNothing done = change_all_or_nothing(d, [&] { c.change(d, host); });

    EXPECT_FALSE(done.saved);
    ASSERT_FALSE(done.notices.empty());
    EXPECT_TRUE(std::ranges::all_of(done.notices, is_refusal));
    EXPECT_TRUE(rows_of(d) == before) << "memory shows what the database refused";
    // The second load reads the file itself, so a write that was committed before the refusal
    // would show here.
    EXPECT_TRUE(rows_of(open_data(file)) == before) << "the database kept part of the change";
    EXPECT_GT(d.change_counter, counter);
    EXPECT_FALSE(d.changes.empty());
  }
}

}  // namespace
}  // namespace korvane::hosts
