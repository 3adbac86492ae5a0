// Where the model's paths point, and the runs' texts for every refusal of the terminal.
#include <gtest/gtest.h>

#include "assistant/runs/file_path.h"
#include "assistant/runs/run_texts.h"

namespace korvane::assistant {
namespace {

// Each row pairs a path and a home folder with the expected result. Homes appear with and without
// a trailing slash, because a join must give exactly one slash, while a path that names only the
// home returns it unchanged: "~/" with "/home/dev/" keeps the final slash.
TEST(AssistantFilePath, OnlyATildeAloneOrBeforeASlashIsTheHomeFolder) {
  struct Case {
    const char* path;
    const char* home;
    const char* resolved;
  } cases[] = {
      {"~/notes.txt", "/home/dev/", "/home/dev/notes.txt"},
      {"~", "/home/dev/", "/home/dev/"},
      {"~/", "/home/dev/", "/home/dev/"},
      {"", "/home/dev/", "/home/dev/"},
      {"notes.txt", "/home/dev/", "/home/dev/notes.txt"},
      {"notes.txt", "/home/dev", "/home/dev/notes.txt"},
      {"~//a/b", "/home/dev", "/home/dev/a/b"},
      // Another user's home is no home of ours: a relative name.
      {"~bob/x", "/home/dev", "/home/dev/~bob/x"},
      {"~bob", "/", "/~bob"},
  };
  for (const auto& c : cases) {
    // The resolver is meant for paths that need the home folder, so each row is first checked to
    // be one.
    EXPECT_TRUE(path_needs_home(c.path)) << c.path;
    EXPECT_EQ(resolve_from_home(c.path, c.home), c.resolved) << c.path;
  }
  // An absolute path is the one kind that skips the home lookup.
  EXPECT_FALSE(path_needs_home("/etc/hosts"));
}

TEST(AssistantRunTexts, EachRefusalOfTheTerminalHasItsSentence) {
  // The locale is shared state and the table holds English sentences, so it is set before any text
  // is made.
  i18n::set_current_locale_value(i18n::Locale::En);
  namespace re = terminal::run_error;
  using terminal::RunBlock;
  struct Case {
    terminal::RunError error;
    const char* text;
  } cases[] = {
      {re::NotConnected{}, "The terminal isn’t connected"},
      {re::UnsupportedShell{"zsh"},
       "The terminal’s shell is zsh. Running in the terminal works with bash, dash and busybox"},
      {re::UnsupportedShell{""},
       "Couldn’t tell the terminal’s shell. Running in the terminal works with bash, dash and busybox on Linux"},
      {re::TooLong{1000}, "The command is too long. Running in the terminal takes at most 1000 bytes"},
      {re::Blocked{RunBlock::FullScreen}, "A full-screen program is running in the terminal"},
      {re::Blocked{RunBlock::AnotherRun}, "Another command is running in the terminal"},
      {re::Blocked{RunBlock::NoAnswer}, "The terminal’s shell didn’t answer. It may be busy"},
      {re::Blocked{RunBlock::NotStarted}, "The terminal’s shell didn’t answer. It may be busy"},
      {re::Blocked{RunBlock::Transfer}, "The terminal is transferring files with ZMODEM"},
      {re::Disconnected{}, "The terminal went away while the command ran. It may have run in part"},
  };
  // NoAnswer and NotStarted expect the same sentence, as they share a case in blocked_text. A
  // mismatch doesn't end the test, so the locale is still put back below.
  for (const auto& c : cases) EXPECT_EQ(command_run_error_text(c.error), c.text);
  // Only a difference from the English is checked, which shows that the text follows the current
  // locale without fixing the translation's wording.
  i18n::set_current_locale_value(i18n::Locale::Ja);
  EXPECT_NE(command_run_error_text(re::NotConnected{}), "The terminal isn’t connected");
  // Put back so that later tests in the same process find English again.
  i18n::set_current_locale_value(i18n::Locale::En);
}

}  // namespace
}  // namespace korvane::assistant
