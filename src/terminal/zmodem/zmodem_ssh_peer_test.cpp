// ZMODEM against lrzsz's sz and rz on the other end of a real SSH terminal: the loopback
// sshd's login shell, through the SSH transport and the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "terminal/peer_terminal.h"
#include "terminal/zmodem/peer_files.h"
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

// The remote folder is a folder of this machine: the sshd runs here.
class SshShell {
 public:
  // Installs the event handler before waiting for the login, then moves the login shell into the
  // remote folder, where sz finds its relative names and rz saves its files.
  explicit SshShell(const fs::path& remote) {
    term.on_event = [this](const TerminalUiEvent& e) {
      auto* choose = std::get_if<engine_event::ZmodemChoose>(&e);
      if (!choose) return;
      ++choosers;
      if (on_choose) on_choose(choose->download);
    };
    // Kept in a member because gtest's ASSERT macros cannot be used in a constructor; each test
    // asserts it first and stops there if the login failed.
    ready = term.ready();
    EXPECT_TRUE(ready) << all_text(*term.engine) << term.server_log();
    term.type("cd '" + remote.string() + "' && echo in-""folder");
    EXPECT_TRUE(term.shows("in-folder"));
  }
  TerminalEngine& engine() { return *term.engine; }
  void type(std::string_view line) { term.type(line); }
  // Waits twice as long by default as the local shell's tests do.
  bool shows(std::string_view text, std::size_t times = 1, std::chrono::milliseconds limit = 120s) {
    return term.shows(text, times, limit);
  }
  bool settles(std::chrono::milliseconds limit = 60s) {
    return pump_until(engine(), [&] { return !engine().zmodem_busy(); }, limit);
  }
  // Relies on a prompt that shows as a lone "$" at the very end of the text. The size check keeps
  // t.size() - 2 from wrapping around.
  bool prompt_back() {
    return pump_until(engine(), [&] {
      auto t = all_text(engine());
      return t.size() >= 2 && t.compare(t.size() - 2, 2, "|$") == 0;
    }, 30s);
  }
  void download_into(const fs::path& folder) {
    // Set this before typing sz: without a handler the choice is counted but stays unanswered.
    on_choose = [this, folder](bool download) {
      EXPECT_TRUE(download);
      engine().answer_zmodem_choice({zmodem::control::Download{folder}});
    };
  }

  // First member, so it is constructed before on_choose and destroyed after it. The handler it
  // holds is installed in the constructor's body, when the other members exist.
  testing::PeerTerminal term{testing::PeerTerminal::Ssh{}};
  bool ready = false;
  std::function<void(bool)> on_choose;
  int choosers = 0;
};

// The unnamed namespace keeps this type apart from the one of the same name in the local shell's
// tests.
struct Batch {
  const char* name;
  std::vector<std::size_t> sizes;
};

// The suite has a name of its own, as gtest does not accept two fixture classes under one suite
// name in a program.
class SshTransfers : public ::testing::TestWithParam<Batch> {};

TEST_P(SshTransfers, DownloadWithSzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::string cmd = "sz";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < GetParam().sizes.size(); ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    remote.write(names.back(), random_bytes(GetParam().sizes[i], unsigned(i + 11)));
    cmd += " " + names.back();
  }
  SshShell sh(remote.path());
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  // The quotes split the marker in the echoed command line, so "sz-rc=0" matches only what echo
  // prints after sz has ended.
  sh.type(cmd + "; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(sh.shows("Downloaded", names.size())) << all_text(sh.engine());
  ASSERT_TRUE(sh.shows("sz-rc=0")) << all_text(sh.engine());
  EXPECT_TRUE(sh.settles());
  EXPECT_EQ(sh.choosers, 1);
  for (auto& n : names) EXPECT_EQ(file_digest(local.path() / n), file_digest(remote.path() / n)) << n;
}

TEST_P(SshTransfers, UploadToRzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < GetParam().sizes.size(); ++i)
    files.push_back(local.write("u" + std::to_string(i) + ".bin", random_bytes(GetParam().sizes[i], unsigned(i + 21))));
  SshShell sh(remote.path());
  ASSERT_TRUE(sh.ready);
  // The files are given ahead and the test types no rz, so the call itself has to start the
  // receiver over SSH.
  ASSERT_TRUE(sh.engine().start_zmodem_upload(files));
  ASSERT_TRUE(sh.shows("Uploaded", files.size())) << all_text(sh.engine());
  EXPECT_TRUE(sh.settles());
  // Nothing is typed until the prompt is back, since rz drops input typed before it has restored
  // the terminal.
  ASSERT_TRUE(sh.prompt_back()) << all_text(sh.engine());
  sh.type("echo \"after-\"\"upload\"");
  ASSERT_TRUE(sh.shows("after-upload")) << all_text(sh.engine());
  for (auto& f : files) EXPECT_EQ(file_digest(remote.path() / f.filename()), file_digest(f)) << f;
}

