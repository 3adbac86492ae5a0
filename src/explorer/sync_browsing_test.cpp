/*
 * Tests the path arithmetic of mirror_move by itself, then the state SyncBrowsing keeps between
 * the start and the end of a load. No panes or real loads are involved: each test makes the calls
 * in the order an explorer would and feeds in a hand-built Finished. The watch header is used to
 * see that a repeated move is no longer remembered once its load has ended.
 */
#include "explorer/sync_browsing.h"
#include "explorer/testing/sync_browsing_watch.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

// "" for Stay, "!" for Impossible, else the path followed.
std::string outcome(const SyncMove& move) {
  // Folding the variant into one string lets the table below state each expected result as plain
  // text.
  if (std::holds_alternative<sync_move::Impossible>(move)) return "!";
  if (auto* f = std::get_if<sync_move::Follow>(&move)) return f->path;
  return "";
}

// Each case gives the folder before and after on one side and the folder shown on the other. For
// /srv/App to /srv/app/x only the root and /srv are shared, so the move is one up and two down,
// and /home/u/App becomes /home/u/app/x.
TEST(SyncBrowsing, MirrorMoves) {
  struct Case {
    const char* what;
    const char* previous;
    const char* current;
    bool remote;  // the side that moved; the other side is the other one
    const char* other;
    const char* expected;
  } cases[] = {
      {"down two levels", "/var/www/site", "/var/www/site/img/icons", false, "/srv/site", "/srv/site/img/icons"},
      {"up three levels", "/var/www/site/img/icons", "/var/www", false, "/srv/site/img/icons", "/srv"},
      {"local case matters too: only the root is shared", "/A/b", "/a/B/sub", false, "/srv", ""},
      {"remote case matters", "/srv/App", "/srv/app/x", true, "/home/u/App", "/home/u/app/x"},
      {"only the root shared", "/a/b", "/c", true, "/home/u", ""},
      {"to the root: up two", "/a/b", "/", true, "/home/u/w", "/home"},
      {"further up than the other side can go", "/a/b/c/d", "/a", true, "/x/y", "!"},
      {"the target is what the other side shows", "/a/b", "/a/c", true, "/q/c", ""},
      {"a name this computer can't hold", "/srv", "/srv/bad\x01name", true, "/home/u", "!"},
      {"the first load", "", "/srv", true, "/home/u", ""},
      {"the same folder", "/srv", "/srv", true, "/home/u", ""},
      {"the other side shows nothing yet", "/srv", "/srv/x", true, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(mirror_move(c.previous, c.current, c.remote, c.other, !c.remote)), c.expected) << c.what;
}

// Builds a load that succeeded: kind, error and dialog_open keep their defaults unless a test
// changes them afterwards.
SyncBrowsing::Finished load(bool remote, std::uint64_t generation, std::string previous, std::string current,
                            std::string other) {
  SyncBrowsing::Finished f;
  f.remote = remote;
  f.generation = generation;
  f.previous = std::move(previous);
  f.current = std::move(current);
  f.other = std::move(other);
  return f;
}

TEST(SyncBrowsing, OnlyMarkedLoadsOfTheUserAreRepeated) {
  SyncBrowsing sync(true);
  // Unmarked (a typed path, the first load) and refreshed loads move nothing.
  EXPECT_TRUE(std::holds_alternative<sync_step::Nothing>(sync.load_finished(load(false, 1, "/a", "/a/b", "/srv"))));
  sync.started_load(false);
  // Marking comes after started_load, which would otherwise wipe the mark.
  sync.mark(false);
  auto refresh = load(false, 2, "/a", "/a", "/srv");
  refresh.kind = NavigationKind::Reload;
  EXPECT_TRUE(std::holds_alternative<sync_step::Nothing>(sync.load_finished(refresh)));

  sync.started_load(false);
  sync.mark(false);
  // The move goes up none and down one, so b is added to /srv on the remote side.
  const auto step = sync.load_finished(load(false, 3, "/a", "/a/b", "/srv"));
  ASSERT_TRUE(std::holds_alternative<sync_step::Follow>(step));
  EXPECT_TRUE(std::get<sync_step::Follow>(step).remote);
  EXPECT_EQ(std::get<sync_step::Follow>(step).path, "/srv/b");

  // The followed load is not repeated back.
  sync.started_load(true);
  // Generation 9 ties the follow to the load that finishes next. The match ends in Nothing, which
  // is what stops the two panes from answering each other without end.
  sync.follow_started(true, "/srv/b", 9, false);
  EXPECT_TRUE(std::holds_alternative<sync_step::Nothing>(sync.load_finished(load(true, 9, "/srv", "/srv/b", "/a/b"))));
  EXPECT_FALSE(testing::target(sync));

  // A switch forgets the marks.
  sync.mark(false);
  EXPECT_TRUE(sync.set(false));
  EXPECT_FALSE(sync.set(false));
  EXPECT_TRUE(sync.set(true));
  // Turning sync back on does not bring the mark back. With it, going from /a/b to /a would have
  // sent the other pane from /srv/b to /srv.
  EXPECT_TRUE(std::holds_alternative<sync_step::Nothing>(sync.load_finished(load(false, 4, "/a/b", "/a", "/srv/b"))));

  // Going up further than the other side can go switches it off without an error text.
  sync.mark(true);
  // The move is two up, but /x has only the root above it.
  const auto off = sync.load_finished(load(true, 10, "/a/b/c", "/a", "/x"));
  ASSERT_TRUE(std::holds_alternative<sync_step::TurnOff>(off));
  EXPECT_FALSE(std::get<sync_step::TurnOff>(off).error);
}

// A failed follow leads to a question only when the folder was not just created and no dialog is
// open. In the other cases sync browsing goes off and the error text is passed on.
TEST(SyncBrowsing, AFailedFollowAsksOnceThenSwitchesOff) {
  struct Case {
    const char* what;
    bool created, dialog_open;
    bool asks;
  } cases[] = {
      {"first failure asks", false, false, true},
      {"a folder just created that still fails", true, false, false},
      {"another dialog is open", false, true, false},
  };
  for (const auto& c : cases) {
    SyncBrowsing sync(true);
    // Called directly, without a user's move before it, to put a follow of generation 5 in flight.
    sync.follow_started(true, "/srv/new", 5, c.created);
    auto failed = load(true, 5, "/srv", "/srv", "/a/new");
    failed.error = "No such file";
    failed.dialog_open = c.dialog_open;
    const auto step = sync.load_finished(failed);
    if (c.asks) {
      ASSERT_TRUE(std::holds_alternative<sync_step::AskCreate>(step)) << c.what;
      EXPECT_EQ(std::get<sync_step::AskCreate>(step).path, "/srv/new");
      EXPECT_TRUE(std::get<sync_step::AskCreate>(step).remote);
    } else {
      ASSERT_TRUE(std::holds_alternative<sync_step::TurnOff>(step)) << c.what;
      EXPECT_EQ(std::get<sync_step::TurnOff>(step).error, "No such file");
    }
  }
  // A user's own load on the target side drops the target: its failure asks nothing.
  SyncBrowsing sync(true);
  sync.follow_started(true, "/srv/new", 5, false);
  sync.started_load(true);
  // The generation is still 5, so it is the dropped target and not a differing number that makes
  // the result Nothing. No mark was set on this side either.
  auto failed = load(true, 5, "/srv", "/srv", "/a/new");
  failed.error = "No such file";
  EXPECT_TRUE(std::holds_alternative<sync_step::Nothing>(sync.load_finished(failed)));
}

}  // namespace
}  // namespace korvane::explorer
