// Gathering this computer's records: which rows and secrets a round sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/sync_apply.h"
#include "hosts/data/sync_marks.h"
#include "hosts/data/sync_collect.h"
#include "sync/hex.h"
#include "testsupport/temp_dir.h"
#include "keychain/testing/store_reads.h"

namespace korvane::hosts {
namespace {

using sync::RecordKey;
using sync::RecordKind;

// A credential store whose n-th read fails, as a keychain that goes away mid-round.
class FailingReads final : public keychain::MemoryCredentialStore {
 public:
  // Reads are counted from 1, so a value of 3 lets two reads succeed first.
  explicit FailingReads(int fail_at) : fail_at_(fail_at) {}
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    // Only this one read fails and later ones answer again, so a caller that carried on after the
    // error would still get secrets.
    if (++count_ == fail_at_) return std::unexpected(std::string("gone"));
    return MemoryCredentialStore::get(id);
  }

 private:
  int fail_at_;
  int count_ = 0;
};

// A keychain that answers but would prompt for each read, as a locked one.
class LockedStore final : public keychain::MemoryCredentialStore {
 public:
  // Refusing here is the only difference from the plain memory store: get would still answer, so a
  // caller that ignores the refusal shows up in the read count.
  bool prepare_read() const override { return false; }
};

// The port stays at its default, which the tests rely on being 22 when they build password entries
// and derived ids.
HostInput input_of(std::string name, std::string address) {
  HostInput input;
  input.name = std::move(name);
  input.address = std::move(address);
  input.username = "root";
  return input;
}

bool has_key(const std::vector<sync::LocalRecord>& records, std::string_view kind, std::string_view id) {
  return std::ranges::any_of(records, [&](const auto& r) { return r.kind.name == kind && r.id == id; });
}

class CollectTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"korvane-collect"};
  // Built from dir_, so it must stay declared after it: members are initialised in order and
  // destroyed in reverse, which also keeps the folder in place while the data is alive.
  HostData d_ = std::move(start_host_data(dir_.path()).data);
};

// Builds one serial host and one network host that jumps through it, then hangs bookmarks and a
// snippet on them. What belongs to the serial host must not be collected, while the network host
// stays in with its route adjusted.
TEST_F(CollectTest, SerialHostsAndWhatNamesThemStayOut) {
  HostInput serial = input_of("console", "/dev/ttyS0");
  serial.protocol = SerialSettings{};
  const Id console = *add_host(d_, serial);
  HostInput behind = input_of("inner", "10.0.0.2");
  behind.route = RouteJump{{console}};
  const Id inner = *add_host(d_, behind);
  // Of the three bookmarks only the last may travel: this one belongs to the serial host, and the
  // next is on the local side.
  ASSERT_TRUE(add_bookmark(d_, console, Side::Remote, "/x"));
  ASSERT_TRUE(add_bookmark(d_, inner, Side::Local, "/local-only"));
  ASSERT_TRUE(add_bookmark(d_, inner, Side::Remote, "/srv"));
  add_snippet(d_, SnippetDraft{std::nullopt, ScopeHost{console}, "s", "ls", false});

  const CollectedRecords collected = collect_sync_records(d_);
  const std::string inner_id = d_.find_host(inner)->public_id;
  EXPECT_FALSE(has_key(collected.records, "host", d_.find_host(console)->public_id));
  EXPECT_FALSE(std::ranges::any_of(collected.records, [](const auto& r) { return r.kind.name == "snippet"; }));
  const auto bookmarks =
      std::ranges::count_if(collected.records, [](const auto& r) { return r.kind.name == "bookmark"; });
  EXPECT_EQ(bookmarks, 1);
  // A bookmark's record id is derived from the host's public id and the path, not from the local
  // row id.
  EXPECT_TRUE(has_key(collected.records, "bookmark", sync::derive_pair_id(inner_id, "/srv")));
  const auto it = std::ranges::find_if(collected.records, [&](const auto& r) { return r.id == inner_id; });
  const auto& route = std::get<sync::host_route::Jump>(std::get<sync::SyncedHost>(it->data).route);
  // The hop through the serial host stays as an empty entry instead of vanishing. Dropping it
  // would make the route look like one with no jump at all.
  EXPECT_EQ(route.hops, (std::vector<std::optional<std::string>>{std::nullopt}));
}

