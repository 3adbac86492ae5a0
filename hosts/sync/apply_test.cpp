// The apply step on its own: what removals and secrets do to the hosts data and database.

#include <gtest/gtest.h>

#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/sync_apply.h"
#include "hosts/data/sync_marks.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/database/load.h"
#include "hosts/database/testing/old_versions.h"
#include "sync/hex.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using sync::RecordKey;
using sync::RecordKind;

// The address and user are the same for every host made here; the tests tell hosts apart by id or
// name.
HostInput input_named(std::string name) {
  HostInput input;
  input.name = std::move(name);
  input.address = "10.0.0.1";
  input.username = "root";
  return input;
}

// The id is the one the record has in sync, such as a host's public id or a credential's keychain
// id, not the local row id.
sync::ApplyItem removal(std::string_view kind, std::string id) {
  return sync::apply_item::Delete{RecordKey{RecordKind{std::string(kind)}, std::move(id)}};
}

class ApplyTest : public ::testing::Test {
 protected:
  // Collects the records right before applying, so a round run through this helper is not stale.
  // Tests of staleness call apply_sync_records themselves with an older collection.
  std::expected<SyncApplied, ApplyError> apply(std::vector<sync::ApplyItem> changes) {
    return apply_sync_records(d_, std::move(changes), {1, 2, 3}, collect_sync_records(d_));
  }

  // Declared before d_ because the data is opened inside this directory; members are destroyed in
  // reverse order, so the database closes before the directory goes.
  testsupport::TempDir dir_{"korvane-apply"};
  HostData d_ = std::move(start_host_data(dir_.path()).data);
};

TEST_F(ApplyTest, ARoundThatBringsNothingStillKeepsItsNewStateAndStillChecksForEdits) {
  ASSERT_TRUE(add_host(d_, input_named("kept")));
  // This snapshot is used twice: it matches the data in the first round and is out of date in the
  // second.
  const CollectedRecords before = collect_sync_records(d_);
  const std::vector<std::uint8_t> state{'n', 'e', 'w'};
  ASSERT_TRUE(apply_sync_records(d_, {}, state, before));
  EXPECT_EQ(d_.sync_state, state);
  ASSERT_TRUE(add_host(d_, input_named("meanwhile")));
  // The host added since the snapshot makes the round stale even though it carries no change that
  // could clash with it.
  const auto stale = apply_sync_records(d_, {}, {'l', 'a', 't', 'e', 'r'}, before);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ApplyError::Kind::stale);
  // Gives the database away to read everything back from it, so d_.db must not be used after this
  // line.
  auto reloaded = load_hosts_data(std::move(*d_.db));
  ASSERT_TRUE(reloaded);
  // The refused round left no trace: the state is still the one from the first round, while the
  // host added in between is stored.
  EXPECT_EQ(reloaded->sync_state, state);
  EXPECT_EQ(reloaded->hosts.size(), 2u);
}

TEST_F(ApplyTest, ARemovedCredentialReleasesSavedAndTemporaryHosts) {
  const Id credential = add_credential(d_, CredentialDraft{"ops", "deploy", std::nullopt, CredentialKind::Password});
  HostInput input = input_named("saved");
  input.credential_id = credential;
  const Id saved = *add_host(d_, input);
  // The same input is reused, so the temporary host refers to the credential too.
  input.name = "quick";
  const Id temporary = *add_temporary_host(d_, input);
  ASSERT_TRUE(apply({removal("credential", d_.credentials[0].keychain_id)}));
  EXPECT_TRUE(d_.credentials.empty());
  // A temporary host is not among the saved ones and has to be looked up with find_any_host.
  for (const Host* h : {d_.find_host(saved), d_.find_any_host(temporary)}) {
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->credential_id);
    // Losing the credential must not turn into logging in without a password; the host goes back
    // to its own password.
    EXPECT_FALSE(h->no_password);
  }
  // A single row comes back because the temporary host is not in the table. The missing credential
  // id is printed as a dash, which gives password:-.
  EXPECT_EQ(testing::query_texts(*d_.db, "SELECT auth || ':' || COALESCE(credential_id, '-') FROM hosts"),
            (std::vector<std::string>{"password:-"}));
}

