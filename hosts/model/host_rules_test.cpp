/*
 * Checks credential settling with a table of cases, and the normalizing and splitting of login
 * commands with literal texts. Each table row gives the input fields and the four values expected
 * after settling.
 */
#include "hosts/model/host_rules.h"

#include <gtest/gtest.h>

namespace korvane::hosts {
namespace {

TEST(HostRulesTest, SettleCredentialLink) {
  // The only credential has id 1 and user "deploy", so the rows with id 9 stand for a reference to
  // a missing credential.
  std::vector<Credential> creds = {Credential{1, "k", "c", CredentialKind::Password, "deploy", {}, 0, 0}};
  struct Case {
    std::string name;
    Protocol protocol;
    std::optional<Id> credential;
    std::string username;
    bool no_password;
    std::optional<Id> want_credential;
    std::string want_username;
    bool want_follows;
    bool want_no_password;
  };
  for (const Case& c : std::vector<Case>{
           {"empty follows", ProtocolSsh{}, 1, "", true, 1, "deploy", true, false},
           {"same trimmed follows", ProtocolSsh{}, 1, " deploy ", false, 1, "deploy", true, false},
           {"own name trimmed", ProtocolSsh{}, 1, " me ", false, 1, "me", false, false},
           {"missing credential ssh", ProtocolSsh{}, 9, " ", false, std::nullopt, "root", false, false},
           {"missing credential telnet", ProtocolTelnet{}, 9, " ", false, std::nullopt, " ", false, false},
           {"no credential keeps", ProtocolSsh{}, std::nullopt, " x ", true, std::nullopt, " x ", false, true},
           {"serial drops", SerialSettings{}, 1, "", true, std::nullopt, "", false, true},
       }) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    HostInput in;
    in.protocol = c.protocol;
    in.credential_id = c.credential;
    in.username = c.username;
    in.no_password = c.no_password;
    // Passes a copy of in; the results are read from the returned value.
    auto s = settle_credential_link(creds, in);
    EXPECT_EQ(s.input.credential_id, c.want_credential);
    EXPECT_EQ(s.input.username, c.want_username);
    EXPECT_EQ(s.username_follows_credential, c.want_follows);
    EXPECT_EQ(s.input.no_password, c.want_no_password);
  }
}

TEST(HostRulesTest, LoginCommands) {
  // Splits into eight lines, of which the first two and last two are blank. The empty line between
  // "cd /srv" and "ls" is inside the text and stays.
  EXPECT_EQ(normalize_login_commands("\r\n  \ncd /srv\r\n\r\nls\rpwd\n \n"), "cd /srv\n\nls\npwd");
  EXPECT_EQ(normalize_login_commands(" \n\t\n"), "");
  Host h;
  h.login_commands = "a\nb";
  EXPECT_EQ(login_command_lines(h), (std::vector<std::string>{"a", "b"}));
  // The commands are unchanged, so the empty result comes from the protocol alone.
  h.protocol = ProtocolTelnet{};
  EXPECT_TRUE(login_command_lines(h).empty());
}

}  // namespace
}  // namespace korvane::hosts
