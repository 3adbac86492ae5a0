/*
 * Runs the blocking sync steps against in-memory credential stores and folder stores in temporary
 * directories, so neither a real keychain nor a server takes part. The credential store carries
 * state from step to step: set-up leaves a key ring there, the password change replaces it, and
 * load_key_ring reads it back. Failures are checked by the error alternative, code or reason that
 * comes back, since callers tell the cases apart by it. Fakes for the store opener and the store
 * itself record what the steps passed or asked for.
 */
#include "hosts/sync/blocking_steps.h"

#include <gtest/gtest.h>

#include "hosts/sync/testing/round_testing.h"
#include "hosts/sync/setup.h"
#include "sync/testing/test_source.h"

namespace korvane::hosts::sync_worker {
namespace {

using keychain::SecretId;
using testing::is_done;

TEST(GenerateSyncPassword, FourGroupsOfFiveFromTheAlphabet) {
  for (int i = 0; i < 20; ++i) {
    const base::SecretString password = generate_sync_password();
    const std::string_view text = password.view();
    // Four groups of five and three separators: 4 * 5 + 3 = 23. A wrong length ends the test here,
    // before the loop below judges positions that would no longer line up.
    ASSERT_EQ(text.size(), 23u);
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Of the indexes 0 to 22, only 5, 11 and 17 leave remainder 5, which are the gaps between
      // the groups.
      if (k % 6 == 5) {
        EXPECT_EQ(text[k], '-') << text;
      } else {
        // The alphabet has no i, l, o, 0 or 1, which are easily mistaken for one another when
        // typed by hand.
        EXPECT_NE(std::string_view("abcdefghjkmnpqrstuvwxyz23456789").find(text[k]), std::string_view::npos) << text;
      }
    }
  }
}

TEST(LoadKeyRing, AnUnreadableEntryIsNoKeyringNotAKeychainFailure) {
  keychain::MemoryCredentialStore secrets;
  EXPECT_TRUE(std::holds_alternative<error::NoKeyring>(load_key_ring(secrets).error()));
  // The first text holds characters outside the base64 alphabet and the last has seven characters,
  // not a multiple of four. The middle one is well formed, so its refusal must come from the
  // decoded content.
  for (const char* text : {"not base64!", "QUJD", "QUJDRA="}) {
    ASSERT_TRUE(secrets.store(SecretId::sync_keyring(), base::SecretString(text)));
    EXPECT_TRUE(std::holds_alternative<error::NoKeyring>(load_key_ring(secrets).error())) << text;
  }
}

TEST(SyncWorkerOpen, AFolderNeedsNoLoginAndARemoteOneItsSavedLogin) {
  sync::testing::TempFolder folder;
  keychain::MemoryCredentialStore secrets;
  std::vector<std::optional<std::string>> logins;
  SyncWorkerConfig config;
  config.open_store =
      [&](const sync::SyncLocation&,
          const base::SecretString* login) -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> {
    // A null login is logged as nullopt, which keeps "no login passed" distinct from an empty one.
    logins.emplace_back(login ? std::optional<std::string>(login->view()) : std::nullopt);
    return std::make_shared<sync::FolderStore>(folder.path().string());
  };
  const base::SecretString typed("typed");
  // A login is supplied, yet the opener must see none, because the location is a folder.
  ASSERT_TRUE(sync_worker_open(config, sync::location::Folder{"/x"}, &typed, secrets));
  const sync::SyncLocation dav = sync::location::WebDav{"https://dav.example", "u"};
  // Nothing is typed or saved yet, so this fails before the opener runs and adds no entry to
  // logins.
  EXPECT_TRUE(std::holds_alternative<error::NoLogin>(sync_worker_open(config, dav, nullptr, secrets).error()));
  ASSERT_TRUE(secrets.store(SecretId::sync_login(), base::SecretString("saved")));
  ASSERT_TRUE(sync_worker_open(config, dav, nullptr, secrets));
  // With both a saved and a typed login at hand, the typed one wins.
  ASSERT_TRUE(sync_worker_open(config, dav, &typed, secrets));
  EXPECT_EQ(logins, (std::vector<std::optional<std::string>>{std::nullopt, "saved", "typed"}));
  // A login is saved by now, but a folder location still yields no setup code.
  EXPECT_TRUE(std::holds_alternative<error::NoLogin>(
      sync_worker_setup_code(*std::make_shared<sync::FolderStore>(folder.path().string()), secrets,
                             sync::location::Folder{"/x"})
          .error()));
}

// A store whose reads give other bytes, or whose deletes fail, as a broken server might.
class TamperedStore final : public sync::SyncStore {
 public:
  TamperedStore(sync::SyncStore& inner, bool bad_read, bool bad_delete)
      : inner_(inner), bad_read_(bad_read), bad_delete_(bad_delete) {}
  std::expected<std::vector<sync::ObjectInfo>, sync::SyncFormatError> list(std::string folder) override {
    return inner_.list(std::move(folder));
  }
  std::expected<sync::ReadResult, sync::SyncFormatError> read(std::string path, std::uint64_t limit) override {
    auto result = inner_.read(std::move(path), limit);
    if (result && bad_read_) result->bytes += "!";
    return result;
  }
  std::expected<std::string, sync::SyncFormatError> write(std::string path, std::string bytes,
                                                          sync::WriteCondition condition) override {
    return inner_.write(std::move(path), std::move(bytes), std::move(condition));
  }
  std::expected<void, sync::SyncFormatError> remove(std::string path) override {
    removed_ = true;
    auto result = inner_.remove(std::move(path));
    // The inner removal has already happened, so the probe is gone although the caller sees a
    // failure.
    if (bad_delete_) return std::unexpected(sync::SyncFormatError::io("refused"));
    return result;
  }
  bool removed_ = false;

