// The telnet transport against real peers on loopback: inetutils telnetd running a
// login script, plain TCP prompt scripts that never negotiate, and the same reached
// through tinyproxy (HTTP CONNECT) and dante (SOCKS5).
#include "telnet/transport.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "keychain/credential_store.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/route/route.h"
#include "telnet/testing/telnet_servers.h"
#include "terminal/engine.h"
#include "terminal/testing/run_harness.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/ports.h"
#include "testsupport/proxy_servers.h"
#include "terminal/testing/session_threads.h"

namespace korvane::telnet {
namespace {

using namespace std::chrono_literals;
using terminal::testing::RunHarness;
using testing::ScriptServer;
namespace command = terminal::command;
namespace event = terminal::event;

// Reads one line the client typed, without its CR.
constexpr const char* kReadLine =
    "readline() { read -r \"$1\"; eval \"$1=\\$(printf %s \\\"\\$$1\\\" | tr -d '\\r')\"; }\n";

// The store is shared: `context` is built from `saved`, so it must be declared after it, and a
// secret put in with `save()` is there for a run made from `settings()`.
struct World {
  std::shared_ptr<keychain::MemoryCredentialStore> saved = std::make_shared<keychain::MemoryCredentialStore>();
  TelnetContext context{saved};

  // Several tests compare messages with English text word for word, so the locale is set before a
  // run is made.
  World() { i18n::set_current_locale_value(i18n::Locale::En); }
  TelnetSettings settings(std::uint16_t port) {
    TelnetSettings s;
    s.plan.address = "127.0.0.1";
    s.plan.port = port;
    s.context = context;
    return s;
  }
  // Returns the id it was given, so that a secret can be stored in the middle of a settings
  // initialiser.
  keychain::SecretId save(keychain::SecretId id, const std::string& text) {
    EXPECT_TRUE(saved->store(id, base::SecretString(text)));
    return id;
  }
  // The transport gets its own copy, so `s` stays usable by the caller. The transport itself is a
  // temporary that is gone when this returns, so the run has to live without it.
  std::unique_ptr<terminal::TransportRun> run(const TelnetSettings& s) {
    return TelnetTransport(copy_settings(s)).make_transport();
  }
};

// Plays a router that never echoes. It prints the length of the login password and a yes or no for
// the second secret, so neither appears in the output unless the client shows it. Each `readline`
// blocks until a line arrives, which keeps the dialogue in step, and the last `sleep` holds the
// connection open so that the client is the one to end it.
const std::string kRouterScript = std::string(kReadLine) +
                                  "printf 'User Name: '; readline u\n"
                                  "printf 'Password: '; readline p\n"
                                  "printf '\\r\\nwelcome %s (%s chars)\\r\\nrouter>' \"$u\" \"${#p}\"\n"
                                  "readline c; printf '\\r\\nran %s\\r\\nPassword:' \"$c\"\n"
                                  "readline s; [ \"$s\" = en-pass ] && ok=yes || ok=no\n"
                                  "printf '\\r\\nsecret ok=%s\\r\\nrouter#' \"$ok\"\n"
                                  "readline c; printf '\\r\\nran %s\\r\\nrouter#' \"$c\"; sleep 20\n";

// Logs in as admin with a saved password, then types enable, a saved rule secret
// and a plain command, each once its text showed.
TelnetSettings router_login(World& w, std::uint16_t port) {
  TelnetSettings s = w.settings(port);
  // The password is stored under user, address and port, so `port` has to be the one the script
  // server listens on.
  s.auto_login =
      AutoLoginSettings{"admin", w.save(keychain::SecretId::password("admin", "127.0.0.1", port), "pw1"), "", ""};
  // The rules follow the script's order: ">" matches the end of "router>", "password:" has to
  // match the script's "Password:" despite the capital, and the last rule names no text to wait
  // for. The second takes its text from the store, so its own text stays empty.
  s.login_rules = {{">", "enable", false, std::nullopt},
                   {"password:", "", true, w.save(keychain::SecretId::login_rule("h1", "r2"), "en-pass")},
                   {"", "show run", false, std::nullopt}};
  return s;
}

void expect_router_session(RunHarness& run) {
  // This is the last thing the script prints, so once it shows, the checks below can read one
  // snapshot of the output. A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(run.shows("ran show run", 15s)) << run.output();
  const std::string out = run.output();
  // "pw1" has three characters, so the count shows that the whole password arrived and nothing
  // beside it.
  EXPECT_NE(out.find("welcome admin (3 chars)"), std::string::npos) << out;
  EXPECT_NE(out.find("ran enable"), std::string::npos) << out;
  EXPECT_NE(out.find("secret ok=yes"), std::string::npos) << out;
  // What the automation typed is never shown: the server does not echo it.
  EXPECT_EQ(out.find("pw1"), std::string::npos) << out;
  EXPECT_EQ(out.find("en-pass"), std::string::npos) << out;
  EXPECT_EQ(run.count<event::Connected>(), 1u);
}

TEST(TelnetTransport, AutomaticLoginAndLoginRulesOnAPlainTcpDevice) {
  World w;
  ScriptServer server(ScriptServer::Kind::PlainTcp, kRouterScript);
  RunHarness run(w.run(router_login(w, server.port())));
  expect_router_session(run);
  // The script is still in its `sleep` here, so it is this command that ends the run. That counts
  // as success and brings no Exited event, which is kept for the server closing.
  run.send(command::Close{});
  auto r = run.result(3s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(run.count<event::Exited>(), 0u);
}

TEST(TelnetTransport, ThroughHttpAndSocks5ProxiesAndAProxyCommand) {
  World w;
  // One server takes the connections of all three routes, and the script has to start afresh for
  // each.
  ScriptServer server(ScriptServer::Kind::PlainTcp, kRouterScript);
  testsupport::HttpProxy http;
  testsupport::SocksProxy socks;
  struct Case {
    const char* name;
    net::ProxySettings proxy;
  };
  const Case cases[] = {
      {"http", {net::ProxySettings::Kind::Http, "127.0.0.1", http.port(), std::nullopt}},
      {"socks5", {net::ProxySettings::Kind::Socks5, "127.0.0.1", socks.port(), std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are built anew on each pass, which saves the same two ids again, so the store has
    // to accept an id it already holds.
    TelnetSettings s = router_login(w, server.port());
    s.plan.route = net::ProxyRoute{c.proxy};
    RunHarness run(w.run(s));
    expect_router_session(run);
  }
  SCOPED_TRACE("proxy command");
  TelnetSettings s = router_login(w, server.port());
  // The command reaches the server only if %h and %p are replaced with the plan's address and
  // port. It needs `socat` on the machine running the test.
  s.plan.route = net::ProxyCommandRoute{"socat - TCP:%h:%p"};
  RunHarness run(w.run(s));
  expect_router_session(run);
}

// The hop owns its connect plan through a `unique_ptr`, so a route is built for each run instead
// of being shared between them.
net::JumpRoute through_bastion(const testsupport::SshdServer& bastion) {
  net::JumpRoute route;
  route.hops.push_back(net::JumpHop{net::JumpHop::Present{
      "bastion", std::make_unique<net::ConnectPlan>(ssh::testing::plan_for(bastion, net::AuthKind::Key))}});
  return route;
}

// A jump route goes through the step the SSH library lends: the bastion's forwarding
// channel carries the session, logged into with the bastion's key, and what fails
// there reaches the user as the SSH terminal words it.
TEST(TelnetTransport, ThroughAJumpHostOverTheStepTheSshLibraryLends) {
  World w;
  ScriptServer server(ScriptServer::Kind::PlainTcp, kRouterScript);
  testsupport::SshdServer bastion;
  // A second bastion that accepts the login but refuses to forward, which gives the first failure
  // case below.
  testsupport::SshdServer closed([] {
    testsupport::SshdOptions o;
    o.extra_config = {"AllowTcpForwarding no"};
    return o;
  }());
  ssh::testing::PeerWorld ssh_world;
  // Both bastions are trusted up front, so that the refusing one fails at forwarding and not
  // earlier.
  ssh_world.trust(bastion);
  ssh_world.trust(closed);
  const auto lent = ssh::lend_jump_step(ssh_world.context);
  {
    TelnetSettings s = router_login(w, server.port());
    // The telnet context has no jump step of its own in these settings; without this line the run
    // would end like the "no step lent" case.
    s.context.jumps = lent;
    s.plan.route = through_bastion(bastion);
    RunHarness run(w.run(s));
    expect_router_session(run);
  }
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    // Held by reference, as the cases only point at the servers started above.
    const testsupport::SshdServer& bastion;
    std::shared_ptr<const net::JumpStep> jumps;
    std::string error;
  };
  // The first case has a step but a bastion that refuses; the second has a working bastion but no
  // step. So each error has one cause.
  const Case cases[] = {
      {"forwarding refused", closed, lent,
       "Jump host \u201c"
       "bastion\u201d couldn\u2019t connect to " +
           target + ": the server doesn\u2019t allow port forwarding"},
      {"no step lent", bastion, nullptr, "No jump hosts to connect through"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Plain settings without a login are enough, as these runs fail before the script is reached.
    TelnetSettings s = w.settings(server.port());
    s.context.jumps = c.jumps;
    s.plan.route = through_bastion(c.bastion);
    RunHarness run(w.run(s));
    auto r = run.result(15s);
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().text, c.error);
  }
}

TEST(TelnetTransport, TelnetdLoginScriptWithWindowSizeThroughTheEngine) {
  World w;
  // The script turns the terminal's echo off around the password and reports only "right" or
  // "wrong". Its closing loop runs `stty size` again when asked, so that a later resize can be
  // seen.
  ScriptServer server(ScriptServer::Kind::Telnetd,
                      "printf 'box login: '; read -r u; stty -echo; printf 'Password: '; read -r p; stty echo\n"
                      "[ \"$p\" = pw1 ] && r=right || r=wrong; printf '\\nhello %s, %s password\\n' \"$u\" \"$r\"\n"
                      "echo \"type $TERM\"; stty size\n"
                      "while read -r l; do [ \"$l\" = size ] && stty size; echo \"ran $l\"; done\n");
  TelnetSettings s = w.settings(server.port());
  s.auto_login = AutoLoginSettings{
      "admin", w.save(keychain::SecretId::password("admin", "127.0.0.1", server.port()), "pw1"), "", ""};
  terminal::TerminalEngine engine(std::make_shared<TelnetTransport>(std::move(s)));
  // Drives the engine until the text is somewhere on the terminal or 15 seconds pass, so text that
  // arrived earlier counts too.
  auto shows = [&](std::string_view text) {
    return terminal::testing::pump_until(
        engine, [&] { return terminal::testing::all_text(engine).find(text) != std::string::npos; }, 15s);
  };
  ASSERT_TRUE(shows("hello admin, right password")) << terminal::testing::all_text(engine);
  ASSERT_TRUE(shows("type xterm-256color")) << terminal::testing::all_text(engine);
  // `stty size` prints rows before columns: this is the starting size of 80 columns by 24 rows.
  EXPECT_TRUE(shows("24 80")) << terminal::testing::all_text(engine);
  // The resize has to come before the typed line, as the script reads the size when that line
  // arrives. 100 columns by 30 rows then print as "30 100".
  engine.resize_terminal({100, 30, 8, 16});
  engine.write_input("size\r");
  EXPECT_TRUE(shows("30 100")) << terminal::testing::all_text(engine);
  EXPECT_TRUE(shows("ran size")) << terminal::testing::all_text(engine);
  EXPECT_EQ(terminal::testing::all_text(engine).find("pw1"), std::string::npos);
  // Closing only begins here; the wait checks that the session's threads do end.
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 5s));
}

TEST(TelnetTransport, NothingTypedAtAPasswordPromptIsEchoedWhileTheServerDoesNotEcho) {
  World w;
  ScriptServer server(ScriptServer::Kind::PlainTcp, std::string(kReadLine) +
                                                        "printf 'Password: '; readline p\n"
                                                        "printf '\\r\\nok %s\\r\\n$ ' \"${#p}\"\n"
                                                        "readline x; printf 'got %s\\r\\n' \"$x\"; sleep 20\n");
  RunHarness run(w.run(w.settings(server.port())));
  ASSERT_TRUE(run.shows("Password: "));
  // The line arrives in two pieces and is edited before it is sent: "hunter" and "22" make eight
  // characters, the backspace takes one away, and the server counts seven.
  run.type("hunter");
  run.type("22\b\r");
  ASSERT_TRUE(run.shows("ok 7")) << run.output();
  EXPECT_EQ(run.output().find("hunter"), std::string::npos) << run.output();
  // Waits for the ordinary prompt, so that the next line is not typed while the password line is
  // still being dealt with.
  ASSERT_TRUE(run.shows("$ "));
  run.type("ls -l\r");
  ASSERT_TRUE(run.shows("got ls -l")) << run.output();
  // An ordinary line is edited and echoed here, as the server does not.
  EXPECT_NE(run.output().find("$ ls -l\r\n"), std::string::npos) << run.output();
}

TEST(TelnetTransport, TypingBeforeThePromptTakesOverAndAMissingRulePasswordIsReported) {
  World w;
  // The pause before "login: " leaves time to type ahead of the prompt, which is the case under
  // test.
  ScriptServer server(ScriptServer::Kind::PlainTcp, std::string(kReadLine) +
                                                        "sleep 0.3; printf 'login: '; readline u\n"
                                                        "printf 'you typed [%s]\\r\\n$ ' \"$u\"; sleep 20\n");
  TelnetSettings s = w.settings(server.port());
  s.auto_login = AutoLoginSettings{"admin", std::nullopt, "", ""};
  // No secret is stored under the first rule's id, so the rules stop there. The second one's text
  // is a marker that must not turn up.
  s.login_rules = {{"", "", true, keychain::SecretId::login_rule("h1", "missing")}, {"", "never", false, std::nullopt}};
  RunHarness run(w.run(s));
  // Typing starts once connected, so that the keys go to the session.
  ASSERT_TRUE(run.wait_for([&] { return run.count<event::Connected>() == 1; }));
  run.type("\x1b[A");  // an arrow key does not take over
  run.type("me\r");
  // The arrow key's bytes still reach the server as part of the line; they just don't count as
  // taking over. The name "admin" is not sent, as "me" did take over.
  ASSERT_TRUE(run.shows("you typed [\x1b[Ame]")) << run.output();
  ASSERT_TRUE(
      run.shows("\r\nCommands after login: the password rule 1 sends isn’t saved, so it and the rest weren’t "
                "sent. Edit the host to enter it again.\r\n"))
      << run.output();
  EXPECT_EQ(run.output().find("never"), std::string::npos);
  EXPECT_FALSE(run.result(0ms));  // still connected
}

TEST(TelnetTransport, TheServerClosingEndsWithExited) {
  World w;
  // The script ends right after printing, which closes the connection from the server's side.
  ScriptServer server(ScriptServer::Kind::PlainTcp, "printf 'bye now\\r\\n'\n");
  RunHarness run(w.run(w.settings(server.port())));
  auto r = run.result(5s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  // The run has returned; its last events may still be on their way to the collector.
  ASSERT_TRUE(run.wait_for(
      [&] {
        auto seen = run.events();
        return !seen.empty() && std::holds_alternative<event::Exited>(seen.back());
      },
      5s));
  auto events = run.events();
  // The least there can be is Connected, some output and Exited, in that order.
  ASSERT_GE(events.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<event::Connected>(events.front()));
  EXPECT_EQ(run.output(), "bye now\r\n");
  EXPECT_TRUE(std::holds_alternative<event::Exited>(events.back()));
  EXPECT_EQ(std::get<event::Exited>(events.back()).code, 0u);
}

TEST(TelnetTransport, ARefusedConnectionIsTheRunsError) {
  World w;
  // Nothing listens on this port, so the connect itself fails. The error comes as the run's result
  // alone, without even a Connected event.
  RunHarness run(w.run(w.settings(testsupport::free_loopback_port())));
  auto r = run.result(10s);
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text, "Connection refused: nothing is listening on that port");
  EXPECT_EQ(run.events().size(), 0u);
}

TEST(TelnetTransport, CloseAndALostTerminalEndQuietly) {
  World w;
  ScriptServer server(ScriptServer::Kind::PlainTcp, "printf 'hi\\r\\n'; sleep 20\n");
  RunHarness closed(w.run(w.settings(server.port())));
  ASSERT_TRUE(closed.shows("hi"));
  closed.send(command::Close{});
  auto r = closed.result(3s);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(closed.count<event::Exited>() + closed.count<event::Error>(), 0u);

  RunHarness dropped(w.run(w.settings(server.port())));
  ASSERT_TRUE(dropped.shows("hi"));
  // The other way to end: the command channel goes away without a Close, as when its terminal is
  // gone. The run has to notice and finish with success too.
  dropped.drop_commands();
  auto d = dropped.result(3s);
  ASSERT_TRUE(d && *d);
}

}  // namespace
}  // namespace korvane::telnet
