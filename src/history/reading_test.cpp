/*
 * These tests pin what the history probe asks for and how its reply becomes a record. Some cases
 * go through the whole route: reply() builds the marked text, apply_history_reply parses and files
 * it, and the record's snapshot and problem are checked. Others hand raw bytes to one shell's
 * reader, whose entries pass through collapse_repeats and commands_of before they are compared.
 * The last tests cover the search and the texts shown for an entry.
 */
#include "history/reading.h"

#include <gtest/gtest.h>

#include "history/testing/apply_reply.h"
#include "i18n/lookup.h"
#include "terminal/shell_command.h"

namespace korvane::history {
namespace {

using terminal::ExecOutput;

// The parts of an entry that the tests compare. Its own equality lets whole lists be checked at
// once, without spelling out the entry's other text.
struct Cmd {
  std::string command;
  std::optional<std::uint64_t> time;
  std::uint64_t runs;
  bool operator==(const Cmd&) const = default;
};

std::vector<Cmd> commands_of(const std::vector<HistoryEntry>& entries) {
  std::vector<Cmd> out;
  for (const auto& e : entries) out.push_back({e.command, e.time, e.runs});
  return out;
}

// Expected lists run newest first, so they stand in the reverse order of the bytes, with repeats
// merged into one entry.
std::vector<Cmd> read(std::string_view bytes, std::vector<RawEntry> (*reader)(std::string_view)) {
  return commands_of(collapse_repeats(reader(bytes)));
}

// The sections stand in the order found, shell, home, file, size, history. The file is the same
// whatever `shell` says, so `shell` alone varies the format. The blank before the size and the
// slash after the home folder make the reading cope with both.
std::string reply(std::string_view shell, std::string_view size, std::string_view history) {
  return "@@found\nbash /home/u/.bash_history\nzsh /home/u/.zhistory\nsh /home/u/.profile\n"
         "zsh /home/u/my history\n@@shell\n" +
         std::string(shell) + "\n@@home\n/home/u/\n@@file\n/home/u/.zhistory\n@@size\n " + std::string(size) +
         "\n@@history\n" + std::string(history);
}

TEST(HistoryProbe, TheWantedFileIsQuotedOnlyWhenThePathRuleTakesIt) {
  const struct {
    std::optional<std::string> wanted;
    std::string expression;
  } cases[] = {
      {std::nullopt, ""},
      {"~/.zhistory", "\"$HOME/.zhistory\""},
      {"/etc/zsh/.zsh_history", "\"/etc/zsh/.zsh_history\""},
      {"~/my history", ""},
      {"~/it's", ""},
      {"~/$x", ""},
      {"~/../x", ""},
  };
  for (const auto& c : cases) {
    const std::string command = history_probe_command(c.wanted);
    // Inside the outer single quotes the login shell leaves $HOME alone, and the inner double
    // quotes let sh expand it: "~/.zhistory" gives w="$HOME/.zhistory". A rejected path gives the
    // same empty `w=` as no path.
    EXPECT_TRUE(command.starts_with("sh -c 'w=" + c.expression + "; f=;")) << command;
    // One quoted word whatever the login shell and the wanted path (fish reads \\ in
    // quotes as one backslash), so that sh gets the script whole.
    const auto words = terminal::split_shell_command(command);
    // This must stop the test, because the next checks read words->back().
    ASSERT_TRUE(words && words->size() == 3) << command;
    // Putting the third word back between plain quotes must give the same command, which holds
    // only if the script needs no quote of its own escaped.
    EXPECT_EQ(command, "sh -c '" + words->back() + "'");
    EXPECT_EQ(words->back().find("\\\\"), std::string::npos) << command;
  }
  EXPECT_TRUE(history_probe_command(std::nullopt).ends_with("tail -c 524288 \"$f\"; else echo @@missing; fi'"));
}

TEST(HistoryReading, AReplyGivesTheSnapshotOrAProblemBesideTheLastOne) {
  TerminalHistory record;
  apply_history_reply(record, ExecOutput{reply("bash", "12", "ls\npwd\nls\n"), false});
  ASSERT_TRUE(record.snapshot);
  EXPECT_FALSE(record.problem);
  // Kept as a pointer, so the cases below can tell whether the record still holds this very
  // snapshot and not just an equal one.
  const auto first = record.snapshot;
  EXPECT_EQ(first->file, "~/.zhistory");
  EXPECT_EQ(first->shell, HistoryShell::Bash);
  EXPECT_FALSE(first->truncated);
  // "sh" is no shell of ours and a path with a blank is no history file.
  EXPECT_EQ(first->candidates, (std::vector<HistoryCandidate>{{HistoryShell::Bash, "~/.bash_history"},
                                                              {HistoryShell::Zsh, "~/.zhistory"}}));
  // "ls" ran first and last. Its newest run puts it ahead of "pwd", and both runs are counted.
  EXPECT_EQ(commands_of(first->entries), (std::vector<Cmd>{{"ls", std::nullopt, 2}, {"pwd", std::nullopt, 1}}));

  const struct {
    terminal::ExecReplyOutcome reply;
    HistoryProblem problem;
    // Of these outcomes only Missing drops the old snapshot. The others leave it beside the
    // problem.
    bool keeps_snapshot;
  } cases[] = {
      {terminal::exec_outcome::NoAnswer{}, history_problem::NotConnected{}, true},
      {terminal::exec_outcome::Error{"channel refused"}, history_problem::Failed{"channel refused"}, true},
      {ExecOutput{reply("tcsh", "3", "ls\n"), false}, history_problem::Unsupported{}, true},
      {ExecOutput{"zsh: command not found: sh\n", false}, history_problem::Unsupported{}, true},
      {ExecOutput{"@@found\n@@missing\n", false}, history_problem::Missing{}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from the good snapshot again, so none depends on what the one before left
    // behind.
    record.snapshot = first;
    apply_history_reply(record, c.reply);
    EXPECT_EQ(record.problem, c.problem);
    EXPECT_EQ(record.snapshot == first, c.keeps_snapshot);
  }
}

// The limit is 524288 bytes: a file of just that size is whole, and one byte more means the first
// record may be cut and is dropped. For zsh that record runs on over a backslash at the line's
// end, so "half \" and "of it" go together; stopping at the first newline would leave "of it" as a
// false command. A tail without any newline leaves no entries, yet still gives a snapshot.
TEST(HistoryReading, ALongFileLosesItsFirstPartialRecord) {
  const struct {
    std::string_view shell, size, history;
    bool truncated;
    std::vector<Cmd> entries;
  } cases[] = {
      {"bash", "524288", "ls\npwd\n", false, {{"pwd", std::nullopt, 1}, {"ls", std::nullopt, 1}}},
      {"bash", "524289", "ls\npwd\n", true, {{"pwd", std::nullopt, 1}}},
      {"bash", "+600000", "tail of a line", true, {}},
      {"bash", "12x", "ls\n", false, {{"ls", std::nullopt, 1}}},
      {"zsh", "999999", "half \\\nof it\n: 5:0;ls\n", true, {{"ls", 5, 1}}},
      {"zsh", "999999", "half\n\n: 5:0;ls\n", true, {{"ls", 5, 1}}},
  };
  for (const auto& c : cases) {
    TerminalHistory record;
    apply_history_reply(record, ExecOutput{reply(c.shell, c.size, c.history), false});
    ASSERT_TRUE(record.snapshot) << c.size;
    EXPECT_EQ(record.snapshot->truncated, c.truncated) << c.size;
    EXPECT_EQ(commands_of(record.snapshot->entries), c.entries) << c.size;
  }
}

TEST(HistoryReading, TheHistoryMarkerCountsOnlyAtTheStartOfALine) {
  TerminalHistory record;
  std::string output = reply("bash", "3", "");
  output.insert(output.find("@@history"), "x");  // "x@@history" first, a real one later
  output += "ls\n@@history\npwd\n";
  apply_history_reply(record, ExecOutput{output, false});
  // The size line stands in the head either way; the history is empty.
  ASSERT_TRUE(record.snapshot);
  EXPECT_TRUE(record.snapshot->entries.empty());
}

TEST(HistoryReading, BashTimestampsGroupTheLinesOfACommand) {
  // The digits after "#" start a new command, and the merged entry takes the later time, 200.
  EXPECT_EQ(read("#100\nls\n#200\nls\n", read_bash), (std::vector<Cmd>{{"ls", 200, 2}}));
  // After a timestamp, lines belong to one command until the next timestamp. The blank line is
  // dropped, and "#x" stays in the command because it holds no number.
  EXPECT_EQ(read("#100\nfor i in 1 2\ndo echo $i\n\ndone\n#x\n", read_bash),
            (std::vector<Cmd>{{"for i in 1 2\ndo echo $i\ndone\n#x", 100, 1}}));
  // Without timestamps each line is a command of its own. The carriage return is cut, so both "ls"
  // lines merge, and the line of blanks gives nothing.
  EXPECT_EQ(read("ls\r\n# note\n  \nls\n", read_bash),
            (std::vector<Cmd>{{"ls", std::nullopt, 2}, {"# note", std::nullopt, 1}}));
  // The newest run's time stands, even when that run carried none.
  EXPECT_EQ(read("#100\nls\nls\n", read_bash), (std::vector<Cmd>{{"ls\nls", 100, 1}}));
  // The first "ls" stands before any timestamp and so has no time; the second one brings 100.
  EXPECT_EQ(read("ls\n#100\nls\n", read_bash), (std::vector<Cmd>{{"ls", 100, 2}}));
}

TEST(HistoryReading, ZshRecordsAreUnmetafiedAndJoinedOverBackslashes) {
  EXPECT_EQ(read(": 100:0;git status\n: 105:3;echo a\\\nb\n", read_zsh),
            (std::vector<Cmd>{{"echo a\nb", 105, 1}, {"git status", 100, 1}}));
  // A header needs digits, a colon, digits and a semicolon; if one is missing, the whole line is
  // the command and has no time. Only the first semicolon ends the header, so "a;b:c" survives. In
  // the last case 0xa2 XOR 0x20 gives 0x82, which is no valid UTF-8 alone and becomes the
  // replacement character.
  const struct {
    std::string bytes;
    std::vector<Cmd> entries;
  } cases[] = {
      {": 10a:0;ls\n", {{": 10a:0;ls", std::nullopt, 1}}},
      {": 10:0;a;b:c\n", {{"a;b:c", 10, 1}}},
      {": 10;ls\n", {{": 10;ls", std::nullopt, 1}}},
      {": 10:;ls\n", {{": 10:;ls", std::nullopt, 1}}},
      {": 10:0; \n\nplain\n", {{"plain", std::nullopt, 1}}},
      {"echo \\", {{"echo \n", std::nullopt, 1}}},
      // "é" as zsh writes it: the 0x83 marks a byte that was changed by XOR 0x20.
      {": 1:0;caf\xc3\x83\x89\n", {{"caf\xc3\xa9", 1, 1}}},
      {"\x83\xa2", {{"\xef\xbf\xbd", std::nullopt, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes, read_zsh), c.entries) << c.bytes;
}

TEST(HistoryReading, FishEntriesTakeTheirWhenLineAndResolveEscapes) {
  // Only \n and a doubled backslash are resolved; \t and a lone backslash at the end stay as
  // written. A `when` that is no number leaves the entry without a time.
  EXPECT_EQ(read("- cmd: echo a\\nb\n  when: 100\n  paths:\n    - /tmp\n- cmd: a\\\\b\\t\\\n  when: x\n", read_fish),
            (std::vector<Cmd>{{"a\\b\\t\\", std::nullopt, 1}, {"echo a\nb", 100, 1}}));
  // The blank command is dropped together with its time, so 9 does not replace the 5 of "ls".
  EXPECT_EQ(read("- cmd: ls\n  when: 5\n- cmd:  \n  when: 9\n", read_fish), (std::vector<Cmd>{{"ls", 5, 1}}));
}

TEST(HistoryReading, PathsUnderTheHomeFolderAreShownFromTilde) {
  // Slashes at the end of the home folder are ignored, and the match must end at a slash, so
  // "/home/user2" is not under "/home/u". A home of only slashes shrinks to nothing, which turns
  // "/x" into "~/x".
  const struct {
    std::string_view path;
    std::optional<std::string> home;
    std::string_view shown;
  } cases[] = {
      {"/home/u/.bash_history", "/home/u/", "~/.bash_history"},
      {"/home/u//x", "/home/u", "~/x"},
      {"/home/user2/x", "/home/u", "/home/user2/x"},
      {"/home/u", "/home/u", "/home/u"},
      {"/x", std::nullopt, "/x"},
      {"/x", "///", "~/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(c.path, c.home), c.shown) << c.path;
  EXPECT_EQ(line_after_marker("a\n @@size \n 7 \n", "@@size"), "7");
  EXPECT_EQ(line_after_marker("@@size\n\n", "@@size"), "");
  // No line follows the marker here, which differs from the empty line above.
  EXPECT_EQ(line_after_marker("@@size", "@@size"), std::nullopt);
}

TEST(HistoryModel, TheSearchKeepsEntriesHoldingEveryWordInAnyCase) {
  HistorySnapshot snapshot;
  for (auto command : {"git push origin main", "push.sh && git status", "git pull", "ÉCHO Straße"})
    snapshot.entries.push_back(collapse_repeats({{command, std::nullopt}}).front());
  // The words may stand in any order and anywhere in the command, so entry 1 matches although
  // "push" comes first. The results are indexes into the entries.
  EXPECT_EQ(match_entries(snapshot, "GIT  push"), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(match_entries(snapshot, " \t "), (std::vector<std::size_t>{0, 1, 2, 3}));
  // É matches é, but ß is not spread into "ss".
  EXPECT_EQ(match_entries(snapshot, "écho STRASSE"), (std::vector<std::size_t>{}));
  EXPECT_EQ(match_entries(snapshot, "écho straße"), (std::vector<std::size_t>{3}));
}

TEST(HistoryModel, AgesCountWholeUnitsUpToThirtyDays) {
  // The expected texts are English, so the locale is fixed first.
  i18n::set_current_locale_value(i18n::Locale::En);
  const std::int64_t now = 1'700'000'000;
  // Units are rounded down, so 119 seconds is still one minute, and a time 30 seconds ahead of now
  // reads as "Just now". 2592000 seconds is 30 days, the last age given in days.
  const struct {
    std::int64_t ago;
    std::string_view text;
  } cases[] = {
      {-30, "Just now"},        {59, "Just now"},         {60, "1 minute ago"}, {119, "1 minute ago"},
      {120, "2 minutes ago"},   {3599, "59 minutes ago"}, {3600, "1 hour ago"}, {7199, "1 hour ago"},
      {7200, "2 hours ago"},    {86399, "23 hours ago"},  {86400, "1 day ago"}, {172800, "2 days ago"},
      {2592000, "30 days ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(age_text(now, std::uint64_t(now - c.ago)), c.text) << c.ago;
  EXPECT_EQ(age_text(now, std::uint64_t(now - 2592001)).size(), 10u);  // the local date
  EXPECT_EQ(meta_text({"ls", "ls", std::nullopt, 1}, now), "Ran once");
  EXPECT_EQ(meta_text({"ls", "ls", std::uint64_t(now - 120), 3}, now), "2 minutes ago \u00B7 Ran 3 times");
  EXPECT_EQ(shown_command("cd /tmp\nls\r"), "cd /tmp \u21B5 ls\r");
}

}  // namespace
}  // namespace korvane::history
