// The compose pane's history file and its rules for what is kept.
#include "workspace/chrome/compose_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "testsupport/temp_dir.h"

namespace korvane::workspace {
namespace {

using Commands = std::vector<std::string>;

// An empty expected list stands both for a valid empty history and for a rejected text. The nested
// case repeats "commands" below the top object, which must not count as damage.
TEST(ComposeHistoryFile, ReadsOnlyTheOneShape) {
  const struct {
    const char* text;
    Commands commands;
  } cases[] = {
      {R"({"commands": ["ls", "echo \"hi\"\n"]})", {"ls", "echo \"hi\"\n"}},
      {" \n{\"other\": 1, \"commands\": [\"a\"]}\n ", {"a"}},
      {R"({"commands": []})", {}},
      {R"({"commands": ["a"], "commands": ["b"]})", {}},
      {R"({"commands": ["a", 7]})", {}},
      {R"({"commands": "a"})", {}},
      {R"({"other": ["a"]})", {}},
      {R"({"commands": ["a"]} x)", {}},
      {R"(["a"])", {}},
      {"not json", {}},
      {R"({"nested": {"commands": ["x"], "commands": ["y"]}, "commands": ["z"]})", {"z"}},
  };
  // The text is streamed into the assertion so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(parse_compose_history(c.text), c.commands) << c.text;
}

TEST(ComposeHistoryFile, WritesTheExactShape) {
  EXPECT_EQ(serialize_compose_history({}), "{\n  \"commands\": []\n}");
  EXPECT_EQ(serialize_compose_history({"ls -l", "printf 'a\\tb'\n\"q\"", "日本"}),
            "{\n  \"commands\": [\n    \"ls -l\",\n    \"printf 'a\\\\tb'\\n\\\"q\\\"\",\n    \"日本\"\n  ]\n}");
  // The hex escape ends at "y" because that is no hex digit; a letter from a to f there would
  // become part of the escape. Control characters must survive the way out and back.
  const Commands back = {"x\x01y", "tab\there"};
  EXPECT_EQ(parse_compose_history(serialize_compose_history(back)), back);
}

TEST(ComposeHistoryFile, KeepsTheNewest500AndWritesThemPrivately) {
  testsupport::TempDir dir("korvane-compose-history");
  Commands many;
  // The entries run from "echo 0" to "echo 599", so loading the newest 500 starts at "echo 100".
  for (int i = 0; i < 600; ++i) many.push_back("echo " + std::to_string(i));
  std::ofstream(dir.path() / "compose-history.json") << serialize_compose_history(many);
  ComposeHistory h = load_compose_history(dir.path());
  ASSERT_EQ(h.commands.size(), 500u);
  EXPECT_EQ(h.commands.front(), "echo 100");
  EXPECT_EQ(h.position, 500u);

  // The 501st entry pushes out "echo 100". The history is then loaded again, which shows that the
  // trimmed list reached the disk and not only the memory.
  EXPECT_TRUE(record_compose_command(h, "uptime"));
  auto saved = load_compose_history(dir.path());
  ASSERT_EQ(saved.commands.size(), 500u);
  EXPECT_EQ(saved.commands.front(), "echo 101");
  EXPECT_EQ(saved.commands.back(), "uptime");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "compose-history.json").c_str(), &st), 0);
  // The mask leaves just the permission bits, without the file type: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A damaged file starts empty; the next command writes a one-entry history.
  std::ofstream(dir.path() / "compose-history.json", std::ios::trunc) << "{\"commands\": [1]}";
  // The file is valid JSON, but the number among the commands makes the parser reject all of it.
  h = load_compose_history(dir.path());
  EXPECT_TRUE(h.commands.empty());
  record_compose_command(h, "id");
  EXPECT_EQ(*base::read_file(dir.path() / "compose-history.json"), "{\n  \"commands\": [\n    \"id\"\n  ]\n}");
}

// A regular file stands where the data folder should be. Loading finds nothing to read, and the
// save fails because no folder can be made there.
TEST(ComposeHistoryFile, AFailedSaveKeepsTheCommandAndSaysSoOnStandardError) {
  testsupport::TempDir dir("korvane-compose-history");
  std::ofstream(dir.path() / "file") << "";
  ComposeHistory h = load_compose_history(dir.path() / "file");  // a folder that cannot exist
  testing::internal::CaptureStderr();
  // True says that the command was added to the history, not that it was saved.
  EXPECT_TRUE(record_compose_command(h, "make"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("korvane: cannot save the compose pane's history: "), std::string::npos) << err;
  EXPECT_EQ(h.commands, Commands{"make"});
}

// The steps share one history, so their order matters: the second "a" repeats the newest entry and
// is refused, while the one after "b" is kept.
TEST(ComposeHistory, RecordsWhatIsWorthRecalling) {
  ComposeHistory h;
  const struct {
    const char* sent;
    bool recorded;
  } steps[] = {{"a", true},      {"a", false}, {"b", true},    {"a", true},         {" secret", false},
               {" \t\n", false}, {"", false},  {"\tls", true}, {"two\nlines", true}};
  for (const auto& s : steps) {
    // Plants a leftover edit before each send, so the checks below show that refused sends clear
    // the edits and reset the position too.
    h.edits[h.commands.size()] = "left";
    EXPECT_EQ(record_compose_command(h, s.sent), s.recorded) << s.sent;
    EXPECT_TRUE(h.edits.empty());
    EXPECT_EQ(h.position, h.commands.size());
  }
  EXPECT_EQ(h.commands, (Commands{"a", "b", "a", "\tls", "two\nlines"}));
  // Five entries plus 600 numbers make 605; the newest 500 are the numbers 100 to 599.
  for (int i = 0; i < 600; ++i) record_compose_command(h, std::to_string(i));
  EXPECT_EQ(h.commands.size(), 500u);
  EXPECT_EQ(h.commands.front(), "100");
}

// Each call passes the text being left behind and checks the text shown at the target.
TEST(ComposeHistory, AWalkKeepsWhatWasLeftAtEachPlace) {
  ComposeHistory h;
  h.commands = {"old", "new"};
  // One past the last entry: the new-command slot, where "draft" is being typed.
  h.position = 2;
  // Up from a typed command, Up, edit, Down, Down: the draft is back, the edit stays.
  EXPECT_EQ(history_move_to(h, 1, "draft"), "new");
  EXPECT_EQ(history_move_to(h, 0, "new"), "old");
  EXPECT_FALSE(h.edits.contains(1)) << "unchanged entries keep no edit";
  // Leaves position 0 with a changed text, which is stored as its edit; the stored entry "old"
  // itself is not altered.
  EXPECT_EQ(history_move_to(h, 1, "old edited"), "new");
  EXPECT_EQ(history_move_to(h, 2, "new"), "draft");
  EXPECT_EQ(history_move_to(h, 1, "draft"), "new");
  // Position 0 now shows the edit in place of the entry.
  EXPECT_EQ(history_move_to(h, 0, "new"), "old edited");
  // A send drops all the edits, including "draft", which was still waiting at position 2.
  record_compose_command(h, "old edited");
  EXPECT_TRUE(h.edits.empty());
}

}  // namespace
}  // namespace korvane::workspace
