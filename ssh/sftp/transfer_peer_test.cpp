// Uploads, downloads and syncs through the worker against a real sshd: files of
// every size class end intact, conflicts are asked, a stop keeps what was done
// and a resume finishes it, a killed connection is reconnected, and two workers
// never write one target at once.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "base/digest.h"
#include "ssh/sftp/batch.h"
#include "ssh/sftp/upload.h"
#include "ssh/sftp/testing/checkpoint.h"
#include "ssh/sftp/testing/scoped_mount.h"
#include "ssh/sftp/testing/worker_fixture.h"
#include "testsupport/process.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ssh::testing::PeerWorld;
using testing::own_request;
using testing::Worker;
using Answer = std::optional<std::pair<std::uint8_t, std::uint8_t>>;

// The same size and seed give the same bytes, so a test writes a file once and later rebuilds what
// it expects from two numbers instead of keeping the contents. Different seeds in one test tell
// the new content from the old.
std::string pattern(std::size_t size, unsigned seed) {
  return testing::pattern_bytes(size, seed);
}

// Makes the parent folders first, so tests can name deep paths directly. Opening the stream
// truncates, so a second call on the same path replaces the file; the changed-source test edits
// its source this way.
void write_file(const fs::path& p, std::size_t size, unsigned seed) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << pattern(size, seed);
}

// Relative path -> digest (folders as "dir") of every item below `root`.
std::map<std::string, std::string> tree(const fs::path& root) {
  // A link to a file is listed with the digest of the file it points at, since both the type check
  // and the read follow links. A link and a plain copy therefore look alike here, and a test that
  // cares must read the link itself.
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = fs::relative(e.path(), root).string();
    if (e.is_directory())
      out[rel] = "dir";
    else
      out[rel] = base::sha256_hex(ssh::testing::read_text(e.path()));
  }
  return out;
}

time_t mtime_seconds(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Whole seconds only: the SFTP protocol that OpenSSH speaks carries file times without
  // fractions, so comparing nanoseconds would fail on a correct copy.
  return st.st_mtim.tv_sec;
}