TEST_F(ApplyTest, ARemovedGroupKeepsTheRowsSyncDoesNotCarry) {
  const Id group = add_group(d_, "lab", std::nullopt);
  HostInput serial = input_named("console");
  // A serial host is not part of the synced records, so the other side cannot send it back if it
  // is lost here.
  serial.protocol = SerialSettings{};
  serial.group_id = group;
  ASSERT_TRUE(add_host(d_, serial));
  ASSERT_TRUE(apply({removal("group", d_.groups[0].sync_id)}));
  ASSERT_EQ(d_.hosts.size(), 1u);
  EXPECT_FALSE(d_.hosts[0].group_id);
  // The check on d_ covers memory only. Deleting the group's row cascades in the database, so the
  // host has to be released from the group there as well, and only a reload shows that.
  auto reloaded = load_hosts_data(std::move(*d_.db));
  ASSERT_TRUE(reloaded);
  ASSERT_EQ(reloaded->hosts.size(), 1u) << "the cascade did not take the serial host";
  EXPECT_TRUE(reloaded->groups.empty());
}

TEST_F(ApplyTest, ARemovedHostLeavesAnEmptyJumpEntryAndTakesItsOwnRowsAlong) {
  const Id jump = *add_host(d_, input_named("bastion"));
  HostInput behind = input_named("inner");
  // The second hop is already empty, so the test also covers an entry that names no host.
  behind.route = RouteJump{{jump, std::nullopt}};
  const Id inner = *add_host(d_, behind);
  ASSERT_TRUE(add_bookmark(d_, jump, Side::Remote, "/srv"));
  mark_host_connected(d_, jump);
  // Read before the removal, while the host can still be found.
  const std::string public_id = d_.find_host(jump)->public_id;
  ASSERT_TRUE(apply({removal("host", public_id)}));
  EXPECT_EQ(d_.find_host(jump), nullptr);
  // The chain keeps its length: {jump, empty} becomes {empty, empty}. The removed hop stays
  // visible as a gap and the route does not silently get shorter.
  EXPECT_EQ(std::get<RouteJump>(d_.find_host(inner)->route).chain, (std::vector<std::optional<Id>>{{}, {}}));
  EXPECT_TRUE(std::ranges::find(d_.recent, jump) == d_.recent.end());
  EXPECT_FALSE(d_.bookmarks.contains({jump, Side::Remote}));
  EXPECT_EQ(testing::query_int(*d_.db, "SELECT COUNT(*) FROM bookmarks"), 0);
}

