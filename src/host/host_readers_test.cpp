// The save's readers over plain form values: the first message of each failing form in
// the order of the checks, and the draft with its secret changes of each passing one.
#include "host/host_readers.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane::host {
namespace {

using keychain::SecretId;

// A form that already saves: SSH, password login, a direct route and an untouched password field.
// The cases change only what they are about, so a new required input has to be filled in here too.
HostFormValues ssh_form() {
  HostFormValues f;
  f.address = "db.lan";
  f.port = "22";
  f.username = "admin";
  return f;
}

hosts::Credential credential(hosts::Id id, std::string user) {
  hosts::Credential c;
  c.id = id;
  c.username = std::move(user);
  c.name = "shared";
  return c;
}

// Runs the delay reader over both form limits, then the bare number parser, which refuses blank
// text where the delay reader gives 0.
TEST(HostReaders, WholeNumbersAndDelays) {
  struct Case {
    const char* text;
    std::uint32_t max;
    std::optional<std::uint32_t> want;
  };
  // Pairs such as 10000 and 10001 pin the limit as inclusive. "-0" is refused although its value
  // would be in range, since only a plus sign is accepted. The last row goes one past 32 bits, so
  // the parser refuses it before `max` is compared.
  const Case cases[] = {
      {"", 10000, 0},
      {" 7 ", 10000, 7},
      {"+5", 10000, 5},
      {"-0", 10000, std::nullopt},
      {"+", 10000, std::nullopt},
      {"-", 10000, std::nullopt},
      {"5ms", 10000, std::nullopt},
      {"10000", 10000, 10000},
      {"10001", 10000, std::nullopt},
      {"1000", 1000, 1000},
      {"1001", 1000, std::nullopt},
      {"1.5", 1000, std::nullopt},
      {"4294967296", 4294967295u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_delay_input(c.text, c.max), c.want);
  }
  EXPECT_EQ(parse_whole_u32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_whole_u32(""), std::nullopt);
  EXPECT_EQ(parse_whole_u32("\u00a09600\u3000"), 9600u);  // Unicode white space around
}

// Each form fails at exactly one check; the message is that check's, with its values.
TEST(HostReaders, FirstFailingCheckInOrder) {
  // `opens_advanced` defaults to false, so a case that leaves it out also checks that the reader
  // does not touch the flag.
  struct Case {
    const char* name;
    std::function<void(HostFormValues&)> change;
    FormMessage want;
    bool opens_advanced = false;
  };
  const Case cases[] = {
      {"line delay first of both",
       [](auto& f) {
         // Three faults at once: the delays are read before the address, and the line delay before
         // the character delay, so only the first is reported.
         f.line_delay = "x";
         f.character_delay = "y";
         f.address = "";
       },
       {"host.dialog.line_delay_invalid", {{"max", "10000"}}, FormInput::LineDelay},
       true},
      {"character delay",
       [](auto& f) { f.character_delay = "1001"; },
       {"host.dialog.character_delay_invalid", {{"max", "1000"}}, FormInput::CharacterDelay},
       true},
      {"empty address",
       [](auto& f) {
         // Blanks count as empty after trimming. The bad port shows that the address is checked
         // first.
         f.address = "  ";
         f.port = "0";
       },
       {"host.draft.address", {}, FormInput::Address}},
      {"refused address",
       [](auto& f) { f.address = "a b;rm"; },
       {"host.dialog.address_invalid", {{"address", "a b;rm"}}, FormInput::Address}},
      {"port 0", [](auto& f) { f.port = "0"; }, {"host.draft.port", {}, FormInput::Port}},
      {"port 65536", [](auto& f) { f.port = "65536"; }, {"host.draft.port", {}, FormInput::Port}},
      {"no credential",
       [](auto& f) {
         // Neither a credential nor a jump host is given: the credential is tested before the
         // route.
         f.auth = FormAuth::Credential;
         f.route = FormRoute::Jump;
       },
       {"host.dialog.choose_credential", {}}},
      {"no jump host", [](auto& f) { f.route = FormRoute::Jump; }, {"host.draft.no_jump_hosts", {}}},
      {"deleted jump host",
       [](auto& f) {
         f.route = FormRoute::Jump;
         f.jumps = {7, std::nullopt};
       },
       {"host.draft.deleted_jump_host", {}}},
      {"proxy address",
       [](auto& f) {
         f.route = FormRoute::Proxy;
         f.proxy_port = "x";
       },
       {"host.draft.proxy_address", {}, FormInput::ProxyHost}},
      {"refused proxy address",
       [](auto& f) {
         // The line break sits inside the text, where trimming cannot remove it, so it reaches the
         // address check and comes back unchanged in the message.
         f.route = FormRoute::Proxy;
         f.proxy_host = "p\r\nx";
       },
       {"host.dialog.address_invalid", {{"address", "p\r\nx"}}, FormInput::ProxyHost}},
      {"proxy port",
       [](auto& f) {
         f.route = FormRoute::Proxy;
         f.proxy_host = "p.lan";
         f.proxy_port = "0";
       },
       {"host.draft.proxy_port", {}, FormInput::ProxyPort}},
      {"proxy password without user",
       [](auto& f) {
         // The typed password is what makes the blank username a fault; without it `read_route`
         // accepts a proxy that has no user. The message points at the username, not at the
         // password.
         f.route = FormRoute::Proxy;
         f.proxy_host = "p.lan";
         f.proxy_port = "3128";
         f.proxy_password.text = base::SecretString("pw");
         f.proxy_username = "  ";
       },
       {"host.dialog.proxy_password_needs_user", {}, FormInput::ProxyUsername}},
      {"proxy command",
       [](auto& f) {
         f.route = FormRoute::ProxyCommand;
         f.proxy_command = " ";
       },
       {"host.draft.proxy_command", {}, FormInput::ProxyCommand}},
      {"totp not base32",
       [](auto& f) {
         // None of these characters is in the base32 alphabet, which has the letters and the
         // digits 2 to 7.
         f.totp_enabled = true;
         f.totp_secret.text = base::SecretString("189!");
       },
       {"host.dialog.totp_secret_invalid", {}, FormInput::TotpSecret}},
      {"totp missing on a new host",
       [](auto& f) { f.totp_enabled = true; },
       {"host.dialog.totp_secret_required", {}, FormInput::TotpSecret}},
      {"totp loaded then emptied",
       [](auto& f) {
         // `loaded` without text means that a secret was read into the field and then emptied;
         // `saved_totp` alone does not excuse it.
         f.totp_enabled = true;
         f.saved_totp = true;
         f.totp_secret.loaded = true;
       },
       {"host.dialog.totp_secret_required", {}, FormInput::TotpSecret}},
      {"serial device",
       [](auto& f) {
         // The baud rate is wrong too, yet the device is tested first. The host address from
         // `ssh_form` plays no part for serial.
         f.protocol = FormProtocol::Serial;
         f.serial_baud = "0";
       },
       {"host.draft.device", {}, FormInput::SerialDevice}},
      {"serial device with a control character",
       [](auto& f) {
         f.protocol = FormProtocol::Serial;
         // The hex escape ends at `1b`, because `[` is no hex digit. The control character is
         // inside the text, so trimming leaves it for the device check.
         f.serial_device = "/dev/tty\x1b[0";
         f.serial_baud = "9600";
       },
       {"host.dialog.device_invalid", {}, FormInput::SerialDevice}},
      {"serial baud 0",
       [](auto& f) {
         f.protocol = FormProtocol::Serial;
         f.serial_device = "/dev/ttyUSB0";
         f.serial_baud = "0";
       },
       {"host.draft.baud", {}, FormInput::SerialBaud}},
      {"telnet credential",
       [](auto& f) {
         // `telnet_auth` 1 picks the credential branch, where an unset credential fails before the
         // empty jump list is looked at.
         f.protocol = FormProtocol::Telnet;
         f.telnet_auto_login = true;
         f.telnet_auth = 1;
         f.route = FormRoute::Jump;
       },
       {"host.dialog.choose_credential", {}}},
      {"telnet route",
       [](auto& f) {
         f.protocol = FormProtocol::Telnet;
         f.route = FormRoute::Jump;
       },
       {"host.draft.no_jump_hosts", {}}},
      {"third rule hidden without text",
       [](auto& f) {
         f.protocol = FormProtocol::Telnet;
         f.login_rules.resize(3);
         // The pointer distance gives the row's index, hence the ids r0, r1 and r2.
         for (auto& r : f.login_rules) r.rule_id = "r" + std::to_string(&r - f.login_rules.data());
         // The first row is hidden with its text kept and the second is not hidden, so both pass
         // without text. The third is hidden with nothing kept and fails at index 2, reported as
         // "3".
         f.login_rules[0].hidden = true;
         f.login_rules[0].text_kept = true;
         f.login_rules[2].hidden = true;
       },
       {"host.dialog.login_rule_password_required", {{"number", "3"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFormValues f = ssh_form();
    c.change(f);
    bool opened = false;
    auto got = read_host_save(f, &opened);
    // Has to stop here when there is a value, since calling `error()` on it would be undefined. It
    // ends the whole test, so later cases do not run.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.want);
    EXPECT_EQ(opened, c.opens_advanced);
  }
}

// Checks that one passing form yields cleaned values in the draft and the same cleaned values in
// the keys of its secret entries.
TEST(HostReaders, SshDraftAndItsSecretChanges) {
  HostFormValues f = ssh_form();
  f.name = "  ";
  f.username = " ";
  f.port = "+2222";
  f.address = " db.lan ";
  // Blanks around a password are part of it, so the text must come through untrimmed.
  f.password.text = base::SecretString(" pw ");
  f.notes = "  note ";
  // Blank lines at both ends go and `\r\n` becomes `\n`, but the blanks within a kept line stay,
  // as the indent of `ls` shows.
  f.login_commands = "\r\n  \r\ncd /srv\r\n  ls -l  \r\n\n \n";
  f.line_delay = " 7 ";
  f.backspace = 1;
  f.route = FormRoute::Proxy;
  f.proxy_kind = 1;
  f.proxy_host = "p.lan";
  f.proxy_port = "1080";
  f.proxy_username = " pu ";
  f.proxy_password.loaded = true;  // emptied after it was read: delete it
  f.totp_enabled = true;
  // Trims to nothing, which leaves the prompt unset, as the `nullopt` below expects.
  f.totp_prompt = "   ";
  // Typed in lower case with blanks, a hyphen and padding; the reader hands it on in upper case
  // with none of them.
  f.totp_secret.text = base::SecretString(" jbsw-y3dp ehpk3pxp= ");
  f.jumps = {std::nullopt};  // not the chosen route: never read
  auto got = read_host_save(f);
  ASSERT_TRUE(got) << got.error().key;
  const auto& d = got->draft;
  EXPECT_EQ(d.name, "db.lan");
  EXPECT_EQ(d.address, "db.lan");
  EXPECT_EQ(d.port, 2222);
  EXPECT_EQ(d.username, "root");
  EXPECT_FALSE(d.no_password);
  EXPECT_EQ(d.notes, "note");
  EXPECT_EQ(d.login_commands, "cd /srv\n  ls -l  ");
  EXPECT_EQ(d.line_delay_ms, 7u);
  EXPECT_EQ(d.backspace, hosts::BackspaceMode::ControlH);
  EXPECT_EQ(d.route, hosts::Route(hosts::RouteProxy{hosts::ProxyKind::Socks5, "p.lan", 1080, "pu"}));
  EXPECT_EQ(d.one_time_code, (hosts::OneTimeCode{true, std::nullopt}));
  ASSERT_TRUE(got->password);
  // The key holds the defaulted user, the trimmed address and the parsed port, not the raw text of
  // the form.
  EXPECT_EQ(got->password->entry, SecretId::password("root", "db.lan", 2222));
  EXPECT_EQ(got->password->change, SecretChange(SecretSet{base::SecretString(" pw ")}));
  ASSERT_TRUE(got->proxy_password);
  EXPECT_EQ(got->proxy_password->entry, SecretId::proxy("pu", "p.lan", 1080));
  EXPECT_EQ(got->proxy_password->change, SecretChange(SecretClear{}));
  ASSERT_TRUE(got->totp_secret);
  EXPECT_EQ(got->totp_secret->view(), "JBFHX9CSUMMI2IFV");
}

TEST(HostReaders, WhatEachChoicePassesOn) {
  struct Case {
    const char* name;
    std::function<void(HostFormValues&)> change;
    std::function<void(const HostSave&)> check;
  };
  const Case cases[] = {
      {"credential: no host password, the override as user",
       [](auto& f) {
         f.auth = FormAuth::Credential;
         f.credential = credential(4, "deploy");
         // A blank override stays empty: the credential's "deploy" is not copied into an SSH
         // draft.
         f.credential_username = " ";
         f.password.text = base::SecretString("typed");
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.credential_id, 4);
         EXPECT_EQ(s.draft.username, "");
         EXPECT_FALSE(s.password);
       }},
      {"password never read and left empty: keep", [](auto&) {}, [](const HostSave& s) { EXPECT_FALSE(s.password); }},
      {"no password",
       [](auto& f) {
         // `loaded` with empty text would be a deletion under password login; with no password
         // chosen the field is not read at all.
         f.auth = FormAuth::NoPassword;
         f.password.loaded = true;
       },
       [](const HostSave& s) {
         EXPECT_TRUE(s.draft.no_password);
         EXPECT_FALSE(s.password);
       }},
      {"saved totp not yet read: kept",
       [](auto& f) {
         // `loaded` stays false, so the empty field means keep and no new secret is handed over.
         f.totp_enabled = true;
         f.saved_totp = true;
         f.totp_prompt = " Code: ";
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.one_time_code, (hosts::OneTimeCode{true, "Code:"}));
         EXPECT_FALSE(s.totp_secret);
       }},
      {"totp and backspace of a quick connect are off",
       [](auto& f) {
         f.temporary = true;
         f.totp_enabled = true;
         f.backspace = 1;
       },
       [](const HostSave& s) {
         EXPECT_FALSE(s.draft.one_time_code.on);
         EXPECT_EQ(s.draft.backspace, hosts::BackspaceMode::Delete);
       }},
      {"proxy password typed while the route is direct: ignored",
       [](auto& f) {
         f.proxy_password.text = base::SecretString("x");
         f.proxy_username = "u";
       },
       [](const HostSave& s) { EXPECT_FALSE(s.proxy_password); }},
      {"serial with nothing chosen",
       [](auto& f) {
         f.protocol = FormProtocol::Serial;
         f.serial_device = " /dev/ttyUSB0 ";
         f.serial_baud = "+9600";
         // Either of these would fail an SSH form; a serial one reads neither and sets port 22
         // itself.
         f.port = "x";
         f.address = "";
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.name, "/dev/ttyUSB0");
         EXPECT_EQ(s.draft.address, "/dev/ttyUSB0");
         EXPECT_EQ(s.draft.port, 22);
         EXPECT_EQ(s.draft.protocol,
                   hosts::Protocol(hosts::SerialSettings{9600, 8, hosts::Parity::None, 1, hosts::FlowControl::None}));
         EXPECT_TRUE(s.draft.no_password);
       }},
      {"serial selects",
       [](auto& f) {
         f.protocol = FormProtocol::Serial;
         f.serial_device = "/dev/ttyS0";
         f.serial_baud = "115200";
         // These are positions, not values: 2 in {5, 6, 7, 8} is 7 bits, parity 2 is even, 1 in
         // {1, 2} is 2 stop bits, and flow 1 is hardware.
         f.serial_data_bits = 2;
         f.serial_parity = 2;
         f.serial_stop_bits = 1;
         f.serial_flow = 1;
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.protocol, hosts::Protocol(hosts::SerialSettings{115200, 7, hosts::Parity::Even, 2,
                                                                           hosts::FlowControl::Hardware}));
       }},
      {"telnet with a typed login and rules",
       [](auto& f) {
         f.protocol = FormProtocol::Telnet;
         f.port = "23";
         f.telnet_auto_login = true;
         f.telnet_user = " op ";
         f.telnet_password = {base::SecretString("tp"), false};
         f.telnet_user_prompt = " login: ";
         // One row for each way to pass: plain text stays in the rule, hidden text moves to
         // `rule_secrets`, and a kept hidden row hands over nothing.
         f.login_rules = {{"a1", "$", base::SecretString("show run"), false, false},
                          {"b2", "Password:", base::SecretString("enable-pw"), true, false},
                          {"c3", "", {}, true, true}};
         f.login_commands = "never for telnet";
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.username, "op");
         EXPECT_FALSE(s.draft.no_password);
         EXPECT_EQ(s.draft.protocol, hosts::Protocol(hosts::ProtocolTelnet{"login:", ""}));
         EXPECT_EQ(s.draft.login_commands, "");
         ASSERT_EQ(s.draft.login_rules.size(), 3u);
         EXPECT_EQ(s.draft.login_rules[0], (hosts::LoginRule{"a1", "$", "show run", false}));
         // `send` is empty here, which shows that the typed password did not get into the draft.
         EXPECT_EQ(s.draft.login_rules[1], (hosts::LoginRule{"b2", "Password:", "", true}));
         EXPECT_EQ(s.draft.login_rules[2], (hosts::LoginRule{"c3", "", "", true}));
         ASSERT_EQ(s.rule_secrets.size(), 1u);
         EXPECT_EQ(s.rule_secrets[0].first, "b2");
         EXPECT_EQ(s.rule_secrets[0].second.view(), "enable-pw");
         ASSERT_TRUE(s.password);
         EXPECT_EQ(s.password->entry, SecretId::password("op", "db.lan", 23));
       }},
      {"telnet with a credential",
       [](auto& f) {
         f.protocol = FormProtocol::Telnet;
         f.telnet_auto_login = true;
         f.telnet_auth = 1;
         f.telnet_credential = credential(9, "netops");
         f.telnet_password.text = base::SecretString("ignored");
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.credential_id, 9);
         EXPECT_EQ(s.draft.username, "netops");
         EXPECT_FALSE(s.password);
       }},
      {"telnet without automatic login keeps no user",
       [](auto& f) {
         f.protocol = FormProtocol::Telnet;
         f.telnet_user = "op";
       },
       [](const HostSave& s) {
         EXPECT_EQ(s.draft.username, "");
         EXPECT_TRUE(s.draft.no_password);
       }},
      {"blank login commands are empty", [](auto& f) { f.login_commands = " \n\r\n  "; },
       [](const HostSave& s) { EXPECT_EQ(s.draft.login_commands, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFormValues f = ssh_form();
    c.change(f);
    auto got = read_host_save(f);
    ASSERT_TRUE(got) << got.error().key;
    c.check(*got);
  }
}

}  // namespace
}  // namespace korvane::host
