/*
 * Checks the template expansion, the refusal of risky values and the summary of error output. The
 * expansion is tested both as text and by running the result through sh, so quoting that only
 * looks right would still fail. The home folder used here holds a blank, both kinds of quote and a
 * dollar sign, which gives each quoting state something to protect.
 */
#include "net/proxy_command.h"

#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/scoped_env.h"

namespace korvane::net {
namespace {

TEST(ProxyCommandTemplate, PlaceholdersAreFilledAsTheyAreAndTheHomeFolderQuoted) {
  testsupport::ScopedEnv home("HOME", "/home/u s'\"$x");
  struct Case {
    std::string command, host;
    std::uint16_t port;
    std::string user, expected;
  };
  // `%%h` gives a literal `%h` and isn't expanded again. In the last row the double quote is
  // escaped, so the folder counts as outside quotes and gets single ones.
  const std::vector<Case> cases = {
      {"nc %h %p", "10.0.0.5", 22, "u", "nc 10.0.0.5 22"},
      {"%%h %x %u 100%", "h", 0, "u", "%h %x %u 100%"},
      {"ssh -W %n:%p %r@jump", "db", 0, "me", "ssh -W db:0 me@jump"},
      {"ssh -W \"[%h]:%p\" bastion", "10.0.0.5", 22, "u", "ssh -W \"[10.0.0.5]:22\" bastion"},
      {"ssh -W '[%h]:%p' -l \"%r\" b", "::1", 22, "me", "ssh -W '[::1]:22' -l \"me\" b"},
      {"c %h", "", 22, "u", "c "},
      {"c %r", "h", 22, "a%^!=", "c a%^!="},
      {"c %h", "\u00fcber\u4e2d", 22, "u", "c \u00fcber\u4e2d"},
      {"c %d/.ssh", "h", 22, "u", "c '/home/u s'\\''\"$x'/.ssh"},
      {"c \"%d/.ssh\"", "h", 22, "u", "c \"/home/u s'\\\"\\$x/.ssh\""},
      {"c '%d'", "h", 22, "u", "c '/home/u s'\\''\"$x'"},
      {"c \\\"%d", "h", 22, "u", "c \\\"'/home/u s'\\''\"$x'"},
  };
  for (const auto& c : cases) {
    auto r = expand_proxy_command(c.command, c.host, c.port, c.user);
    ASSERT_TRUE(r) << c.command;
    EXPECT_EQ(*r, c.expected) << c.command;
  }
}

// What the shell makes of the expanded command: every value arrives as one argument,
// inside the template's double quotes, single quotes or none.
TEST(ProxyCommandTemplate, TheShellGetsEachValueWhole) {
  testsupport::ScopedEnv home("HOME", "/home/u s'\"$x");
  // `%%s` reaches printf as `%s`, and printf repeats its format for each argument. Six arguments
  // must give six bracketed groups; a value split at the blank would add another.
  auto r = expand_proxy_command("printf '<%%s>' \"[%h]:%p\" %r '%n' \"%d\" %d '%d'", "10.0.0.5", 22, "me");
  ASSERT_TRUE(r);
  const auto ran = testsupport::run({"sh", "-c", *r});
  EXPECT_EQ(ran.output,
            "<[10.0.0.5]:22><me><10.0.0.5><"
            "/home/u s'\"$x><"
            "/home/u s'\"$x><"
            "/home/u s'\"$x>");
}

TEST(ProxyCommandTemplate, ValuesThatCouldChangeTheCommandAreRefused) {
  struct Case {
    std::string command, host, user;
    char token;
  };
  // The row with `%r` before `%h` has two bad values and expects `r`, since the first placeholder
  // decides. U+3000 is a blank outside ASCII.
  const std::vector<Case> cases = {
      {"c %h", "-oProxyCommand=x", "u", 'h'},
      {"c %n", "-x", "u", 'n'},
      {"c %r", "h", "a b", 'r'},
      {"c %r", "h", "a;b", 'r'},
      {"c %r", "h", "$x", 'r'},
      {"c %r", "h", "`x`", 'r'},
      {"c %r", "h", "a\tb", 'r'},
      {"c %r", "h", "a\x01", 'r'},
      {"c %r", "h", "a'b", 'r'},
      {"c %h", "a\u3000b", "u", 'h'},
      {"c %r %h", "-bad", "bad;", 'r'},
      {"c %r", "h", "a*", 'r'},
      {"c %h", "h?", "u", 'h'},
      {"c %h", "[h]", "u", 'h'},
      {"c %r", "h", "~root", 'r'},
      {"c %r", "h", "#x", 'r'},
  };
  for (const auto& c : cases) {
    auto r = expand_proxy_command(c.command, c.host, 22, c.user);
    ASSERT_FALSE(r) << c.command << " " << c.host << " " << c.user;
    EXPECT_EQ(r.error().kind, RouteError::Kind::ProxyCommandUnsafe);
    EXPECT_EQ(r.error().token, c.token);
    EXPECT_EQ(text_of(r.error()), std::string("%") + c.token + " in the proxy command isn't a plain name");
  }
}

TEST(ProxyCommandOutput, TheLastThreeNonBlankLines) {
  // Trimming takes the carriage returns too, so lines of only blanks and `\r` don't count towards
  // the three. The invalid byte becomes U+FFFD.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1\n2\n3\n4\n5\n", "3\n4\n5"},
      {"a\r\n\r\n   \r\nb  \r\n  c", "a\nb\nc"},
      {"", ""},
      {"bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(summarize_proxy_output(in), out);
}

}  // namespace
}  // namespace korvane::net
