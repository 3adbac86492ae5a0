// ZMODEM against lrzsz's sz and rz, run in a real shell through the engine: bash in a pty,
// or the login shell of a loopback sshd through the SSH transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/read_rest.h"
#include "base/thread_name.h"
#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/testing/test_transport.h"
#include "terminal/zmodem/testing/peer_files.h"
#include "ssh_terminal/zmodem/testing/peer_shell.h"
#include "testsupport/temp_dir.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::all_text;
using testing::pump_until;
using zmodem::testing::file_digest;
using zmodem::testing::flip_script;
using zmodem::testing::random_bytes;
using Shell = zmodem::testing::ZmodemShell;

enum class Where { Local, Ssh };

// The shell starts in `folder`.
std::unique_ptr<Shell> shell_in(Where where, const fs::path& folder) {
  if (where == Where::Local) return std::make_unique<Shell>(folder);
  return std::make_unique<Shell>(testing::PeerTerminal::Ssh{}, folder);
}

std::string where_name(Where w) {
  return w == Where::Local ? "local" : "ssh";
}

// The name ends up in the test's name after the place, as in "ssh_one_byte", so it may hold only
// letters, digits and underscores and must differ from the other batches' names.
struct Batch {
  const char* name;
  // One file is made for each entry, with that many bytes, and all files of a batch travel in one
  // transfer.
  std::vector<std::size_t> sizes;
};

class Transfers : public ::testing::TestWithParam<std::tuple<Where, Batch>> {
 protected:
  const Batch& batch() const { return std::get<1>(GetParam()); }
  Where where() const { return std::get<0>(GetParam()); }
};

TEST_P(Transfers, DownloadWithSzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < batch().sizes.size(); ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    remote.write(names.back(), random_bytes(batch().sizes[i], unsigned(i + 1)));
  }
  auto owner = shell_in(where(), remote.path());
  Shell& sh = *owner;
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  std::string cmd = "sz";
  for (auto& n : names) cmd += " " + n;
  // The quotes split the word: the terminal echoes the typed line with sz-""rc=$? in it, while
  // echo prints sz-rc=0. Text that holds "sz-rc=" can therefore come only from the shell after sz
  // has ended, never from the echoed command.
  sh.type(cmd + "; echo \"sz-\"\"rc=$?\"");
  // One "Downloaded" is expected for each file, so the batch "several" waits for seven of them.
  ASSERT_TRUE(sh.shows("Downloaded", names.size())) << sh.text();
  ASSERT_TRUE(sh.shows("sz-rc=0")) << sh.text();
  EXPECT_TRUE(sh.settles());
  // The folder is asked for once for the whole batch, not once for each file.
  EXPECT_EQ(sh.choosers, 1);
  for (auto& n : names) EXPECT_EQ(file_digest(local.path() / n), file_digest(remote.path() / n)) << n;
  // The closing "OO" of sz is not shown. The folders' random names are shown and may hold it.
  std::string shown = sh.text();
  for (const std::string& folder : {remote.path().string(), local.path().string()})
    for (auto at = shown.find(folder); at != std::string::npos; at = shown.find(folder)) shown.erase(at, folder.size());
  EXPECT_EQ(shown.find("OO"), std::string::npos) << sh.text();
}

TEST_P(Transfers, UploadToRzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < batch().sizes.size(); ++i)
    files.push_back(local.write("u" + std::to_string(i) + ".bin", random_bytes(batch().sizes[i], unsigned(i + 7))));
  auto owner = shell_in(where(), remote.path());
  Shell& sh = *owner;
  ASSERT_TRUE(sh.ready);
  // The upload starts from the engine's side with its files already chosen, and on_choose stays
  // unset: a chooser opened by mistake would get no answer and would be counted below.
  ASSERT_TRUE(sh.engine().start_zmodem_upload(files));
  ASSERT_TRUE(sh.shows("Uploaded", files.size())) << sh.text();
  EXPECT_TRUE(sh.settles());
  EXPECT_EQ(sh.choosers, 0) << "files given ahead need no chooser";
  // "Uploaded" can show while rz is still restoring the terminal, and a line typed then would be
  // lost, so the echo waits for the prompt.
  ASSERT_TRUE(sh.prompt_back()) << sh.text();
  sh.type("echo \"after-\"\"upload\"");
  ASSERT_TRUE(sh.shows("after-upload")) << sh.text();
  for (auto& f : files) EXPECT_EQ(file_digest(remote.path() / f.filename()), file_digest(f)) << f;
}

