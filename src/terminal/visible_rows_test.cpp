/*
 * Feeds text and escape sequences to a small test terminal, sized columns first and then rows, and
 * checks what a snapshot of its screen holds: cursor place, selection and find marks, links and
 * hashes. Most tests go through `snap`, which hands over no earlier snapshot, so each result is
 * built from nothing. The last test instead carries one snapshot through a chain of screen changes
 * and compares it at every step with one built fresh, which exercises the reuse of unchanged rows.
 */
#include "terminal/visible_rows.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vt/testing/test_terminal.h"

namespace korvane::terminal {
namespace {

// The pattern is compiled on the first call and shared by later ones. With `previous` left at its
// default, may_reuse fails on the row count and every row is rebuilt; no highlight rules apply.
VisibleContent snap(vt::testing::Vt& v, FindState* find = nullptr) {
  static const LinkSearch links;
  return snapshot_visible_rows(v.term, find, links, nullptr);
}

TEST(VisibleRows, CursorRowIsAbsentWhenScrolledAway) {
  vt::testing::Vt v(10, 24);
  for (int i = 0; i < 60; ++i) v.feed("row\r\n");
  v.feed("\x1b[24;1H");
  v.term.scroll_display(20);
  auto content = snap(v);
  EXPECT_FALSE(content.cursor_row);
  EXPECT_EQ(content.display_offset, 20u);
  EXPECT_EQ(content.cells.size(), 240u);
  v.term.scroll_to_bottom();
  EXPECT_EQ(snap(v).cursor_row, 23u);
}

TEST(VisibleRows, WideCharactersShowOneSelectionAndOneFindMark) {
  vt::testing::Vt v(10, 2);
  // The wide character takes columns 1 and 2, its spacer being 2, and "b" lands in 3. The
  // selection covers 2..3, so column 1 shows selected only because join_wide_marks spreads the
  // mark over both halves.
  v.feed("a日b");
  // Only the spacer half is inside the selection.
  v.term.set_selection(vt::Selection{vt::SelectionKind::Simple, {{0, 2}, vt::Side::Left}, {{0, 3}, vt::Side::Right}});
  FindState find;
  run_find(find, "日", v.term);
  auto c = snap(v, &find);
  EXPECT_TRUE(c.at(0, 1).selected);
  EXPECT_TRUE(c.at(0, 2).selected);
  EXPECT_EQ(c.at(0, 1).find_mark, 2);
  EXPECT_EQ(c.at(0, 2).find_mark, 2);
  EXPECT_EQ(c.at(0, 0).find_mark, 0);
  EXPECT_EQ(c.at(0, 1).text, "日");
}

TEST(VisibleRows, FindMarksOtherMatchesOneAndTheCurrentTwo) {
  vt::testing::Vt v(10, 3);
  v.feed("xx\r\nxx");
  FindState find;
  run_find(find, "xx", v.term);
  auto c = snap(v, &find);
  // run_find makes the first match current. The second ends at column 1 inclusive, so column 2
  // stays unmarked.
  EXPECT_EQ(c.at(0, 0).find_mark, 2);
  EXPECT_EQ(c.at(1, 1).find_mark, 1);
  EXPECT_EQ(c.at(1, 2).find_mark, 0);
  EXPECT_EQ(snap(v).at(0, 0).find_mark, 0) << "no find state, no marks";
}

TEST(VisibleRows, OnlyWebOsc8LinksAndDetectedLinksGetIds) {
  vt::testing::Vt v(40, 3);
  v.feed(
      "\x1b]8;id=1;HTTPS://Example.com/\x1b\\ab\x1b]8;;\x1b\\ \x1b]8;id=1;HTTPS://Example.com/\x1b\\c\x1b]8;;\x1b\\");
  // The file target fails is_web_link, so mark_link falls through to links found in the text. The
  // URL's 14 characters fill columns 4..17, and its index is 1 because both kinds of link share
  // one list.
  v.feed("\r\n\x1b]8;;file:///etc/passwd\x1b\\see https://x.io/a\x1b]8;;\x1b\\");
  auto c = snap(v);
  ASSERT_EQ(c.links.size(), 2u);
  EXPECT_EQ(c.links[0], "HTTPS://Example.com/");
  EXPECT_EQ(c.at(0, 0).link, 0u);
  EXPECT_EQ(c.at(0, 1).link, 0u);
  EXPECT_FALSE(c.at(0, 2).link);
  EXPECT_EQ(c.at(0, 3).link, 0u) << "same id and target: the same link";
  EXPECT_FALSE(c.at(1, 0).link) << "a file link is not one";
  EXPECT_EQ(c.links[1], "https://x.io/a");
  EXPECT_EQ(c.at(1, 4).link, 1u);
  EXPECT_EQ(c.at(1, 17).link, 1u);
}

TEST(VisibleRows, ALinkThatWrapsIsOneLinkAndOneFarAboveIsNot) {
  vt::testing::Vt v(10, 5);
  // 21 characters on 10 columns leave just the last one on row 2.
  v.feed("https://a.io/abcdefgh");  // three rows, one logical line
  auto c = snap(v);
  ASSERT_EQ(c.links.size(), 1u);
  EXPECT_EQ(c.at(2, 0).link, 0u);
  EXPECT_EQ(c.at(0, 0).link, 0u);

  vt::testing::Vt far(4, 3);
  // 488 characters make 122 rows of 4, with 119 of them above the view.
  far.feed("https://" + std::string(4 * 120, 'a'));  // begins more than 100 rows above the view
  EXPECT_TRUE(snap(far).links.empty());
  vt::testing::Vt near(4, 3);
  // 320 characters make 80 rows, 77 above the view, which the search still reaches.
  near.feed("https://" + std::string(4 * 78, 'a'));
  EXPECT_EQ(snap(near).links.size(), 1u);
}

TEST(VisibleRows, ABlockCursorOnASelectionEndIsNotShownSelected) {
  vt::testing::Vt v(10, 2);
  // The cursor goes to column 3, the selection's inclusive end, where shown_selected leaves a
  // block cursor's cell out.
  v.feed("abcd\x1b[1;4H");
  v.term.set_selection(vt::Selection{vt::SelectionKind::Simple, {{0, 0}, vt::Side::Left}, {{0, 3}, vt::Side::Right}});
  auto c = snap(v);
  EXPECT_TRUE(c.at(0, 2).selected);
  EXPECT_FALSE(c.at(0, 3).selected);
  v.feed("\x1b[?25l");
  EXPECT_EQ(snap(v).cursor_shape, vt::CursorShape::Hidden);
}

// The search for links is skipped on a screen without "://"; one split by a wrap, or under a
// link of the program's own, is still found.
TEST(VisibleRows, LinksAreFoundAcrossAWrapAndUnderAProgramsLink) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"user@host:~/src$ ls", 0},
      {"ab https://x.io/a", 1},
      {"abcdefghi https:/\r\n", 0},
      {"abcdefghi https://x.io", 1},                                     // the row wraps after ":"
      {"\x1b]8;;file:///etc\x1b\\see https://x.io/a\x1b]8;;\x1b\\", 1},  // inside a file link
      {"https:\u0301//x.io", 0},
      {"a:b:/c :/ https://x.io", 1},  // colons that start no link before one that does
      {"a::https://x.io", 1},
      {"a:b:c:/d/e", 0},
  };
  for (const auto& [text, count] : cases) {
    vt::testing::Vt v(16, 3);
    v.feed(text);
    EXPECT_EQ(snap(v).links.size(), count) << text;
  }
}

