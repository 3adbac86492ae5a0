/*
 * Tests the queue, the texts shown for it and the confirmation form, with no worker or server.
 * Snapshots are built by hand with snap and fed to the queue in place of a worker's reports, so a
 * test drives an entry by push, take_next and apply_snapshot, in that order. Most text checks skip
 * the queue and fill a TransferEntry directly. Expected strings are the English ones, which the
 * fixture selects before a test runs.
 */
#include <gtest/gtest.h>

#include "explorer/transfer_form.h"
#include "explorer/transfer_queue.h"
#include "explorer/transfer_texts.h"
#include "i18n/lookup.h"
#include "ssh/sftp/batch.h"

namespace korvane::explorer {
namespace {

using Phase = TransferPhase;
using ssh::sftp::ProgressSnapshot;

// The locale is a setting shared beyond one test, and StatusTexts switches it to Japanese. Setting
// it on both sides keeps a test from depending on which one ran before, even when an ASSERT leaves
// the body early.
class TransferQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  void TearDown() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// The counters default to 0, so a case names only those its text depends on. The result is shared
// as const; a test that needs another field, such as speed, copies the snapshot first.
SharedSnapshot snap(Phase phase, std::uint64_t done = 0, std::uint64_t total = 0, std::uint64_t failed = 0) {
  auto s = std::make_shared<ProgressSnapshot>();
  s->state = phase;
  s->bytes_done = done;
  s->total_bytes = total;
  s->files_failed = failed;
  return s;
}

// Where only the order or state of entries matters, the sources and target are irrelevant and the
// defaults serve.
TransferJob upload(std::vector<std::string> sources = {"/l/a"}, std::string target = "/r") {
  return {TransferKind::Upload, std::move(sources), std::move(target)};
}

// Follows three jobs through one group and a fourth into the next. Groups depend on what is
// unfinished at the push, so job 3, added while job 1 runs, gets group 1, while job 4, added after
// all three are finished, gets group 2.
TEST_F(TransferQueueTest, OneBatchAtATimeAndGroups) {
  TransferQueue q;
  EXPECT_EQ(q.current(), nullptr);
  EXPECT_EQ(q.push(upload()), 1u);
  EXPECT_EQ(q.entries()[0].group, 1u);
  EXPECT_EQ(q.push(upload()), 2u);
  // The pointer is used only until the next push, which may move the entries.
  auto* first = q.take_next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 1u);
  // Submitted without a snapshot: active, so nothing else starts.
  EXPECT_EQ(q.take_next(), nullptr);
  EXPECT_EQ(entry_status_text(q.entries()[0]), "Scanning");
  EXPECT_EQ(q.current()->id, 1u);
  EXPECT_EQ(q.push(upload()), 3u);
  EXPECT_EQ(q.entries()[2].group, 1u) << "joins the running group";
  ASSERT_TRUE(q.apply_snapshot(snap(Phase::Stopped), std::nullopt));
  EXPECT_EQ(q.take_next(), nullptr) << "a stopped batch blocks the queue";
  // The stopped entry is still the current one, so this snapshot reaches it and ends it; nothing
  // is active until the next take_next.
  ASSERT_TRUE(q.apply_snapshot(snap(Phase::Finished), std::nullopt));
  EXPECT_EQ(q.current(), nullptr);
  EXPECT_FALSE(q.apply_snapshot(snap(Phase::Transferring), std::nullopt)) << "dropped without an active entry";
  EXPECT_EQ(q.take_next()->id, 2u);
  ASSERT_TRUE(q.apply_snapshot(snap(Phase::Finished), std::nullopt));
  EXPECT_EQ(q.take_next()->id, 3u);
  ASSERT_TRUE(q.apply_snapshot(snap(Phase::Finished), std::nullopt));
  EXPECT_EQ(q.push(upload()), 4u);
  EXPECT_EQ(q.entries()[3].group, 2u) << "everything finished: a new group";
}

// One row for each way an entry can read. The discarded and removed rows carry a stopped snapshot
// as well, which shows that the outcome wins over the phase. The percentages are cut, not rounded:
// 999 of 1000 stays at 99%, so 100% is not shown early. A total of 0 gives 0% and 2000 of 1000 is
// held at 100%.
TEST_F(TransferQueueTest, StatusTexts) {
  struct Case {
    const char* what;
    SharedSnapshot snapshot;
    std::optional<TransferOutcome> outcome;
    std::optional<std::string> notice;
    const char* expected;
  } cases[] = {
      {"pending", nullptr, std::nullopt, std::nullopt, "Waiting"},
      {"not started", nullptr, transfer_outcome::NotStarted{"no such file"}, std::nullopt,
       "Couldn’t start: no such file"},
      {"discarded", snap(Phase::Stopped), transfer_outcome::Discarded{}, std::nullopt, "Partial transfer discarded"},
      {"removed", snap(Phase::Stopped), transfer_outcome::Removed{}, std::nullopt, "Removed"},
      {"scanning", snap(Phase::Scanning), std::nullopt, std::nullopt, "Scanning"},
      {"nothing to send", snap(Phase::Transferring, 0, 0), std::nullopt, std::nullopt, "0%"},
      {"more than the total", snap(Phase::Transferring, 2000, 1000), std::nullopt, std::nullopt, "100%"},
      {"999 of 1000", snap(Phase::Transferring, 999, 1000), std::nullopt, std::nullopt, "99%"},
      {"a third", snap(Phase::Transferring, 1, 3), std::nullopt, std::nullopt, "33%"},
      {"asking", snap(Phase::WaitingForAnswer), std::nullopt, std::nullopt, "Waiting for an answer"},
      {"reconnecting", snap(Phase::Reconnecting), std::nullopt, std::nullopt, "Reconnecting"},
      {"reconnecting with its reason", snap(Phase::Reconnecting), std::nullopt, "Reconnecting in 3 s",
       "Reconnecting in 3 s"},
      {"stopped", snap(Phase::Stopped), std::nullopt, std::nullopt, "Stopped"},
      {"done", snap(Phase::Finished), std::nullopt, std::nullopt, "Done"},
      {"one failed", snap(Phase::Finished, 0, 0, 1), std::nullopt, std::nullopt, "1 item failed"},
      {"two failed", snap(Phase::Finished, 0, 0, 2), std::nullopt, std::nullopt, "2 items failed"},
  };
  for (const auto& c : cases) {
    // A fresh entry for each row, so no notice or outcome carries over from the row before.
    TransferEntry e;
    e.snapshot = c.snapshot;
    e.outcome = c.outcome;
    e.notice = c.notice;
    EXPECT_EQ(entry_status_text(e), c.expected) << c.what;
  }
  // Settled (skipped or failed) bytes count as done.
  auto settled = std::make_shared<ProgressSnapshot>(*snap(Phase::Transferring, 250, 1000));
  // (250 + 500) / 1000 gives 75%; the 250 transferred bytes alone would give 25%.
  settled->bytes_not_transferred = 500;
  TransferEntry e;
  e.snapshot = settled;
  EXPECT_EQ(entry_status_text(e), "75%");
  // With a count of 1 English has its own text, so only another language can show the fallback.
  // The expected text is looked up by its key, not written out.
  i18n::set_current_locale_value(i18n::Locale::Ja);
  e.snapshot = snap(Phase::Finished, 0, 0, 1);
  EXPECT_EQ(entry_status_text(e), transfer_text("explorer.queue.status.partly_failed.other", {{"count", "1"}}))
      << "a language without a singular text uses the other one";
}

// A single source is shown by its own path, several by the folder they share. "/x" alone stays
// "/x", but "/x" and "/y" become "/". Names without a slash have no folder and so share the empty
// one, which differs from having no common folder at all.
TEST_F(TransferQueueTest, SourcePlaces) {
  struct Case {
    TransferKind kind;
    std::vector<std::string> sources;
    const char* expected;
  } cases[] = {
      {TransferKind::Download, {"/home/a/x", "/home/a/y"}, "/home/a"},
      {TransferKind::Download, {"/x"}, "/x"},
      {TransferKind::Download, {"/x", "/y"}, "/"},
      {TransferKind::Download, {"x", "y"}, ""},
      {TransferKind::Download, {"/a/x", "/b/y"}, "Several places"},
      {TransferKind::Upload, {"/home/me/a.txt", "/home/me/b"}, "/home/me"},
      {TransferKind::Upload, {"/home/me/a.txt", "/tmp/b"}, "Several places"},
  };
  // The target "/t" only fills the job; no expected text contains it.
  for (const auto& c : cases) EXPECT_EQ(source_places_text({c.kind, c.sources, "/t"}), c.expected) << c.sources.front();
}

TEST_F(TransferQueueTest, TimesAndCells) {
  // 90061 is 25 * 3600 + 61: hours run past 24 instead of turning into days, and minutes and
  // seconds keep two digits.
  EXPECT_EQ(duration_text(std::chrono::seconds(90061)), "25:01:01");
  EXPECT_EQ(duration_text(std::chrono::seconds(59)), "0:00:59");
  EXPECT_EQ(duration_text(std::chrono::seconds(3600)), "1:00:00");

  // The three byte counts are chosen to tell the cells apart: 1000 transferred and 500 settled
  // without transfer, out of 3000. The amount shows the 1000 alone, while the time left and the
  // bar take in both.
  auto s = std::make_shared<ProgressSnapshot>(*snap(Phase::Transferring, 1000, 3000));
  s->speed = 100;
  s->bytes_not_transferred = 500;
  TransferEntry e;
  e.snapshot = s;
  auto cells = entry_cells(e, FileSizeFormat::Bytes);
  EXPECT_EQ(cells.transferred, "1,000 B");
  EXPECT_EQ(cells.speed, "100 B/s");
  EXPECT_EQ(cells.time, "0:00:15") << "(3000 - 1000 - 500) / 100";
  ASSERT_TRUE(cells.bar);
  // (1000 + 500) / 3000 is 50 percent; without the settled bytes the bar would stand near 33.
  EXPECT_FLOAT_EQ(*cells.bar, 50.0f);

  // Copied with its speed of 100, so the empty time can only come from the phase.
  auto stopped = std::make_shared<ProgressSnapshot>(*s);
  stopped->state = Phase::Stopped;
  e.snapshot = stopped;
  cells = entry_cells(e, FileSizeFormat::Bytes);
  EXPECT_EQ(cells.time, "") << "no time left unless running";
  EXPECT_FALSE(cells.bar);
  EXPECT_EQ(cells.transferred, "1,000 B") << "a stopped entry still shows its amount";

  // Still transferring, but at speed 0 there is nothing to divide the remaining 1500 bytes by, so
  // both cells stay empty.
  auto still = std::make_shared<ProgressSnapshot>(*s);
  still->speed = 0;
  e.snapshot = still;
  cells = entry_cells(e, FileSizeFormat::Bytes);
  EXPECT_EQ(cells.speed, "");
  EXPECT_EQ(cells.time, "");

  TransferEntry waiting;
  waiting.job = upload();
  cells = entry_cells(waiting, FileSizeFormat::Bytes);
  // Joined into one string, the three cells pass only if all of them are empty.
  EXPECT_EQ(cells.transferred + cells.time + cells.speed, "");
}

// Only an entry never handed to the worker has "not started"; any other says its direction.
TEST_F(TransferQueueTest, ResultsEmptyTexts) {
  const std::string not_started = "Not started yet";
  const std::string none_up = "No items uploaded yet. Each one is listed here when it’s done.";
  const std::string none_down = "No items downloaded yet. Each one is listed here when it’s done.";
  struct Case {
    TransferKind kind;
    bool submitted;
    SharedSnapshot snapshot;
    std::optional<TransferOutcome> outcome;
    std::string expected;
  };
  // The rows vary the flag, the snapshot and the outcome one at a time. The NotStarted row is the
  // surprising one: the entry was never submitted, yet its outcome means it is no longer pending,
  // so it gets the text of its direction.
  const std::vector<Case> cases = {
      {TransferKind::Upload, false, nullptr, std::nullopt, not_started},
      {TransferKind::Download, false, nullptr, std::nullopt, not_started},
      {TransferKind::Download, true, nullptr, std::nullopt, none_down},
      {TransferKind::Upload, false, nullptr, transfer_outcome::NotStarted{"no"}, none_up},
      {TransferKind::Download, false, snap(Phase::Transferring), std::nullopt, none_down},
      {TransferKind::Upload, false, snap(Phase::Finished), std::nullopt, none_up},
  };
  for (const auto& c : cases) {
    TransferEntry e;
    e.job = {c.kind, {"/a"}, "/b"};
    e.submitted = c.submitted;
    e.snapshot = c.snapshot;
    e.outcome = c.outcome;
    // Rows have no name of their own, so a failure prints the flag and whether a snapshot and an
    // outcome were there.
    EXPECT_EQ(results_empty_text(e), c.expected) << c.submitted << " " << bool(c.snapshot) << " " << bool(c.outcome);
  }
}

// The table builds a queue in a given state and compares all five buttons at once; the sequence
// after it checks what remove does to the entries.
TEST_F(TransferQueueTest, ButtonsAndRemoval) {
  struct Case {
    const char* what;
    std::function<void(TransferQueue&)> build;
    // Stands for the batch_in_flight argument. It takes away resume and discard but not remove, as
    // the two stopped rows show.
    bool in_flight;
    QueueButtons expected;  // resume, stop, remove, discard, clear
  } cases[] = {
      {"empty", [](TransferQueue&) {}, false, {}},
      {"one pending", [](TransferQueue& q) { q.push(upload()); }, false, {false, false, false, false, false}},
      {"pending and selected",
       [](TransferQueue& q) {
         // Ids start at 1 in a new queue, so the first push can be selected as 1 without keeping
         // its result.
         q.push(upload());
         q.select(1);
       },
       false,
       {false, false, true, false, false}},
      {"submitted",
       [](TransferQueue& q) {
         q.push(upload());
         // Submitted but without a snapshot: stop is already offered, and the selection gives no
         // remove because the entry is active.
         q.take_next();
         q.select(1);
       },
       false,
       {false, true, false, false, false}},
      {"stopped",
       [](TransferQueue& q) {
         q.push(upload());
         // Needed before the snapshot, which would be dropped while no entry is active.
         q.take_next();
         q.apply_snapshot(snap(Phase::Stopped), std::nullopt);
       },
       false,
       {true, false, true, true, false}},
      {"stopped, resume sent",
       [](TransferQueue& q) {
         // The same queue as in the row before; only the flag differs, so the change in buttons is
         // due to it alone.
         q.push(upload());
         q.take_next();
         q.apply_snapshot(snap(Phase::Stopped), std::nullopt);
       },
       true,
       {false, false, true, false, false}},
      {"finished selected while another runs",
       [](TransferQueue& q) {
         q.push(upload());
         q.push(upload());
         q.take_next();
         // Ends entry 1, so that the next take_next can start entry 2. Remove and clear then come
         // from entry 1 and stop from entry 2.
         q.apply_snapshot(snap(Phase::Finished), std::nullopt);
         q.take_next();
         q.apply_snapshot(snap(Phase::Transferring), std::nullopt);
         q.select(1);
       },
       false,
       {false, true, true, false, true}},
      {"running, nothing selected",
       [](TransferQueue& q) {
         // Without a selection remove could only fall back to a stopped current entry, and this
         // one is running.
         q.push(upload());
         q.take_next();
         q.apply_snapshot(snap(Phase::Transferring), std::nullopt);
       },
       false,
       {false, true, false, false, false}},
  };
  for (const auto& c : cases) {
    // A new queue for each row restarts the ids, on which the select(1) calls depend.
    TransferQueue q;
    c.build(q);
    EXPECT_EQ(queue_buttons(q, c.in_flight), c.expected) << c.what;
  }

  // Remove takes the selected finished entry, not the running one.
  TransferQueue q;
  q.push(upload());
  q.push(upload());
  q.take_next();
  q.apply_snapshot(snap(Phase::Finished), std::nullopt);
  q.take_next();
  q.apply_snapshot(snap(Phase::Transferring), std::nullopt);
  // Entry 1 is finished and entry 2 is running, so the selection and the current entry are
  // different ones.
  q.select(1);
  ASSERT_EQ(q.removable(), 1u);
  EXPECT_TRUE(q.remove(1));
  ASSERT_EQ(q.entries().size(), 1u);
  // Entry 2 keeps its id although it is now at index 0: ids are not positions.
  EXPECT_FALSE(q.remove(2)) << "a running entry stays";
  EXPECT_FALSE(q.remove(99));
  // A stopped entry is marked first, deleted the second time.
  q.apply_snapshot(snap(Phase::Stopped), std::nullopt);
  // Selection still holds the deleted id 1, which does not matter here: remove goes by the id it
  // is given.
  EXPECT_TRUE(q.remove(2));
  EXPECT_EQ(entry_status_text(q.entries()[0]), "Removed");
  EXPECT_EQ(q.current(), nullptr) << "a removed entry no longer blocks the queue";
  EXPECT_TRUE(q.remove(2));
  EXPECT_TRUE(q.entries().empty());
}

// One queue is carried through the whole test, so each check depends on the steps before it. Entry
// 1 is pending, stopped, then finished with a failure in group 1; entry 2 completes in group 2;
// entry 3 is discarded in group 3.
TEST_F(TransferQueueTest, Indicator) {
  TransferQueue q;
  EXPECT_EQ(transfer_indicator(q, true), std::nullopt);
  q.push(upload());
  EXPECT_EQ(transfer_indicator(q, true), TransferIndicator::Transferring);
  // The connection matters only while nothing is active. After take_next the entry's own phase
  // decides.
  EXPECT_EQ(transfer_indicator(q, false), TransferIndicator::Stopped);
  q.take_next();
  q.apply_snapshot(snap(Phase::Stopped), std::nullopt);
  EXPECT_EQ(transfer_indicator(q, true), TransferIndicator::Stopped);
  // A stopped entry is still current and so accepts the finishing snapshot.
  q.apply_snapshot(snap(Phase::Finished, 0, 0, 1), std::nullopt);
  EXPECT_EQ(transfer_indicator(q, true), TransferIndicator::PartlyFailed);
  q.push(upload());  // a new group: the failure of the last one no longer counts
  q.take_next();
  q.apply_snapshot(snap(Phase::Finished), std::nullopt);
  EXPECT_EQ(transfer_indicator(q, true), TransferIndicator::Completed);
  q.push(upload());
  q.take_next();
  q.apply_snapshot(snap(Phase::Stopped), std::nullopt);
  // The outcome needs an active entry to land on, and a stopped one is active. It also ends the
  // entry, leaving nothing unfinished; the completed entry 2 belongs to the previous group and is
  // not counted.
  q.set_active_outcome(transfer_outcome::Discarded{});
  EXPECT_EQ(transfer_indicator(q, true), std::nullopt) << "the new group holds only a discarded entry";
}

// Checks both the words and the answer that the confirm button sends, since a right label with a
// wrong answer would do the wrong thing. The direction changes the verb: the same kind of question
// says download in one case and upload in another.
TEST_F(TransferQueueTest, QuestionTexts) {
  namespace qk = ssh::sftp::question;
  namespace a = ssh::sftp::choice;
  const auto found = question_texts(qk::kResumeFound, TransferKind::Download);
  EXPECT_EQ(found.title, "Unfinished download found");
  EXPECT_EQ(found.confirm, "Resume download");
  EXPECT_EQ(found.confirm_answer, a::kResume);
  EXPECT_EQ(found.restart, "Download again");
  // Contrast with the conflict below, which does offer to apply one answer to all.
  EXPECT_FALSE(found.apply_to_all_box);
  const auto invalid = question_texts(qk::kInvalidResume, TransferKind::Upload);
  EXPECT_EQ(invalid.confirm, "Upload again");
  EXPECT_EQ(invalid.confirm_answer, a::kRestart);
  EXPECT_FALSE(invalid.restart) << "its confirm button is the restart";
  const auto conflict = question_texts(qk::kConflict, TransferKind::Upload);
  EXPECT_EQ(conflict.confirm_answer, a::kOverwrite);
  EXPECT_EQ(conflict.cancel, "Cancel upload");
  EXPECT_TRUE(conflict.apply_to_all_box);
  const auto failed = question_texts(qk::kFailed, TransferKind::Download);
  EXPECT_EQ(failed.title, "Couldn’t download this item");
  EXPECT_EQ(failed.confirm_answer, a::kRetry);

  const auto close = close_transfer_texts(TransferKind::Download, std::nullopt);
  EXPECT_EQ(close.title, "Stop the download and close?");
  EXPECT_EQ(close.keep, "Keep downloading");
  const auto with_detail = close_transfer_texts(TransferKind::Upload, std::string("Two editors close too."));
  // The detail goes in front of the usual message, parted by one space; the rest is looked up by
  // key.
  EXPECT_EQ(with_detail.message, "Two editors close too. " + transfer_text("explorer.close_transfer.upload_kept"));
}

// Covers the split of a path, the summary, the shared folder and the destination check. Expected
// rows read path, folder, name and is_folder; where the last is left out it is false.
TEST_F(TransferQueueTest, ConfirmationForm) {
  EXPECT_EQ(path_display_name("/etc", true, true), (TransferSource{"/etc", "/", "etc", true}));
  EXPECT_EQ(path_display_name("name", true, false), (TransferSource{"name", "", "name", false}));
  EXPECT_EQ(path_display_name("/home/me/a.txt", false, false), (TransferSource{"/home/me/a.txt", "/home/me", "a.txt"}));
  // A local root has no last component, so the name falls back to the whole path and the folder
  // stays empty.
  EXPECT_EQ(path_display_name("/", false, true), (TransferSource{"/", "", "/", true}));

  const std::vector<TransferSource> one{path_display_name("/home/me/a.txt", false, false)};
  EXPECT_EQ(transfer_summary(TransferKind::Upload, one, "me@host:22"), "Upload 1 file to me@host:22");
  EXPECT_EQ(common_folder(one), "/home/me");
  // Two folders and three files from three places: the counts must be 2 and 5 - 2 = 3, and no
  // folder is common to them.
  std::vector<TransferSource> mixed;
  for (auto [path, folder] :
       {std::pair{"/a/x", true}, {"/b/y", true}, {"/a/1", false}, {"/a/2", false}, {"/c/3", false}})
    mixed.push_back(path_display_name(path, true, folder));
  EXPECT_EQ(transfer_summary(TransferKind::Download, mixed, "e"), "Download 5 items (2 folders, 3 files) from e");
  EXPECT_EQ(common_folder(mixed), std::nullopt);

  // An upload target is refused only when empty, so even three spaces pass. A download target must
  // begin with "/", which "~/Downloads" does not.
  struct Case {
    TransferKind kind;
    const char* text;
    bool accepted;
  } cases[] = {
      {TransferKind::Upload, "", false},
      {TransferKind::Upload, "   ", true},
      {TransferKind::Upload, "relative/ok", true},
      {TransferKind::Download, "/home/me/Downloads", true},
      {TransferKind::Download, "Downloads", false},
      {TransferKind::Download, "~/Downloads", false},
      {TransferKind::Download, "", false},
  };
  // No message means accepted, hence the negation. The text is quoted on failure so that the empty
  // and blank rows can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(!check_transfer_target(c.kind, c.text).has_value(), c.accepted) << "\"" << c.text << "\"";
  EXPECT_EQ(check_transfer_target(TransferKind::Download, "x"), "Enter the full path of a folder on this computer");
}

}  // namespace
}  // namespace korvane::explorer
