#include "host/links.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace korvane::host {
namespace {

TEST(HostLinks, ReadsSshAndSftpLinks) {
  struct Case {
    const char* link;
    const char* address;
    std::uint16_t port;
    const char* user;
    bool sftp;
    std::optional<std::string> password;
  };
  const Case cases[] = {
      {"ssh://root@h.example", "h.example", 22, "root", false, std::nullopt},
      {"SSH://root@h.example:2222/ignored", "h.example", 2222, "root", false, std::nullopt},
      {"sftp://me:p%40ss@10.0.0.1:2200", "10.0.0.1", 2200, "me", true, "p@ss"},
      {"ssh://a%20b@[::1]:22", "::1", 22, "a b", false, std::nullopt},
      {"  ssh://user@host.example  ", "host.example", 22, "user", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto target = parse_host_link(c.link);
    ASSERT_TRUE(target) << c.link << ": " << target.error().toStdString();
    EXPECT_EQ(target->host.address, c.address) << c.link;
    EXPECT_EQ(target->host.port, c.port) << c.link;
    EXPECT_EQ(target->host.username, c.user) << c.link;
    EXPECT_EQ(target->sftp, c.sftp) << c.link;
    EXPECT_EQ(target->password ? std::optional<std::string>(std::string(target->password->view())) : std::nullopt,
              c.password)
        << c.link;
    EXPECT_TRUE(target->host.no_password) << "the login asks rather than keep the link's password";
  }
}

TEST(HostLinks, RefusesWhatItCannotUseWithItsReason) {
  struct Case {
    std::string link;
    QString error;
  };
  const Case cases[] = {
      {"", i18n::localize("host.link.missing")},
      {"   ", i18n::localize("host.link.missing")},
      {"\xff\xfe", i18n::localize("host.link.unreadable")},
      {"h.example", i18n::localize("host.link.malformed")},
      {"telnet://root@h.example", i18n::localize("host.link.unsupported_scheme", {{"scheme", "telnet"}})},
      {"ssh://h.example", i18n::localize("host.link.no_user", {{"scheme", "ssh"}})},
      {"sftp://@h.example", i18n::localize("host.link.no_user", {{"scheme", "sftp"}})},
      // Blanks alone, as typed or escaped, are no user once trimmed.
      {"ssh:// @h.example", i18n::localize("host.link.no_user", {{"scheme", "ssh"}})},
      {"ssh://%20%20:pw@h.example", i18n::localize("host.link.no_user", {{"scheme", "ssh"}})},
      {"ssh://%E3%80%80@h.example", i18n::localize("host.link.no_user", {{"scheme", "ssh"}})},
      {"sftp://\t@h.example", i18n::localize("host.link.malformed")},
      // A NUL would end the address early for the address check.
      {std::string("ssh://root@[::1\0x]", 18), i18n::localize("host.link.malformed")},
      {std::string("ssh://root@::1\0:22", 18), i18n::localize("host.link.malformed")},
      {"ssh://root@", i18n::localize("host.link.no_address")},
      {"ssh://root@h.example:0", i18n::localize("host.link.invalid_port")},
      {"ssh://root@h.example:70000", i18n::localize("host.link.invalid_port")},
      {"ssh://root@h.example:", i18n::localize("host.link.invalid_port")},
      // An address that could reach a proxy command or a shell as something else.
      {"ssh://root@-oProxyCommand=x", i18n::localize("host.link.malformed")},
      {"ssh://ro%0aot@h.example", i18n::localize("host.link.malformed")},
      {"ssh://root@h.example%", i18n::localize("host.link.malformed")},
  };
  for (const auto& c : cases) {
    auto target = parse_host_link(c.link);
    ASSERT_FALSE(target) << c.link;
    EXPECT_EQ(target.error(), c.error) << c.link;
  }
}

TEST(HostLinks, ASessionNameNamesTheHostAndTheHostIsTemporary) {
  auto target = parse_host_link("ssh://root@h.example", std::string_view("  Build box "));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host.name, "Build box");
  HostStore store(hosts::empty_hosts_data());
  int changes = 0;
  store.observe([&] { ++changes; });
  auto id = add_link_host(store, *target);
  ASSERT_TRUE(id);
  EXPECT_FALSE(store.is_saved_host(*id));
  EXPECT_TRUE(store.is_link_host(*id));
  EXPECT_EQ(store.find_host(*id)->name, "Build box");
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace korvane::host
