/*
 * Checks that secrets land in the right store and that changes to the hosts data queue deletes for
 * the secrets nothing uses any more. The data operations touch no keychain themselves: they queue
 * jobs in HostData, and the tests drain that queue after a step and compare it with the ids
 * expected to go. Draining empties the queue, so a comparison covers only what happened since the
 * one before. The job runner and its message keys are tested apart, against an in-memory store.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/secrets/host_secrets.h"
#include "hosts/secrets/secret_store.h"

namespace korvane::hosts {
namespace {

using keychain::SecretId;

TEST(SecretStoreTest, TemporarySecretsNeverReachTheSystemStore) {
  auto system = std::make_shared<keychain::MemoryCredentialStore>();
  auto store = new_secret_store(system);
  ASSERT_TRUE(store->store(SecretId::temporary(7), base::SecretString("typed")));
  ASSERT_TRUE(store->store(SecretId::password("u", "h", 22), base::SecretString("saved")));
  EXPECT_EQ(store->get(SecretId::temporary(7))->value().view(), "typed");
  // Asking the system store directly shows that the routing kept the secret out of it; reading
  // through the wrapper could not tell the two apart.
  EXPECT_FALSE(system->get(SecretId::temporary(7))->has_value());
  EXPECT_EQ(system->get(SecretId::password("u", "h", 22))->value().view(), "saved");
  ASSERT_TRUE(store->forget(SecretId::temporary(7)));
  EXPECT_FALSE(store->get(SecretId::temporary(7))->has_value());
}

// The port is left at its default, which the expected password ids below show to be 22.
HostInput host_input(std::string address, std::string user) {
  HostInput in;
  in.address = std::move(address);
  in.name = in.address;
  in.username = std::move(user);
  return in;
}

// Drains the queued jobs and returns their ids in queue order. A job with a value would be a
// write, so one of those fails the test here.
std::vector<SecretId> deletes(HostData& d) {
  std::vector<SecretId> out;
  for (auto& job : take_secret_jobs(d)) {
    EXPECT_FALSE(job.value);
    out.push_back(job.id);
  }
  return out;
}

// Each case starts from the same host, with a saved password, a proxy login and a one-time code,
// and makes one edit. Exactly the secret that the edit orphans may be deleted; the other two must
// stay.
TEST(HostSecretsTest, EditsDeleteOnlyTheSecretsThatNoLongerApply) {
  struct Case {
    const char* what;
    std::function<void(HostInput&)> edit;
    std::vector<SecretId> deleted;
  };
  // A password is filed under user, address and port, so a change of the user or the address alone
  // orphans the old entry.
  const auto pw = SecretId::password("alice", "web.lan", 22);
  const auto proxy = SecretId::proxy("pu", "p.lan", 3128);
  const std::vector<Case> cases = {
      {"nothing that names a secret changed", [](HostInput& in) { in.notes = "n"; }, {}},
      {"another address", [](HostInput& in) { in.address = "web2.lan"; }, {pw}},
      {"another user", [](HostInput& in) { in.username = "bob"; }, {pw}},
      {"no password now", [](HostInput& in) { in.no_password = true; }, {pw}},
      {"a credential now", [](HostInput& in) { in.credential_id = 1; }, {pw}},
      {"the proxy loses its login", [](HostInput& in) { std::get<RouteProxy>(in.route).username.reset(); }, {proxy}},
      {"direct now", [](HostInput& in) { in.route = RouteDirect{}; }, {proxy}},
      {"one-time code off", [](HostInput& in) { in.one_time_code = {}; }, {SecretId::totp("")}},
  };
  for (const auto& c : cases) {
    HostData d;
    d.credentials = {Credential{1, "kc", "c", CredentialKind::Password, "ops", {}, 0, 0}};
    // Credential 1 is placed by hand, so the id counter has to be moved past it as well.
    d.next.credentials = 2;
    HostInput in = host_input("web.lan", "alice");
    in.route = RouteProxy{ProxyKind::Http, "p.lan", 3128, "pu"};
    in.one_time_code = {true, {}};
    Id id = *add_host(d, in);
    auto expected = c.deleted;
    for (auto& e : expected)
      if (e.kind == SecretId::Kind::Totp) e = SecretId::totp(d.find_host(id)->public_id);
    // The edit works on the same input that created the host, so everything it does not touch is
    // saved back unchanged.
    c.edit(in);
    ASSERT_TRUE(save_host(d, id, in)) << c.what;
    EXPECT_EQ(deletes(d), expected) << c.what;
  }
}

// An entry goes only when its last user goes, and it goes once, however many users leave together.
TEST(HostSecretsTest, RemovedHostsAndCredentialsLeaveNoSecretsBehind) {
  HostData d;
  Id a = *add_host(d, host_input("web.lan", "alice"));
  Id twin = *add_host(d, host_input("web.lan", "alice"));  // shares the saved password
  HostInput telnet = host_input("sw.lan", "admin");
  telnet.port = 23;
  telnet.protocol = ProtocolTelnet{};
  // Only r1, whose last field is true, has a keychain entry. r2 carries its text in the rule
  // itself, so the delete list further down names r1 alone.
  telnet.login_rules = {LoginRule{"r1", "Password:", "", true}, LoginRule{"r2", "#", "enable", false}};
  Id sw = *add_host(d, telnet);
  Id quick = *add_temporary_host(d, host_input("q.lan", "me"));

  EXPECT_TRUE(delete_host(d, a));
  // The twin still uses alice at web.lan port 22, so removing the first host may not queue
  // anything.
  EXPECT_EQ(deletes(d), std::vector<SecretId>{});
  EXPECT_TRUE(delete_host(d, twin));
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::password("alice", "web.lan", 22)});
  // Read before the delete, because the host can no longer be looked up afterwards.
  const std::string sw_public = d.find_host(sw)->public_id;
  EXPECT_TRUE(delete_host(d, sw));
  EXPECT_EQ(deletes(d),
            (std::vector<SecretId>{SecretId::password("admin", "sw.lan", 23), SecretId::login_rule(sw_public, "r1")}));
  EXPECT_TRUE(remove_temporary_host(d, quick));
  // A temporary secret is filed under the host's own id, not under user and address, so it is
  // shared with no other host.
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::temporary(static_cast<std::uint64_t>(quick))});

  // Hosts that leave together with their group do not keep each other's password.
  Id group = add_group(d, "g", std::nullopt);
  HostInput grouped = host_input("db.lan", "root");
  grouped.group_id = group;
  add_host(d, grouped);
  add_host(d, grouped);
  EXPECT_TRUE(delete_group(d, group));
  // Two identical hosts leave in one step: neither counts as a remaining user for the other, and
  // the shared entry is queued once, not twice.
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::password("root", "db.lan", 22)});

  Id pw = add_credential(d, CredentialDraft{"pw", "ops", {}, CredentialKind::Password});
  Id key = add_credential(d, CredentialDraft{"k", "ops", "/keys/a", CredentialKind::Key});
  Id key_twin = add_credential(d, CredentialDraft{"k2", "ops", "/keys/a", CredentialKind::Key});
  const std::string pw_kc = d.find_credential(pw)->keychain_id;
  // Turning a password credential into a key credential orphans the saved password, although the
  // credential itself stays.
  EXPECT_TRUE(update_credential_record(d, pw, CredentialDraft{"pw", "ops", "/keys/b", CredentialKind::Key}));
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::credential(pw_kc)});
  const std::string key_kc = d.find_credential(key)->keychain_id;
  const std::string twin_kc = d.find_credential(key_twin)->keychain_id;
  EXPECT_TRUE(remove_credential(d, key, false));
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::credential(key_kc)});  // the passphrase is still needed
  // With the first key gone, the path maps to the twin's record only.
  EXPECT_EQ(passphrase_keys_of_path(d, "/keys/a"),
            (std::vector<PendingMark>{PendingMark{RecordKind{"secret.passphrase"}, twin_kc}}));
  // Looking up the records of a path must not queue a job.
  EXPECT_EQ(deletes(d), std::vector<SecretId>{});
  EXPECT_TRUE(remove_credential(d, key_twin, false));
  // The last credential on /keys/a takes two entries along: its own and the passphrase, which is
  // filed under the path. The comparison also fixes their order.
  EXPECT_EQ(deletes(d), (std::vector<SecretId>{SecretId::credential(twin_kc), SecretId::passphrase("/keys/a")}));
  EXPECT_TRUE(passphrase_keys_of_path(d, "/keys/a").empty());
}

TEST(HostSecretsTest, JobsRunAgainstTheStoreAndNameTheirMessages) {
  keychain::MemoryCredentialStore store;
  const auto id = SecretId::proxy("pu", "p.lan", 3128);
  // The result holds an error message if there is one, so false means that the job went through.
  EXPECT_FALSE(run_secret_job(store, SecretJob{id, base::SecretString("pw")}));
  EXPECT_EQ(store.get(id)->value().view(), "pw");
  EXPECT_FALSE(run_secret_job(store, SecretJob{id, std::nullopt}));
  EXPECT_FALSE(store.get(id)->has_value());

  // The key joins the kind of secret with _write or _delete, depending on whether the job has a
  // value. A temporary secret has one key without such an ending.
  const std::vector<std::pair<SecretJob, std::string>> keys = {
      {SecretJob{SecretId::password("u", "h", 22), base::SecretString("x")}, "host.store.secret.password_write"},
      {SecretJob{SecretId::passphrase("/k"), std::nullopt}, "host.store.secret.passphrase_delete"},
      {SecretJob{SecretId::credential("c"), std::nullopt}, "host.store.secret.credential_delete"},
      {SecretJob{SecretId::totp("t"), base::SecretString("x")}, "host.store.secret.totp_write"},
      {SecretJob{SecretId::login_rule("h", "r"), std::nullopt}, "host.store.secret.login_rule_delete"},
      {SecretJob{SecretId::ai_key("a"), base::SecretString("x")}, "host.store.secret.ai_key_write"},
      {SecretJob{SecretId::temporary(1), base::SecretString("x")}, "host.store.secret.temporary"},
  };
  for (const auto& [job, key] : keys) EXPECT_EQ(secret_job_message_key(job), key);
}

TEST(HostSecretsTest, ADeletedModelServiceTakesItsKey) {
  HostData d = empty_hosts_data();
  const Id kept = add_ai_provider(d, {"kept", ProviderProtocol::OpenAi, "https://a.example", {"m"}, {}});
  const Id gone = add_ai_provider(d, {"gone", ProviderProtocol::OpenAi, "https://b.example", {"m"}, {}});
  // The provider added last is at the back, so this is the public id of the one about to go.
  const std::string gone_public = d.ai_providers.back().public_id;
  (void)take_secret_jobs(d);
  ASSERT_TRUE(delete_ai_provider(d, gone));
  EXPECT_EQ(deletes(d), std::vector<SecretId>{SecretId::ai_key(gone_public)});
  // A second delete of the same id reports false, and it must not queue the key again.
  EXPECT_FALSE(delete_ai_provider(d, gone));
  EXPECT_TRUE(deletes(d).empty()) << "nothing was deleted: no key goes";
  EXPECT_EQ(d.ai_providers.at(0).id, kept);
}

}  // namespace
}  // namespace korvane::hosts