std::size_t files_in(const fs::path& folder) {
  // A folder that was never created counts as empty, because the directory iterator would throw on
  // it. The count covers direct entries only, which suits the resume folders, where the tests
  // expect one entry for a kept transfer.
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Returns a copy of the new batch, ready to be put into a request. With the default mode the tests
// find a source folder under its own name below `folder`; the sync test passes 1 and names the
// destination folder itself.
TransferBatch upload_of(std::vector<fs::path> sources, std::string folder, std::uint8_t mode = 2) {
  auto b = new_upload_batch(std::move(sources), std::move(folder));
  b->upload_mode = mode;
  return *b;
}

// One sshd, one worker and a pair of temporary folders for a single round. Members are built in
// this order and destroyed in reverse, so the worker goes before the folders and the server it
// uses. Keep `server` ahead of the rest, as the constructor needs it to set up trust and the
// request.
struct Peer {
  testsupport::SshdServer server;
  PeerWorld world;
  testsupport::TempDir local{"korvane-local"};
  testsupport::TempDir remote{"korvane-remote"};
  Worker w;
  SftpConnectRequest request;
  explicit Peer(testsupport::SshdOptions options = {}) : server(std::move(options)) {
    world.trust(server);
    request = own_request(world, server);
  }
  // Separate from the constructor so that a test can prepare files and the answer handler before
  // the worker connects. The ASSERT returns from this helper only; the calling test goes on unless
  // it checks for fatal failures itself.
  void start(WorkerOptions options = {}) {
    w.start(request, options);
    ASSERT_TRUE(w.wait_for<Connected>(1)) << server.log();
  }
  // Sends the batch and waits for its end.
  void run_batch(SftpRequest r, std::chrono::milliseconds limit = 60s) {
    // Counted before sending, and one more is waited for. In a test that runs two batches, the
    // first end is already on record, so waiting for a fixed count of 1 would return at once for
    // the second.
    const auto ended = w.count<BatchEnded>();
    w.send(std::move(r));
    ASSERT_TRUE(w.wait_for<BatchEnded>(ended + 1, limit)) << server.log();
  }
  // Sends the batch and stops it once bytes are moving.
  void stop_midway(SftpRequest r) {
    const auto ended = w.count<BatchEnded>();
    w.send(std::move(r));
    // Both conditions matter: bytes above zero mean that there is something partial to keep, and
    // the Transferring state rules out other phases. The source must be large enough not to finish
    // before the Cancel arrives, hence the 24 MiB files of the callers.
    ASSERT_TRUE(w.run_until([&] {
      auto* s = w.last_snapshot();
      return s && s->bytes_done > 0 && s->state == TransferState::Transferring;
    }));
    w.send(request::Cancel{});
    ASSERT_TRUE(w.wait_for<BatchEnded>(ended + 1));
  }
  // Checks the three places where a transfer leaves traces: temporary and backup names on the
  // remote side, temporaries on the local side, and records in both resume folders. Call it only
  // after a batch that should be complete or discarded, since a stopped one keeps these on
  // purpose.
  void expect_no_leftovers() {
    for (auto& e : fs::recursive_directory_iterator(remote.path())) {
      const auto name = e.path().filename().string();
      EXPECT_FALSE(name.ends_with(".filepart") || name.ends_with(".backup")) << e.path();
    }
    for (auto& e : fs::recursive_directory_iterator(local.path()))
      EXPECT_FALSE(e.path().filename().string().ends_with(".filepart")) << e.path();
    EXPECT_EQ(files_in(request.upload_resume_folder), 0u);
    EXPECT_EQ(files_in(request.download_resume_folder), 0u);
  }
};

// Adds one for each failed result. `s` must not be null, so a batch has to have sent a snapshot
// first.
std::size_t failed_results(const ProgressSnapshot* s) {
  std::size_t n = 0;
  for (auto& r : s->results.to_vector()) n += r.outcome == ItemOutcome::Failed;
  return n;
}

TEST(SftpTransferPeer, UploadsAndDownloadsEverySizeClassIntact) {
  // Runs everything against both the SFTP server built into sshd and the separate server program,
  // as the worker has to cope with either.
  for (std::string subsystem : {"internal-sftp", "/usr/lib/openssh/sftp-server"}) {
    SCOPED_TRACE(subsystem);
    Peer p(testsupport::SshdOptions{.sftp_subsystem = subsystem});
    const auto src = p.local.path() / "src";
    write_file(src / "empty", 0, 1);
    write_file(src / "one", 1, 2);
    // One byte below the resumable size and exactly at it, so a wrong comparison at the boundary
    // sends one of them down the wrong path. The big file ends 17 bytes past 3 MiB, 3,145,745 in
    // all, which leaves a short tail after any power-of-two chunk size.
    write_file(src / "below", kResumableSize - 1, 3);
    write_file(src / "at", kResumableSize, 4);
    write_file(src / "deep" / "er" / "big", 3 * 1024 * 1024 + 17, 5);
    fs::create_directories(src / "empty-folder");
    // The target is relative, so the same text is valid on both sides and the uploaded link can be
    // compared with it literally.
    fs::create_symlink("one", src / "link");
    p.start();
    p.run_batch(request::Upload{upload_of({src}, p.remote.path().string())});
    const auto* s = p.w.last_snapshot();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, TransferState::Finished);
    EXPECT_EQ(failed_results(s), 0u);
    EXPECT_EQ(tree(p.remote.path() / "src"), tree(src));
    // Needed beside the tree comparison, which would also pass if the link had arrived as a
    // regular copy of its target.
    EXPECT_EQ(fs::read_symlink(p.remote.path() / "src" / "link"), "one");
    EXPECT_EQ(mtime_seconds(p.remote.path() / "src" / "at"), mtime_seconds(src / "at"));

    // Back down, without the link: this side makes none.
    fs::remove(p.remote.path() / "src" / "link");
    const auto back = p.local.path() / "back";
    fs::create_directories(back);
    auto down = new_download_batch({(p.remote.path() / "src").string()}, back);
    p.run_batch(request::Download{*down});
    // The remote link was removed before the download, so `back` has none. The local one has to go
    // as well, or the two trees would differ by that entry.
    fs::remove(src / "link");
    EXPECT_EQ(tree(back / "src"), tree(src));
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
    p.expect_no_leftovers();
    p.w.stop();
  }
}

