/*
 * Checks validate_cli_host by feeding it host changes as JSON over one small set of hosts, groups
 * and credentials, and comparing the plan or the refusal that comes back. The JSON goes through
 * read_cli_host_fields first, so the cases cover the parsed fields and the checks together. The
 * three tests look at where passwords end up, at what the draft holds after a partial change, and
 * at which refusal wins. The expected values rest on the IDs, ports and usernames in sample(), so
 * a change there has to be followed through the case tables.
 */
#include "cli/host_validation.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "i18n/lookup.h"

namespace korvane::cli {
namespace {

using hosts::SaveMode;
using keychain::SecretId;

// The name is the same text as the public ID, so the refusals below can be matched on it. Username
// "ops" and default port 22 are part of the secret keys that the password cases expect.
hosts::Host host(hosts::Id id, std::string public_id, std::string address, std::uint16_t port = 22) {
  hosts::Host h;
  h.id = id;
  h.public_id = std::move(public_id);
  h.name = h.public_id;
  h.address = std::move(address);
  h.port = port;
  h.username = "ops";
  return h;
}

// A password host, a key-credential host that host 7 jumps through, a Telnet host, a
// serial one, a proxied one, and a temporary host.
hosts::HostData sample() {
  hosts::HostData d = hosts::empty_hosts_data();
  // Two top-level groups share the name Prod, and only group 1 has Web below it. So "Prod / Web"
  // still leads to group 2, while "Prod/Db" exists under neither Prod and is refused as ambiguous.
  d.groups = {{.id = 1, .name = "Prod"}, {.id = 2, .name = "Web", .parent_id = 1}, {.id = 3, .name = "Prod"}};
  d.credentials = {{.id = 1, .keychain_id = "cred-pw", .name = "pw", .username = "root"},
                   {.id = 2,
                    .keychain_id = "cred-key",
                    .name = "key",
                    .kind = hosts::CredentialKind::Key,
                    .username = "deploy",
                    .key_path = "/keys/k"}};
  // Host 1 has to stay first: a later test reaches it as hosts[0] to give it a credential. The
  // hosts with more than the basics are finished through back(), so those lines must directly
  // follow their own push_back.
  d.hosts.push_back(host(1, "plain", "10.0.0.1"));
  d.hosts.push_back(host(2, "gw", "10.0.0.2"));
  d.hosts.back().credential_id = 2;
  d.hosts.push_back(host(3, "tel", "10.0.0.3", 2323));
  d.hosts.back().protocol = hosts::ProtocolTelnet{"login:", "Password:"};
  // Port 23 here against 2323 on host 3 separates a port that is just the Telnet default from one
  // somebody chose.
  d.hosts.push_back(host(4, "tel23", "10.0.0.4", 23));
  d.hosts.back().protocol = hosts::ProtocolTelnet{};
  d.hosts.push_back(host(5, "console", "/dev/ttyS0"));
  d.hosts.back().protocol = hosts::SerialSettings{};
  d.hosts.push_back(host(6, "proxied", "10.0.0.6"));
  d.hosts.back().route = hosts::RouteProxy{hosts::ProxyKind::Http, "p.lan", 3128, "pu"};
  d.hosts.push_back(host(7, "inner", "10.0.0.7"));
  // This jump through host 2 is what makes a change of host 2 to Telnet a refusal.
  d.hosts.back().route = hosts::RouteJump{{2}};
  // Kept in the separate temporary list, so that naming "tmp" as a jump host is refused as not
  // saved.
  d.temporary_hosts.push_back(host(8, "tmp", "10.0.0.8"));
  return d;
}

// `key` is the numeric ID of the host to update; the creating cases pass 0. The JSON must be one
// the field reader accepts, since the refusals tested here come from the step after it.
std::expected<HostChangePlan, HostChangeError> validate(const hosts::HostData& d, SaveMode mode, hosts::Id key,
                                                        std::string_view json) {
  auto fields = read_cli_host_fields(json);
  EXPECT_TRUE(fields) << fields.error();
  return validate_cli_host(d, mode, key, std::move(*fields));
}

// Turns the variant into text so that a case can state its expected change as one string. The last
// branch takes what is left to be MoveSecret; with a further alternative in the variant, std::get
// would throw there.
std::string describe(const PasswordChange& change) {
  if (std::holds_alternative<hosts::KeepSecret>(change)) return "keep";
  if (std::holds_alternative<hosts::ClearSecret>(change)) return "clear";
  if (const auto* value = std::get_if<base::SecretString>(&change)) return "set " + std::string(value->view());
  const auto& from = std::get<MoveSecret>(change).from;
  return "move from " + keychain::format_secret_entry(from);
}

TEST(HostValidationTest, PasswordPlansFollowTheLogin) {
  const hosts::HostData d = sample();
  struct Case {
    hosts::Id key;
    const char* fields;
    std::optional<SecretId> password;  // the plan's key; none: no plan
    std::string change;
    std::optional<SecretId> proxy = std::nullopt;
    std::string proxy_change = "";
  };
  const Case cases[] = {
      {1, R"({"host": "10.0.0.9"})", SecretId::password("ops", "10.0.0.9", 22),
       "move from " + keychain::format_secret_entry(SecretId::password("ops", "10.0.0.1", 22))},
      {1, R"({"notes": "x"})", SecretId::password("ops", "10.0.0.1", 22), "keep"},
      {1, R"({"port": 2222, "password": "new"})", SecretId::password("ops", "10.0.0.1", 2222), "set new"},
      {1, R"({"password": null})", SecretId::password("ops", "10.0.0.1", 22), "clear"},
      {1, R"({"auth": "no_password", "password": null})", std::nullopt, ""},
      // There was no password of the host's own to move.
      {2, R"({"auth": "password", "user": "bob"})", SecretId::password("bob", "10.0.0.2", 22), "keep"},
      {6, R"({"route": {"type": "proxy", "host": "p.lan", "port": 3128, "user": "pu"}})",
       SecretId::password("ops", "10.0.0.6", 22), "keep", SecretId::proxy("pu", "p.lan", 3128), "keep"},
      {6, R"({"route": {"type": "proxy", "host": "p.lan", "port": 8080, "user": "pu"}})",
       SecretId::password("ops", "10.0.0.6", 22), "keep", SecretId::proxy("pu", "p.lan", 8080),
       "move from " + keychain::format_secret_entry(SecretId::proxy("pu", "p.lan", 3128))},
      // Another protocol is another login: nothing moves to it.
      {1, R"({"protocol": "telnet", "user": "u"})", SecretId::password("u", "10.0.0.1", 23), "keep"},
  };
  for (const auto& c : cases) {
    auto plan = validate(d, SaveMode::Update, c.key, c.fields);
    ASSERT_TRUE(plan) << c.fields;
    ASSERT_EQ(plan->password.has_value(), c.password.has_value()) << c.fields;
    if (c.password) {
      EXPECT_EQ(plan->password->id, *c.password) << c.fields;
      EXPECT_EQ(describe(plan->password->change), c.change) << c.fields;
    }
    // Cases that name no proxy key also assert that no proxy plan is made.
    ASSERT_EQ(plan->proxy_password.has_value(), c.proxy.has_value()) << c.fields;
    if (c.proxy) {
      EXPECT_EQ(plan->proxy_password->id, *c.proxy) << c.fields;
      EXPECT_EQ(describe(plan->proxy_password->change), c.proxy_change) << c.fields;
    }
  }
}

TEST(HostValidationTest, DraftsAsTheFieldsLeaveThem) {
  const hosts::HostData d = sample();
  // A Telnet host becomes SSH: its own port stays, the Telnet default goes, the user is not taken.
  auto from_2323 = validate(d, SaveMode::Update, 3, R"({"protocol": "ssh"})");
  ASSERT_TRUE(from_2323);
  EXPECT_EQ(from_2323->draft.port, 2323);
  // Host 3 had "ops" as its Telnet user; the SSH draft starts without one.
  EXPECT_EQ(from_2323->draft.username, "");
  EXPECT_TRUE(std::holds_alternative<hosts::ProtocolSsh>(from_2323->draft.protocol));
  auto from_23 = validate(d, SaveMode::Update, 4, R"({"protocol": "ssh"})");
  ASSERT_TRUE(from_23);
  EXPECT_EQ(from_23->draft.port, 22);

  // The telnet object alone makes the new host a Telnet one, with no protocol field. Port 23 is
  // filled in, and with no user given the draft has no password.
  auto telnet = validate(d, SaveMode::Create, 0, R"({"host": "t.lan", "telnet": {"user_prompt": "u:"}})");
  ASSERT_TRUE(telnet);
  EXPECT_EQ(telnet->draft.port, 23);
  EXPECT_TRUE(telnet->draft.no_password);
  EXPECT_EQ(std::get<hosts::ProtocolTelnet>(telnet->draft.protocol).user_prompt, "u:");
  // A null prompt empties it; one not given stays.
  auto prompts = validate(d, SaveMode::Update, 3, R"({"telnet": {"user_prompt": null}})");
  ASSERT_TRUE(prompts);
  // Comparing the whole struct shows both halves: the user prompt went from "login:" to empty, and
  // "Password:" was left as it was.
  EXPECT_EQ(std::get<hosts::ProtocolTelnet>(prompts->draft.protocol), (hosts::ProtocolTelnet{"", "Password:"}));
  auto only_user = validate(d, SaveMode::Update, 4, R"({"user": "root"})");
  ASSERT_TRUE(only_user);
  EXPECT_FALSE(only_user->draft.no_password);

  auto serial = validate(d, SaveMode::Create, 0, R"({"serial": {"device": "/dev/ttyUSB1", "parity": "odd"}})");
  ASSERT_TRUE(serial);
  // Only the parity was given; 115200, 8 data bits, 1 stop bit and no flow control are the values
  // a new serial host gets.
  EXPECT_EQ(std::get<hosts::SerialSettings>(serial->draft.protocol),
            (hosts::SerialSettings{115200, 8, hosts::Parity::Odd, 1, hosts::FlowControl::None}));
  EXPECT_FALSE(serial->password);

  // Dropping a key credential leaves a host without a password; a password one, with.
  auto dropped_key = validate(d, SaveMode::Update, 2, R"({"credential": null})");
  ASSERT_TRUE(dropped_key);
  EXPECT_FALSE(dropped_key->draft.credential_id);
  EXPECT_TRUE(dropped_key->draft.no_password);
  auto chosen = validate(d, SaveMode::Update, 1, R"({"credential": " cred-pw "})");
  ASSERT_TRUE(chosen);
  // The fields name a credential by its keychain ID, with the spaces around it dropped, while the
  // draft holds the numeric ID. The credential's username "root" replaces the host's "ops".
  EXPECT_EQ(chosen->draft.credential_id, 1);
  EXPECT_EQ(chosen->draft.username, "root");
  // A copy of its own, because host 1 has no credential in the shared sample.
  hosts::HostData with_password = sample();
  with_password.hosts[0].credential_id = 1;
  auto dropped_pw = validate(with_password, SaveMode::Update, 1, R"({"credential": null})");
  ASSERT_TRUE(dropped_pw);
  EXPECT_FALSE(dropped_pw->draft.no_password);
  EXPECT_TRUE(dropped_pw->password);

  // Spaces around a level are ignored, and a blank path means the same as null. "Web" alone is
  // looked for at the top level, where no such group exists, so it becomes a group to create with
  // no parent, not group 2.
  const std::pair<const char*, hosts::GroupTarget> groups[] = {
      {R"({"group": "Prod / Web"})", hosts::ExistingGroup{2}},
      {R"({"group": null})", hosts::TopLevel{}},
      {R"({"group": "  "})", hosts::TopLevel{}},
      {R"({"group": "Web"})", hosts::MissingGroups{std::nullopt, {"Web"}}},
  };
  for (const auto& [fields, target] : groups) {
    auto plan = validate(d, SaveMode::Update, 1, fields);
    ASSERT_TRUE(plan) << fields;
    EXPECT_EQ(plan->group, target) << fields;
  }
}

TEST(HostValidationTest, RefusalsComeInTheirOrder) {
  // The refusals are compared as English text, so the locale is fixed for the whole test.
  const i18n::ThreadLocaleOverride english(i18n::Locale::En);
  const hosts::HostData d = sample();
  struct Case {
    SaveMode mode;
    hosts::Id key;
    const char* fields;
    std::string message;
  };
  // Where two things are wrong, the expected message shows which check comes first: data_bits 9
  // with stop_bits 3 reports data_bits, and the next case shows stop_bits refused by itself. "gw"
  // and " gw" count as the same jump host, yet the message repeats the entry as typed, hence its
  // two spaces. A proxy user of one space counts as no user.
  const Case cases[] = {
      {SaveMode::Update, 2, R"({"protocol": "telnet"})", "1 host uses it as a jump host, so it stays SSH."},
      {SaveMode::Update, 3, R"({"protocol": "ssh", "telnet": {}})", "Only a Telnet host has telnet settings."},
      {SaveMode::Update, 1, R"({"serial": {}})", "Only a serial host has serial settings."},
      {SaveMode::Update, 5, R"({"port": 1})",
       "A serial host has no host, port, user, auth, credential, password or route. Give its device and line in "
       "serial."},
      {SaveMode::Update, 5, R"({"serial": {"data_bits": 9, "stop_bits": 3}})", "data_bits must be 5, 6, 7 or 8."},
      {SaveMode::Update, 5, R"({"serial": {"stop_bits": 3}})", "stop_bits must be 1 or 2."},
      {SaveMode::Update, 1, R"({"group": "Prod/Web/"})", "The group path \"Prod/Web/\" has an empty level."},
      {SaveMode::Update, 1, R"({"group": "Prod/Db"})",
       "2 groups have the path \"Prod\". Rename them in Korvane first."},
      {SaveMode::Update, 3, R"({"credential": "cred-key"})", "A Telnet host can only use a password credential."},
      {SaveMode::Update, 1, R"({"credential": "cred-pw", "auth": "password"})",
       "With auth password or no_password, credential can't be given."},
      {SaveMode::Update, 2, R"({"password": "x"})", "Only a host with auth password keeps a password of its own."},
      {SaveMode::Update, 1, R"({"route": {"type": "jump", "hosts": ["gw", " gw"]}})", "Jump host  gw is listed twice."},
      {SaveMode::Update, 1, R"({"route": {"type": "jump", "hosts": ["tmp"]}})",
       "Jump hosts must be saved hosts: tmp isn't saved."},
      {SaveMode::Update, 1, R"({"route": {"type": "jump", "hosts": ["tel"]}})",
       "Jump hosts must be SSH hosts: tel is a Telnet host."},
      {SaveMode::Update, 1, R"({"route": {"type": "jump", "hosts": ["plain"]}})", "A host can't be its own jump host."},
      {SaveMode::Update, 1, R"({"route": {"type": "proxy", "host": "p", "port": 1, "user": " ", "password": "x"}})",
       "Enter a username along with the proxy password."},
  };
  for (const auto& c : cases) {
    auto plan = validate(d, c.mode, c.key, c.fields);
    ASSERT_FALSE(plan) << c.fields;
    // get_if gives null for a HostDraftError, so a refusal of the wrong kind fails the case with
    // its fields shown instead of throwing.
    const auto* error = std::get_if<CliError>(&plan.error());
    ASSERT_NE(error, nullptr) << c.fields;
    EXPECT_EQ(error->code, CliErrorCode::BadRequest) << c.fields;
    EXPECT_EQ(error->message, c.message) << c.fields;
  }
  // A draft problem keeps its own kind, for the host form's text.
  auto gone = validate(d, SaveMode::Create, 0, R"({"host": "h", "route": {"type": "jump", "hosts": [null]}})");
  ASSERT_FALSE(gone);
  // A null in the jump list stands for a host that has been deleted.
  EXPECT_EQ(std::get<hosts::HostDraftError>(gone.error()), hosts::HostDraftError::DeletedJumpHost);
  auto unknown = validate(d, SaveMode::Create, 0, R"({"host": "h", "credential": "nope"})");
  ASSERT_FALSE(unknown);
  // An unknown credential has its own code, unlike the BadRequest of the table above.
  EXPECT_EQ(std::get<CliError>(unknown.error()).code, CliErrorCode::CredentialNotFound);
}

}  // namespace
}  // namespace korvane::cli