// The last batch sends five files, 371025 bytes in all, in one session, beginning with an empty
// one.
INSTANTIATE_TEST_SUITE_P(Sizes, SshTransfers,
                         ::testing::Values(Batch{"empty", {0}}, Batch{"one_byte", {1}},
                                           Batch{"ten_megabytes", {10u << 20}},
                                           Batch{"several", {0, 1, 1024, 70000, 300000}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SshZmodem, CtrlCDuringADownloadCancelsItAndLeavesNoPartialFile) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  // Sparse: long enough to be cancelled in the middle, without taking disk space.
  fs::resize_file(remote.write("big.bin", ""), 1ull << 30);
  // big.bin is 1 GiB long (1 << 30 bytes), all of it reading as zeros.
  SshShell sh(remote.path());
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  sh.type("sz big.bin; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(pump_until(sh.engine(), [&] {
    std::error_code ec;
    // On an error, file_size returns the largest value, which is also greater than 0. While the
    // file does not exist yet, only !ec keeps the wait going.
    return fs::file_size(local.path() / "big.bin", ec) > 0 && !ec;
  }, 60s));
  sh.engine().write_input("\x03");
  ASSERT_TRUE(sh.shows("Cancelled")) << all_text(sh.engine());
  // The status is left open: the marker shows that sz has ended, whatever it returned.
  ASSERT_TRUE(sh.shows("sz-rc=")) << all_text(sh.engine());
  EXPECT_TRUE(sh.settles());
  EXPECT_FALSE(fs::exists(local.path() / "big.bin"));
  ASSERT_TRUE(sh.prompt_back()) << all_text(sh.engine());
  // A cancelled transfer must leave the SSH session usable, not just close the file.
  sh.type("echo \"still-\"\"here\"");
  EXPECT_TRUE(sh.shows("still-here")) << all_text(sh.engine());
}

TEST(SshZmodem, TheReceiverCancellingEndsTheUpload) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  const auto file = local.write("up.bin", random_bytes(300000, 4));
  SshShell sh(remote.path());
  ASSERT_TRUE(sh.ready);
  // The typed header is a ZRINIT, which a receiver sends, so the choice must be for an upload.
  sh.on_choose = [&](bool download) {
    EXPECT_FALSE(download);
    sh.engine().answer_zmodem_choice({zmodem::control::Upload{{file}}});
  };
  // A receiver that asks for files (rz's own opening) and then gives up with the cancel
  // sequence; what was sent meanwhile is drained so that the shell does not read it.
  sh.type("stty raw -echo; printf '**\\030B0100000023be50\\r\\212\\021'; sleep 1; "
          "printf '\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b'; "
          "timeout 1 cat >/dev/null; stty sane; echo \"receiver-\"\"gone\"");
  // In the header 0100000023be50, 01 is the type, 00000023 the flags and be50 the CRC. ZF0 is the
  // last flag byte: 0x23 is kCanFdx | kCanOvio | kCanFc32. The ten CANs and ten backspaces after
  // it are the same bytes as kAbortSequence.
  ASSERT_TRUE(sh.shows("The other end cancelled the transfer.")) << all_text(sh.engine());
  ASSERT_TRUE(sh.shows("receiver-gone")) << all_text(sh.engine());
  EXPECT_TRUE(sh.settles());
  EXPECT_EQ(sh.choosers, 1);
  // The 300000 bytes may have been partly or wholly sent by then, but the file must not be
  // reported as uploaded.
  EXPECT_EQ(all_text(sh.engine()).find("Uploaded"), std::string::npos);
}

TEST(SshZmodem, ARelayThatFlipsBytesEndsTheDownloadAsCorrupt) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("data.bin", random_bytes(2u << 20, 8));
  remote.write("flip.py", flip_script(0, 300));
  SshShell sh(remote.path());
  ASSERT_TRUE(sh.ready);
  sh.download_into(local.path());
  // The relay stands between sz and the terminal, so the damage is in the data sent here, not in
  // the answers to sz.
  sh.type("sz data.bin | /usr/bin/python3 flip.py; echo \"relay-\"\"done\"");
  ASSERT_TRUE(sh.shows("Transfer failed: the data arrived corrupted.")) << all_text(sh.engine());
  EXPECT_TRUE(sh.settles());
  // Data that failed its check must not stay behind under the file's name.
  EXPECT_FALSE(fs::exists(local.path() / "data.bin"));
}

}  // namespace
}  // namespace korvane::terminal
