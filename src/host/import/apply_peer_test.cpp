// An imported host logs in: its key, named outside the keys folder, is copied in, kept
// private, and used by the saved credential against a real server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/import/matching.h"
#include "host/import/plan.h"
#include "host/import/source_reader.h"
#include "hosts/data/startup.h"
#include "hosts/target/connection_target.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

namespace fs = std::filesystem;

// Runs the whole import chain in order: the config is read into a candidate, the candidate becomes
// a row, the rows become a plan, and applying the plan fills the store that the connection target
// is then built from. Each ASSERT guards the indexing or dereference after it.
TEST(ImportApplyPeerTest, AnImportedHostLogsInWithItsCopiedKey) {
  testsupport::SshdServer server;
  testsupport::TempDir dir("korvane-import-apply");
  // The key starts outside data/keys, so finding it there later shows that applying the plan
  // copied it.
  const fs::path key = dir.path() / "elsewhere" / "loop_key";
  fs::create_directories(key.parent_path());
  fs::copy_file(server.client_key(), key);
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path config =
      dir.write("home/.ssh/config", "Host loop\n  HostName 127.0.0.1\n  Port " + std::to_string(server.port()) +
                                        "\n  User " + server.user() + "\n  IdentityFile " + key.string() + "\n");

  auto read = read_import_source(ImportSource::SshConfig, config, config.parent_path());
  const auto* found = std::get_if<ImportFound>(&read);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->candidates.size(), 1u);
  auto started = hosts::start_host_data(dir.path() / "data");
  hosts::HostData& d = started.data;
  const std::vector<ImportRow> rows = {import_row_of(d, found->candidates[0], false)};
  // The store starts without credentials, so no saved one can match and the row must ask for a new
  // key credential.
  ASSERT_TRUE(std::holds_alternative<auth::NewKeyCredential>(rows[0].auth));
  auto plan = build_import_plan(d, rows);
  ASSERT_TRUE(plan);
  const auto result = apply_import_plan(d, std::move(*plan));
  ASSERT_TRUE(result.saved);
  ASSERT_EQ(d.credentials.size(), 1u);

  const fs::path copy = *d.credentials[0].key_path;
  EXPECT_EQ(copy.parent_path(), dir.path() / "data" / "keys");
  // The mask 0777 drops the file type bits from st_mode; 0600 leaves reading and writing to the
  // owner alone.
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A credential still pointing at the original path would now fail to log in.
  fs::remove(key);  // the login needs only the copy

  ssh::testing::PeerWorld world;
  // Answers every connection prompt with trust, so a question about the new server's host key
  // cannot stop the login.
  ssh::testing::TestClient client(
      [](const ssh::ConnectionPrompt&) { return std::optional(ssh::PromptAnswer::trust()); });
  auto target = hosts::ssh_target_of(d, d.hosts.at(0));
  ASSERT_TRUE(target);
  auto connected = client.connect(world.request, *target);
  EXPECT_TRUE(connected) << connected.error().full_text() << server.log();
}

}  // namespace
}  // namespace korvane::host
