/*
 * Checks the parts of the connection tester that need no server: which secret wins, which address
 * is contacted first and how failures are worded. For secrets, a request built from a sample plan
 * is turned into a list of overrides, which an OverrideSecretSource consults before an in-memory
 * store of saved entries. The address tests build plans with different routes by hand, and the
 * text tests pass nested errors to the English texts.
 */
#include "ssh/connection/tester.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::ssh {
namespace {

// An in-memory store keyed by the formatted id, so two ids that format alike share an entry. The
// map is public so that a test can count what was written.
class SavedSecrets : public keychain::SecretSource {
 public:
  std::map<std::string, std::string> entries;
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId& id) override {
    auto it = entries.find(keychain::format_secret_entry(id));
    // A missing entry is a successful answer without a value; the error side of the result is for
    // a store that fails, which this one never does.
    if (it == entries.end()) return std::optional<base::SecretString>{};
    return base::SecretString(it->second);
  }
  void remember(const keychain::SecretId& id, const base::SecretString& text) override {
    entries[keychain::format_secret_entry(id)] = std::string(text.view());
  }
};

std::string text(const std::expected<std::optional<base::SecretString>, std::string>& got) {
  if (!got || !*got) return "<none>";
  return std::string((*got)->view());
}

// A plan that touches all four kinds of secret at once: password, key passphrase, proxy password
// and one-time code. The ids in the test below must be built from these same values to match.
ConnectPlan key_plan() {
  ConnectPlan p;
  p.address = "h";
  p.port = 22;
  p.user = "u";
  p.secret = keychain::SecretId::password("u", "h", 22);
  p.key_path = "/keys/id";
  p.auth_kind = AuthKind::Key;
  p.route = ProxyRoute{{ProxySettings::Kind::Socks5, "proxy", 1080, std::string("pu")}};
  p.one_time_code = OneTimeCode{std::nullopt, keychain::SecretId::totp("7")};
  return p;
}

