#include "host/export.h"

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"

namespace korvane::host {
namespace {

hosts::HostInput ssh(std::string name, std::string address, std::optional<hosts::Id> group = {}) {
  hosts::HostInput in;
  in.name = std::move(name);
  in.address = std::move(address);
  in.username = "root";
  in.group_id = group;
  return in;
}

TEST(SshConfigExport, WritesSshHostsUnderTheirGroupsAndCountsTheRest) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id prod = hosts::add_group(d, "prod", std::nullopt);
  const hosts::Id web = hosts::add_group(d, "web", prod);
  const hosts::Id key = hosts::add_credential(
      d, *hosts::normalize_credential({"deploy", "deploy", "/keys/id", hosts::CredentialKind::Key}));
  const hosts::Id jump = *hosts::add_host(d, ssh("bastion", "10.0.0.1"));
  auto w = ssh("web 1", "w1.example", web);
  w.port = 2222;
  w.username = "";
  w.credential_id = key;
  w.route = hosts::RouteJump{{jump}};
  hosts::add_host(d, w);
  hosts::add_host(d, ssh("web 1", "w2.example", web));  // the same name again
  auto proxied = ssh("behind", "b.example", prod);
  proxied.route = hosts::RouteProxy{hosts::ProxyKind::Socks5, "127.0.0.1", 1080, std::nullopt};
  hosts::add_host(d, proxied);
  auto telnet = ssh("switch", "sw.example", prod);
  telnet.protocol = hosts::ProtocolTelnet{};
  hosts::add_host(d, telnet);

  auto all = export_ssh_config(d, std::nullopt, "2026-12-19");
  EXPECT_EQ(all.written, 4u);
  EXPECT_EQ(all.left_out, 1u);
  EXPECT_EQ(all.proxied, 1u);
  const std::string header = "# " + i18n::localize("host.export.header.title", {{"date", "2026-12-19"}}).toStdString() +
                             "\n# " + i18n::localize("host.export.header.contents").toStdString() + "\n\n";
  const std::string socks = i18n::localize("host.export.proxy.socks5", {{"address", "127.0.0.1:1080"}}).toStdString();
  EXPECT_EQ(all.text, header +
                          "# Korvane group: prod / web\n"
                          "Host web-1\n  HostName w1.example\n  Port 2222\n  User deploy\n  IdentityFile /keys/id\n"
                          "  ProxyJump root@10.0.0.1\n\n"
                          "Host web-1-2\n  HostName w2.example\n  User root\n\n"
                          "# Korvane group: prod\n"
                          "Host behind\n  HostName b.example\n  User root\n  # " +
                          socks +
                          "\n\n"
                          "# Korvane group: \n"
                          "Host bastion\n  HostName 10.0.0.1\n  User root\n\n");

  auto group = export_ssh_config(d, web, "2026-12-19");
  EXPECT_EQ(group.written, 2u);
  EXPECT_EQ(group.left_out, 0u);
}

TEST(SshConfigExport, NamesAndCommandsCannotStartSettingsOfTheirOwn) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id g = hosts::add_group(d, "a\nHost *", std::nullopt);
  auto h = ssh("x\n  ProxyCommand evil", "h.example", g);
  h.username = "we ird\nUser root";
  h.route = hosts::RouteProxyCommand{"nc %h %p\nHost *"};
  hosts::add_host(d, h);
  const auto out = export_ssh_config(d, std::nullopt, "today");
  std::size_t settings = 0;
  for (std::size_t at = 0; (at = out.text.find('\n', at)) != std::string::npos; ++at) {
    const std::string_view line = std::string_view(out.text).substr(at + 1, out.text.find('\n', at + 1) - at - 1);
    if (line.starts_with("Host ") || line.starts_with("  ")) ++settings;
  }
  EXPECT_EQ(settings, 4u) << out.text;  // Host, HostName, User, ProxyCommand and nothing else
  EXPECT_NE(out.text.find("  User \"we ird User root\"\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("# Korvane group: a Host *\n"), std::string::npos) << out.text;
}

}  // namespace
}  // namespace korvane::host