// A target that exists already, small (sent whole) and large (resumable), kept or replaced.
struct TargetConflict {
  std::string name;
  std::size_t size;
  std::uint8_t choice;
  bool replaced;
};
// 500 and 300,000 bytes lie on either side of the resumable size, so both ways of sending meet
// both answers. The upload and the download test share this table.
const std::vector<TargetConflict> kTargetConflicts{{"small-overwrite", 500, choice::kOverwrite, true},
                                                   {"small-skip", 500, choice::kSkip, false},
                                                   {"large-overwrite", 300'000, choice::kOverwrite, true},
                                                   {"large-skip", 300'000, choice::kSkip, false}};

TEST(SftpTransferPeer, AnExistingTargetIsAskedAboutAndReplacedSafely) {
  for (const auto& c : kTargetConflicts) {
    SCOPED_TRACE(c.name);
    Peer p;
    write_file(p.local.path() / "f", c.size, 7);
    // The old file differs from every new one in length (1234 bytes) and in seed, so the digests
    // below can tell which of the two survived.
    write_file(p.remote.path() / "f", 1234, 8);
    ::chmod((p.remote.path() / "f").c_str(), 0640);
    const auto old_digest = base::sha256_hex(ssh::testing::read_text(p.remote.path() / "f"));
    std::vector<std::uint8_t> kinds;
    // Records the kind of each question before answering it. The second number of the pair is the
    // choice; the first is 0 here, and the several-questions test uses 1 there to let one answer
    // hold for the rest.
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      kinds.push_back(q.kind);
      return std::pair{std::uint8_t{0}, c.choice};
    };
    p.start();
    p.run_batch(request::Upload{upload_of({p.local.path() / "f"}, p.remote.path().string())});
    ASSERT_EQ(kinds, std::vector<std::uint8_t>{question::kConflict});
    const auto now = base::sha256_hex(ssh::testing::read_text(p.remote.path() / "f"));
    // The two checks together leave no third outcome: the content is exactly the new file or
    // exactly the old one, so a truncated or mixed target fails in both the overwrite and the skip
    // rounds.
    EXPECT_EQ(now == base::sha256_hex(pattern(c.size, 7)), c.replaced);
    EXPECT_EQ(now == old_digest, !c.replaced);
    // A replaced file keeps the old file's mode.
    if (c.replaced) {
      // 0640 is chosen because a newly created file under the usual umask would get 0644, so this
      // fails if the mode is not carried over.
      EXPECT_EQ(fs::status(p.remote.path() / "f").permissions(), fs::perms(0640));
    }
    p.expect_no_leftovers();
    p.w.stop();
  }
}

TEST(SftpTransferPeer, AnExistingLocalTargetIsAskedAboutBeforeTheDownload) {
  for (const auto& c : kTargetConflicts) {
    SCOPED_TRACE(c.name);
    Peer p;
    write_file(p.remote.path() / "f", c.size, 7);
    write_file(p.local.path() / "f", 1234, 8);
    const auto old_text = ssh::testing::read_text(p.local.path() / "f");
    std::vector<std::uint8_t> kinds;
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      kinds.push_back(q.kind);
      return std::pair{std::uint8_t{0}, c.choice};
    };
    p.start();
    p.run_batch(request::Download{*new_download_batch({(p.remote.path() / "f").string()}, p.local.path())});
    // Compares the whole list, so a missing question, a second one or one of another kind fails
    // the round.
    ASSERT_EQ(kinds, std::vector<std::uint8_t>{question::kConflict});
    EXPECT_EQ(ssh::testing::read_text(p.local.path() / "f"), c.replaced ? pattern(c.size, 7) : old_text);
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
    p.expect_no_leftovers();
    p.w.stop();
  }
}

TEST(SftpTransferPeer, CancelKeepsTheTemporaryAndResumeFinishesIt) {
  for (bool download : {false, true}) {
    SCOPED_TRACE(download ? "download" : "upload");
    Peer p;
    const std::size_t size = 24 * 1024 * 1024;
    const auto from = download ? p.remote.path() / "big" : p.local.path() / "big";
    write_file(from, size, 9);
    p.start();
    // Looks through all snapshots received so far, not just the latest, so a moving state that has
    // already been followed by another snapshot still counts.
    auto cancel_when_moving = [&] {
      for (auto* s : p.w.all<BatchSnapshot>())
        if (s->snapshot->bytes_done > 0 && s->snapshot->state == TransferState::Transferring) return true;
      return false;
    };
    if (download)
      p.w.send(request::Download{*new_download_batch({from.string()}, p.local.path() / "in")});
    else
      p.w.send(request::Upload{upload_of({from}, p.remote.path().string())});
    fs::create_directories(p.local.path() / "in");
    ASSERT_TRUE(p.w.run_until(cancel_when_moving));
    p.w.send(request::Cancel{});
    ASSERT_TRUE(p.w.wait_for<BatchEnded>(1));
    EXPECT_EQ(p.w.count<BatchFailed>(), 0u) << "a stop is no failure";
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Stopped);
    const auto to = download ? p.local.path() / "in" / "big" : p.remote.path() / "big";
    // Until the transfer is complete nothing may appear under the final name. The partial bytes
    // sit at the same path with `.filepart` added, and being shorter than the source shows that
    // the stop came midway.
    EXPECT_FALSE(fs::exists(to));
    ASSERT_TRUE(fs::exists(to.string() + ".filepart"));
    EXPECT_LT(fs::file_size(to.string() + ".filepart"), size);
    // The record is what Resume works from, and it is kept in the folder of its own direction.
    // `expect_no_leftovers` at the end of the round checks that finishing removes it again.
    EXPECT_EQ(files_in(download ? p.request.download_resume_folder : p.request.upload_resume_folder), 1u);
    std::size_t questions = 0;
    // Returning no answer leaves a question open. If the resume did ask, the batch could not go
    // on, and the count would say why the wait ran out.
    p.w.answer = [&](const TransferQuestion&) -> Answer {
      ++questions;
      return std::nullopt;
    };
    p.run_batch(request::Resume{});
    EXPECT_EQ(questions, 0u) << "a started target resumes without asking";
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
    EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(to)), base::sha256_hex(pattern(size, 9)));
    p.expect_no_leftovers();
    p.w.stop();
  }
}