TEST(TestSecrets, TypedEntriesComeBeforeTheSavedOnes) {
  auto saved = std::make_shared<SavedSecrets>();
  const auto proxy_id = keychain::SecretId::proxy("pu", "proxy", 1080);
  const auto password_id = keychain::SecretId::password("u", "h", 22);
  const auto passphrase_id = keychain::SecretId::passphrase("/keys/id");
  const auto totp_id = keychain::SecretId::totp("7");
  for (const auto& id : {proxy_id, password_id, passphrase_id, totp_id})
    saved->remember(id, base::SecretString("saved"));

  struct Case {
    const char* name;
    // nullopt is a field left alone and "" is a field that was cleared; the two must lead to
    // different answers.
    std::optional<const char*> password, passphrase, proxy, otp;
    std::string want_password, want_passphrase, want_proxy, want_otp;
  };
  const std::vector<Case> cases = {
      // A key's saved passphrase is tried when none is typed, as a login tries it.
      {"nothing typed", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "saved", "saved", "<none>", "saved"},
      {"everything typed", "pw", "pp", "xp", "seed", "pw", "pp", "xp", "seed"},
      {"password cleared", "", std::nullopt, std::nullopt, std::nullopt, "<none>", "saved", "<none>", "saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionTestRequest r{key_plan()};
    auto opt = [](std::optional<const char*> t) {
      return t ? std::optional<base::SecretString>(base::SecretString(*t)) : std::nullopt;
    };
    r.password = opt(c.password);
    r.passphrase = opt(c.passphrase);
    r.proxy_password = opt(c.proxy);
    r.one_time_code_secret = opt(c.otp);
    OverrideSecretSource source(test_secret_overrides(r), saved);
    EXPECT_EQ(text(source.get(password_id)), c.want_password);
    EXPECT_EQ(text(source.get(passphrase_id)), c.want_passphrase);
    EXPECT_EQ(text(source.get(proxy_id)), c.want_proxy);
    EXPECT_EQ(text(source.get(totp_id)), c.want_otp);
    // This id has neither an override nor a saved entry, so the lookup passes through both and
    // finds nothing.
    EXPECT_EQ(text(source.get(keychain::SecretId::credential("other"))), "<none>");
    source.remember(keychain::SecretId::credential("other"), base::SecretString("typed"));
    // The store still holds the four entries saved at the start; had the source passed the typed
    // secret on, there would be five.
    EXPECT_EQ(saved->entries.size(), 4u);
  }
}

TEST(TestSecrets, OnlyAProxyWithAUserIsOverridden) {
  EXPECT_FALSE(proxy_password_override(DirectRoute{}, base::SecretString("x")));
  EXPECT_FALSE(proxy_password_override(ProxyRoute{{ProxySettings::Kind::Http, "p", 8080, std::nullopt}}, std::nullopt));
  auto e = proxy_password_override(ProxyRoute{{ProxySettings::Kind::Http, "p", 8080, std::string("u")}}, std::nullopt);
  // Two levels of optional: the outer one says that the route has a proxy user to override, the
  // empty inner one that nothing was typed. The second must not be mistaken for "no override".
  ASSERT_TRUE(e);
  EXPECT_EQ(e->first, keychain::SecretId::proxy("u", "p", 8080));
  EXPECT_FALSE(e->second);
}

TEST(TestEndpoint, FirstAddressTheConnectionContacts) {
  // Builds a jump host at jump:2200 that is itself reached through the given route.
  auto hop = [](Route route) {
    auto p = std::make_unique<ConnectPlan>();
    p->address = "jump";
    p->port = 2200;
    p->route = std::move(route);
    JumpHop h;
    h.hop = JumpHop::Present{"j", std::move(p)};
    return h;
  };
  // The second hop is a deleted one and the target has no port set, so a right answer shows that
  // only the first hop decides.
  auto jump = [&](Route first) {
    ConnectPlan p;
    p.address = "target";
    JumpRoute chain;
    chain.hops.push_back(hop(std::move(first)));
    chain.hops.push_back(JumpHop{});
    p.route = std::move(chain);
    return p;
  };
  ConnectPlan direct;
  direct.address = "target";
  direct.port = 22;
  using EP = std::optional<std::pair<std::string, std::uint16_t>>;
  EXPECT_EQ(test_address(direct), EP({"target", 22}));
  // with_route takes over the plan it's given, so a duplicate is passed to keep the direct plan
  // usable for the next check.
  EXPECT_EQ(test_address(with_route(duplicate_connect_plan(direct),
                                    ProxyRoute{{ProxySettings::Kind::Http, "proxy", 3128, std::nullopt}})),
            EP({"proxy", 3128}));
  EXPECT_EQ(test_address(with_route(duplicate_connect_plan(direct), ProxyCommandRoute{"nc %h %p"})), EP());
  EXPECT_EQ(test_address(jump(DirectRoute{})), EP({"jump", 2200}));
  // The first hop's own route is followed too: its proxy sp:1080 is contacted before jump:2200.
  EXPECT_EQ(test_address(jump(ProxyRoute{{ProxySettings::Kind::Socks5, "sp", 1080, std::nullopt}})), EP({"sp", 1080}));
  EXPECT_EQ(test_address(jump(ProxyCommandRoute{"x"})), EP());
  ConnectPlan gone;
  JumpRoute chain;
  // A hop without a plan stands for a deleted host, which leaves no address to look up.
  chain.hops.push_back(JumpHop{});
  gone.route = std::move(chain);
  EXPECT_EQ(test_address(gone), EP());
}

TEST(TestTexts, EnglishDescriptions) {
  auto texts = english_test_texts();
  const Error timeout = timeout_error();
  // Both flags are set here and the changed key wins; with only "declined" set the trust text
  // follows, and the error itself is worded only when neither is set.
  EXPECT_EQ(texts->describe_test_failure(timeout, true, true),
            "The host key doesn\u2019t match the saved one, so the connection was blocked. Verify the server\u2019s "
            "identity first");
  EXPECT_EQ(texts->describe_test_failure(timeout, true, false), "The host key wasn\u2019t trusted");
  EXPECT_EQ(texts->describe_test_failure(timeout, false, false), "Connection timed out");
  // Three levels: route, connect and I/O error. The text names the jump host and the address but
  // leaves out the system's reason.
  const Error jump =
      Error(RouteError{RouteError::Kind::Jump, 0, "bastion"},
            Error(ConnectError{ConnectError::Kind::Unreachable, "10.0.0.1", 22}, io_error(ECONNREFUSED)));
  EXPECT_EQ(texts->describe_test_failure(jump, false, false),
            "Jump host \u201cbastion\u201d: Couldn\u2019t connect to 10.0.0.1:22");
  // The handshake error is only a wrapper here; the text must come from its cause, a passphrase
  // (kind 1) that was rejected.
  EXPECT_EQ(texts->describe_test_failure(
                Error(ConnectError{ConnectError::Kind::Handshake}, Error(MissingAnswer{1, true})), false, false),
            "Incorrect private key passphrase");
  EXPECT_EQ(texts->unresolved("nowhere"), "Couldn\u2019t resolve nowhere");
}

}  // namespace
}  // namespace korvane::ssh
