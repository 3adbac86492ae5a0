// Whole rounds between devices that sync through one folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/read_rest.h"
#include "hosts/database/load.h"
#include "hosts/data/sync_marks.h"
#include "hosts/database/testing/old_versions.h"
#include "hosts/sync/testing/round_testing.h"
#include "sync/hex.h"
#include "sync/snapshot.h"
#include "sync/vault_file.h"
#include "testsupport/wait.h"

namespace korvane::hosts::sync_worker {
namespace {

using testing::Device;
using testing::host_input;
using testing::is_done;

const Host* host_named(const HostData& d, std::string_view name) {
  const auto it = std::ranges::find_if(d.hosts, [&](const Host& h) { return h.name == name; });
  return it == d.hosts.end() ? nullptr : &*it;
}

std::vector<std::string> host_names(const HostData& d) {
  std::vector<std::string> names;
  for (const auto& h : d.hosts) names.push_back(h.name);
  std::ranges::sort(names);
  return names;
}

void rename_host(HostData& d, std::string_view from, std::string to) {
  const Host* h = host_named(d, from);
  ASSERT_NE(h, nullptr) << from;
  HostInput input = clone_host_details(*h);
  input.name = std::move(to);
  ASSERT_TRUE(save_host(d, h->id, input));
}

// Edit stamps are milliseconds: a later edit must land in a later one.
void next_millisecond() {
  using std::chrono::system_clock;
  auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  const auto started = now_ms();
  EXPECT_TRUE(testsupport::wait_until([&] { return now_ms() > started; }, std::chrono::seconds(1),
                                      std::chrono::milliseconds(1)));
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

class SyncRoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sync_worker_setup(*a_.open(), *a_.secrets, "correct horse", testing::kQuickKdf));
    ASSERT_TRUE(sync_worker_unlock(*b_.open(), *b_.secrets, "correct horse"));
  }

  testsupport::TempDir folder_{"korvane-sync-folder"};
  Device a_{folder_.path()};
  Device b_{folder_.path()};
};

TEST_F(SyncRoundTest, TwoDevicesEditingOneHostEndOnTheLaterEditAndKeepEverythingElse) {
  ASSERT_TRUE(add_host(a_.data, host_input("shared")));
  ASSERT_TRUE(add_host(a_.data, host_input("other")));
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(is_done(b_.round()));
  ASSERT_EQ(host_names(b_.data), (std::vector<std::string>{"other", "shared"}));

  rename_host(a_.data, "shared", "edited-on-a");
  ASSERT_TRUE(add_host(a_.data, host_input("new-on-a")));
  next_millisecond();
  rename_host(b_.data, "shared", "edited-on-b");
  ASSERT_TRUE(add_host(b_.data, host_input("new-on-b")));

  for (Device* device : {&a_, &b_, &a_}) ASSERT_TRUE(is_done(device->round()));
  const std::vector<std::string> expected{"edited-on-b", "new-on-a", "new-on-b", "other"};
  EXPECT_EQ(host_names(a_.data), expected);
  EXPECT_EQ(host_names(b_.data), expected);

  // What landed in memory landed in the database too.
  auto reloaded = load_hosts_data(std::move(*a_.data.db));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(host_names(*reloaded), expected);
}

TEST_F(SyncRoundTest, ADeletionAndAnEditCompeteByVersionOnEveryDevice) {
  for (bool delete_first : {true, false}) {
    SCOPED_TRACE(delete_first ? "the edit is later" : "the deletion is later");
    testsupport::TempDir folder("korvane-sync-folder");
    Device a(folder.path());
    Device b(folder.path());
    ASSERT_TRUE(sync_worker_setup(*a.open(), *a.secrets, "pw", testing::kQuickKdf));
    ASSERT_TRUE(sync_worker_unlock(*b.open(), *b.secrets, "pw"));
    ASSERT_TRUE(add_host(a.data, host_input("contested")));
    ASSERT_TRUE(is_done(a.round()));
    ASSERT_TRUE(is_done(b.round()));

    // A deletion's version is the time its round publishes it, an edit's the time it was made.
    auto remove = [&] {
      ASSERT_TRUE(delete_host(a.data, host_named(a.data, "contested")->id));
      ASSERT_TRUE(is_done(a.round()));
    };
    auto edit = [&] {
      rename_host(b.data, "contested", "edited");
      ASSERT_TRUE(is_done(b.round()));
    };
    if (delete_first) {
      remove();
      next_millisecond();
      edit();
    } else {
      edit();
      next_millisecond();
      remove();
    }
    for (Device* device : {&a, &b, &a}) ASSERT_TRUE(is_done(device->round()));
    const auto expected = delete_first ? std::vector<std::string>{"edited"} : std::vector<std::string>{};
    EXPECT_EQ(host_names(a.data), expected);
    EXPECT_EQ(host_names(b.data), expected);
  }
}

