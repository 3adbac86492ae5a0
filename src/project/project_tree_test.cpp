// The Projects tree without widgets: row order, folder texts, drop claims, group names and
// the deletion's detail text.
#include "project/project_tree.h"

#include <gtest/gtest.h>

namespace korvane::project {
namespace {

using hosts::SavedTerminal;
using hosts::TerminalGroup;
constexpr auto G = ProjectKind::Group;
constexpr auto T = ProjectKind::Terminal;

// Builds a saved terminal with only what the row order depends on, plus the name "t" and its id.
// It leaves the directory and title alone, and the tests below set those where they matter.
SavedTerminal terminal(Id id, std::optional<Id> group, std::int64_t order) {
  SavedTerminal t;
  t.id = id;
  t.group_id = group;
  t.name = "t" + std::to_string(id);
  t.sort_order = order;
  return t;
}

TEST(ProjectTreeTest, RowsListGroupsInOrderEachWithItsOpenTerminalsThenTheUngrouped) {
  hosts::HostData d;
  // Groups 5 and 7 share sort order 1, so their ids decide between them, and 9 comes last with
  // sort order 2. The list is stored in another order, so rows copied in storage order would fail.
  d.terminal_groups = {{9, "nine", 2, true}, {5, "five", 1, true}, {7, "seven", 1, false}};
  // Terminal 1 is stored before terminal 2 but sorts after it (3 against 1), and the ungrouped 4
  // and 6 are swapped in the same way. Terminal 8 names a group that is not in the list.
  d.saved_terminals = {terminal(1, 5, 3),
                       terminal(2, 5, 1),
                       terminal(3, 7, 0),
                       terminal(4, std::nullopt, 2),
                       terminal(6, std::nullopt, 0),
                       terminal(8, 42, 0),
                       terminal(10, 9, 0)};
  const std::vector<ProjectRow> want{
      {G, false, 5}, {T, true, 2},  {T, true, 1},  // group 5 open, its terminals by sort order
      {G, true, 7},                                // folded: its terminal 3 has no row
      {G, false, 9}, {T, true, 10},                // sort order 2 comes last of the groups
      {T, false, 6}, {T, false, 4},                // then the ungrouped; 8's group 42 is gone
  };
  EXPECT_EQ(project_rows(d), want);
  EXPECT_TRUE(project_rows(hosts::HostData{}).empty());
}

TEST(ProjectTreeTest, FoldersShowTheHomeFolderAsTilde) {
  const std::optional<std::string> home = "/home/ann";
  struct Case {
    std::string folder;
    std::optional<std::string> home;
    std::string want;
  } cases[] = {
      {"/home/ann", home, "~"},
      {"/home/ann/src/korvane", home, "~/src/korvane"},
      {"/home/ann2/src", home, "/home/ann2/src"},  // another folder that starts alike
      {"/home/Ann/src", home, "/home/Ann/src"},    // the case differs
      {"/srv/www", home, "/srv/www"},
      {"/home/ann/src", std::nullopt, "/home/ann/src"},  // no home folder known
      {"/etc", std::string("/"), "~/etc"},
  };
  // The folder is printed on a failure, since the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(shown_folder(c.folder, c.home), c.want) << c.folder;

  // With no directory set the row still shows "~", and the empty full_folder is what tells this
  // terminal from one whose folder really is the home folder.
  SavedTerminal none = terminal(1, std::nullopt, 0);
  const TerminalDisplay shown = terminal_display(none, std::nullopt, home);
  EXPECT_EQ(shown.folder, "~");
  EXPECT_FALSE(shown.full_folder);
  none.directory = "/home/ann/src";
  // full_folder keeps the path as stored, without the "~" that the short text uses.
  EXPECT_EQ(terminal_display(none, std::nullopt, home).full_folder, std::optional<std::string>("/home/ann/src"));
}

TEST(ProjectTreeTest, LabelsPreferTheUsersNameThenTheLiveTitle) {
  SavedTerminal t = terminal(1, std::nullopt, 0);
  // The name stays "Terminal" in all cases, so the first row shows that it beats both titles once
  // renamed is set, and the last that it is the fallback when there is no title.
  t.name = "Terminal";
  struct Case {
    bool renamed;
    std::optional<std::string> stored, live;
    std::string want;
  } cases[] = {
      {true, "vim notes", "htop", "Terminal"},
      {false, "vim notes", "htop", "htop"},
      {false, "vim notes", std::nullopt, "vim notes"},
      {false, std::nullopt, std::nullopt, "Terminal"},
  };
  // One terminal serves all cases, so the flag and the stored title are both overwritten each
  // round and nothing carries over from the case before.
  for (const auto& c : cases) {
    t.renamed = c.renamed;
    t.title = c.stored;
    EXPECT_EQ(terminal_display(t, c.live, std::nullopt).label, c.want);
  }
}

// Turns a claim into a short text, so that one comparison checks both which kind of target came
// back and which id it names.
std::string claim_text(ProjectNode dragged, ProjectNode row, double fraction) {
  const auto target = claim_drop(dragged, row, fraction);
  if (!target) return "none";
  if (auto* b = std::get_if<hosts::DropBefore>(&*target)) return "before " + std::to_string(b->node.id);
  if (auto* a = std::get_if<hosts::DropAfter>(&*target)) return "after " + std::to_string(a->node.id);
  if (auto* i = std::get_if<hosts::DropInto>(&*target)) return "into " + std::to_string(i->group_id);
  // No case below expects "end", so a target of another kind than the three above fails its case.
  return "end";
}

TEST(ProjectTreeTest, DropClaimsFollowTheRowsKindAndThePointersHalf) {
  struct Case {
    ProjectNode dragged, row;
    double fraction;
    std::string want;
  } cases[] = {
      {{T, 1}, {T, 2}, 0.2, "before 2"},  {{T, 1}, {T, 2}, 0.5, "after 2"},  // half height is after
      {{G, 1}, {G, 2}, 0.49, "before 2"}, {{G, 1}, {G, 2}, 0.9, "after 2"},
      {{T, 1}, {G, 2}, 0.1, "into 2"},    {{T, 1}, {G, 2}, 0.9, "into 2"},  // anywhere on a group row
      {{T, 1}, {G, 1}, 0.5, "into 1"},                                      // same id, other kind
      {{T, 1}, {T, 1}, 0.2, "none"},      {{G, 3}, {G, 3}, 0.7, "none"},    // itself
      {{G, 1}, {T, 2}, 0.2, "none"},                                        // a group over a terminal
  };
  // The kind is printed beside the id because an id alone does not name a node: terminal 1 and
  // group 1 both occur in the table.
  for (const auto& c : cases)
    EXPECT_EQ(claim_text(c.dragged, c.row, c.fraction), c.want)
        << int(c.dragged.kind) << ":" << c.dragged.id << " over " << int(c.row.kind) << ":" << c.row.id;
}

TEST(ProjectTreeTest, GroupNamesAreTrimmedAndTakenOnlyByAnExactMatchOfAnotherGroup) {
  hosts::HostData d;
  // Group 2 has an empty name, so a blank typed name matches it exactly. The two Missing cases
  // therefore show that the blank test comes before the search for a namesake.
  d.terminal_groups = {{1, "Work", 0, true}, {2, "", 1, true}};
  struct Case {
    std::string typed;
    std::optional<Id> renaming;
    std::optional<GroupNameProblem> want;
  } cases[] = {
      {"  work \u3000", std::nullopt, std::nullopt},  // blanks go, the case counts
      {"Work", std::nullopt, GroupNameProblem::Taken},
      {" Work", 1, std::nullopt},  // renaming Work to Work
      {"Work", 2, GroupNameProblem::Taken},
      {"\u3000 \t", std::nullopt, GroupNameProblem::Missing},  // missing, though "" is taken
      {"", 2, GroupNameProblem::Missing},
  };
  // The typed text is trimmed first because group_name_problem takes a trimmed name. " Work" with
  // renaming 1 arrives as "Work" and matches just the group being renamed, so it is no problem.
  for (const auto& c : cases) EXPECT_EQ(group_name_problem(d, trimmed_name(c.typed), c.renaming), c.want) << c.typed;
  // U+3000 takes three bytes in UTF-8, so a trim that knew only ASCII blanks would leave it at the
  // end.
  EXPECT_EQ(trimmed_name("  work \u3000"), "work");
  // A terminal's name has no rule: blank means none, and names may repeat.
  EXPECT_EQ(terminal_name(" \u3000 "), std::nullopt);
  EXPECT_EQ(terminal_name(" Work "), std::optional<std::string>("Work"));
}

TEST(ProjectTreeTest, AGroupDeletionSaysWhatGoesWithIt) {
  using Detail = std::optional<std::string_view>;
  // The first number counts the group's terminals, the second those of them that are open.
  EXPECT_EQ(group_delete_detail(0, 0), Detail());
  EXPECT_EQ(group_delete_detail(1, 0), Detail("project.delete_group.terminals"));
  // One and three terminals give the same key: the count itself does not change the base text.
  EXPECT_EQ(group_delete_detail(3, 0), Detail("project.delete_group.terminals"));
  EXPECT_EQ(group_delete_detail(1, 1), Detail("project.delete_group.open_terminals"));
  // One open terminal out of three is enough to switch to the text about open ones.
  EXPECT_EQ(group_delete_detail(3, 1), Detail("project.delete_group.open_terminals"));
}

}  // namespace
}  // namespace korvane::project