// The three hosts stand for the three cases: the first password has a stamp the state has already
// seen, the second is pending, and the third is new to the state. Only the third may cost a
// keychain read.
TEST_F(CollectTest, SecretsAreReadOnlyWhenTheirStampMovedAndNeverWhilePending) {
  keychain::MemoryCredentialStore secrets;
  const Id a = *add_host(d_, input_of("a", "10.0.0.1"));
  const Id b = *add_host(d_, input_of("b", "10.0.0.2"));
  const Id c = *add_host(d_, input_of("c", "10.0.0.3"));
  (void)a;
  (void)c;
  for (auto address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
    ASSERT_TRUE(secrets.store(keychain::SecretId::password("root", address, 22), base::SecretString("pw")));
  }
  const RecordKey unchanged{RecordKind{"secret.password"}, sync::derive_id("root", "10.0.0.1", 22)};
  const RecordKey pending{RecordKind{"secret.password"}, sync::derive_id("root", "10.0.0.2", 22)};
  mark_sync_edit(d_, unchanged.kind, unchanged.id);
  d_.pending.insert(PendingMark{pending.kind, pending.id});
  sync::SyncState state;
  // Copying the current edit stamp into the state makes the first password look unchanged since
  // the last round.
  state.edited_seen[unchanged] = static_cast<std::uint64_t>(d_.secret_edits.at({unchanged.kind.name, unchanged.id}));

  // The counter is a running total, so the test compares differences instead of absolute values.
  const int reads = keychain::testing::store_reads(secrets);
  const sync::LocalRecords local = gather_local_records(collect_sync_records(d_), secrets, state);
  EXPECT_EQ(keychain::testing::store_reads(secrets) - reads, 1) << "only the third host's password is read";
  EXPECT_TRUE(local.secrets_complete);
  // The unread password is still reported with its known stamp, which tells it apart from one that
  // was deleted.
  EXPECT_EQ(local.secret_marks, (std::vector<sync::SecretMark>{{unchanged, state.edited_seen[unchanged]}}));
  // A pending secret is listed as held, neither read nor reported as missing.
  EXPECT_EQ(local.held_keys, (std::vector<RecordKey>{pending}));
  EXPECT_TRUE(has_key(local.records, "secret.password", sync::derive_id("root", "10.0.0.3", 22)));
  (void)b;
}

