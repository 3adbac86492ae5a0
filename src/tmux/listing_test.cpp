/*
 * Checks the probe's reply parser and the command builders against literal text, with no tmux or
 * host involved. The listing tests put replies together with probe() and send them through
 * classify(), or call the line parser and the state update directly. The command tests compare
 * built strings, refusals and dialog verdicts. Tests that expect translated messages set the
 * English locale first, because the texts are compared word for word.
 */
#include "tmux/listing.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "tmux/commands.h"

namespace korvane::tmux {
namespace {

using terminal::exec_outcome::Output;

TmuxVerdict classify(std::string text) {
  return classify_tmux_reply(Output{std::move(text)});
}

// tty starts with a newline because "@@tty" is written without one. sessions must be empty or end
// in a newline, or "@@status" would be glued to the last session line and not be seen as a marker.
// The default clients put /dev/pts/30 first, so a mere prefix match for /dev/pts/3 would pick "$4"
// instead of "$2".
std::string probe(std::string_view sessions, std::string_view status, std::string_view tty = "\npts/3\npts/5\n",
                  std::string_view clients = "/dev/pts/30 $4\n/dev/pts/3 $2\n") {
  return "@@version\ntmux 3.3a\n@@tty" + std::string(tty) + "@@clients\n" + std::string(clients) + "@@sessions\n" +
         std::string(sessions) + "@@status " + std::string(status) + "\n";
}

TEST(TmuxListing, EachOutcomeBecomesAListingOrOneProblem) {
  i18n::set_current_locale_value(i18n::Locale::En);
  // A reply without a status line and one with status "x" both leave the status empty, so both are
  // Unsupported even though they have a sessions section. With a nonzero status the first line of
  // output becomes the message, trimmed; with no output the message is built from the number.
  const struct {
    terminal::ExecOutcome outcome;
    TmuxVerdict verdict;
  } problems[] = {
      {terminal::exec_outcome::NoAnswer{}, tmux_problem::NotConnected{}},
      {terminal::exec_outcome::Error{"refused"}, tmux_problem::ReadFailed{"refused"}},
      {Output{"@@missing\n"}, tmux_problem::Missing{}},
      {Output{""}, tmux_problem::Unsupported{}},
      {Output{"Unknown command: sh\n"}, tmux_problem::Unsupported{}},
      {Output{"@@version\ntmux 3.3a\n@@sessions\n$0:0:1:a:/\n"}, tmux_problem::Unsupported{}},
      {Output{probe("", "x")}, tmux_problem::Unsupported{}},
      {Output{probe("  open terminal failed  \n", "1")}, tmux_problem::Unlisted{"open terminal failed"}},
      {Output{probe("", "2")}, tmux_problem::Unlisted{"tmux exited with status 2"}},
  };
  for (const auto& c : problems) EXPECT_EQ(classify_tmux_reply(c.outcome), c.verdict);
  // The phrase is followed by a socket path in both texts, so it has to be found inside the line.
  // Status 1 still gives a listing here, just an empty one.
  for (auto no_server : {"no server running on /tmp/tmux-1000/default\n",
                         "error connecting to /tmp/tmux-1000/default (No such file or directory)\n"}) {
    const auto verdict = classify(probe(no_server, "1"));
    ASSERT_TRUE(std::holds_alternative<TmuxListing>(verdict)) << no_server;
    EXPECT_TRUE(std::get<TmuxListing>(verdict).sessions.empty());
  }
}

TEST(TmuxListing, TheTerminalsTtyFindsItsOwnSession) {
  // One reply mixes several cases: a line ending in "\r\n", a path with a colon, a stray warning,
  // and "$12: 0 :1:x" with blanks around a count and no path.
  const auto verdict = classify(probe("$2:1:3:work:/home/u/a:b\r\nwarning: odd\n$12: 0 :1:x\n", "0"));
  ASSERT_TRUE(std::holds_alternative<TmuxListing>(verdict));
  const auto& listing = std::get<TmuxListing>(verdict);
  EXPECT_EQ(listing.version, "tmux 3.3a");
  EXPECT_EQ(listing.sessions, (std::vector<TmuxSession>{{"$2", 1, 3, "work", "/home/u/a:b"}, {"$12", 0, 1, "x", ""}}));
  // The default reply offers pts/3 and pts/5; the first is taken.
  EXPECT_EQ(listing.terminal_tty, "/dev/pts/3");
  EXPECT_EQ(listing.current_session, "$2");

  // In turn: a tty with no client of its own, a blank tty line, no tty line, and a client line
  // without a session. Without a tty there is no current session, though a client is listed. In
  // the last case the first line has no blank and is skipped, and the next gives "$7" despite its
  // extra blanks.
  const struct {
    std::string_view tty, clients;
    std::optional<std::string> terminal_tty, current;
  } cases[] = {
      {"\npts/3\n", "/dev/pts/30 $4\n", "/dev/pts/3", std::nullopt},
      {"\n  \n", "/dev/pts/3 $2\n", std::nullopt, std::nullopt},
      {"\n", "/dev/pts/3 $2\n", std::nullopt, std::nullopt},
      {"\npts/3\n", "/dev/pts/3\n /dev/pts/3  $7 \n", "/dev/pts/3", "$7"},
  };
  for (const auto& c : cases) {
    const auto v = std::get<TmuxListing>(classify(probe("", "0", c.tty, c.clients)));
    EXPECT_EQ(v.terminal_tty, c.terminal_tty) << c.clients;
    EXPECT_EQ(v.current_session, c.current) << c.clients;
  }
  // A blank version line counts as none, so the plain word "tmux" takes its place.
  EXPECT_EQ(std::get<TmuxListing>(classify("@@version\n \n@@sessions\n@@status 0\n")).version, "tmux");
}

TEST(TmuxListing, SessionLinesThatAreNotOursAreSkipped) {
  // Each line breaks one rule: too few fields, an id without digits, without "$" or with a letter,
  // a negative count, a lone plus, and a count above the 32-bit limit of 4294967295.
  for (auto line : {"$1:0:1", "$:0:1:x", "1:0:1:x", "$1a:0:1:x", "$1:-1:1:x", "$1:+:1:x", "$1:0:99999999999:x"})
    EXPECT_EQ(parse_tmux_session_line(line), std::nullopt) << line;
  // The last colon opens an empty fourth field, so this is a session with an empty name, not a
  // short line.
  EXPECT_EQ(parse_tmux_session_line("$1:+2:1:"), (TmuxSession{"$1", 2, 1, "", ""}));
}

TEST(TmuxListing, AVerdictKeepsTheListingExceptWhenTmuxIsGone) {
  TmuxTerminalState state;
  store_tmux_verdict(state, TmuxListing{"tmux 3.3a", {}, std::nullopt, std::nullopt});
  // The copy shares the pointer, so the later comparison proves that the same object was kept, not
  // an equal new one.
  const auto listing = state.listing;
  ASSERT_TRUE(listing);
  store_tmux_verdict(state, tmux_problem::Unlisted{"x"});
  EXPECT_EQ(state.listing, listing);
  EXPECT_EQ(state.problem, TmuxProblem(tmux_problem::Unlisted{"x"}));
  store_tmux_verdict(state, tmux_problem::Missing{});
  EXPECT_FALSE(state.listing);
}

TEST(TmuxCommands, SessionNamesAreLettersDigitsDashAndUnderscore) {
  // A dash is refused at the front but not at the end, and "٣" is a digit outside ASCII.
  for (std::string_view ok : {"train", "web_2", "build-x", "train-", "Zürich", "開発", "٣"})
    EXPECT_TRUE(is_valid_session_name(ok)) << ok;
  for (std::string_view bad : {"", "-x", "a b", "a.b", "a:b", "$3", "it's", "a\xff"})
    EXPECT_FALSE(is_valid_session_name(bad)) << bad;
  // Both sides of the limit: 64 letters pass and 65 fail. The wide name is 192 bytes long, which
  // shows that bytes are not counted.
  std::string letters(64, 'a');
  EXPECT_TRUE(is_valid_session_name(letters));
  EXPECT_FALSE(is_valid_session_name(letters + "a"));
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "開";
  EXPECT_TRUE(is_valid_session_name(wide));
}

TEST(TmuxCommands, CommandsAreBuiltOnlyFromCheckedValues) {
  // Compared in full because the quoting matters: the outer single quotes hand \$3 to the inner
  // shell, which then passes "$3" to tmux.
  EXPECT_EQ(tmux_kill_command("$3"),
            "sh -c 'export PATH=$PATH:/usr/local/bin:/opt/homebrew/bin; tmux kill-session "
            "-t \\$3 2>&1; echo @@status $?'");
  EXPECT_EQ(tmux_rename_command("$3", "web"),
            "sh -c 'export PATH=$PATH:/usr/local/bin:/opt/homebrew/bin; tmux "
            "rename-session -t \\$3 web 2>&1; echo @@status $?'");
  // With no name, -d is followed directly by -P; an -s without a value would take the next option
  // as the name.
  EXPECT_NE(tmux_new_session_command(std::nullopt, "/dev/pts/3")->find("new-session -d -P -F"), std::string::npos);
  EXPECT_NE(tmux_new_session_command("a", "/dev/pts/3")->find("new-session -d -s a -P"), std::string::npos);
  // The refusals cover an id without "$", text after its digits, a blank in a name, a bare
  // "/dev/", text after a tty, a path outside /dev/ and a leading dash.
  EXPECT_EQ(tmux_kill_command("3"), std::nullopt);
  EXPECT_EQ(tmux_kill_command("$3;x"), std::nullopt);
  EXPECT_EQ(tmux_rename_command("$3", "a b"), std::nullopt);
  EXPECT_EQ(tmux_detach_command("/dev/"), std::nullopt);
  EXPECT_EQ(tmux_detach_command("/dev/pts/3 x"), std::nullopt);
  EXPECT_EQ(tmux_switch_command("/tmp/pts", "$1"), std::nullopt);
  EXPECT_EQ(tmux_new_session_command("-x", "/dev/pts/1"), std::nullopt);
  EXPECT_EQ(typed_attach("$4", "train"), "tmux attach -t train");
  EXPECT_EQ(typed_attach("$4", "my.work"), "tmux attach -t '$4'");
  EXPECT_EQ(typed_new_session(std::nullopt), "tmux new");
  EXPECT_EQ(typed_new_session("web"), "tmux new -s web");
}

TEST(TmuxCommands, TheNameDialogAcceptsOnlyANewFreeName) {
  i18n::set_current_locale_value(i18n::Locale::En);
  using namespace name_check;
  const std::vector<std::string> taken = {"train"};
  // Blank text lets tmux number a new session but is refused for a rename. "Train" is free
  // although "train" is taken, as case counts.
  const struct {
    std::string_view typed;
    std::optional<std::string> initial;
    NameCheck check;
  } cases[] = {
      {"  web  ", std::nullopt, Accept{"web"}},
      {"   ", std::nullopt, Accept{std::nullopt}},
      {"train", std::nullopt, Refuse{"There\u2019s already a session named \u201ctrain\u201d"}},
      {"Train", std::nullopt, Accept{"Train"}},
      {"-train", std::nullopt, Refuse{"A name can have only letters, digits, - and _, and can\u2019t start with -"}},
      {" old ", "old", Close{}},
      {"", "old", Refuse{"Enter a session name"}},
      {"new", "old", Accept{"new"}},
  };
  for (const auto& c : cases) EXPECT_EQ(check_session_name(c.typed, c.initial, taken), c.check) << c.typed;
}

TEST(TmuxCommands, TheLastStatusLineJudgesACommand) {
  i18n::set_current_locale_value(i18n::Locale::En);
  // Status 0 is success whatever was printed before it. Otherwise the first line with text is
  // shown, or the number if there is none; output without a marker counts as no answer.
  EXPECT_EQ(describe_tmux_error("some warning\n@@status 0\n"), std::nullopt);
  EXPECT_EQ(describe_tmux_error("\n duplicate session: train \n@@status 1\n"), "duplicate session: train");
  EXPECT_EQ(describe_tmux_error("@@status 1\n"), "tmux exited with status 1");
  EXPECT_EQ(describe_tmux_error("lost"), "The host didn\u2019t answer");
}

}  // namespace
}  // namespace korvane::tmux
