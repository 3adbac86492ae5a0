/*
 * Checks the path functions with tables of inputs and expected texts, for the remote and the local
 * side. Several inputs appear on both sides on purpose, to show where they differ: an absolute
 * name, a relative path, doubled slashes. The last test covers how many parts of a path bar fit a
 * width.
 */
#include "explorer/pane_paths.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

TEST(PanePaths, Join) {
  struct Case {
    std::string folder, name;
    bool remote;
    std::string path;
  } cases[] = {
      {"/", "etc", true, "/etc"},
      {"/home/u///", "a", true, "/home/u/a"},
      {"/srv", "/abs", true, "/srv//abs"},  // a remote name is not checked
      // The local side on this system: the twins of "C:\Users" + "a" and "D:\x".
      {"/home/me", "a", false, "/home/me/a"},
      {"/home/me/", "a", false, "/home/me/a"},
      {"/home/me", "/data/x", false, "/data/x"},
      {"", "a", false, "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join_pane_path(c.folder, c.name, c.remote), c.path) << c.folder << " + " << c.name;
}

// The home folder is passed as "/home/u/": "~" must lose that slash, and "~/x/" must not gain a
// doubled one. The current folder is the same on both sides, so a difference in the results comes
// from `remote` alone.
TEST(PanePaths, Resolve) {
  struct Case {
    std::string input;
    bool remote;
    std::string path;
  } cases[] = {
      {"", true, "/srv/www"},
      {"logs/", true, "/srv/www/logs"},
      {"/", true, "/"},
      {"~", true, "/home/u"},
      {"~/x/", true, "/home/u/x"},
      {"../x", true, "/srv/www/../x"},
      {"//a//b//", true, "//a//b"},  // nothing but trailing slashes changes
      {"", false, "/srv/www"},
      {"Documents/", false, "/srv/www/Documents"},
      {"/data//x/./y", false, "/data/x/y"},
      {"../a", false, "/srv/www/../a"},
      {"~/notes", false, "/home/u/notes"},
      {"/", false, "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_pane_path(c.input, "/srv/www", "/home/u/", c.remote), c.path) << c.input << " " << c.remote;
}

TEST(PanePaths, Ancestors) {
  using A = std::vector<Ancestor>;
  EXPECT_EQ(path_ancestors("/home/user/", true), (A{{"/", "/"}, {"home", "/home"}, {"user", "/home/user"}}));
  EXPECT_EQ(path_ancestors("/", true), (A{{"/", "/"}}));
  // Slashes alone are the root, once, not three empty parts.
  EXPECT_EQ(path_ancestors("///", true), (A{{"/", "/"}}));
  EXPECT_EQ(path_ancestors("rel/x", true), (A{{"/", "/"}, {"rel", "rel"}, {"x", "rel/x"}}));
  // The length 4 keeps the NUL and the "b" after it; a plain literal would give "/a", which has
  // ancestors.
  EXPECT_EQ(path_ancestors(std::string("/a\0b", 4), true), A{});
  EXPECT_EQ(path_ancestors("", true), A{});
  EXPECT_EQ(path_ancestors("/home/me", false), (A{{"/", "/"}, {"home", "/home"}, {"me", "/home/me"}}));
  // The same input as on the remote side above, but without a root in front.
  EXPECT_EQ(path_ancestors("rel/x", false), (A{{"rel", "rel"}, {"x", "rel/x"}}));
}

TEST(PanePaths, ParentAndFoundEntries) {
  EXPECT_EQ(parent_path("/home/u"), "/home");
  // A trailing slash does not count as a level of its own: the answer is the same as without it.
  EXPECT_EQ(parent_path("/home/u/"), "/home");
  EXPECT_EQ(parent_path("/home"), "/");
  EXPECT_EQ(parent_path("/"), "/");
  // An empty path stays empty, unlike "/", whose parent is itself.
  EXPECT_EQ(parent_path(""), "");
  EXPECT_EQ(entry_remote_path("/var/log//", "syslog"), "/var/log/syslog");
}

// Parts /, a/, b/, c/, d/ of 10 pixels each and an ellipsis of 10: the first and the
// last part always stay, part 1 is the first to go, and equality fits.
TEST(PathBarFit, KeepsTheFirstAndTheLongestTailThatFits) {
  const std::vector<float> five(5, 10.f);
  struct Case {
    std::vector<float> widths;
    float available;
    std::size_t first_tail;
  };
  // At 49.9 the whole bar, 50 wide, no longer fits: 40 holds the first, the ellipsis and parts 3
  // and 4. At 39 part 3 goes too, and at 5 the last part still stays. The wide part of 100 is the
  // one hidden first, so 50 is enough for the rest. Three parts in 29 lose the middle one; two are
  // left alone.
  const std::vector<Case> cases = {
      {five, 50, 0},         {five, 49.9f, 3}, {five, 40, 3},
      {five, 39, 4},         {five, 5, 4},     {{10, 100, 10, 10, 10}, 60, 2},
      {{10, 10, 10}, 29, 2}, {{10, 90}, 1, 0}, {{}, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_bar_first_tail(c.widths, 10, c.available), c.first_tail) << c.available << " " << c.widths.size();
}

}  // namespace
}  // namespace korvane::explorer
