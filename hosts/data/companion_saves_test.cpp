/*
 * Saves hosts and credentials through the companion functions on a real database file and compares
 * the secret jobs they hand back, without running them. The host test makes one good save, one
 * that a trigger refuses and one for an id that does not exist. The credential test follows the
 * key file: pasted, copied in, refused along with its record, and then three failures that must
 * leave the records and the keys folder as they were.
 */
#include "hosts/data/companion_saves.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hosts/database/sqlite.h"
#include "hosts/database/testing/open_data.h"
#include "hosts/model/host_drafts.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::open_data;

namespace fs = std::filesystem;
using keychain::SecretId;

// Copies the secrets into plain strings so that whole job lists can be compared, order included.
// An empty second half is a job that deletes its secret.
std::vector<std::pair<SecretId, std::optional<std::string>>> jobs_of(const CliSave& save) {
  std::vector<std::pair<SecretId, std::optional<std::string>>> out;
  for (const auto& j : save.jobs)
    out.emplace_back(j.id, j.value ? std::optional<std::string>(std::string(j.value->view())) : std::nullopt);
  return out;
}

TEST(CompanionSavesTest, HostSavesCreateTheirGroupsAndHandBackSecretJobs) {
  korvane::testsupport::TempDir dir("korvane-cli-host");
  HostData d = open_data(dir.path() / "korvane.db");
  HostInput draft = *check_host_draft(new_host_draft("web.lan", 22, "alice", false, std::nullopt));
  draft.route = RouteProxy{ProxyKind::Http, "p.lan", 3128, "pu"};
  // The caller picks the ids under which the secrets are kept; save_cli_host passes them on
  // unchanged.
  const auto pw = SecretId::password("alice", "web.lan", 22);
  const auto proxy = SecretId::proxy("pu", "p.lan", 3128);
  CliSave made =
      save_cli_host(d,
                    CliHostChange{draft, MissingGroups{std::nullopt, {"Servers", "Prod"}},
                                  SecretPlan{pw, base::SecretString("s3cret")}, SecretPlan{proxy, ClearSecret{}}},
                    SaveMode::Create, 0);
  ASSERT_TRUE(made.id);
  EXPECT_TRUE(made.notices.empty());
  ASSERT_EQ(d.groups.size(), 2u);
  // Servers is created first and Prod below it, so the second group is the end of the chain and
  // the one the host belongs to.
  EXPECT_EQ(d.find_host(*made.id)->group_id, std::optional<Id>(d.groups[1].id));
  // The host's own password comes before the proxy password, whose ClearSecret turns into a job
  // without a value.
  EXPECT_EQ(jobs_of(made),
            (std::vector<std::pair<SecretId, std::optional<std::string>>>{{pw, "s3cret"}, {proxy, std::nullopt}}));

  // A change the database refuses is rolled back in memory too, and queues no secret.
  const std::string notes_before = d.find_host(*made.id)->notes;
  ASSERT_TRUE(d.db->exec("CREATE TRIGGER keep BEFORE UPDATE ON hosts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  draft.notes = "changed";
  CliSave changed =
      save_cli_host(d, CliHostChange{draft, TopLevel{}, SecretPlan{pw, base::SecretString("new")}, std::nullopt},
                    SaveMode::Update, *made.id);
  EXPECT_FALSE(changed.id);
  EXPECT_TRUE(changed.refused);
  // Just the refusal is left, since change_all_or_nothing drops the other notices of a refused
  // change.
  ASSERT_EQ(changed.notices.size(), 1u);
  EXPECT_EQ(std::get<NotSavedNotice>(changed.notices[0]).operation, StoreOperation::save_host);
  EXPECT_TRUE(changed.jobs.empty());
  EXPECT_EQ(d.find_host(*made.id)->notes, notes_before);
  ASSERT_TRUE(d.db->exec("DROP TRIGGER keep"));

  // The trigger is gone by now. An update of an unknown id saves nothing, and the request to clear
  // the password must not come back as a job.
  CliSave gone = save_cli_host(d, CliHostChange{draft, TopLevel{}, SecretPlan{pw, ClearSecret{}}, std::nullopt},
                               SaveMode::Update, 999);
  EXPECT_FALSE(gone.id);
  EXPECT_TRUE(gone.jobs.empty());
}

TEST(CompanionSavesTest, CredentialSavesKeepTheirKeyFirst) {
  korvane::testsupport::TempDir dir("korvane-cli-credential");
  HostData d = open_data(dir.path() / "korvane.db");
  // Kept keys go into this folder; one of the cases below unsets it to make a pasted key fail.
  d.keys_folder = dir.path() / "keys";
  const fs::path outside = dir.path() / "id_outside";
  std::ofstream(outside) << "key bytes";
  auto key = [](std::string text) { return keys::SecretBytes(text.begin(), text.end()); };

  // A pasted key becomes a private file in the keys folder.
  auto pasted = save_cli_credential(d, SaveMode::Create, 0,
                                    CliCredentialChange{CredentialDraft{"k", "u", {}, CredentialKind::Key},
                                                        key("pasted"), KeepSecret{}, base::SecretString("phrase")});
  ASSERT_TRUE(pasted);
  // Read only until the next save, which may move the stored records.
  const Credential* c = d.find_credential(*pasted->id);
  ASSERT_TRUE(c->key_path);
  EXPECT_EQ(fs::path(*c->key_path).parent_path(), *d.keys_folder);
  // The owner may read and write the file; the group and others get nothing.
  EXPECT_EQ(fs::status(*c->key_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // KeepSecret for the password gives no job, so the passphrase stands alone, filed under the path
  // of the new file.
  EXPECT_EQ(
      jobs_of(*pasted),
      (std::vector<std::pair<SecretId, std::optional<std::string>>>{{SecretId::passphrase(*c->key_path), "phrase"}}));

  // A chosen file is copied in; the password job goes first.
  auto chosen =
      save_cli_credential(d, SaveMode::Create, 0,
                          CliCredentialChange{CredentialDraft{"k2", "u", outside.string(), CredentialKind::Key},
                                              std::nullopt, ClearSecret{}, KeepSecret{}});
  ASSERT_TRUE(chosen);
  const Credential* copied = d.find_credential(*chosen->id);
  // The record must point at the copy and not at the file outside, which the user may move or
  // delete.
  EXPECT_NE(*copied->key_path, outside.string());
  EXPECT_EQ(fs::path(*copied->key_path).parent_path(), *d.keys_folder);
  // Clearing the password gives a job without a value, and the untouched passphrase adds none.
  EXPECT_EQ(jobs_of(*chosen), (std::vector<std::pair<SecretId, std::optional<std::string>>>{
                                  {SecretId::credential(copied->keychain_id), std::nullopt}}));

  // A credential the database refuses leaves neither the record nor its new key file.
  ASSERT_TRUE(d.db->exec("CREATE TRIGGER keep BEFORE INSERT ON credentials BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  {
    const auto before = d.credentials;
    // Counted before and after, so that a key file written for the refused record and then left
    // behind would show.
    const auto files = std::distance(fs::directory_iterator(*d.keys_folder), fs::directory_iterator());
    auto refused = save_cli_credential(d, SaveMode::Create, 0,
                                       CliCredentialChange{CredentialDraft{"k3", "u", {}, CredentialKind::Key},
                                                           key("refused"), KeepSecret{}, base::SecretString("p")});
    // A refusal by the database comes back as a CliSave with its flag set. The error side is for
    // keys that cannot be kept and credentials that are gone.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->refused);
    EXPECT_FALSE(refused->id);
    EXPECT_TRUE(refused->jobs.empty());
    EXPECT_EQ(d.credentials, before);
    EXPECT_EQ(std::distance(fs::directory_iterator(*d.keys_folder), fs::directory_iterator()), files);
  }
  ASSERT_TRUE(d.db->exec("DROP TRIGGER keep"));

  struct Case {
    const char* what;
    std::function<void(HostData&)> prepare;
    SaveMode mode;
    Id id;
    CliCredentialChange change;
    CliCredentialProblem problem;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"an unreadable chosen file", [](HostData&) {}, SaveMode::Create, 0,
       CliCredentialChange{CredentialDraft{"x", "u", (dir.path() / "missing").string(), CredentialKind::Key},
                           std::nullopt, KeepSecret{}, KeepSecret{}},
       CliCredentialProblem::KeyNotCopied});
  cases.push_back(
      {"no keys folder for a pasted key", [](HostData& h) { h.keys_folder.reset(); }, SaveMode::Create, 0,
       CliCredentialChange{CredentialDraft{"x", "u", {}, CredentialKind::Key}, key("k"), KeepSecret{}, KeepSecret{}},
       CliCredentialProblem::KeyNotSaved});
  // The key is sound here, so the unchanged file count shows that the id is checked before any key
  // is written.
  cases.push_back(
      {"an update of a credential that is gone", [](HostData&) {}, SaveMode::Update, 999,
       CliCredentialChange{CredentialDraft{"x", "u", {}, CredentialKind::Key}, key("k"), KeepSecret{}, KeepSecret{}},
       CliCredentialProblem::GoneAfterSave});
  for (auto& item : cases) {
    const auto before = d.credentials;
    const auto keys_folder = d.keys_folder;
    // Names the folder directly, because a case may unset keys_folder before the second count.
    const auto files = std::distance(fs::directory_iterator(dir.path() / "keys"), fs::directory_iterator());
    item.prepare(d);
    auto saved = save_cli_credential(d, item.mode, item.id, std::move(item.change));
    ASSERT_FALSE(saved) << item.what;
    EXPECT_EQ(saved.error().problem, item.problem) << item.what;
    EXPECT_EQ(d.credentials, before) << item.what;  // nothing saved
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "keys"), fs::directory_iterator()), files) << item.what;
    // Put back for the next case, since prepare may have unset it.
    d.keys_folder = keys_folder;
  }
}

}  // namespace
}  // namespace korvane::hosts
