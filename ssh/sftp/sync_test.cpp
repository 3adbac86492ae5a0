/*
 * Checks the progress tracker, the result list and the batch builders of the sync code. The
 * tracker tests go through a fixture that supplies a clock moved by hand and collects the
 * snapshots sent, so speed, throttling and active time come out as exact numbers. A typical test
 * sets a state, adds a file, moves the clock, reports bytes under the id that adding returned, and
 * then compares `fields()` or the last snapshot.
 */
#include "ssh/sftp/sync.h"

#include <gtest/gtest.h>

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both lambdas hold `this`, so a fixture has to stay where it was built: a copy would still fill
// the first one's `sent` and read its clock. `now` is declared first so that it has its value
// before the tracker can ask for the time.
struct Fixture {
  Clock::time_point now{std::chrono::seconds(1000)};
  std::vector<ProgressSnapshot> sent;
  SnapshotCallback emit = [this](ProgressSnapshot s) { sent.push_back(std::move(s)); };
  TransferProgress progress{[this] { return now; }};
};

TEST(TransferProgress, FreshTrackerKnowsNoSpeed) {
  Fixture f;
  EXPECT_EQ(f.progress.fields().speed, 0u);  // so no time left is shown
}

TEST(TransferProgress, SpeedOverTheWindowAndTheThrottle) {
  Fixture f;
  f.progress.progress_set_state(TransferState::Transferring, f.emit);
  const auto id = f.progress.progress_add_file("/l/a", "/r/a", 2'000'000, f.emit);
  f.now += 100ms;
  f.progress.progress_add_bytes(id, 10, 10, f.emit);
  EXPECT_EQ(f.progress.fields().speed, 0u) << "samples only 0.1 s apart";
  const auto before = f.sent.size();
  f.now += 10ms;
  // After the id come the bytes added and then the position reached in the file: 10 more bytes end
  // at 20.
  f.progress.progress_add_bytes(id, 10, 20, f.emit);
  EXPECT_EQ(f.sent.size(), before) << "10 ms after the last one";
  f.progress.progress_set_state(TransferState::WaitingForAnswer, f.emit);
  EXPECT_EQ(f.sent.size(), before + 1) << "a state change goes out at once";

  // A new tracker has none of the close samples above. Its 1,000,000 bytes over 2 s give 500,000 a
  // second.
  Fixture g;
  g.progress.progress_set_state(TransferState::Transferring, g.emit);
  const auto gid = g.progress.progress_add_file("/l/a", "/r/a", 2'000'000, g.emit);
  g.now += 2s;
  g.progress.progress_add_bytes(gid, 1'000'000, 1'000'000, g.emit);
  EXPECT_EQ(g.progress.fields().speed, 500'000u);
  EXPECT_EQ(g.progress.fields().active_time, 2s);
  EXPECT_EQ(g.progress.fields().bytes_done, 1'000'000u);
}

TEST(TransferProgress, ClockAndSamplesAcrossStates) {
  Fixture f;
  f.progress.progress_set_state(TransferState::Transferring, f.emit);
  f.now += 1s;
  f.progress.progress_set_state(TransferState::Transferring, f.emit);
  f.now += 1s;
  f.progress.progress_set_state(TransferState::Stopped, f.emit);
  EXPECT_EQ(f.progress.fields().active_time, 2s) << "setting Transferring twice keeps the clock";
  // Time spent stopped does not count, so the 5 s here leave the active time at 2 s.
  f.now += 5s;
  EXPECT_EQ(f.progress.fields().active_time, 2s);
}

TEST(TransferProgress, FinishedClearsTheCurrentFile) {
  Fixture f;
  const auto id = f.progress.progress_add_file("/l/a", "/r/a", 10, f.emit);
  // No bytes were reported before this call, so finishing at size 10 has to bring the count to 10
  // by itself.
  f.progress.progress_finish_file(id, {"/r/a", std::nullopt, ItemOutcome::Done}, 10, f.emit);
  EXPECT_EQ(f.progress.fields().current_target, "/r/a");
  EXPECT_EQ(f.progress.fields().bytes_done, 10u);
  f.progress.progress_set_state(TransferState::Finished, f.emit);
  EXPECT_EQ(f.progress.fields().current_target, "");
  EXPECT_EQ(f.progress.fields().current_size, 0u);
  EXPECT_EQ(f.sent.back().results.size(), 1u);
}

TEST(TransferProgress, SkippedAndFailedBytesAreNotWorkLeft) {
  Fixture f;
  f.progress.progress_set_state(TransferState::Transferring, f.emit);
  const auto a = f.progress.progress_add_file("/l/a", "/r/a", 40, f.emit);
  const auto b = f.progress.progress_add_file("/l/b", "/r/b", 60, f.emit);
  f.now += 1s;
  f.progress.progress_add_bytes(a, 40, 40, f.emit);
  f.progress.progress_finish_file(a, {"/r/a", std::nullopt, ItemOutcome::Done}, 40, f.emit);
  f.progress.progress_finish_file(b, {"/r/b", Error(Cancelled{}), ItemOutcome::Failed}, 60, f.emit);
  // `fields()` gives access to the live values, and the total is written straight into them. With
  // 40 bytes done and 60 given up, 100 - 40 - 60 leaves nothing to do.
  f.progress.fields().total_bytes = 100;
  EXPECT_EQ(f.progress.fields().bytes_not_transferred, 60u);
  EXPECT_EQ(f.progress.fields().bytes_done + f.progress.fields().bytes_not_transferred, 100u) << "no work left";
}

// A run that stops part way through a file keeps what it wrote as done; the next run
// takes the file up again from where it reports the resume, without counting it twice.
TEST(TransferProgress, AStoppedRunKeepsTheBytesOfItsFileInFlight) {
  Fixture f;
  const auto a = f.progress.progress_add_file("/l/a", "/r/a", 1000, f.emit);
  const auto b = f.progress.progress_add_file("/l/b", "/r/b", 50, f.emit);
  f.progress.progress_finish_file(b, {"/r/b", std::nullopt, ItemOutcome::Done}, 50, f.emit);
  f.progress.progress_add_bytes(a, 400, 400, f.emit);
  // Clearing forgets the files in flight but not their bytes: 50 from the finished file and 400
  // from the open one make the 450 below.
  f.progress.progress_clear_files();
  f.progress.progress_set_state(TransferState::Stopped, f.emit);
  EXPECT_EQ(f.sent.back().bytes_done, 450u);
  f.progress.progress_clear_files();
  EXPECT_EQ(f.progress.fields().bytes_done, 450u) << "a run that adds nothing leaves the count alone";

  const auto again = f.progress.progress_add_file("/l/a", "/r/a", 1000, f.emit);
  // Zero bytes added at position 400 is how a resume is reported. Those 400 were counted by the
  // stopped run, so the total must not move.
  f.progress.progress_add_bytes(again, 0, 400, f.emit);
  EXPECT_EQ(f.progress.fields().bytes_done, 450u) << "resumed at 400, not 800";
  f.progress.progress_add_bytes(again, 600, 1000, f.emit);
  f.progress.progress_finish_file(again, {"/r/a", std::nullopt, ItemOutcome::Done}, 1000, f.emit);
  EXPECT_EQ(f.progress.fields().bytes_done, 1050u);

  // A file started again from nothing counts from nothing.
  const auto c = f.progress.progress_add_file("/l/c", "/r/c", 100, f.emit);
  f.progress.progress_add_bytes(c, 70, 70, f.emit);
  // The 70 bytes had raised the count to 1120. Adding the same file again must take them back, to
  // 1050, because no resume position is reported for it.
  f.progress.progress_clear_files();
  const auto fresh = f.progress.progress_add_file("/l/c", "/r/c", 100, f.emit);
  EXPECT_EQ(f.progress.fields().bytes_done, 1050u);
  f.progress.progress_add_bytes(fresh, 10, 10, f.emit);
  EXPECT_EQ(f.progress.fields().bytes_done, 1060u);
}

TEST(ResultsList, SnapshotsShareChunksAndKeepOrder) {
  ResultsList list;
  for (int i = 0; i < 1000; ++i) list.push_back({std::to_string(i), std::nullopt, ItemOutcome::Done});
  // The copy is taken before the last push, so it has to keep its 1000 items while `list` grows to
  // 1001.
  ResultsList copy = list;
  list.push_back({"more", std::nullopt, ItemOutcome::Skipped});
  ASSERT_EQ(copy.size(), 1000u);
  EXPECT_EQ(copy[999].path, "999");
  EXPECT_EQ(list[1000].path, "more");
  auto v = copy.to_vector();
  EXPECT_EQ(v[300].path, "300");
}

TEST(TransferBatch, Builders) {
  EXPECT_EQ(new_upload_batch({}, "/r").error().get<SftpError>()->kind, SftpError::Kind::NothingToUpload);
  // Both arguments are unusable here; the empty source list is the one reported, ahead of the
  // relative target.
  EXPECT_EQ(new_download_batch({}, "relative").error().get<SftpError>()->kind, SftpError::Kind::NothingToDownload);
  EXPECT_EQ(new_download_batch({"/a"}, "relative").error().get<SftpError>()->kind,
            SftpError::Kind::DownloadTargetRelative);
  EXPECT_EQ(single_download_batch("/a", "x").error().get<SftpError>()->kind, SftpError::Kind::DownloadTargetRelative);
  auto single = single_download_batch("/a", "/dl/a");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->remote_sources.size(), 1u);
  EXPECT_EQ(single->kind, 1);
}

}  // namespace
}  // namespace korvane::ssh::sftp
