// Saved local terminals in the hosts data: generated names on a rename to nothing, and the
// kept output going with a deleted terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "hosts/data/lookups.h"
#include "hosts/data/store_ops.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

// The saved terminal with that id; a test whose terminal has gone fails by the exception.
const SavedTerminal& saved(const HostData& d, Id id) {
  for (const auto& t : d.saved_terminals)
    if (t.id == id) return t;
  throw std::logic_error("no saved terminal " + std::to_string(id));
}

TEST(SavedTerminalsTest, RenameToNothingGeneratesANameUniqueInItsGroup) {
  HostData d;
  const Id work = add_terminal_group(d, "work");
  const Id top1 = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "Terminal", false, {}, {}, 0});
  const Id top2 = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "Terminal 2", false, {}, {}, 1});
  const Id top3 = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "mine", true, {}, {}, 2});
  const Id in1 = add_saved_terminal(d, SavedTerminal{0, work, "work", false, {}, {}, 0});
  const Id in2 = add_saved_terminal(d, SavedTerminal{0, work, "db", true, {}, {}, 1});
  const Id other = add_terminal_group(d, "other");
  const Id in_other = add_saved_terminal(d, SavedTerminal{0, other, "x", true, {}, {}, 0});

  struct Case {
    Id id;
    std::string want;
  } cases[] = {
      {top3, "Terminal 3"},  // "Terminal" and "Terminal 2" are taken at the top level
      {in2, "work 2"},       // a grouped one takes its group's name
      {in_other, "other"},   // the top level's "Terminal" names do not count in a group
      {top1, "Terminal"},    // its own name is no clash
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rename_saved_terminal(d, c.id, std::nullopt, "Terminal"));
    EXPECT_EQ(saved(d, c.id).name, c.want);
    EXPECT_FALSE(saved(d, c.id).renamed);
  }
  EXPECT_EQ(saved(d, top2).name, "Terminal 2");
  EXPECT_EQ(saved(d, in1).name, "work");

  ASSERT_TRUE(rename_saved_terminal(d, top1, "Terminal 2", "Terminal"));  // a given name may repeat
  EXPECT_EQ(saved(d, top1).name, "Terminal 2");
  EXPECT_TRUE(saved(d, top1).renamed);
  EXPECT_FALSE(rename_saved_terminal(d, 999, "gone", "Terminal"));
}

TEST(SavedTerminalsTest, DeletingRemovesTheKeptOutput) {
  testsupport::TempDir dir{"korvane-saved-terminals-data"};
  HostData d;
  d.terminal_output_folder = dir.path() / "terminal-output";
  const Id group = add_terminal_group(d, "g");
  const Id alone = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "a", false, {}, {}, 0});
  const Id in1 = add_saved_terminal(d, SavedTerminal{0, group, "b", false, {}, {}, 0});
  const Id in2 = add_saved_terminal(d, SavedTerminal{0, group, "c", false, {}, {}, 1});
  const Id kept = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "d", false, {}, {}, 1});
  for (Id id : {alone, in1, in2, kept}) store_kept_output(dir.path(), id, "secret output\r\n");

  ASSERT_TRUE(delete_saved_terminal(d, alone));
  ASSERT_TRUE(delete_terminal_group(d, group));
  for (Id id : {alone, in1, in2}) EXPECT_FALSE(read_kept_output(dir.path(), id)) << id;
  EXPECT_TRUE(read_kept_output(dir.path(), kept));
}

}  // namespace
}  // namespace korvane::hosts