TEST_F(SyncRoundTest, DeletingMostHostsWaitsForConsent) {
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(add_host(a_.data, host_input("h" + std::to_string(i))));
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(is_done(b_.round()));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(delete_host(a_.data, host_named(a_.data, "h" + std::to_string(i))->id));

  const RoundReport refused = a_.round();
  const auto* attention = std::get_if<report::Attention>(&refused);
  ASSERT_NE(attention, nullptr);
  EXPECT_EQ(attention->attention, SyncAttention(attention::MassDelete{10, 19}));
  ASSERT_TRUE(is_done(b_.round()));
  EXPECT_EQ(b_.data.hosts.size(), 19u) << "nothing was published";

  ASSERT_TRUE(is_done(a_.round(true)));
  ASSERT_TRUE(is_done(b_.round()));
  EXPECT_EQ(b_.data.hosts.size(), 9u);
}

TEST_F(SyncRoundTest, AnEditDuringTheMergeMakesTheRoundGatherAgain) {
  ASSERT_TRUE(add_host(a_.data, host_input("first")));
  const RoundReport report = a_.round(false, [&](int job) {
    if (job == 2) {
      ASSERT_TRUE(add_host(a_.data, host_input("during")));
    }
  });
  const auto* done = std::get_if<report::Done>(&report);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->revision, a_.data.change_counter);
  ASSERT_TRUE(is_done(b_.round()));
  EXPECT_EQ(host_names(b_.data), (std::vector<std::string>{"during", "first"}));
}

TEST_F(SyncRoundTest, EditsDuringEveryMergeGiveUpAsBusy) {
  ASSERT_TRUE(add_host(a_.data, host_input("first")));
  const auto before = a_.data.sync_state;
  int edits = 0;
  const RoundReport report = a_.round(false, [&](int job) {
    if (job >= 2) {
      ++edits;
      ASSERT_TRUE(add_host(a_.data, host_input("edit" + std::to_string(job))));
    }
  });
  const auto* failed = std::get_if<report::Failed>(&report);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(std::holds_alternative<error::Busy>(failed->error));
  EXPECT_EQ(edits, 3) << "three merges, no fourth gather";
  EXPECT_EQ(a_.data.sync_state, before);
}

TEST_F(SyncRoundTest, ARefusedTransactionLeavesTheHostsDataAsItWas) {
  ASSERT_TRUE(add_host(a_.data, host_input("arrives")));
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(add_host(b_.data, host_input("local")));
  hosts::testing::exec_or_fail(*b_.data.db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON hosts WHEN NEW.name = 'arrives' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
  const auto hosts_before = b_.data.hosts;
  const auto next_before = b_.data.next;
  const RoundReport report = b_.round();
  const auto* failed = std::get_if<report::Failed>(&report);
  ASSERT_NE(failed, nullptr);
  const auto* not_saved = std::get_if<error::NotSaved>(&failed->error);
  ASSERT_NE(not_saved, nullptr);
  EXPECT_NE(not_saved->text.find("refused by trigger"), std::string::npos);
  EXPECT_EQ(b_.data.hosts, hosts_before);
  EXPECT_EQ(b_.data.next, next_before);
  EXPECT_FALSE(b_.data.sync_state);
  EXPECT_EQ(hosts::testing::query_int(*b_.data.db, "SELECT COUNT(*) FROM sync_state"), 0);
}

TEST_F(SyncRoundTest, ADamagedDeviceFileIsReportedAndChangesNothing) {
  ASSERT_TRUE(add_host(b_.data, host_input("on-b")));
  ASSERT_TRUE(is_done(b_.round()));
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_EQ(host_names(a_.data), (std::vector<std::string>{"on-b"}));
  rename_host(b_.data, "on-b", "renamed");
  ASSERT_TRUE(is_done(b_.round()));

  const std::string state = sync::device_file_path(
      sync::decode_sync_state(std::string(b_.data.sync_state->begin(), b_.data.sync_state->end()))->device);
  const std::filesystem::path file = folder_.path() / state;
  const std::string intact = file_bytes(file);
  const struct {
    const char* what;
    std::string bytes;
  } damages[] = {{"truncated", intact.substr(0, intact.size() / 2)}, {"flipped", [&] {
                                                                        std::string flipped = intact;
                                                                        flipped[flipped.size() - 20] ^= 0x40;
                                                                        return flipped;
                                                                      }()}};
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damage.bytes;
    const RoundReport report = a_.round();
    const auto* done = std::get_if<report::Done>(&report);
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(done->problems.size(), 1u);
    EXPECT_EQ(host_names(a_.data), (std::vector<std::string>{"on-b"}));
    EXPECT_EQ(done->devices.size(), 1u) << "the device stays listed";
  }
}