// Each case first lets a round find two passwords missing, records that, and checks that the next
// gathering asks for nothing. The case's change then decides how many lookups come back.
TEST_F(CollectTest, ASecretFoundMissingIsLookedUpAgainOnlyWhenSomethingMayHaveSavedIt) {
  using keychain::SecretId;
  keychain::MemoryCredentialStore secrets;
  const SecretId entry = SecretId::password("root", "10.0.2.1", 22);
  const RecordKey key{RecordKind{"secret.password"}, sync::derive_id("root", "10.0.2.1", 22)};
  const struct {
    std::string_view what;
    std::function<void(HostData&, keychain::MemoryCredentialStore&)> change;
    bool present;
    int lookups;
  } cases[] = {
      {"the user saves it",
       [&](HostData& d, keychain::MemoryCredentialStore& s) {
         ASSERT_TRUE(s.store(entry, base::SecretString("typed")));
         // Recording the outcome is what makes the entry eligible for a new lookup; the data
         // cannot notice a write to the credential store by itself.
         record_secret_outcome(d, entry, true);
       },
       true, 1},
      {"the user deletes it",
       [&](HostData& d, keychain::MemoryCredentialStore&) { record_secret_outcome(d, entry, true); }, false, 1},
      {"a round stores it",
       [&](HostData& d, keychain::MemoryCredentialStore& s) {
         ASSERT_TRUE(s.store(entry, base::SecretString("brought")));
         SecretsReport report;
         // A secret brought by a round goes through the report instead of the user's outcome call,
         // and must also end the remembered absence.
         report.stored.push_back(key);
         record_secret_report(d, report);
       },
       true, 1},
      {"sync is left and joined again", [](HostData& d, keychain::MemoryCredentialStore&) { clear_sync_state(d); },
       false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir("korvane-collect");
    // The host data is new for each case, but the credential store is shared by all of them, which
    // is why the loop ends by forgetting the entry.
    HostData d = std::move(start_host_data(dir.path()).data);
    ASSERT_TRUE(add_host(d, input_of("missing", "10.0.2.1")));
    ASSERT_TRUE(add_host(d, input_of("other", "10.0.2.2")));
    std::vector<sync::SecretMark> absent;
    int reads = keychain::testing::store_reads(secrets);
    (void)gather_local_records(collect_sync_records(d), secrets, {}, &absent);
    EXPECT_EQ(keychain::testing::store_reads(secrets) - reads, 2);
    ASSERT_EQ(absent.size(), 2u);
    SecretsReport report;
    report.absent = absent;
    // From here the host data remembers both absences; without this call the next gathering would
    // look both up again.
    record_secret_report(d, report);

    reads = keychain::testing::store_reads(secrets);
    sync::LocalRecords local = gather_local_records(collect_sync_records(d), secrets, {}, &absent);
    EXPECT_EQ(keychain::testing::store_reads(secrets), reads) << "nothing changed: no lookup";
    // The list held two entries before the call, so gathering replaces its content instead of
    // adding to it.
    EXPECT_TRUE(absent.empty());
    EXPECT_TRUE(local.secrets_complete);

    c.change(d, secrets);
    reads = keychain::testing::store_reads(secrets);
    local = gather_local_records(collect_sync_records(d), secrets, {}, &absent);
    EXPECT_EQ(keychain::testing::store_reads(secrets) - reads, c.lookups);
    EXPECT_EQ(has_key(local.records, key.kind.name, key.id), c.present);
    // Each lookup that finds nothing adds one absence: 1 - 1 = 0 for a saved secret, 1 - 0 = 1
    // after a deletion, and 2 - 0 = 2 after rejoining.
    EXPECT_EQ(static_cast<int>(absent.size()), c.lookups - (c.present ? 1 : 0));
    ASSERT_TRUE(secrets.forget(entry));
  }
}

TEST_F(CollectTest, AFailingOrLockedKeychainLeavesEverySecretAlone) {
  // Five passwords are stored below, so the failure falls in the middle, after two good reads.
  FailingReads failing(3);
  LockedStore locked;
  const struct {
    std::string_view what;
    keychain::MemoryCredentialStore& secrets;
    bool reads;
  } cases[] = {{"a read fails mid-way", failing, true}, {"the keychain is locked", locked, false}};
  for (int i = 1; i <= 5; ++i) {
    const std::string address = "10.0.1." + std::to_string(i);
    ASSERT_TRUE(add_host(d_, input_of("h" + std::to_string(i), address)));
    for (const auto& c : cases) {
      ASSERT_TRUE(c.secrets.store(keychain::SecretId::password("root", address, 22), base::SecretString("pw")));
    }
  }
  // A pending mark does not depend on the keychain, so it must survive both failures as a held
  // key.
  d_.pending.insert(PendingMark{RecordKind{"secret.totp"}, "x"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int reads = keychain::testing::store_reads(c.secrets);
    const sync::LocalRecords local = gather_local_records(collect_sync_records(d_), c.secrets, {});
    EXPECT_FALSE(local.secrets_complete);
    // Even the two passwords read before the failure are dropped. A partial set could pass for the
    // whole one and make the rest look deleted.
    EXPECT_FALSE(std::ranges::any_of(local.records, [](const auto& r) { return r.kind.is_secret(); }));
    EXPECT_EQ(local.held_keys, (std::vector<RecordKey>{{RecordKind{"secret.totp"}, "x"}}));
    EXPECT_TRUE(local.secret_marks.empty());
    if (!c.reads) {
      EXPECT_EQ(keychain::testing::store_reads(c.secrets), reads) << "no read that would prompt";
    }
  }
}

// Covers both sides of the size limit for key files inside the keys folder, and a key file outside
// it.
TEST_F(CollectTest, AKeyFileTravelsUpToItsLimitAndIsHeldBeyondIt) {
  keychain::MemoryCredentialStore secrets;
  std::filesystem::create_directories(*d_.keys_folder);
  // The limit is inclusive: a file of exactly that size travels, and one byte more is held back.
  for (std::size_t size : {kSyncedKeyFileLimit, kSyncedKeyFileLimit + 1}) {
    const auto path = *d_.keys_folder / ("key" + std::to_string(size));
    std::ofstream(path) << std::string(size, 'k');
    add_credential(d_, CredentialDraft{"c", "u", path.string(), CredentialKind::Key});
  }
  const std::string outside = (dir_.path() / "elsewhere").string();
  std::ofstream(outside) << "key";
  add_credential(d_, CredentialDraft{"o", "u", outside, CredentialKind::Key});
  const sync::LocalRecords local = gather_local_records(collect_sync_records(d_), secrets, {});
  EXPECT_TRUE(has_key(local.records, "secret.private_key", d_.credentials[0].keychain_id));
  // Exact equality also shows that the key outside the folder is not held: it is in neither list.
  EXPECT_EQ(local.held_keys,
            (std::vector<RecordKey>{{RecordKind{"secret.private_key"}, d_.credentials[1].keychain_id}}));
  EXPECT_FALSE(has_key(local.records, "secret.private_key", d_.credentials[2].keychain_id));
}

}  // namespace
}  // namespace korvane::hosts