// Two places and four batches give eight runs of each test above. The sizes 1023, 1024 and 1025
// lie just below, on and just above a 1 KiB border, and the zero at the start of "several" checks
// that an empty file does not end the batch early.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Transfers,
    ::testing::Combine(::testing::Values(Where::Local, Where::Ssh),
                       ::testing::Values(Batch{"empty", {0}}, Batch{"one_byte", {1}},
                                         Batch{"ten_megabytes", {10u << 20}},
                                         Batch{"several", {0, 1, 1023, 1024, 1025, 70000, 300000}})),
    [](const auto& p) { return where_name(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name; });

// The answer lists a file whose name is taken, then a folder, then a new file. Neither of the
// first two may keep b.txt from arriving, and the taken name must be reported and left alone.
TEST(Zmodem, UploadThroughTheChooserAndAnExistingFileIsSkipped) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  auto a = local.write("a.txt", "new a\n");
  auto b = local.write("b.txt", "new b\n");
  remote.write("a.txt", "old a\n");
  Shell sh(remote.path());
  sh.on_choose = [&](bool download) {
    EXPECT_FALSE(download);
    sh.engine().answer_zmodem_choice({zmodem::control::Upload{{a, local.path(), b}}});
  };
  sh.type("rz");
  // b.txt is last in the list, so once it is complete the fate of a.txt has been settled and its
  // line can be looked for without waiting.
  ASSERT_TRUE(sh.shows("b.txt  100%")) << sh.text();
  EXPECT_TRUE(sh.settles());
  auto text = sh.text();
  EXPECT_NE(text.find("a.txt  Skipped: the other end already has a file with this name"), std::string::npos) << text;
  EXPECT_EQ(sh.choosers, 1);
  std::ifstream old(remote.path() / "a.txt");
  EXPECT_EQ(base::read_rest(old), "old a\n");
  EXPECT_TRUE(fs::exists(remote.path() / "b.txt"));
}

// Both report.txt and report (1).txt are taken here, so the arriving report.txt has to become
// report (2).txt, directly in the chosen folder although its sent name begins with "../". The "--"
// makes sz read -rf as a file name and not as options.
TEST(Zmodem, DownloadNamesStayInTheFolderAndNeverOverwrite) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("report.txt", "third\n");
  remote.write("-rf", "dash\n");
  local.write("report.txt", "first\n");
  local.write("report (1).txt", "second\n");
  Shell sh(remote.path());
  sh.download_into(local.path());
  // sz sends the name as given, with its folder part.
  sh.type("sz ../" + remote.path().filename().string() + "/report.txt -- -rf");
  ASSERT_TRUE(sh.shows("Downloaded", 2)) << sh.text();
  EXPECT_TRUE(sh.settles());
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return base::read_rest(in);
  };
  EXPECT_EQ(read(local.path() / "report.txt"), "first\n");
  EXPECT_EQ(read(local.path() / "report (1).txt"), "second\n");
  EXPECT_EQ(read(local.path() / "report (2).txt"), "third\n");
  // The leading dash is replaced, so the file is found as _rf and no -rf exists beside it.
  EXPECT_EQ(read(local.path() / "_rf"), "dash\n");
  EXPECT_FALSE(fs::exists(local.path() / "-rf"));
}

// Closing the chooser without a folder must also end sz on the other side, otherwise the shell
// would stay blocked by it.
TEST(Zmodem, DismissingTheChooserCancelsTheSender) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("x.bin", random_bytes(5000, 3));
  Shell sh(remote.path());
  sh.on_choose = [&](bool) { sh.engine().answer_zmodem_choice({zmodem::control::Dismissed{}}); };
  sh.type("sz x.bin; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(sh.shows("Cancelled")) << sh.text();
  // Waits for any exit status, which proves that sz has ended; the next check then rules out 0,
  // since a cancelled sz must not report success.
  ASSERT_TRUE(sh.shows("sz-rc=")) << sh.text();
  EXPECT_EQ(sh.text().find("sz-rc=0"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(local.path()));
}

// Voluntary and forced switches of this process's threads that the kernel knows by `name`.
long switches_of(const std::string& name) {
  long sum = 0;
  // Linux lists each thread of the process as a folder here, with its name in comm and its
  // counters in status. Threads that share the name are added together.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line != name) continue;
    std::ifstream status(task.path() / "status");
    // Two rows match, voluntary_ctxt_switches and nonvoluntary_ctxt_switches. With the values 12
    // and 3 they add 15 to the sum; stol skips the blank after the colon.
    for (std::string row; std::getline(status, row);)
      if (row.find("ctxt_switches:") != std::string::npos) sum += std::stol(row.substr(row.find(':') + 1));
  }
  return sum;
}