// A folder going into one that holds its files: three items in flight reach the
// conflict question, and one Cancel ends the batch. The items behind the first
// question end unasked; one that only transfers (no conflict) finishes whole.
// The batch is kept: Resume asks again and finishes it.
TEST(SftpTransferPeer, OneCancelEndsABatchWithSeveralQuestionsInFlight) {
  struct Case {
    const char* name;
    bool download;
    bool transferring;  // a large file without conflict in flight beside two in conflict
  };
  const std::size_t big = 24 * 1024 * 1024;
  for (const Case& c : {Case{"upload", false, false}, Case{"upload beside a transfer", false, true},
                        Case{"download", true, false}, Case{"download beside a transfer", true, true}}) {
    SCOPED_TRACE(c.name);
    Peer p;
    // Sources in `from`, the folder that holds them already in `to`.
    const auto from = (c.download ? p.remote.path() : p.local.path()) / "src";
    const auto into = c.download ? p.local.path() / "in" : p.remote.path();
    const auto to = into / "src";
    // In the rounds with a transfer the name "a" is left free for the large file, which has no
    // counterpart in `to`. The other three files clash in every round.
    const std::vector<std::string> clashing =
        c.transferring ? std::vector<std::string>{"b", "c", "d"} : std::vector<std::string>{"a", "b", "c"};
    for (unsigned i = 0; i < clashing.size(); ++i) {
      // New files have 500 bytes and seeds from 40, old ones 300 bytes and seeds from 50. For the
      // second clashing file that is seed 41 against 51, so the later checks can tell for each
      // file whether it was touched.
      write_file(from / clashing[i], 500, 40 + i);
      write_file(to / clashing[i], 300, 50 + i);
    }
    if (c.transferring) write_file(from / "a", big, 60);
    std::vector<std::uint64_t> asked;
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      asked.push_back(q.id);
      return std::nullopt;  // left open until the test answers
    };
    p.start();
    if (c.download)
      p.w.send(request::Download{*new_download_batch({from.string()}, into)});
    else
      p.w.send(request::Upload{upload_of({from}, into.string())});
    // The Cancel must not be sent too early: a question has to be open and, in the mixed rounds,
    // bytes have to be moving. Otherwise the large file might not have started, and its completion
    // could not be expected.
    ASSERT_TRUE(p.w.run_until([&] {
      const auto* s = p.w.last_snapshot();
      return !asked.empty() && (!c.transferring || (s && s->bytes_done > 0));
    })) << p.server.log();
    // Swapped before the first answer is sent, so any further question is recorded from here on
    // and answered with Cancel. The size check on `asked` then catches it.
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      asked.push_back(q.id);
      return std::pair{std::uint8_t{0}, choice::kCancel};
    };
    // The first handler gave no answer, so this one goes in as a request of its own and has to
    // name the id of the open question.
    p.w.send(request::AnswerQuestion{asked.front(), 0, choice::kCancel});
    ASSERT_TRUE(p.w.wait_for<BatchEnded>(1, 60s)) << "a second question waits unanswered";
    EXPECT_EQ(asked.size(), 1u) << "one Cancel for the batch";
    EXPECT_EQ(p.w.count<BatchFailed>(), 0u) << "a cancel is no failure";
    const auto* s = p.w.last_snapshot();
    EXPECT_EQ(s->state, TransferState::Stopped);
    for (unsigned i = 0; i < clashing.size(); ++i)
      EXPECT_EQ(ssh::testing::read_text(to / clashing[i]), pattern(300, 50 + i)) << clashing[i];
    if (c.transferring) {
      EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(to / "a")), base::sha256_hex(pattern(big, 60)))
          << "the transfer in flight finished";
      const auto results = s->results.to_vector();
      EXPECT_TRUE(std::ranges::any_of(results, [&](const ItemResult& r) {
        // Results name the target path, not the source. The batch as a whole is Stopped, yet this
        // item counts as Done.
        return r.path == (to / "a").string() && r.outcome == ItemOutcome::Done;
      }));
    }

    // Kept for Resume: the items cut off are asked about again.
    std::size_t again = 0;
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      ++again;
      EXPECT_EQ(q.kind, question::kConflict);
      // The leading 1 makes the answer hold for the rest of the batch: three files clash, but
      // `again` must end at 1. With 0 there, each clash would be asked about separately.
      return std::pair{std::uint8_t{1}, choice::kOverwrite};
    };
    p.run_batch(request::Resume{});
    EXPECT_EQ(again, 1u) << "the answer held for the rest";
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
    for (unsigned i = 0; i < clashing.size(); ++i)
      EXPECT_EQ(ssh::testing::read_text(to / clashing[i]), pattern(500, 40 + i)) << clashing[i];
    p.expect_no_leftovers();
    p.w.stop();
  }
}

