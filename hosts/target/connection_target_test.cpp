#include "hosts/target/connection_target.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace korvane::hosts {
namespace {

std::string describe(const net::ConnectPlan& plan);

// The test's own names, independent of how the credential store files them.
std::string key(const keychain::SecretId& id) {
  using K = keychain::SecretId::Kind;
  switch (id.kind) {
    case K::Password: return fmt::format("password:{}@{}:{}", id.user, id.host, id.port);
    case K::Passphrase: return "passphrase:" + id.name;
    case K::Credential: return "credential:" + id.name;
    case K::Totp: return "totp:" + id.name;
    case K::Temporary: return fmt::format("temporary:{}", id.number);
    default: return "other";
  }
}

std::string describe_route(const net::Route& route) {
  if (std::holds_alternative<net::DirectRoute>(route)) return "direct";
  if (const auto* p = std::get_if<net::ProxyRoute>(&route))
    return fmt::format("{} {}:{}{}", p->proxy.kind == net::ProxySettings::Kind::Http ? "http" : "socks5",
                       p->proxy.address, p->proxy.port, p->proxy.user ? " as " + *p->proxy.user : "");
  if (const auto* c = std::get_if<net::ProxyCommandRoute>(&route)) return "command " + c->command;
  std::string out = "jump[";
  for (const auto& hop : std::get<net::JumpRoute>(route).hops) {
    if (out.size() > 5) out += ", ";
    out += hop.hop ? hop.hop->name + " = " + describe(*hop.hop->plan) : "deleted";
  }
  return out + "]";
}

std::string describe(const net::ConnectPlan& plan) {
  static constexpr const char* kAuth[] = {"password", "no-password", "key", "agent"};
  std::string out = fmt::format("{}@{}:{} {} {}", plan.user, plan.address, plan.port,
                                kAuth[static_cast<int>(plan.auth_kind)], key(plan.secret));
  if (plan.key_path) out += " file " + plan.key_path->string();
  if (plan.one_time_code)
    out += fmt::format(" otp({}, {})", plan.one_time_code->prompt.value_or("usual"), key(plan.one_time_code->secret));
  if (plan.shell_only) out += " shell-only";
  if (plan.legacy_algorithms) out += " legacy";
  return out + " via " + describe_route(plan.route);
}

Host ssh_host(Id id, std::string name, std::string address, std::string user, Route route = RouteDirect{}) {
  Host h;
  h.id = id;
  h.public_id = "pub" + std::to_string(id);
  h.name = std::move(name);
  h.address = std::move(address);
  h.username = std::move(user);
  h.route = std::move(route);
  return h;
}

// Two jump hosts (one behind a proxy, one behind its own chain), three credentials.
HostData fixture() {
  HostData d;
  d.credentials = {Credential{1, "kc-pw", "pw", CredentialKind::Password, "ops", {}, 0, 0},
                   Credential{2, "kc-key", "key", CredentialKind::Key, "deploy", "/keys/id_ed25519", 0, 0},
                   Credential{3, "kc-agent", "agent", CredentialKind::Agent, "agent-user", {}, 0, 0}};
  d.hosts.push_back(ssh_host(10, "edge", "edge.lan", "root", RouteProxy{ProxyKind::Socks5, "p.lan", 1080, "pu"}));
  Host inner = ssh_host(11, "inner", "inner.lan", "", RouteJump{{10}});
  inner.credential_id = 2;
  inner.username = "deploy";
  inner.username_follows_credential = true;
  inner.port = 2222;
  d.hosts.push_back(inner);
  d.hosts.push_back(ssh_host(12, "cmd", "cmd.lan", "u", RouteProxyCommand{"nc %h %p"}));
  return d;
}

TEST(ConnectionTargetTest, SshPlansOfHostsWithTheirLoginsAndRoutes) {
  struct Case {
    const char* what;
    std::function<void(Host&)> edit;
    std::string plan;
  };
  const std::vector<Case> cases = {
      {"own password, direct", [](Host&) {}, "alice@web.lan:22 password password:alice@web.lan:22 via direct"},
      {"no password", [](Host& h) { h.no_password = true; },
       "alice@web.lan:22 no-password password:alice@web.lan:22 via direct"},
      {"password credential", [](Host& h) { h.credential_id = 1; },
       "alice@web.lan:22 password credential:kc-pw via direct"},
      {"credential's user followed",
       [](Host& h) {
         h.credential_id = 1;
         h.username_follows_credential = true;
       },
       "ops@web.lan:22 password credential:kc-pw via direct"},
      {"key credential", [](Host& h) { h.credential_id = 2; },
       "alice@web.lan:22 key passphrase:/keys/id_ed25519 file /keys/id_ed25519 via direct"},
      {"agent credential", [](Host& h) { h.credential_id = 3; },
       "alice@web.lan:22 agent credential:kc-agent via direct"},
      {"credential gone: own login", [](Host& h) { h.credential_id = 99; },
       "alice@web.lan:22 password password:alice@web.lan:22 via direct"},
      {"credential gone, no password",
       [](Host& h) {
         h.credential_id = 99;
         h.no_password = true;
       },
       "alice@web.lan:22 no-password password:alice@web.lan:22 via direct"},
      {"http proxy with login",
       [](Host& h) {
         h.route = RouteProxy{ProxyKind::Http, "proxy.lan", 3128, "bob"};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 via http proxy.lan:3128 as bob"},
      {"socks5 proxy without login",
       [](Host& h) {
         h.route = RouteProxy{ProxyKind::Socks5, "proxy.lan", 1080, {}};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 via socks5 proxy.lan:1080"},
      {"proxy command", [](Host& h) { h.route = RouteProxyCommand{"ssh -W %h:%p gw"}; },
       "alice@web.lan:22 password password:alice@web.lan:22 via command ssh -W %h:%p gw"},
      {"chain of two: the first keeps its proxy, the second is direct",
       [](Host& h) {
         h.route = RouteJump{{10, 11}};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 via jump["
       "edge = root@edge.lan:22 password password:root@edge.lan:22 via socks5 p.lan:1080 as pu, "
       "inner = deploy@inner.lan:2222 key passphrase:/keys/id_ed25519 file /keys/id_ed25519 via direct]"},
      {"a first hop behind its own chain is reached directly", [](Host& h) { h.route = RouteJump{{11}}; },
       "alice@web.lan:22 password password:alice@web.lan:22 via jump["
       "inner = deploy@inner.lan:2222 key passphrase:/keys/id_ed25519 file /keys/id_ed25519 via direct]"},
      {"a first hop's proxy command stays; later ones do not",
       [](Host& h) {
         h.route = RouteJump{{12, 12}};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 via jump["
       "cmd = u@cmd.lan:22 password password:u@cmd.lan:22 via command nc %h %p, "
       "cmd = u@cmd.lan:22 password password:u@cmd.lan:22 via direct]"},
      {"deleted and vanished jump hosts keep their places",
       [](Host& h) {
         h.route = RouteJump{{std::nullopt, 77, 12}};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 via jump[deleted, deleted, "
       "cmd = u@cmd.lan:22 password password:u@cmd.lan:22 via direct]"},
      {"one-time code with and without a prompt, old algorithms, shell only",
       [](Host& h) {
         h.one_time_code = {true, "Verification code:"};
         h.legacy_algorithms = true;
         h.shell_only = true;
       },
       "alice@web.lan:22 password password:alice@web.lan:22 otp(Verification code:, totp:pub1) shell-only legacy "
       "via direct"},
      {"one-time code with the usual prompts",
       [](Host& h) {
         h.one_time_code = {true, {}};
       },
       "alice@web.lan:22 password password:alice@web.lan:22 otp(usual, totp:pub1) via direct"},
  };
  for (const auto& c : cases) {
    HostData d = fixture();
    Host h = ssh_host(1, "web", "web.lan", "alice");
    c.edit(h);
    d.hosts.push_back(h);
    auto plan = ssh_target_of(d, d.hosts.back());
    ASSERT_TRUE(plan) << c.what;
    EXPECT_EQ(describe(*plan), c.plan) << c.what;
    // A copy is what a second connection of the same host uses.
    EXPECT_EQ(describe(net::duplicate_connect_plan(*plan)), c.plan) << c.what;
  }
}

TEST(ConnectionTargetTest, ChainsThatLoopEndAtTheFirstLevel) {
  HostData d;
  d.hosts = {ssh_host(1, "a", "a.lan", "u", RouteJump{{2}}), ssh_host(2, "b", "b.lan", "u", RouteJump{{1}}),
             ssh_host(3, "self", "s.lan", "u", RouteJump{{3}})};
  EXPECT_EQ(describe(*ssh_target_of(d, d.hosts[0])),
            "u@a.lan:22 password password:u@a.lan:22 via jump[b = u@b.lan:22 password password:u@b.lan:22 "
            "via direct]");
  EXPECT_EQ(describe(*ssh_target_of(d, d.hosts[2])),
            "u@s.lan:22 password password:u@s.lan:22 via jump[self = u@s.lan:22 password password:u@s.lan:22 "
            "via direct]");
}

TEST(ConnectionTargetTest, TemporaryAndHandedOverHosts) {
  HostData d = fixture();
  Host quick = ssh_host(40, "quick", "q.lan", "me");
  d.temporary_hosts.push_back(quick);
  d.handed_over_hosts.insert(40);
  EXPECT_EQ(describe(*ssh_target_of(d, quick)), "me@q.lan:22 password temporary:40 shell-only via direct");
  quick.credential_id = 1;
  d.temporary_hosts.back() = quick;
  EXPECT_EQ(describe(*ssh_target_of(d, quick)), "me@q.lan:22 password credential:kc-pw shell-only via direct");
  // Jump hosts are saved hosts only.
  Host via = ssh_host(41, "via", "v.lan", "me", RouteJump{{40}});
  d.hosts.push_back(via);
  EXPECT_EQ(describe(*ssh_target_of(d, via)), "me@v.lan:22 password password:me@v.lan:22 via jump[deleted]");
}

// An address where old algorithms were allowed outside a saved host: a temporary host there
// offers them, one at another port does not, and a saved host there follows its own switch,
// as does a jump host.
TEST(ConnectionTargetTest, OldAlgorithmsAllowedAtAnAddressReachTemporaryHostsThere) {
  HostData d = fixture();
  d.legacy_servers.insert(LegacyServer{"old.lan", 2200});
  const auto at = [](Id id, std::uint16_t port) {
    Host h = ssh_host(id, "h", "old.lan", "me");
    h.port = port;
    return h;
  };
  for (const Host& h : {at(60, 2200), at(61, 22)}) d.temporary_hosts.push_back(h);
  d.hosts.push_back(at(62, 2200));
  d.hosts.push_back(ssh_host(63, "through", "t.lan", "me", RouteJump{{62}}));
  EXPECT_TRUE(ssh_target_of(d, d.temporary_hosts[0])->legacy_algorithms);
  EXPECT_FALSE(ssh_target_of(d, d.temporary_hosts[1])->legacy_algorithms);
  EXPECT_FALSE(ssh_target_of(d, *d.find_host(62))->legacy_algorithms);
  EXPECT_EQ(describe(*ssh_target_of(d, *d.find_host(63))),
            "me@t.lan:22 password password:me@t.lan:22 via jump[h = me@old.lan:2200 password password:me@old.lan:2200 "
            "via direct]");
}

TEST(ConnectionTargetTest, TelnetAndSerialTargets) {
  HostData d = fixture();
  Host serial = ssh_host(50, "console", "/dev/ttyUSB0", "");
  serial.protocol = SerialSettings{9600, 7, Parity::Even, 2, FlowControl::Hardware};
  serial.credential_id = 1;
  EXPECT_FALSE(ssh_target_of(d, serial));
  auto target = connection_target_of(d, serial);
  const auto& s = std::get<SerialTarget>(target);
  EXPECT_EQ(s.device, "/dev/ttyUSB0");
  EXPECT_EQ(s.settings, (SerialSettings{9600, 7, Parity::Even, 2, FlowControl::Hardware}));
  EXPECT_TRUE(target_secret_keys(target).empty());

  Host telnet = ssh_host(51, "switch", "sw.lan", "admin", RouteProxy{ProxyKind::Http, "p.lan", 8080, "pu"});
  telnet.port = 23;
  telnet.protocol = ProtocolTelnet{"login:", "secret:"};
  telnet.login_rules = {LoginRule{"r1", "enable", "", true}, LoginRule{"r2", "#", "show", false}};
  ConnectionTarget telnet_target = connection_target_of(d, telnet);
  const auto& t = std::get<TelnetTarget>(telnet_target);
  EXPECT_EQ(t.user_prompt, "login:");
  EXPECT_FALSE(t.credential);
  ASSERT_TRUE(t.password);
  EXPECT_EQ(*t.password, keychain::SecretId::password("admin", "sw.lan", 23));
  EXPECT_EQ(target_secret_keys(telnet_target),
            (std::vector<keychain::SecretId>{keychain::SecretId::password("admin", "sw.lan", 23),
                                             keychain::SecretId::proxy("pu", "p.lan", 8080)}));
  EXPECT_EQ(login_rule_secret_keys(telnet),
            std::vector<keychain::SecretId>{keychain::SecretId::login_rule("pub51", "r1")});

  telnet.credential_id = 1;
  ConnectionTarget second = connection_target_of(d, telnet);
  const auto& with_credential = std::get<TelnetTarget>(second);
  EXPECT_FALSE(with_credential.password);
  ASSERT_TRUE(with_credential.credential);
  EXPECT_EQ(with_credential.credential->keychain_id, "kc-pw");
}

TEST(ConnectionTargetTest, SecretKeysFollowThePlan) {
  HostData d = fixture();
  Host h = ssh_host(1, "web", "web.lan", "alice", RouteJump{{10, 11}});
  h.credential_id = 3;  // the agent reads no saved secret
  d.hosts.push_back(h);
  EXPECT_EQ(target_secret_keys(connection_target_of(d, h)),
            (std::vector<keychain::SecretId>{keychain::SecretId::password("root", "edge.lan", 22),
                                             keychain::SecretId::proxy("pu", "p.lan", 1080),
                                             keychain::SecretId::passphrase("/keys/id_ed25519")}));
}

}  // namespace
}  // namespace korvane::hosts