// The user may take a while to pick a folder: meanwhile the parser sleeps, and the answer
// still reaches the transfer at once.
TEST(Zmodem, AnOpenChooserKeepsTheParserAsleepAndItsAnswerGoesThrough) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("x.bin", random_bytes(5000, 4));
  Shell sh(remote.path());
  bool asked = false;
  // The callback only notes the question and leaves it open; the answer is given further down,
  // after the quiet time has been measured.
  sh.on_choose = [&](bool download) {
    EXPECT_TRUE(download);
    asked = true;
  };
  sh.type("sz x.bin; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(pump_until(
      sh.engine(), [&] { return asked; }, 60s))
      << sh.text();
  // The name must have the form the kernel reports, which Linux limits to 15 characters, or
  // switches_of would match no thread and its sum of 0 would let the check pass.
  const std::string parser = base::kernel_thread_name("terminal-parser");
  // The condition is never true, so this runs for its full 200 ms and lets the work around the
  // question die down before counting starts.
  pump_until(
      sh.engine(), [] { return false; }, 200ms);
  const long before = switches_of(parser);
  pump_until(
      sh.engine(), [] { return false; }, 1s);
  // A few stray switches are tolerated, but a parser polling every 100 ms would add about ten in
  // this second and fail.
  EXPECT_LE(switches_of(parser) - before, 3) << "the parser woke on a timer";
  sh.engine().answer_zmodem_choice({zmodem::control::Download{local.path()}});
  ASSERT_TRUE(sh.shows("sz-rc=0")) << sh.text();
  EXPECT_EQ(file_digest(local.path() / "x.bin"), file_digest(remote.path() / "x.bin"));
}

class BothEnds : public ::testing::TestWithParam<Where> {};

TEST_P(BothEnds, CtrlCDuringADownloadCancelsItAndLeavesNoPartialFile) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  // Sparse: long enough to be cancelled in the middle, without taking disk space.
  fs::resize_file(remote.write("big.bin", ""), 1ull << 30);
  auto owner = shell_in(GetParam(), remote.path());
  Shell& sh = *owner;
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  sh.type("sz big.bin; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(pump_until(
      sh.engine(),
      [&] {
        std::error_code ec;
        // While the file does not exist, file_size returns the largest value of its type, which is
        // above 0, so the error code has to be checked too. Being true means that some data has
        // reached the disk and the cancel falls inside the transfer.
        return fs::file_size(local.path() / "big.bin", ec) > 0 && !ec;
      },
      60s));
  // The byte Ctrl+C sends, written as keyboard input would be.
  sh.engine().write_input("\x03");
  ASSERT_TRUE(sh.shows("Cancelled")) << sh.text();
  ASSERT_TRUE(sh.shows("sz-rc=")) << sh.text();
  EXPECT_TRUE(sh.settles());
  // The wait above saw the partial file under this same name, so its absence shows that the cancel
  // removed it.
  EXPECT_FALSE(fs::exists(local.path() / "big.bin"));
  ASSERT_TRUE(sh.prompt_back()) << sh.text();
  sh.type("echo \"still-\"\"here\"");
  EXPECT_TRUE(sh.shows("still-here")) << sh.text();
}

TEST_P(BothEnds, ARelayThatFlipsBytesEndsTheDownloadAsCorrupt) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("data.bin", random_bytes(2u << 20, 8));
  // Every 20th byte past the file's offer: sz shrinks its subpackets after repeated
  // errors, and with sparser flips one would come through whole now and then, reset the
  // error count and let the download creep on for minutes instead of failing.
  remote.write("flip.py", flip_script(200, 20));
  auto owner = shell_in(GetParam(), remote.path());
  Shell& sh = *owner;
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  sh.type("sz data.bin | /usr/bin/python3 flip.py; echo \"relay-\"\"done\"");
  // Only the message about corrupted data is accepted here; a download that merely stalls would
  // run into the 90 second limit.
  ASSERT_TRUE(sh.shows("Transfer failed: the data arrived corrupted.", 1, 90s)) << sh.text();
  EXPECT_TRUE(sh.settles(30s));
  EXPECT_FALSE(fs::exists(local.path() / "data.bin"));
}

