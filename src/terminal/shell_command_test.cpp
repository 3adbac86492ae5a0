/*
 * Tests splitting, quoting, environment building and shell discovery. The first four groups
 * compare fixed inputs with exact results. The environment test passes in its own variables,
 * whereas the discovery test looks at the real computer and so needs bash and sh installed there.
 */
#include "terminal/shell_command.h"

#include <gtest/gtest.h>

#include "terminal/local_pty.h"

namespace korvane::terminal {
namespace {

using Words = std::vector<std::string>;

TEST(SplitShellCommand, PosixWordsWithoutExpansion) {
  struct Case {
    std::string text;
    std::optional<Words> words;
  };
  // Unfinished input expects nullopt, while empty or blank input expects an empty list; the two
  // must stay distinct. The last row shows that a no-break space separates words too.
  const Case cases[] = {
      {"bash -l", Words{"bash", "-l"}},
      {"  zsh\t -i  ", Words{"zsh", "-i"}},
      {"\"/opt/my shell/bin/sh\" -c 'echo $HOME'", Words{"/opt/my shell/bin/sh", "-c", "echo $HOME"}},
      {"a\"b c\"d", Words{"ab cd"}},
      {"\"\"", Words{""}},
      {"''", Words{""}},
      {"a\\ b", Words{"a b"}},
      {"\"say \\\"hi\\\" \\n\"", Words{"say \"hi\" \\n"}},
      {"it's", std::nullopt},
      {"\"open", std::nullopt},
      {"end\\", std::nullopt},
      {"", Words{}},
      {"   ", Words{}},
      {"fish\u00a0-l", Words{"fish", "-l"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_shell_command(c.text), c.words) << c.text;
}

TEST(ShellQuote, PosixForm) {
  struct Case {
    std::string in, out;
  };
  // The tilde rows differ by position: after % it stays bare, but at the start, after = or after :
  // it brings quotes. U+3000 is white space outside ASCII and is quoted, unlike the Cyrillic
  // letters.
  const Case cases[] = {
      {"/usr/local/bin/file.txt", "/usr/local/bin/file.txt"},
      {"user@host:/a,b=c+d%~", "user@host:/a,b=c+d%~"},
      {"~", "'~'"},
      {"~/x", "'~/x'"},
      {"A=~/x", "'A=~/x'"},
      {"user@host:~/a", "'user@host:~/a'"},
      {"has space", "'has space'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"$(rm -rf ~)", "'$(rm -rf ~)'"},
      {"файл", "файл"},
      {"a\u3000b", "'a\u3000b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quote(c.in), c.out) << c.in;
}

TEST(ShellQuote, DoubleQuotedForm) {
  EXPECT_EQ(shell_double_quote("plain text"), "\"plain text\"");
  EXPECT_EQ(shell_double_quote("a$b"), "\"a\\$b\"");
  EXPECT_EQ(shell_double_quote("\"`\\ü"), "\"\\\"\\`\\\\ü\"");
}

TEST(PrintfEscape, OctalForEverythingUnsafe) {
  EXPECT_EQ(printf_escape("a b\n"), "a b\\0012");
  // The characters have the octal codes 047, 041, 042 and 134.
  EXPECT_EQ(printf_escape("'!\"\\"), "\\0047\\0041\\0042\\0134");
  EXPECT_EQ(printf_escape("\x1b\x7f\xc3\xa9"), "\\0033\\0177\\0303\\0251");
}

TEST(LocalShellEnvironment, PackagedLaunchVariablesGoTerminalOnesAreSet) {
  // The array ends in a null pointer, as an environment block does. TERM=dumb must give way to the
  // new value, which appears after the variables that are kept.
  const char* base[] = {"PATH=/bin", "APPIMAGE=/x.AppImage", "TERM=dumb", "ARGV0=k", "HOME=/h", "OWD=/o", "APPDIR=/a",
                        nullptr};
  auto env = local_shell_environment(const_cast<char**>(base));
  EXPECT_EQ(env, (Words{"PATH=/bin", "HOME=/h", "TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=Korvane"}));
}

TEST(ShellDiscovery, FindsInstalledShells) {
  auto shell = default_local_shell();
  // Stops the test here when no shell is found, since the next line dereferences the result.
  ASSERT_TRUE(shell);
  EXPECT_TRUE(find_program(*shell));
  EXPECT_FALSE(default_local_shell_name().empty());
  auto choices = local_shell_choices();
  ASSERT_FALSE(choices.empty());
  EXPECT_TRUE(std::any_of(choices.begin(), choices.end(), [](const std::string& s) { return s.ends_with("bash"); }));
  EXPECT_FALSE(find_program("no-such-program-here"));
  EXPECT_TRUE(find_program("sh"));
}

}  // namespace
}  // namespace korvane::terminal