 private:
  sync::SyncStore& inner_;
  bool bad_read_, bad_delete_;
};

TEST(CheckSyncStore, WritesReadsAndAlwaysRemovesItsProbe) {
  const struct {
    bool bad_read, bad_delete;
    std::string reason;
  } cases[] = {{false, false, ""}, {true, false, "what was read is not what was written"}, {false, true, "refused"}};
  for (const auto& c : cases) {
    sync::testing::TempFolder folder;
    sync::FolderStore inner = folder.store();
    TamperedStore store(inner, c.bad_read, c.bad_delete);
    const auto result = check_sync_store(store, "probe-0123456789abcdef.tmp");
    // Success maps to an empty reason, so one comparison covers the passing case and both failing
    // ones.
    EXPECT_EQ(result ? std::string() : testing::format_of(result.error()).reason, c.reason);
    EXPECT_TRUE(store.removed_);
    EXPECT_TRUE(inner.list("korvane-sync")->empty());
  }
}

TEST(SyncWorkerChangePassword, TheOldPasswordNoLongerUnlocks) {
  testsupport::TempDir folder("korvane-sync-folder");
  testing::Device a(folder.path());
  auto store = a.open();
  ASSERT_TRUE(sync_worker_setup(*store, *a.secrets, "old", testing::kQuickKdf));
  const auto before = load_key_ring(*a.secrets);
  ASSERT_TRUE(sync_worker_change_password(*store, *a.secrets, "new", testing::kQuickKdf));
  const auto after = load_key_ring(*a.secrets);
  ASSERT_TRUE(after);
  EXPECT_GT(after->current, before->current) << "a new data key";
  // A fresh credential store holds no key ring, so each unlock below depends on the password
  // alone.
  keychain::MemoryCredentialStore other;
  EXPECT_EQ(testing::format_of(sync_worker_unlock(*store, other, "old").error()).code,
            sync::SyncErrorCase::wrong_password);
  EXPECT_TRUE(sync_worker_unlock(*store, other, "new"));
  // The device that changed the password must still complete a round with its new key ring.
  ASSERT_TRUE(is_done(a.round()));
}

}  // namespace
}  // namespace korvane::hosts::sync_worker