TEST(SftpTransferPeer, AChangedSourceIsNotResumedIntoTheOldTemporary) {
  Peer p;
  const std::size_t size = 24 * 1024 * 1024;
  write_file(p.local.path() / "big", size, 21);
  p.start();
  ASSERT_NO_FATAL_FAILURE(
      p.stop_midway(request::Upload{upload_of({p.local.path() / "big"}, p.remote.path().string())}));
  ASSERT_TRUE(fs::exists(p.remote.path() / "big.filepart"));
  // The file is edited meanwhile; a new batch finds the old record.
  write_file(p.local.path() / "big", size + 5, 22);
  std::vector<std::string> reasons;
  p.w.answer = [&](const TransferQuestion& q) -> Answer {
    // Notes the error kind as a number, or the full text if the detail holds no UploadError. An
    // unexpected question then shows up readably in the failed comparison.
    const auto* e = q.detail.get<UploadError>();
    reasons.push_back(e ? std::to_string(int(e->kind)) : q.detail.full_text());
    if (q.kind == question::kResumeFound) return std::pair{std::uint8_t{0}, std::uint8_t{4}};
    return std::pair{std::uint8_t{0}, choice::kRestart};
  };
  p.run_batch(request::Upload{upload_of({p.local.path() / "big"}, p.remote.path().string())});
  // The order is part of the check: the old record is offered first, and only after that answer is
  // the source found changed. The second question is answered with a restart, which must give the
  // new content whole.
  EXPECT_EQ(reasons, (std::vector<std::string>{std::to_string(int(UploadError::Kind::ResumeFound)),
                                               std::to_string(int(UploadError::Kind::SourceChanged))}));
  EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(p.remote.path() / "big")),
            base::sha256_hex(pattern(size + 5, 22)));
  p.expect_no_leftovers();
  p.w.stop();
}

// The source shrinks once its record is saved: the chunks read ahead meet its
// new end, and the item fails instead of publishing a file cut short.
// A resume record whose .filepart is not there (never made in a folder nobody may write,
// or removed since) offers nothing to resume: the next upload asks no resume question,
// drops the record and uploads afresh.
TEST(SftpTransferPeer, ARecordWithoutItsPartFileIsDroppedUnasked) {
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only folder" : "part file removed");
    Peer p;
    // The read-only round needs no stop midway, so a resumable file of 300,000 bytes is enough.
    // The other round has to be caught in motion and takes 24 MiB.
    const std::size_t size = read_only ? 300'000 : 24 * 1024 * 1024;
    const auto source = p.local.path() / "big";
    write_file(source, size, 31);
    const auto folder = p.remote.path() / "in";
    fs::create_directories(folder);
    auto locked = testing::ScopedMount::read_only(folder);
    if (read_only && !locked.mounted()) GTEST_SKIP() << "a read-only bind mount needs CAP_SYS_ADMIN";
    if (!read_only) locked.unmount();
    std::vector<std::uint8_t> kinds;
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      kinds.push_back(q.kind);
      return std::pair{std::uint8_t{0}, choice::kSkip};
    };
    p.start();
    // Builds a fresh batch on each call, so the second run is a new upload that comes across the
    // old record, not a Resume of the kept batch.
    auto batch = [&] { return request::Upload{upload_of({source}, folder.string())}; };
    if (read_only) {
      p.run_batch(batch());
      ASSERT_EQ(kinds, std::vector<std::uint8_t>{question::kFailed});
    } else {
      ASSERT_NO_FATAL_FAILURE(p.stop_midway(batch()));
      fs::remove(folder / "big.filepart");
    }
    // Sets up the case under test: the record is there while its part file is not. Without this
    // check the second upload could pass simply because no record had been saved.
    ASSERT_EQ(files_in(p.request.upload_resume_folder), 1u);
    kinds.clear();
    p.run_batch(batch());
    if (read_only) {
      // The folder still cannot be written, so the upload fails again, but that is the sole
      // question; a resume question would appear in the list as another kind.
      EXPECT_EQ(kinds, std::vector<std::uint8_t>{question::kFailed});
      EXPECT_EQ(failed_results(p.w.last_snapshot()), 1u) << "a failure is not told as done";
      EXPECT_FALSE(fs::exists(folder / "big.filepart"));
    } else {
      EXPECT_TRUE(kinds.empty());
      EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(folder / "big")), base::sha256_hex(pattern(size, 31)));
      p.expect_no_leftovers();
    }
    p.w.stop();
  }
}