// Rows are drawn again by this hash: the same colour moved to another index changes it too.
TEST(VisibleRows, TheColourOverridesHashFollowsEachIndexAndColour) {
  vt::testing::Vt v(10, 2);
  const auto none = snap(v).colors_hash;
  v.feed("\x1b]4;1;rgb:ff/00/00\x1b\\");
  const auto red_one = snap(v).colors_hash;
  // Index 1 is reset first, so a single override is set both times and just its index differs:
  // 0x1ff0000 is mixed in before, 0x2ff0000 now.
  v.feed("\x1b]104;1\x1b\\\x1b]4;2;rgb:ff/00/00\x1b\\");
  const auto red_two = snap(v).colors_hash;
  // Without an index the sequence drops all overrides, and the hash is back at its starting basis.
  v.feed("\x1b]104\x1b\\");
  EXPECT_NE(none, red_one);
  EXPECT_NE(red_one, red_two);
  EXPECT_NE(none, red_two);
  EXPECT_EQ(snap(v).colors_hash, none);
}

// A snapshot that keeps the unchanged rows of the last one shows exactly what a fresh one
// shows, through typing, scrolling, marks that come and go, links across a wrap and resizes.
TEST(VisibleRows, KeptRowsShowWhatAFreshSnapshotShows) {
  static const LinkSearch links;
  settings::CompiledHighlightRules rules;
  rules.enabled = true;
  settings::HighlightRule rule;
  rule.pattern = "ERROR";
  rule.color = 0xe14646;
  rules.rules.push_back(rule);
  rules.patterns.push_back(std::make_shared<re2::RE2>("ERROR"));

  vt::testing::Vt v(12, 4);
  FindState find;
  bool finding = false;
  bool highlighting = false;
  using Step = std::function<void()>;
  // The steps share one terminal and depend on their order. "xxxxxxxhttp:" fills 12 columns and
  // "abc" wraps; three backspaces and "//x" then complete a link by writing the second row alone,
  // yet the row above must show it too.
  const std::vector<std::pair<const char*, Step>> steps = {
      {"typing", [&] { v.feed("$ ls"); }},
      {"a backspace", [&] { v.feed("\b \b"); }},
      {"output scrolls", [&] { v.feed("\r\none\r\ntwo\r\nthree\r\nfour\r\n$ "); }},
      {"scrolled back", [&] { v.term.scroll_display(2); }},
      {"back at the bottom", [&] { v.term.scroll_to_bottom(); }},
      {"a selection",
       [&] {
         // Selecting writes no cell, so overlaid_rows must force row 1 to be rebuilt. Once
         // cleared, the row's zero in plain_rows forces it again.
         v.term.set_selection(
             vt::Selection{vt::SelectionKind::Simple, {{1, 0}, vt::Side::Left}, {{1, 2}, vt::Side::Right}});
       }},
      {"the selection cleared", [&] { v.term.clear_selection(); }},
      {"a find",
       [&] {
         run_find(find, "two", v.term);
         finding = true;
       }},
      {"the find closed", [&] { finding = false; }},
      {"a link across the wrap", [&] { v.feed("see https://example.com/x"); }},
      {"the link's first row changes", [&] { v.feed("\x1b[3;5HXXX\x1b[4;12H"); }},
      {"a link's start on a wrapped row", [&] { v.feed("\r\nxxxxxxxhttp:abc"); }},
      {"and its end written on the next", [&] { v.feed("\b\b\b//x"); }},
      {"lines inserted in a scroll region", [&] { v.feed("\x1b[2;3r\x1b[2;1H\x1b[L\x1b[r\x1b[4;1H"); }},
      {"a line erased", [&] { v.feed("\x1b[1;1H\x1b[K\x1b[4;1H"); }},
      {"an OSC 8 link and a combining mark", [&] { v.feed("\r\n\x1b]8;;https://a.io/\x1b\\ok\x1b]8;;\x1b\\e\u0301"); }},
      {"a highlight rule",
       [&] {
         v.feed("\r\nERROR");
         highlighting = true;
       }},
      {"the rule off", [&] { highlighting = false; }},
      {"narrower", [&] { v.term.resize(8, 4); }},
      {"the alternate screen", [&] { v.feed("\x1b[?1049hfull\x1b[2;2Hscreen"); }},
      {"and back", [&] { v.feed("\x1b[?1049l"); }},
      {"a key after the alternate screen", [&] { v.feed("k"); }},
      {"a full reset", [&] { v.feed("\033cnew"); }},
  };
  VisibleContent kept = snapshot_visible_rows(v.term, nullptr, links, nullptr);
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    FindState* f = finding ? &find : nullptr;
    const settings::CompiledHighlightRules* r = highlighting ? &rules : nullptr;
    // Each result is the next step's `previous`, so a row wrongly kept would carry on into later
    // steps. After the resize the column count differs and nothing is reused.
    kept = snapshot_visible_rows(v.term, f, links, r, std::move(kept));
    const VisibleContent fresh = snapshot_visible_rows(v.term, f, links, r);
    // The loop below indexes both snapshots by the fresh one's size, so a mismatch has to stop the
    // test here.
    ASSERT_EQ(kept.rows, fresh.rows);
    ASSERT_EQ(kept.columns, fresh.columns);
    EXPECT_EQ(kept.links, fresh.links);
    // The hash tells only whether a cell is linked, not to which entry; the cell comparison below
    // covers the index.
    EXPECT_EQ(kept.row_hashes, fresh.row_hashes);
    for (std::uint32_t row = 0; row < fresh.rows; ++row)
      for (std::uint32_t c = 0; c < fresh.columns; ++c)
        EXPECT_EQ(kept.at(row, c), fresh.at(row, c)) << "row " << row << " column " << c;
  }
}

}  // namespace
}  // namespace korvane::terminal
