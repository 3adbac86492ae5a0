/*
 * Runs tables of JSON record bodies through decode_record and compares the exact error text, or
 * expects success where no message is given. The rows are joined from shared JSON fragments, so
 * each shows the members it is about. Because whole messages are compared, rows with several
 * faults also fix which one is reported first. The later tests look into decoded hosts, send typed
 * data through encode_record_data and back, and try history file paths at their limits.
 */
#include "sync/record_data.h"

#include <gtest/gtest.h>

#include "sync/hex.h"

namespace korvane::sync {
namespace {

// The kind is dereferenced unchecked, so it must be one parse_record_kind accepts; widget and
// secret.future are, and decode_record is what refuses them. Malformed JSON makes Json::parse
// throw instead of giving a decoding error.
std::expected<RecordData, std::string> decode(std::string_view kind, std::string_view id, std::string_view data) {
  return decode_record(*parse_record_kind(kind), id, Json::parse(data));
}

// id and data own their text because some rows join it from temporary strings, which a view would
// outlive.
struct Case {
  std::string_view kind;
  std::string id;
  std::string data;
  std::string message;  // empty: decodes
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto decoded = decode(c.kind, c.id, c.data);
    if (c.message.empty()) {
      EXPECT_TRUE(decoded) << c.kind << " " << c.data << ": " << decoded.error();
    } else {
      // Ends check at a row that decodes against expectation, since reading error() from a held
      // value is undefined. The rows after it are then not run.
      ASSERT_FALSE(decoded) << c.kind << " " << c.data;
      EXPECT_EQ(decoded.error(), c.message) << c.kind << " " << c.data;
    }
  }
}

// A nullable member must still be there: parent may be null, yet leaving it out gives "parent is
// not text". A bookmark's host may be neither null nor absent.
TEST(RecordDataTest, GroupsCredentialsBookmarksAndCategories) {
  // sort_order takes negative whole numbers but no fraction and no quoted number.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and is refused
  // instead of wrapping.
  check({
      {"group", "g", R"({"name":"a","parent":null,"sort_order":-5})", ""},
      {"group", "g", R"({"name":"a","sort_order":1})", "parent is not text"},
      {"group", "g", R"({"name":"a","parent":"x.y","sort_order":1})", "parent is not an id"},
      {"group", "g", R"({"name":"a","parent":null})", "sort_order is not a number"},
      {"group", "g", R"({"name":"a","parent":null,"sort_order":1.5})", "sort_order is not a number"},
      {"group", "g", R"({"name":"a","parent":null,"sort_order":"1"})", "sort_order is not a number"},
      {"group", "g", R"({"name":"a","parent":null,"sort_order":9223372036854775808})", "sort_order is not a number"},
      {"group", "g", R"({"name":"","parent":null,"sort_order":1})", "name is empty"},
      {"snippet_category", "c", R"({"name":"a"})", ""},
      {"credential", "c", R"({"name":"a","kind":"token","username":"","sort_order":0})", "unknown kind token"},
      {"credential", "c", R"({"name":"a","kind":1,"username":"","sort_order":0})", "kind is not text"},
      {"bookmark", "b", R"({"host":null,"path":"/","sort_order":0})", "a bookmark has no host"},
      {"bookmark", "b", R"({"path":"/","sort_order":0})", "host is not text"},
  });
}

TEST(RecordDataTest, ForwardsPairTheirTargetsWithTheirKind) {
  const std::string rest = R"("host":"h","name":"","bind_host":"","bind_port":65535,"sort_order":0)";
  const std::string pairing = "a dynamic forward has no target, the others one";
  // A null target_port beside a local kind breaks the pairing, while an absent one fails the
  // number check. Ports 0 and 65536 lie one step outside the range. The last row leaves out the
  // shared tail, so its null host has to be reported ahead of the members it lacks.
  check({
      {"forward", "f", R"({"kind":"dynamic","target_host":null,"target_port":null,)" + rest + "}", ""},
      {"forward", "f", R"({"kind":"local","target_host":"t","target_port":22,)" + rest + "}", ""},
      {"forward", "f", R"({"kind":"dynamic","target_host":"t","target_port":null,)" + rest + "}", pairing},
      {"forward", "f", R"({"kind":"local","target_host":"t","target_port":null,)" + rest + "}", pairing},
      {"forward", "f", R"({"kind":"remote","target_host":null,"target_port":22,)" + rest + "}", pairing},
      {"forward", "f", R"({"kind":"local","target_host":"t",)" + rest + "}",
       "target_port is not a number from 1 to 65535"},
      {"forward", "f", R"({"kind":"local","target_host":"t","target_port":0,)" + rest + "}",
       "target_port is not a number from 1 to 65535"},
      {"forward", "f", R"({"kind":"local","target_host":"t","target_port":65536,)" + rest + "}",
       "target_port is not a number from 1 to 65535"},
      {"forward", "f", R"({"kind":"local","target_host":"t","target_port":1,"host":null})", "a forward has no host"},
  });
}

TEST(RecordDataTest, SnippetsAndProviders) {
  const std::string snippet = R"("name":"n","command":"c","run_on_click":false)";
  const std::string provider = R"("name":"n","protocol":"openai","base_url":"u","sort_order":0)";
  // scope decides what scope_id may be. The team row also has a number as scope_id, so the unknown
  // scope must be reported first. For context_window, 999 is one below the lowest value, 100000000
  // is the highest, and null is accepted.
  check({
      {"snippet", "s", R"({"category":null,"scope":"group","scope_id":null,)" + snippet + "}", "no scope group"},
      {"snippet", "s", R"({"category":null,"scope":"all","scope_id":"g",)" + snippet + "}",
       "an all-hosts snippet has a scope"},
      {"snippet", "s", R"({"category":null,"scope":"team","scope_id":5,)" + snippet + "}",
       "unknown snippet scope team"},
      {"snippet", "s", R"({"category":null,"scope":"host","scope_id":"h",)" + snippet + "}", ""},
      {"ai_provider", "p", R"({"models":[],)" + provider + "}", "models is empty"},
      {"ai_provider", "p", R"({"models":[""],)" + provider + "}", "models holds what is not a name"},
      {"ai_provider", "p", R"({"models":[1],)" + provider + "}", "models holds what is not a name"},
      {"ai_provider", "p", R"({"models":"m",)" + provider + "}", "models is not a list"},
      {"ai_provider", "p", R"({"models":["m"],"context_window":999,)" + provider + "}",
       "context_window is not a number from 1000 to 100000000"},
      {"ai_provider", "p", R"({"models":["m"],"context_window":100000000,)" + provider + "}", ""},
      {"ai_provider", "p", R"({"models":["m"],"context_window":null,)" + provider + "}", ""},
  });
}

TEST(RecordDataTest, SecretIdsAreBoundToTheirContent) {
  // A password's id is derived from user, host and port and must match those in the body. The
  // second row derives its id with port 23 while the body says 22.
  const std::string id = derive_id("root", "h", 22);
  const std::string at_22 = R"({"user":"root","host":"h","port":22,"value":"pw"})";
  // Exactly 65536 bytes are accepted; the row that adds an x has 65537 and is refused.
  const std::string longest = std::string(65536, 'v');
  // A login rule's id joins a host id and a rule id with an underscore, and neither part may be
  // empty. my_host_r1 shows that the host part may hold underscores itself. The refused ids come
  // with an empty body, so the id must be checked before the absent value is reported.
  check({
      {"secret.password", id, at_22, ""},
      {"secret.proxy", derive_id("root", "h", 23), at_22, "the id is not its endpoint's"},
      {"secret.totp", "t", R"({"value":")" + longest + R"("})", ""},
      {"secret.totp", "t", R"({"value":")" + longest + R"(x"})", "value is too long"},
      {"secret.totp", "t", R"({"value":""})", "value is empty"},
      {"secret.login_rule", "my_host_r1", R"({"value":"x"})", ""},
      {"secret.login_rule", "host", R"({})", "the id is not a login rule's"},
      {"secret.login_rule", "_r1", R"({})", "the id is not a login rule's"},
      {"secret.login_rule", "host_", R"({})", "the id is not a login rule's"},
      {"secret.login_rule", "host_" + std::string(17, 'a'), R"({})", "the id is not a login rule's"},
      {"secret.login_rule", "host_a-b", R"({})", "the id is not a login rule's"},
      {"secret.future", "x", R"({})", "unknown kind secret.future"},
      {"widget", "x", R"({})", "unknown kind widget"},
  });
  EXPECT_EQ(format_record_ref("my_host", "r1"), "my_host_r1");
}

// It lacks braces, protocol and sign-in, which the tests add around it, and it already sets route
// to direct.
const std::string kHostBase =
    R"("name":"n","address":"a","port":22,"group":null,"sort_order":0,"notes":"","route":"direct")";

TEST(RecordDataTest, HostsCheckTheirSignInAndRoute) {
  auto host = [](std::string members) { return "{" + kHostBase + "," + members + "}"; };
  const std::string ssh = R"("protocol":"ssh",)";
  const std::string by_password = R"("auth":"password","username":"u","credential":null)";
  // Sign-in by credential wants a null username, and sign-in by password a null credential. An
  // absent telnet and a null one get the same message, unlike a group's parent. Some rows give
  // members the protocol does not keep, a history_file under telnet and login_rules under ssh:
  // these are still checked, although decoding drops them.
  check({
      {"host", "h", host(ssh + R"("auth":"credential","username":null,"credential":"c")"), ""},
      {"host", "h", host(ssh + R"("auth":"credential","username":"u","credential":"c")"),
       "a user name goes with sign-in of the host's own"},
      {"host", "h", host(ssh + R"("auth":"password","username":"u","credential":"c")"),
       "a credential goes with credential sign-in"},
      {"host", "h", host(R"("protocol":"telnet",)" + by_password), "telnet is missing"},
      {"host", "h", host(R"("protocol":"telnet","telnet":null,)" + by_password), "telnet is missing"},
      {"host", "h", host(R"("protocol":"rdp",)" + by_password), "unknown protocol rdp"},
      {"host", "h", host(ssh + by_password + R"(,"line_delay_ms":10000,"character_delay_ms":1000)"), ""},
      {"host", "h", host(ssh + by_password + R"(,"line_delay_ms":10001)"),
       "line_delay_ms is not a number from 0 to 10000"},
      {"host", "h", host(ssh + by_password + R"(,"character_delay_ms":1001)"),
       "character_delay_ms is not a number from 0 to 1000"},
      {"host", "h", host(ssh + by_password + R"(,"history_file":"~/.bash history")"),
       "history_file is not a history file"},
      {"host", "h",
       host(R"("protocol":"telnet","telnet":{"user_prompt":null,"pass_prompt":null},)" + by_password +
            R"(,"history_file":"relative")"),
       "history_file is not a history file"},
      {"host", "h",
       host(ssh + by_password + R"(,"login_rules":[{"id":"a","expect":"","send":"","hidden":false},)" +
            R"({"id":"a","expect":"","send":"","hidden":false}])"),
       "a login rule's id is not its own"},
      {"host", "h", host(ssh + by_password + R"(,"login_rules":[{"id":"a","expect":"","send":"x","hidden":true}])"),
       "a hidden login rule sends what it hides"},
  });
  // Spells out a whole body, because kHostBase already holds a route.
  auto routed = [](std::string route) {
    return R"({"name":"n","address":"a","port":22,"group":null,"sort_order":0,"notes":"","protocol":"ssh",)"
           R"("auth":"no-password","username":"u","credential":null,)" +
           route + "}";
  };
  // The record's id is self, so a jump to self points back at the host being decoded. A null entry
  // among the jumps is accepted.
  check({
      {"host", "self", routed(R"("route":"jump","jumps":["other",null])"), ""},
      {"host", "self", routed(R"("route":"jump","jumps":["self"])"), "a jump is not another host"},
      {"host", "self", routed(R"("route":"jump")"), "a jump route has no jumps"},
      {"host", "self", routed(R"("route":"proxy","proxy":{"kind":"socks4","host":"","port":1,"username":null})"),
       "unknown kind socks4"},
      {"host", "self", routed(R"("route":"teleport")"), "unknown route teleport"},
  });
}

TEST(RecordDataTest, EachProtocolKeepsItsOwnMembers) {
  // The options from totp to character_delay_ms differ from the defaults, so one that decoding
  // drops can be told from one it keeps.
  const std::string options =
      R"("totp":{"prompt":"Code:"},"login_commands":"ls","legacy_algorithms":true,"shell_only":true,)"
      R"("history_file":"~/.bash_history","login_rules":[{"id":"r1","expect":"$","send":"","hidden":true}],)"
      R"("backspace":"control-h","line_delay_ms":5,"character_delay_ms":6,)"
      R"("auth":"credential","username":null,"credential":"c","credential_username":"")";
  const auto telnet =
      decode("host", "h",
             "{" + kHostBase + R"(,"protocol":"telnet","telnet":{"user_prompt":"login:","pass_prompt":null},)" +
                 options + "}");
  ASSERT_TRUE(telnet) << telnet.error();
  const auto& t = std::get<SyncedHost>(*telnet);
  // Telnet drops these although the body sets them, and raises no error.
  EXPECT_FALSE(t.totp);
  EXPECT_TRUE(t.login_commands.empty());
  EXPECT_FALSE(t.legacy_algorithms || t.shell_only || t.history_file || t.credential_username);
  EXPECT_EQ(t.login_rules.size(), 1u);
  EXPECT_EQ(t.backspace, BackspaceKey::control_h);
  EXPECT_EQ(t.line_delay_ms, 5u);

  const auto ssh = decode("host", "h", "{" + kHostBase + R"(,"protocol":"ssh",)" + options + "}");
  ASSERT_TRUE(ssh) << ssh.error();
  const auto& s = std::get<SyncedHost>(*ssh);
  EXPECT_TRUE(s.totp && s.legacy_algorithms && s.shell_only && s.history_file);
  // The rule list that telnet keeps is dropped for ssh.
  EXPECT_TRUE(s.login_rules.empty());
  EXPECT_EQ(s.character_delay_ms, 6u);
}

// What a device writes, another reads back to the same typed data, in the fixed member order.
TEST(RecordDataTest, EncodedDataReadsBackAndKeepsItsOrder) {
  SyncedHost host;
  host.name = "web";
  host.address = "10.0.0.1";
  host.protocol = HostProtocol::telnet;
  host.telnet = TelnetPrompts{"login:", std::nullopt};
  host.auth = HostAuth::no_password;
  host.username = "root";
  host.route = host_route::Proxy{RouteProxy{ProxyKind::socks5, "p", 1080, std::nullopt}};
  host.login_rules = {SyncedLoginRule{"r1", "$", "", true}};
  const Json encoded = encode_record_data(host);
  // Compared byte for byte, so moving a member in the encoder fails here. A record's digest covers
  // the order inside its data, so such a move would give an unchanged host another digest. The
  // unset optional members are written as null, not left out.
  EXPECT_EQ(encoded.dump(),
            R"({"name":"web","address":"10.0.0.1","port":22,"group":null,"sort_order":0,"protocol":"telnet",)"
            R"("telnet":{"user_prompt":"login:","pass_prompt":null},"auth":"no-password","username":"root",)"
            R"("credential":null,"credential_username":null,"route":"proxy","proxy":{"kind":"socks5","host":"p",)"
            R"("port":1080,"username":null},"notes":"","totp":null,"login_commands":"","legacy_algorithms":false,)"
            R"("login_rules":[{"id":"r1","expect":"$","send":"","hidden":true}],"backspace":"delete",)"
            R"("shell_only":false,"line_delay_ms":0,"character_delay_ms":0,"history_file":null})");
  const std::vector<std::pair<std::string_view, RecordData>> samples = {
      {"host", host},
      {"forward", SyncedForward{"h", "", ForwardKind::dynamic, "", 1080, std::nullopt, std::nullopt, 3}},
      {"snippet", SyncedSnippet{"c", "n", "ls", snippet_scope::Group{"g"}, true, -1}},
      {"ai_provider", SyncedAiProvider{"n", ProviderProtocol::openai_responses, "u", {"a", "b"}, 0, 2000}},
      {"secret.passphrase", SecretValue{base::SecretString("pp")}},
  };
  for (const auto& [kind, data] : samples) {
    // None of the sampled kinds ties its id to its content, so one id serves them all;
    // secret.password would need a derived one.
    const auto back = decode_record(*parse_record_kind(kind), "h2", encode_record_data(data));
    ASSERT_TRUE(back) << kind << ": " << back.error();
    EXPECT_EQ(*back, data) << kind;
  }
}

TEST(RecordDataTest, HistoryFilePaths) {
  // A path part of three dots is an ordinary name; parts of one or two dots are refused below.
  for (std::string_view yes : {"~/.bash_history", "/var/log/x", "/a/.../b", "~/a/b-c.d_e"})
    EXPECT_TRUE(is_valid_history_file(yes));
  for (std::string_view no : {"", "x", "rel", "~/", "/", "//a", "/a//b", "/a/", "/./a", "/a/./b", "/a/../b", "/a b",
                              "~x", "~user/a", "~/$(x)"}) {
    EXPECT_FALSE(is_valid_history_file(no)) << no;
  }
  // The limit counts the leading slash: 1 + 254 = 255 bytes pass, 1 + 255 = 256 do not.
  EXPECT_TRUE(is_valid_history_file("/" + std::string(254, 'a')));
  EXPECT_FALSE(is_valid_history_file("/" + std::string(255, 'a')));
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_FALSE((TelnetPrompts{std::nullopt, std::nullopt} == TelnetPrompts{"x", std::nullopt}));
  EXPECT_TRUE((TelnetPrompts{std::nullopt, std::nullopt} == TelnetPrompts{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace korvane::sync