TEST(SftpTransferPeer, ASourceThatShrinksMidwayIsNotPublished) {
  Peer p;
  const auto source = p.local.path() / "big";
  write_file(source, 3 * 1024 * 1024, 23);
  testing::set_transfer_checkpoint([&](std::string_view stage) {
    // The cut leaves 1,048,581 of 3,145,728 bytes, five past a MiB boundary, so the new end falls
    // inside a chunk of any larger power-of-two size. Repeating the resize at a later call of this
    // stage changes nothing.
    if (stage == "Writing") fs::resize_file(source, 1024 * 1024 + 5);
  });
  p.w.answer = [](const TransferQuestion&) -> Answer { return std::pair{std::uint8_t{0}, choice::kSkip}; };
  p.start();
  p.run_batch(request::Upload{upload_of({source}, p.remote.path().string())});
  // Cleared before the assertions that can leave the test, because the hook outlives this function
  // and holds a reference to the local `source`.
  testing::set_transfer_checkpoint({});
  const auto* s = p.w.last_snapshot();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(failed_results(s), 1u);
  EXPECT_FALSE(fs::exists(p.remote.path() / "big"));
  p.w.stop();
}

TEST(SftpTransferPeer, AKilledConnectionIsReconnectedAndTheBatchResumes) {
  Peer p;
  const std::size_t size = 24 * 1024 * 1024;
  write_file(p.local.path() / "a", size, 11);
  write_file(p.local.path() / "b", 200'000, 12);
  WorkerOptions options;
  // Short waits keep the test quick; the first entry is the pause before attempt 1, which the
  // countdown notice below has to name.
  options.reconnect_waits = {100ms, 200ms, 300ms};
  p.start(options);
  p.w.send(request::Upload{upload_of({p.local.path() / "a", p.local.path() / "b"}, p.remote.path().string())});
  ASSERT_TRUE(p.w.run_until([&] {
    auto* s = p.w.last_snapshot();
    // A quarter of `size` is 6,291,456 bytes, far more than the 200,000 of "b", so "a" must be
    // partly sent when the connection dies.
    return s && s->bytes_done > size / 4;
  }));
  // Killing the server's per-connection children drops the connection.
  for (pid_t child : ssh::testing::children_of(p.server.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(p.w.wait_for<BatchEnded>(1, 60s)) << p.server.log();
  std::vector<ConnectionNotice::Kind> notices;
  for (auto* n : p.w.all<ConnectionNotice>()) notices.push_back(n->kind);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.front(), ConnectionNotice::Kind::DroppedKept);
  bool counted_down = false;
  for (auto* s : p.w.all<BatchSnapshot>())
    if (s->snapshot->state == TransferState::Reconnecting && s->snapshot->notice) {
      auto* e = s->snapshot->notice->get<SftpError>();
      counted_down = e && e->kind == SftpError::Kind::ReconnectIn && e->attempt == 1;
    }
  EXPECT_TRUE(counted_down);
  // One from the start and one from the reconnect. The batch ends once across both connections,
  // which is why a single BatchEnded is waited for above.
  EXPECT_EQ(p.w.count<Connected>(), 2u);
  EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
  EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(p.remote.path() / "a")), base::sha256_hex(pattern(size, 11)));
  EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(p.remote.path() / "b")), base::sha256_hex(pattern(200'000, 12)));
  p.expect_no_leftovers();
  p.w.stop();
}

TEST(SftpTransferPeer, ANewHostKeyStopsTheResumeAndKeepsTheBatch) {
  Peer p;
  const std::size_t size = 24 * 1024 * 1024;
  write_file(p.local.path() / "big", size, 13);
  p.start();
  ASSERT_NO_FATAL_FAILURE(
      p.stop_midway(request::Upload{upload_of({p.local.path() / "big"}, p.remote.path().string())}));
  p.server.replace_host_key();
  p.world.trust(p.server);  // the user accepts the new key; the batch still refuses it
  // The open connection was made with the old key. Dropping it forces Resume to connect again, and
  // only then is the new key seen.
  p.w.send(request::Disconnect{});
  p.run_batch(request::Resume{});
  bool changed = false;
  for (auto* f : p.w.all<BatchFailed>())
    if (auto* e = f->error.get<SftpError>()) changed |= e->kind == SftpError::Kind::HostKeyChanged;
  EXPECT_TRUE(changed);
  EXPECT_TRUE(fs::exists(p.remote.path() / "big.filepart")) << "the batch and its temporary are kept";
  // A refused key must not cost the user the work already done: the record stays beside the
  // temporary, so the batch could still be resumed or discarded.
  EXPECT_EQ(files_in(p.request.upload_resume_folder), 1u);
  p.w.stop();
}

TEST(SftpTransferPeer, TwoWorkersNeverWriteOneTarget) {
  Peer p;
  write_file(p.local.path() / "big", 24 * 1024 * 1024, 14);
  p.start();
  Worker second;
  // Started with the same request, so both workers share the server, the account and the resume
  // folders, as two sessions to one host would.
  second.start(p.request);
  ASSERT_TRUE(second.wait_for<Connected>(1));
  p.w.send(request::Upload{upload_of({p.local.path() / "big"}, p.remote.path().string())});
  // The second upload is sent only once the first is writing. If both started together, either one
  // might be refused and the checks below would not know which.
  ASSERT_TRUE(p.w.run_until([&] {
    auto* s = p.w.last_snapshot();
    return s && s->bytes_done > 0;
  }));
  second.send(request::Upload{upload_of({p.local.path() / "big"}, p.remote.path().string())});
  ASSERT_TRUE(second.wait_for<BatchEnded>(1));
  bool busy = false;
  for (auto* f : second.all<BatchFailed>())
    if (auto* e = f->error.get<UploadError>()) busy |= e->kind == UploadError::Kind::TargetBusy;
  EXPECT_TRUE(busy);
  ASSERT_TRUE(p.w.wait_for<BatchEnded>(1, 60s));
  EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
  EXPECT_EQ(base::sha256_hex(ssh::testing::read_text(p.remote.path() / "big")),
            base::sha256_hex(pattern(24 * 1024 * 1024, 14)));
  second.stop();
  p.w.stop();
}

TEST(SftpTransferPeer, SyncWithDeleteKeepsLeftoversAndRefusesAnEmptyFolder) {
  Peer p;
  const auto src = p.local.path() / "site";
  write_file(src / "keep", 10, 1);
  write_file(src / "sub" / "x", 10, 2);
  // A folder here and a file of the same name on the server: the sync has to remove the file
  // before it can make the folder.
  fs::create_directories(src / "was-file");
  const auto dst = p.remote.path() / "site";
  write_file(dst / "gone", 5, 3);
  write_file(dst / "sub" / "gone-too", 5, 4);
  write_file(dst / "was-file", 5, 5);
  write_file(dst / "x.filepart", 5, 6);
  write_file(dst / ".korvane-1.backup", 5, 7);
  p.start();
  auto sync = upload_of({src}, dst.string(), 1);
  p.run_batch(request::Upload{sync});
  EXPECT_FALSE(fs::exists(dst / "gone"));
  EXPECT_FALSE(fs::exists(dst / "sub" / "gone-too"));
  EXPECT_TRUE(fs::is_directory(dst / "was-file"));
  EXPECT_TRUE(fs::exists(dst / "x.filepart"));
  EXPECT_TRUE(fs::exists(dst / ".korvane-1.backup"));
  EXPECT_EQ(ssh::testing::read_text(dst / "sub" / "x"), pattern(10, 2));
  // The three are "gone", "sub/gone-too" and the file "was-file", which gave way to a folder. The
  // `.filepart` and `.backup` files are also absent locally but are neither deleted nor counted,
  // since they may belong to an unfinished transfer.
  EXPECT_EQ(p.w.last_snapshot()->files_deleted, 3u);

  // An empty local folder deletes nothing: it may be a disk that isn't there.
  const auto empty = p.local.path() / "unmounted";
  fs::create_directories(empty);
  p.run_batch(request::Upload{upload_of({empty}, dst.string(), 1)});
  bool refused = false;
  for (auto* f : p.w.all<BatchFailed>())
    if (auto* e = f->error.get<SftpError>()) refused |= e->kind == SftpError::Kind::SyncLocalEmpty;
  EXPECT_TRUE(refused);
  EXPECT_TRUE(fs::exists(dst / "keep"));
  p.w.stop();
}

TEST(SftpTransferPeer, DiscardPutsTheBackupBack) {
  Peer p;
  write_file(p.local.path() / "f", 300'000, 15);
  write_file(p.remote.path() / "f", 777, 16);
  const auto old = ssh::testing::read_text(p.remote.path() / "f");
  // Stopped between the two renames: the old file sits at the backup name.
  std::atomic<bool> stopped{false};
  testing::set_transfer_checkpoint([&](std::string_view stage) {
    // The exchange lets just the first arrival at this stage send the Cancel, even if the stage is
    // reported again.
    if (stage == "renamed" && !stopped.exchange(true)) p.w.send(request::Cancel{});
  });
  p.w.answer = [](const TransferQuestion&) -> Answer { return std::pair{std::uint8_t{0}, choice::kOverwrite}; };
  p.start();
  p.run_batch(request::Upload{upload_of({p.local.path() / "f"}, p.remote.path().string())});
  testing::set_transfer_checkpoint({});
  // If the stage was never reached, the upload simply finished and the checks below would say
  // nothing about the backup, so the test ends here.
  ASSERT_TRUE(stopped.load());
  EXPECT_FALSE(fs::exists(p.remote.path() / "f"));
  EXPECT_EQ(files_in(p.request.upload_resume_folder), 1u);
  // A discard also ends with BatchEnded, so the same helper can wait for it. It has to rename the
  // backup to "f" and remove the temporary and the record, which the leftover check confirms.
  p.run_batch(request::Discard{});
  EXPECT_EQ(ssh::testing::read_text(p.remote.path() / "f"), old);
  EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
  p.expect_no_leftovers();
  p.w.stop();
}

// A local target that appears after the last look, just before the partial file
// takes its name: the no-replace rename notices, the user is asked (the target
// changed) and only an Overwrite replaces it.
TEST(SftpTransferPeer, ATargetThatAppearsBeforeThePlaceIsAskedAbout) {
  struct Case {
    std::size_t size;  // below and above the size that keeps a resume record
    std::uint8_t answer;
  };
  for (const Case& c :
       {Case{50'000, choice::kSkip}, Case{50'000, choice::kOverwrite}, Case{300'000, choice::kOverwrite}}) {
    const std::size_t size = c.size;
    const std::uint8_t answer = c.answer;
    SCOPED_TRACE(std::to_string(size) + " " + std::to_string(answer));
    Peer p;
    write_file(p.remote.path() / "f", size, 17);
    const auto target = p.local.path() / "f";
    testing::set_transfer_checkpoint([&](std::string_view stage) {
      // Creates the target at the last moment, after the worker has found the name free, so only
      // the final rename can notice it.
      if (stage == "placing") std::ofstream(target, std::ios::binary) << "someone else's";
    });
    std::vector<std::optional<DownloadError::Kind>> asked;
    p.w.answer = [&](const TransferQuestion& q) -> Answer {
      const auto* e = q.detail.get<DownloadError>();
      // A detail that is no DownloadError is noted as an empty optional, so it fails the
      // comparison below instead of going unseen.
      asked.push_back(e ? std::optional(e->kind) : std::nullopt);
      return std::pair{std::uint8_t{0}, answer};
    };
    p.start();
    p.run_batch(request::Download{*new_download_batch({(p.remote.path() / "f").string()}, p.local.path())});
    testing::set_transfer_checkpoint({});
    // Exactly one question, and of the changed kind: the target did not exist when the download
    // was planned, so the usual conflict question must not appear.
    EXPECT_EQ(asked, (std::vector<std::optional<DownloadError::Kind>>{DownloadError::Kind::ExistsChanged}));
    EXPECT_EQ(ssh::testing::read_text(target),
              answer == choice::kOverwrite ? pattern(size, 17) : std::string("someone else's"));
    EXPECT_EQ(p.w.last_snapshot()->state, TransferState::Finished);
    p.expect_no_leftovers();
    p.w.stop();
  }
}

}  // namespace
}  // namespace korvane::ssh::sftp
