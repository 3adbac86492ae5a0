/*
 * Checks the host and credential lists that requests are answered from, and the plans for deleting
 * hosts and credentials, against one in-memory sample. The matching and record tests call the
 * builders and look-ups directly. The saved-flag test puts the lists into a server state and sends
 * JSON requests through the handler, with a stub in place of the keychain. Expected results lean
 * on the sample's IDs, names, addresses and order, so a change to the sample can shift results in
 * several tests at once.
 */
#include "cli/listing.h"

#include <gtest/gtest.h>

#include "cli/testing/handle_request.h"
#include "cli/testing/idle_backend.h"

#include <map>

#include "cli/cli_backend.h"
#include "cli/host_changes.h"
#include "cli/request.h"
#include "i18n/lookup.h"

namespace korvane::cli {
namespace {

// Sets only the ID and the text fields. The port stays at its default, which shows up as the 22 in
// the password ID expected for "h-group".
hosts::Host host(hosts::Id id, std::string public_id, std::string name, std::string address, std::string user = "") {
  hosts::Host h;
  h.id = id;
  h.public_id = std::move(public_id);
  h.name = std::move(name);
  h.address = std::move(address);
  h.username = std::move(user);
  return h;
}

// Saved hosts, a temporary one, two groups and two credentials.
hosts::HostData sample_data() {
  hosts::HostData data = hosts::empty_hosts_data();
  // Web sits inside Prod, giving the path "Prod/Web". That path is the only reason a search for
  // "web" finds "h-group", whose name and address lack the word.
  data.groups = {{.id = 1, .name = "Prod"}, {.id = 2, .name = "Web", .parent_id = 1}};
  // The key file of "cred-key" lies in this folder; its record is expected to be marked kept and
  // to leave the path out.
  data.keys_folder = "/data/keys";
  data.credentials = {{.id = 1, .keychain_id = "cred-pw", .name = "ops", .username = "root"},
                      {.id = 2,
                       .keychain_id = "cred-key",
                       .name = "deploy",
                       .kind = hosts::CredentialKind::Key,
                       .key_path = "/data/keys/k1"}};
  data.hosts.push_back(host(1, "h-name", "web-1", "10.0.0.1"));
  // Only the address holds "web" here, so this host proves that addresses are searched.
  data.hosts.push_back(host(2, "h-addr", "gw", "web-gw"));
  data.hosts.back().credential_id = 2;
  data.hosts.push_back(host(3, "h-group", "db", "10.0.0.3"));
  data.hosts.back().group_id = 2;
  data.hosts.push_back(host(4, "web", "plain", "10.0.0.4"));
  data.hosts.push_back(host(5, "web-2", "other", "10.0.0.5", "deploy"));
  hosts::Host serial = host(6, "s1", "console", "/dev/ttyUSB0");
  // Even parity and two stop bits, so that the short form "9600 8E2" differs from a plain 8N1 line
  // in both places.
  serial.protocol = hosts::SerialSettings{9600, 8, hosts::Parity::Even, 2, hosts::FlowControl::None};
  serial.port = 0;
  data.hosts.push_back(serial);
  hosts::Host jump = host(7, "h-jump", "inner", "10.1.0.1");
  // The second hop has no host. It must survive as an empty place in the record, not shorten the
  // chain.
  jump.route = hosts::RouteJump{{2, std::nullopt}};
  jump.credential_id = 2;
  data.hosts.push_back(jump);
  data.temporary_hosts.push_back(host(8, "tmp", "quick", "web-q"));
  // Shares the credential with "h-addr" and "h-jump", to show that a temporary host is left out of
  // the credential's list of hosts.
  data.temporary_hosts.back().credential_id = 2;
  return data;
}

// Keeps the list's order, so comparing the result checks order as well as membership.
std::vector<std::string> ids_matching(const std::vector<CliHostEntry>& list, std::optional<std::string> query) {
  std::vector<std::string> out;
  for (const auto& e : list)
    if (host_entry_matches(e, query)) out.push_back(e.summary.id);
  return out;
}

TEST(HostListing, QueryMatchesNameAddressGroupOrTheWholeId) {
  const auto list = build_cli_host_list(sample_data());
  using Ids = std::vector<std::string>;
  // Name, address and group path hold "web"; the host whose ID is "web" only by its ID;
  // "web-2" has no "web" but in its ID, which must equal the query whole.
  EXPECT_EQ(ids_matching(list, "  WEB "), (Ids{"h-name", "h-addr", "h-group", "web", "tmp"}));
  // Found by its username. The hosts that use the credential named "deploy" stay out: a
  // credential's name is not searched through its hosts.
  EXPECT_EQ(ids_matching(list, "deploy"), (Ids{"web-2"}));
  const Ids all{"h-name", "h-addr", "h-group", "web", "web-2", "s1", "h-jump", "tmp"};
  EXPECT_EQ(ids_matching(list, std::nullopt), all);
  // Blank text is trimmed to nothing and then behaves like no query at all.
  EXPECT_EQ(ids_matching(list, " \t"), all);
}

TEST(HostListing, RecordsOfEachKindOfHost) {
  const hosts::HostData data = sample_data();
  const auto list = build_cli_host_list(data);
  // The result points into the list, so the list has to outlive the reference; an ID absent from
  // the sample would give null here.
  const CliHostEntry& serial = *find_host_entry(list, "s1");
  EXPECT_EQ(serial.summary.line, "9600 8E2");
  EXPECT_EQ(serial.summary.host, "/dev/ttyUSB0");
  EXPECT_FALSE(serial.details.route);
  EXPECT_FALSE(serial.password_ref);
  EXPECT_EQ(serial.details.serial->parity, "even");

  const CliHostEntry& jump = *find_host_entry(list, " h-jump\t");
  // Hops are stored by internal number and shown by public ID: 2 becomes "h-addr".
  EXPECT_EQ(std::get<route::Jump>(*jump.details.route).hosts,
            (std::vector<std::optional<std::string>>{"h-addr", std::nullopt}));
  EXPECT_EQ(jump.details.auth, "credential");
  EXPECT_EQ(jump.details.credential, "cred-key");
  EXPECT_FALSE(jump.password_ref);  // the credential logs in
  EXPECT_TRUE(jump.ssh_target);

  const CliHostEntry& grouped = *find_host_entry(list, "h-group");
  EXPECT_EQ(grouped.summary.group, "Prod/Web");
  // The user part is empty because this host has no username.
  EXPECT_EQ(grouped.password_ref, keychain::SecretId::password("", "10.0.0.3", 22));
  EXPECT_TRUE(find_host_entry(list, "tmp")->summary.temporary);
  EXPECT_EQ(find_host_entry(list, "WEB"), nullptr);  // letter case counts

  const auto credentials = build_cli_credential_list(data);
  const CliCredential& key = credentials[1].credential;
  EXPECT_TRUE(key.kept);
  EXPECT_FALSE(key.key_path);
  // The record hides the path of a kept key, but the passphrase is still looked up by that path.
  EXPECT_EQ(credentials[1].passphrase_ref, keychain::SecretId::passphrase("/data/keys/k1"));
  EXPECT_EQ(key.hosts, (std::vector<std::string>{"h-addr", "h-jump"}));  // not the temporary host
  EXPECT_TRUE(credential_entry_matches(credentials[1], "KEY"));
  EXPECT_FALSE(credential_entry_matches(credentials[0], "key"));
  // Neither the name, ID nor username of "cred-pw" holds this text, so the match has to come from
  // another searched text, such as a word for its kind.
  EXPECT_TRUE(credential_entry_matches(credentials[0], "密码"));
}

// Saved secrets by their entry name.
struct Keychain final : IdleBackend {
  // True or false is the answer of a keychain that could be read; an entry missing from the map
  // stands for a failed read.
  std::map<std::string, bool> saved;
  std::expected<bool, std::string> has_saved_secret(const keychain::SecretId& id) override {
    const auto found = saved.find(keychain::format_secret_entry(id));
    if (found == saved.end()) return std::unexpected(std::string("no keychain"));
    return found->second;
  }
};

TEST(HostListing, ShowLooksUpTheSavedFlagsListsDoNot) {
  // The full error message is compared below, so the language has to be fixed.
  const i18n::ThreadLocaleOverride english(i18n::Locale::En);
  auto backend = std::make_shared<Keychain>();
  // The only secret known to the stub, so the other look-ups in this test take the failure path.
  backend->saved[keychain::format_secret_entry(keychain::SecretId::password("", "10.0.0.3", 22))] = true;
  CliServerState state;
  state.serving = true;
  state.backend = backend;
  const hosts::HostData data = sample_data();
  replace_cli_lists(state, build_cli_host_list(data), build_cli_credential_list(data));

  const std::string shown =
      handle_cli_request(R"({"version":2,"request":{"type":"show_host","host":"h-group"}})", state);
  EXPECT_NE(shown.find(R"("password_saved":true)"), std::string::npos) << shown;
  // A failed keychain read counts as not saved.
  const std::string other = handle_cli_request(R"({"version":2,"request":{"type":"show_host","host":"web"}})", state);
  EXPECT_NE(other.find(R"("password_saved":false)"), std::string::npos) << other;
  const std::string listed = handle_cli_request(R"({"version":2,"request":{"type":"list","query":"db"}})", state);
  // "h-group" does have a saved password, so the flag's absence shows that lists leave it out
  // altogether.
  EXPECT_EQ(listed.find("password_saved"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("id":"h-group")"), std::string::npos) << listed;

  const std::string missing =
      handle_cli_request(R"({"version":2,"request":{"type":"show_host","host":" nope "}})", state);
  // The look-up trims the ID but the message repeats it as sent, hence the two spaces before
  // "nope" and the one after it.
  EXPECT_EQ(
      missing,
      R"({"type":"error","code":"host_not_found","message":"No host has the ID  nope . List the hosts with korvane hosts list."})");
  const std::string serial =
      handle_cli_request(R"({"version":2,"request":{"type":"exec","host":"s1","command":"id"}})", state);
  EXPECT_NE(serial.find(R"("code":"not_ssh")"), std::string::npos) << serial;
  const std::string credential =
      handle_cli_request(R"({"version":2,"request":{"type":"show_credential","credential":"cred-key"}})", state);
  EXPECT_NE(credential.find(R"("passphrase_saved":false)"), std::string::npos) << credential;
}

TEST(HostDeletion, AJumpHostGoesOnlyWhenForced) {
  const i18n::ThreadLocaleOverride english(i18n::Locale::En);
  hosts::HostData data = sample_data();
  // A second saved host jumping through "gw", a temporary one that does not count, and a
  // forward of "gw" that goes with it.
  hosts::Host second = host(9, "h-jump2", "inner-2", "10.1.0.2");
  // Goes through both "h-name" and "h-addr". With "h-jump" that makes two users of "h-addr" and
  // one of "h-name", the counts the messages below must give.
  second.route = hosts::RouteJump{{1, 2}};
  data.hosts.push_back(second);
  data.temporary_hosts.back().route = hosts::RouteJump{{2}};
  data.forwards.push_back({.id = 1, .host_id = 2, .name = "db"});
  struct Case {
    const char* id;
    bool force;
    // Empty means the plan must succeed; an empty message part matches any message.
    std::optional<CliErrorCode> refused;
    const char* message_part;
  };
  const Case cases[] = {
      {"nope", false, CliErrorCode::HostNotFound, "nope"},
      {"tmp", true, CliErrorCode::BadRequest, "\"quick\" isn't saved"},
      {"h-addr", false, CliErrorCode::HostInUse,
       "jump host of 2 other hosts. To delete it anyway, run korvane hosts delete h-addr --force."},
      {" h-addr ", true, std::nullopt, ""},
      {"h-name", false, CliErrorCode::HostInUse, "jump host of 1 other host"},
      {"plain", false, CliErrorCode::HostNotFound, ""},  // a name is no ID
      {"web", false, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Planning changes nothing in the data: "h-addr" is planned here with force and is still found
    // by the later calls.
    auto plan = plan_host_deletion(data, c.id, c.force);
    if (c.refused) {
      // Must stop the test here, since reading the error of a plan that succeeded is undefined.
      ASSERT_FALSE(plan) << c.id;
      EXPECT_EQ(plan.error().code, *c.refused) << c.id;
      EXPECT_NE(plan.error().message.find(c.message_part), std::string::npos) << c.id << ": " << plan.error().message;
    } else {
      ASSERT_TRUE(plan) << c.id << ": " << plan.error().message;
    }
  }
  // A credential by its trimmed ID; the hosts it releases come back in the order given.
  auto credential = plan_credential_deletion(data, " cred-key ");
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->id, 2);
  EXPECT_EQ(credential->credential.hosts, (std::vector<std::string>{"h-addr", "h-jump"}));
  EXPECT_EQ(plan_credential_deletion(data, "CRED-KEY").error().code, CliErrorCode::CredentialNotFound);
  std::vector<std::string> released;
  // A temporary host is included here, unlike in the credential's own list, and the unknown number
  // 404 is skipped.
  for (const auto& s : released_summaries(data, {8, 2, 404})) released.push_back(s.id);
  EXPECT_EQ(released, (std::vector<std::string>{"tmp", "h-addr"}));

  auto forced = plan_host_deletion(data, "h-addr", true);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->id, 2);
  EXPECT_EQ(forced->reply.forwards, 1u);
  EXPECT_EQ(forced->reply.jump_users, 2u);
  EXPECT_EQ(forced->reply.host.id, "h-addr");
}

}  // namespace
}  // namespace korvane::cli