TEST_F(ApplyTest, SecretRemovalsNameTheirEntryOrArePassedOver) {
  // A login rule's id is split at the last underscore: host_id_r1 gives host host_id and rule r1.
  // An empty half, a rule id of 17 characters or one with a hyphen names no entry, and neither
  // does the passphrase of a credential that does not exist here.
  const struct {
    std::string kind, id;
    std::optional<keychain::SecretId> entry;
  } cases[] = {
      {"secret.login_rule", "host_id_r1", keychain::SecretId::login_rule("host_id", "r1")},
      {"secret.login_rule", "_r1", std::nullopt},
      {"secret.login_rule", "host_", std::nullopt},
      {"secret.login_rule", "host_" + std::string(17, 'a'), std::nullopt},
      {"secret.login_rule", "host_r-1", std::nullopt},
      {"secret.totp", "h1", keychain::SecretId::totp("h1")},
      {"secret.ai_key", "p1", keychain::SecretId::ai_key("p1")},
      {"secret.passphrase", "unknown-credential", std::nullopt},
  };
  for (const auto& c : cases) {
    auto applied = apply({removal(c.kind, c.id)});
    // An id that names no entry is skipped; it does not fail the round.
    ASSERT_TRUE(applied);
    if (!c.entry) {
      EXPECT_TRUE(applied->secret_writes.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(applied->secret_writes.size(), 1u) << c.id;
    EXPECT_EQ(applied->secret_writes[0].entry, *c.entry);
    // No value means that the entry is to be deleted.
    EXPECT_FALSE(applied->secret_writes[0].value);
    // The apply step only hands back the keychain work. The mark records that it is still to be
    // done, under the id as it came in.
    EXPECT_TRUE(d_.pending.contains(PendingMark{RecordKind{c.kind}, c.id})) << "stored only after the commit";
  }
}

TEST_F(ApplyTest, ASyncedKeyTakesItsPassphraseAndBothWaitPending) {
  // The credential has no key path yet, so the incoming private key has to be written to a new
  // file.
  const Id credential = add_credential(d_, CredentialDraft{"deploy", "git", std::nullopt, CredentialKind::Key});
  const std::string id = d_.find_credential(credential)->keychain_id;
  auto applied = apply({
      sync::apply_item::Upsert{RecordKind{"secret.passphrase"}, id, sync::SecretValue{base::SecretString("open")}},
      sync::apply_item::Upsert{RecordKind{"secret.private_key"}, id, sync::SecretValue{base::SecretString("KEY")}},
      sync::apply_item::Upsert{RecordKind{"secret.passphrase"}, "nobody", sync::SecretValue{base::SecretString("x")}},
  });
  ASSERT_TRUE(applied);
  // The passphrase comes before the key in the list, yet both end up in one file write, so the
  // order of the records does not matter.
  ASSERT_EQ(applied->key_file_writes.size(), 1u);
  EXPECT_EQ(applied->key_file_writes[0].passphrase->view(), "open");
  // No credential has the id nobody, so there is no key path to file its passphrase under; it is
  // reported back and not dropped.
  EXPECT_EQ(applied->unplaced_passphrases, (std::vector<RecordKey>{{RecordKind{"secret.passphrase"}, "nobody"}}));
  for (auto kind : {"secret.passphrase", "secret.private_key"}) {
    EXPECT_TRUE(d_.pending.contains(PendingMark{RecordKind{kind}, id})) << kind;
  }
  // Three secrets came in and three marks are stored, so the one without a credential waits as
  // well.
  EXPECT_EQ(testing::query_int(*d_.db, "SELECT COUNT(*) FROM sync_pending"), 3);
}

TEST_F(ApplyTest, AStaleRoundAndARunWithoutDatabase) {
  ASSERT_TRUE(add_host(d_, input_named("a")));
  CollectedRecords collected = collect_sync_records(d_);
  ASSERT_TRUE(add_host(d_, input_named("b")));
  // The collection was made before host b existed. The whole round is refused, so the removal of
  // host a does not happen either.
  const auto stale = apply_sync_records(d_, {removal("host", d_.hosts[0].public_id)}, {9}, collected);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ApplyError::Kind::stale);
  EXPECT_EQ(d_.hosts.size(), 2u);

  // This data has no database behind it, so the round must work on memory alone.
  HostData memory = empty_hosts_data();
  ASSERT_TRUE(add_host(memory, input_named("c")));
  ASSERT_TRUE(
      apply_sync_records(memory, {removal("host", memory.hosts[0].public_id)}, {7}, collect_sync_records(memory)));
  EXPECT_TRUE(memory.hosts.empty());
  EXPECT_EQ(memory.sync_state, (std::optional<std::vector<std::uint8_t>>{{7}}));
}

TEST_F(ApplyTest, AKeychainJobThatSucceededStampsTheRecordsItsEntryStandsFor) {
  // Two credentials share one key path, and so one passphrase entry, while sync has a passphrase
  // record for each of them.
  add_credential(d_, CredentialDraft{"a", "u", std::string("/keys/shared"), CredentialKind::Key});
  add_credential(d_, CredentialDraft{"b", "u", std::string("/keys/shared"), CredentialKind::Key});
  using keychain::SecretId;
  // Maps a keychain entry to the records that must get a new stamp. A temporary secret and the key
  // ring belong to no synced record and stamp nothing.
  const struct {
    SecretId entry;
    std::vector<std::pair<std::string, std::string>> stamped;
  } cases[] = {
      {SecretId::password("root", "db", 22), {{"secret.password", sync::derive_id("root", "db", 22)}}},
      {SecretId::passphrase("/keys/shared"),
       {{"secret.passphrase", d_.credentials[0].keychain_id}, {"secret.passphrase", d_.credentials[1].keychain_id}}},
      {SecretId::login_rule("host1", "r1"), {{"secret.login_rule", "host1_r1"}}},
      {SecretId::temporary(4), {}},
      {SecretId::sync_keyring(), {}},
  };
  for (const auto& c : cases) {
    // Stamps pile up from case to case, so each case compares with a copy taken just before it.
    const auto edits = d_.secret_edits;
    // Cleared so that the check at the end sees only what this call announced.
    d_.changes.clear();
    record_secret_outcome(d_, c.entry, true);
    std::vector<std::pair<std::string, std::string>> stamped;
    for (const auto& [key, stamp] : d_.secret_edits) {
      const auto old = edits.find(key);
      // Counts a key as stamped if it is new or if its stamp differs from the copy.
      if (old == edits.end() || old->second != stamp) stamped.push_back(key);
    }
    // The order of the two passphrase records depends on their keychain ids, so both sides are
    // sorted before the comparison.
    std::ranges::sort(stamped);
    auto expected = c.stamped;
    std::ranges::sort(expected);
    EXPECT_EQ(stamped, expected) << format_secret_entry(c.entry);
    EXPECT_FALSE(d_.changes.empty()) << "the observers hear of it";
  }
  // This password already has a stamp from the first case, so a wrongly renewed one would show as
  // a difference.
  const auto edits = d_.secret_edits;
  record_secret_outcome(d_, SecretId::password("root", "db", 22), false);
  EXPECT_EQ(d_.secret_edits, edits) << "a failed job changed nothing here";
}

}  // namespace
}  // namespace korvane::hosts