TEST_F(SyncRoundTest, AWrongPasswordChangesNoKeychainEntryRowOrVaultByte) {
  Device c(folder_.path());
  ASSERT_TRUE(add_host(c.data, host_input("c-host")));
  const std::string vault = file_bytes(folder_.path() / "korvane-sync/v1/vault.json");
  const auto unlocked = sync_worker_unlock(*c.open(), *c.secrets, "wrong horse");
  ASSERT_FALSE(unlocked);
  EXPECT_EQ(testing::format_of(unlocked.error()).code, sync::SyncErrorCase::wrong_password);
  EXPECT_FALSE(*c.secrets->get(keychain::SecretId::sync_keyring()));
  EXPECT_EQ(file_bytes(folder_.path() / "korvane-sync/v1/vault.json"), vault);
  const RoundReport report = c.round();
  const auto* attention = std::get_if<report::Attention>(&report);
  ASSERT_NE(attention, nullptr);
  EXPECT_TRUE(std::holds_alternative<attention::NeedsPassword>(attention->attention));
  EXPECT_FALSE(c.data.sync_state);
  EXPECT_EQ(hosts::testing::query_int(*c.data.db, "SELECT COUNT(*) FROM hosts"), 1);
}

TEST_F(SyncRoundTest, AClonedDataFolderTakesANewDeviceId) {
  ASSERT_TRUE(add_host(a_.data, host_input("original")));
  ASSERT_TRUE(is_done(a_.round()));
  Device clone(folder_.path());
  clone.data.sync_state = a_.data.sync_state;
  ASSERT_TRUE(set_sync_state(clone.data, *a_.data.sync_state));
  ASSERT_TRUE(add_host(clone.data, host_input("original")));
  (void)clone.secrets->store(keychain::SecretId::sync_keyring(), **a_.secrets->get(keychain::SecretId::sync_keyring()));

  rename_host(a_.data, "original", "changed-on-a");
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(is_done(clone.round()));
  auto device_of = [](const HostData& d) {
    return sync::decode_sync_state(std::string(d.sync_state->begin(), d.sync_state->end()))->device;
  };
  EXPECT_NE(device_of(clone.data), device_of(a_.data));
  const RoundReport seen = a_.round();
  ASSERT_TRUE(is_done(seen));
  const auto& devices = std::get<report::Done>(seen).devices;
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device, device_of(clone.data));
}