INSTANTIATE_TEST_SUITE_P(Shells, BothEnds, ::testing::Values(Where::Local, Where::Ssh),
                         [](const auto& p) { return where_name(p.param); });

TEST(Zmodem, TheSenderCancellingEndsTheDownload) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  Shell sh(remote.path());
  // The shell must be at its prompt before the line below switches the terminal to raw mode.
  ASSERT_TRUE(sh.prompt_back());
  sh.download_into(local.path());
  // A sender that opens a session and then gives up with the cancel sequence, in two writes.
  sh.type(
      "stty raw -echo; printf '**\\030B00000000000000\\r\\212\\021'; sleep 1; printf '\\030\\030\\030'; "
      "sleep 0.2; printf '\\030\\030\\b\\b'; stty sane; echo \"done-\"\"waiting\"");
  // ZMODEM takes five CAN bytes in a row as a cancel. Three come first and two follow 0.2 seconds
  // later, so the count has to carry over from one write to the next.
  ASSERT_TRUE(sh.shows("The other end cancelled the transfer.")) << sh.text();
  ASSERT_TRUE(sh.shows("done-waiting")) << sh.text();
  EXPECT_TRUE(sh.settles());
  // The sender opened a session but offered no file, so nothing may have been created.
  EXPECT_TRUE(fs::is_empty(local.path()));
}

// The relay damages what the engine sends, so rz keeps finding errors. The input of rz is a pipe
// here, which is why the typed line sets the terminal raw with stty before the pipeline and
// restores it after.
TEST(Zmodem, ARelayThatFlipsBytesEndsTheUploadAsGarbled) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  auto file = local.write("data.bin", random_bytes(1u << 20, 9));
  remote.write("flip.py", flip_script(3000, 700));
  Shell sh(remote.path());
  ASSERT_TRUE(sh.shows("$ "));
  // rz reads what we send through the relay.
  sh.type("stty raw -echo; /usr/bin/python3 flip.py | rz; stty sane; echo \"relay-\"\"done\"");
  sh.on_choose = [&](bool) { sh.engine().answer_zmodem_choice({zmodem::control::Upload{{file}}}); };
  ASSERT_TRUE(sh.shows("Transfer failed: ", 1, 120s)) << sh.text();
  auto text = sh.text();
  // Either ending is right: the engine may give up because the data keeps being refused, or
  // because no usable answer comes any more.
  EXPECT_TRUE(text.find("never arrived intact") != std::string::npos ||
              text.find("stopped answering") != std::string::npos)
      << text;
}

// The receiver is played by printf, so the moment of the cancel is fixed: one second after the
// opening, which is what makes the engine ask for files.
TEST(Zmodem, TheReceiverCancellingEndsAnUploadOverSsh) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  const auto file = local.write("up.bin", random_bytes(300000, 4));
  Shell sh(testing::PeerTerminal::Ssh{}, remote.path());
  ASSERT_TRUE(sh.ready);
  sh.on_choose = [&](bool download) {
    EXPECT_FALSE(download);
    sh.engine().answer_zmodem_choice({zmodem::control::Upload{{file}}});
  };
  // A receiver that asks for files (rz's own opening) and then gives up with the cancel
  // sequence; what was sent meanwhile is drained so that the shell does not read it.
  sh.type(
      "stty raw -echo; printf '**\\030B0100000023be50\\r\\212\\021'; sleep 1; "
      "printf '\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b'; "
      "timeout 1 cat >/dev/null; stty sane; echo \"receiver-\"\"gone\"");
  ASSERT_TRUE(sh.shows("The other end cancelled the transfer.")) << sh.text();
  ASSERT_TRUE(sh.shows("receiver-gone")) << sh.text();
  EXPECT_TRUE(sh.settles());
  // The opening raises one chooser, and nothing that follows the cancel may raise a second.
  EXPECT_EQ(sh.choosers, 1);
  // No file may be reported as uploaded, since the receiver stored nothing.
  EXPECT_EQ(sh.text().find("Uploaded"), std::string::npos);
}

}  // namespace
}  // namespace korvane::terminal