TEST_F(SyncRoundTest, SyncedKeyFilesArriveWithMode0600) {
  std::filesystem::create_directories(*a_.data.keys_folder);
  const std::string key_text =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nnot really a key\n-----END OPENSSH PRIVATE KEY-----\n";
  const auto key_path = *a_.data.keys_folder / "abcdefabcdefabcd";
  std::ofstream(key_path) << key_text;
  add_credential(a_.data, CredentialDraft{"deploy", "git", key_path.string(), CredentialKind::Key});
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(is_done(b_.round()));
  ASSERT_EQ(b_.data.credentials.size(), 1u);
  ASSERT_TRUE(b_.data.credentials[0].key_path);
  const std::filesystem::path arrived = *b_.data.credentials[0].key_path;
  EXPECT_EQ(arrived.parent_path(), *b_.data.keys_folder);
  EXPECT_EQ(file_bytes(arrived), key_text);
  EXPECT_EQ(std::filesystem::status(arrived).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(b_.data.pending.empty());
}

TEST_F(SyncRoundTest, PasswordsTravelButNeverInTheClear) {
  const std::string password = "s3cret-only-in-the-keychain";
  HostInput input = host_input("with-password");
  ASSERT_TRUE(add_host(a_.data, input));
  ASSERT_TRUE(a_.secrets->store(keychain::SecretId::password("root", input.address, 22), base::SecretString(password)));
  ASSERT_TRUE(is_done(a_.round()));
  ASSERT_TRUE(is_done(b_.round()));
  const auto arrived = b_.secrets->get(keychain::SecretId::password("root", input.address, 22));
  ASSERT_TRUE(arrived && *arrived);
  EXPECT_EQ((*arrived)->view(), password);

  for (const Device* device : {&a_, &b_}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(device->dir.path())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(file_bytes(entry.path()).find(password), std::string::npos) << entry.path();
      }
    }
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(file_bytes(entry.path()).find(password), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(file_bytes(folder_.path() / "korvane-sync/v1/vault.json").find("correct horse"), std::string::npos);
}

// Counts the lookups of host passwords, which a quiet round should leave alone.
class PasswordLookups final : public keychain::MemoryCredentialStore {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    if (id.kind == keychain::SecretId::Kind::Password) ++lookups;
    return MemoryCredentialStore::get(id);
  }
  std::atomic<int> lookups = 0;
};

std::optional<std::string> password_of(Device& device, std::string_view host) {
  auto read = device.secrets->get(keychain::SecretId::password("root", std::string(host) + ".example", 22));
  if (!read || !*read) return std::nullopt;
  return std::string((*read)->view());
}

void save_password(Device& device, std::string_view host, std::optional<std::string> value) {
  const auto entry = keychain::SecretId::password("root", std::string(host) + ".example", 22);
  if (value) {
    ASSERT_TRUE(device.secrets->store(entry, base::SecretString(*value)));
  } else {
    ASSERT_TRUE(device.secrets->forget(entry));
  }
  next_millisecond();
  record_secret_outcome(device.data, entry, true);
}

TEST(SyncSecretLookups, MissingPasswordsAreLookedUpAgainOnlyOnceSavedOrBroughtAndNoneIsLost) {
  testsupport::TempDir folder("korvane-sync-folder");
  Device a(folder.path());
  Device b(folder.path());
  auto lookups = std::make_shared<PasswordLookups>();
  a.secrets = lookups;
  a.data.secrets = lookups;
  ASSERT_TRUE(sync_worker_setup(*a.open(), *a.secrets, "pw", testing::kQuickKdf));
  ASSERT_TRUE(sync_worker_unlock(*b.open(), *b.secrets, "pw"));
  for (auto name : {"one", "two", "three"}) ASSERT_TRUE(add_host(a.data, host_input(name)));
  for (Device* device : {&a, &b, &a}) ASSERT_TRUE(is_done(device->round()));
  lookups->lookups = 0;
  ASSERT_TRUE(is_done(a.round()));
  EXPECT_EQ(lookups->lookups, 0) << "the passwords found missing are not looked up again";

  // A password saved here after it was found missing is read and published.
  save_password(a, "one", "from-a");
  lookups->lookups = 0;
  ASSERT_TRUE(is_done(a.round()));
  EXPECT_EQ(lookups->lookups, 1);
  ASSERT_TRUE(is_done(b.round()));
  EXPECT_EQ(password_of(b, "one"), "from-a");

  // A password that a round brings after it was found missing stays on every device, round
  // after round.
  save_password(b, "two", "from-b");
  for (Device* device : {&b, &a, &a, &a, &b, &a}) ASSERT_TRUE(is_done(device->round()));
  EXPECT_EQ(password_of(a, "two"), "from-b");
  EXPECT_EQ(password_of(b, "two"), "from-b");
  EXPECT_EQ(password_of(b, "one"), "from-a");

  // A password deleted and then saved again: each step reaches the other device.
  save_password(a, "one", std::nullopt);
  for (Device* device : {&a, &b}) ASSERT_TRUE(is_done(device->round()));
  EXPECT_EQ(password_of(b, "one"), std::nullopt);
  save_password(a, "one", "again");
  for (Device* device : {&a, &b}) ASSERT_TRUE(is_done(device->round()));
  EXPECT_EQ(password_of(b, "one"), "again");
  EXPECT_EQ(password_of(a, "two"), "from-b");
  EXPECT_EQ(password_of(a, "three"), std::nullopt);
}

}  // namespace
}  // namespace korvane::hosts::sync_worker
