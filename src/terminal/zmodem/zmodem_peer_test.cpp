// ZMODEM against lrzsz's sz and rz, run in a real shell in a pty through the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/test_transport.h"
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

// Runs ZMODEM transfers between the terminal engine and the real sz and rz programs in a local
// bash. Shell owns an engine in a pty: a test types a command, the engine notices the transfer and
// asks for a choice, on_choose answers it, and the test then watches the screen text and compares
// the files on both sides. The remote folder is the shell's working directory and the local one
// stands for the user's side. Waiting is done by pumping the engine until a condition holds, so
// on_choose has to be in place before that pumping delivers the choice.
class Shell {
 public:
  explicit Shell(const fs::path& cwd) {
    // The tests look for English texts such as "Downloaded" and "Cancelled", so the locale is set
    // before the engine exists.
    i18n::set_current_locale_value(i18n::Locale::En);
    engine = std::make_unique<TerminalEngine>(std::make_shared<LocalShellFactory>(
        LocalShellLaunch{"bash --norc --noprofile", cwd.string(), std::nullopt}));
    engine->on_ui_event = [this](const TerminalUiEvent& e) {
      // Other UI events are ignored; get_if gives null for them.
      auto* choose = std::get_if<engine_event::ZmodemChoose>(&e);
      if (!choose) return;
      ++choosers;
      if (on_choose) on_choose(choose->download);
    };
    // Typing starts only once the session runs. The prompt set next is what prompt_back() looks
    // for, and LC_ALL=C keeps the messages of the shell's programs untranslated.
    EXPECT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Running; }));
    type("PS1='$ '; export LC_ALL=C");
  }
  // The session is told to close and its threads get up to 10 s to end before any member goes.
  // on_choose is declared after engine and is therefore destroyed before it.
  ~Shell() {
    engine->begin_closing();
    EXPECT_TRUE(engine->wait_session_threads(10s));
  }
  void type(std::string_view line) { engine->write_input(std::string(line) + "\r"); }
  // Counts occurrences in the whole text, so output from earlier steps counts too. A batch passes
  // its number of files as `times` to wait for one message per file.
  bool shows(std::string_view text, std::size_t times = 1, std::chrono::milliseconds limit = 60s) {
    return pump_until(*engine, [&] { return testing::count_of(all_text(*engine), text) >= times; }, limit);
  }
  bool settles(std::chrono::milliseconds limit = 60s) {
    return pump_until(*engine, [&] { return !engine->zmodem_busy(); }, limit);
  }
  // The prompt is back: rz has restored the terminal (which drops input typed before).
  bool prompt_back() {
    // Only the last two characters count, so a prompt with output after it does not match. Without
    // the size check, t.size() - 2 would wrap around on a shorter text and compare would throw.
    return pump_until(*engine, [&] {
      auto t = all_text(*engine);
      return t.size() >= 2 && t.compare(t.size() - 2, 2, "|$") == 0;
    });
  }
  void download_into(const fs::path& folder) {
    // The folder is captured by value, since the handler runs long after this call has returned.
    on_choose = [this, folder](bool download) {
      EXPECT_TRUE(download);
      engine->answer_zmodem_choice({zmodem::control::Download{folder}});
    };
  }

  std::unique_ptr<TerminalEngine> engine;
  std::function<void(bool)> on_choose;
  int choosers = 0;
};

// One run of the parameterized tests: the name becomes the suffix of the test's name, so it may
// hold only letters, digits and underscores, and each size makes one file.
struct Batch {
  const char* name;
  std::vector<std::size_t> sizes;
};

class Transfers : public ::testing::TestWithParam<Batch> {};

TEST_P(Transfers, DownloadWithSzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < GetParam().sizes.size(); ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    remote.write(names.back(), random_bytes(GetParam().sizes[i], unsigned(i + 1)));
  }
  Shell sh(remote.path());
  sh.download_into(local.path());
  std::string cmd = "sz";
  for (auto& n : names) cmd += " " + n;
  // The quotes split the marker: the echoed command line reads sz-""rc=, so "sz-rc=0" can come
  // only from echo's output, once sz has ended with status 0.
  sh.type(cmd + "; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(sh.shows("Downloaded", names.size())) << all_text(*sh.engine);
  ASSERT_TRUE(sh.shows("sz-rc=0")) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  // The folder is asked for once per session, not once per file: the batch of seven files also
  // gives one chooser.
  EXPECT_EQ(sh.choosers, 1);
  for (auto& n : names) EXPECT_EQ(file_digest(local.path() / n), file_digest(remote.path() / n)) << n;
  // The closing "OO" of sz is not shown.
  EXPECT_EQ(all_text(*sh.engine).find("OO"), std::string::npos) << all_text(*sh.engine);
}

TEST_P(Transfers, UploadToRzKeepsEveryByte) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < GetParam().sizes.size(); ++i)
    files.push_back(local.write("u" + std::to_string(i) + ".bin", random_bytes(GetParam().sizes[i], unsigned(i + 7))));
  Shell sh(remote.path());
  ASSERT_TRUE(sh.shows("$ "));
  // The test types no rz itself; this call alone has to get the receiver going in the shell.
  ASSERT_TRUE(sh.engine->start_zmodem_upload(files));
  ASSERT_TRUE(sh.shows("Uploaded", files.size())) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  EXPECT_EQ(sh.choosers, 0) << "files given ahead need no chooser";
  ASSERT_TRUE(sh.prompt_back()) << all_text(*sh.engine);
  // Shows that the shell reads input again after the transfer. The marker is split so that its own
  // echo does not match.
  sh.type("echo \"after-\"\"upload\"");
  ASSERT_TRUE(sh.shows("after-upload")) << all_text(*sh.engine);
  for (auto& f : files) EXPECT_EQ(file_digest(remote.path() / f.filename()), file_digest(f)) << f;
}

// Covers a file without data, a single byte, 10 MiB (10 << 20 = 10485760 bytes) and a batch with
// sizes just below, at and above 1024, which starts with an empty file.
INSTANTIATE_TEST_SUITE_P(Sizes, Transfers,
                         ::testing::Values(Batch{"empty", {0}}, Batch{"one_byte", {1}},
                                           Batch{"ten_megabytes", {10u << 20}},
                                           Batch{"several", {0, 1, 1023, 1024, 1025, 70000, 300000}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Zmodem, UploadThroughTheChooserAndAnExistingFileIsSkipped) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  auto a = local.write("a.txt", "new a\n");
  auto b = local.write("b.txt", "new b\n");
  remote.write("a.txt", "old a\n");
  Shell sh(remote.path());
  sh.on_choose = [&](bool download) {
    // rz on the far side receives, so from here it is an upload.
    EXPECT_FALSE(download);
    // The pick holds a folder between the two files; it must not keep b.txt from being sent.
    sh.engine->answer_zmodem_choice({zmodem::control::Upload{{a, local.path(), b}}});
  };
  sh.type("rz");
  // b.txt is last in the pick, so its full progress line means that a.txt has been dealt with
  // already.
  ASSERT_TRUE(sh.shows("b.txt  100%")) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  auto text = all_text(*sh.engine);
  EXPECT_NE(text.find("a.txt  Skipped: the other end already has a file with this name"), std::string::npos) << text;
  EXPECT_EQ(sh.choosers, 1);
  // Both versions of a.txt are six bytes long, so the content is compared; a size would not tell
  // them apart.
  std::ifstream old(remote.path() / "a.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), {}), "old a\n");
  EXPECT_TRUE(fs::exists(remote.path() / "b.txt"));
}

TEST(Zmodem, DownloadNamesStayInTheFolderAndNeverOverwrite) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("report.txt", "third\n");
  remote.write("-rf", "dash\n");
  // With report.txt and report (1).txt taken, the first free name for the download is report
  // (2).txt.
  local.write("report.txt", "first\n");
  local.write("report (1).txt", "second\n");
  Shell sh(remote.path());
  // In the command below, "--" ends the options, so sz takes -rf as a file name.
  sh.download_into(local.path());
  // sz sends the name as given, with its folder part.
  sh.type("sz ../" + remote.path().filename().string() + "/report.txt -- -rf");
  ASSERT_TRUE(sh.shows("Downloaded", 2)) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  EXPECT_EQ(read(local.path() / "report.txt"), "first\n");
  EXPECT_EQ(read(local.path() / "report (1).txt"), "second\n");
  EXPECT_EQ(read(local.path() / "report (2).txt"), "third\n");
  // The leading dash is replaced, so the saved name cannot be read as an option by a later
  // command.
  EXPECT_EQ(read(local.path() / "_rf"), "dash\n");
  EXPECT_FALSE(fs::exists(local.path() / "-rf"));
}

TEST(Zmodem, DismissingTheChooserCancelsTheSender) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("x.bin", random_bytes(5000, 3));
  Shell sh(remote.path());
  sh.on_choose = [&](bool) { sh.engine->answer_zmodem_choice({zmodem::control::Dismissed{}}); };
  sh.type("sz x.bin; echo \"sz-\"\"rc=$?\"");
  ASSERT_TRUE(sh.shows("Cancelled")) << all_text(*sh.engine);
  ASSERT_TRUE(sh.shows("sz-rc=")) << all_text(*sh.engine);
  // sz must notice the cancellation too: its exit status has to be something other than 0.
  EXPECT_EQ(all_text(*sh.engine).find("sz-rc=0"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(local.path()));
}

TEST(Zmodem, CtrlCDuringADownloadCancelsItAndLeavesNoPartialFile) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  // Data from /dev/urandom through a pipe would not be seekable; a big file is enough.
  remote.write("big.bin", random_bytes(64u << 20, 5));
  Shell sh(remote.path());
  sh.download_into(local.path());
  sh.type("sz big.bin; echo \"sz-\"\"rc=$?\"");
  // Waits until part of the 64 MiB has been written, so that the Ctrl+C lands in the middle of the
  // transfer and there is a partial file to remove.
  ASSERT_TRUE(pump_until(*sh.engine, [&] { return fs::exists(local.path() / "big.bin") &&
                                                  fs::file_size(local.path() / "big.bin") > 0; }, 30s));
  // 0x03 is what the Ctrl+C key sends; it goes in through the same call as typed text.
  sh.engine->write_input("\x03");
  ASSERT_TRUE(sh.shows("Cancelled")) << all_text(*sh.engine);
  ASSERT_TRUE(sh.shows("sz-rc=")) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  EXPECT_FALSE(fs::exists(local.path() / "big.bin"));
  ASSERT_TRUE(sh.prompt_back()) << all_text(*sh.engine);
  sh.type("echo \"still-\"\"here\"");
  EXPECT_TRUE(sh.shows("still-here")) << all_text(*sh.engine);
}

TEST(Zmodem, TheSenderCancellingEndsTheDownload) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  Shell sh(remote.path());
  ASSERT_TRUE(sh.prompt_back());
  sh.download_into(local.path());
  // A sender that opens a session and then gives up with the cancel sequence, in two writes.
  sh.type("stty raw -echo; printf '**\\030B00000000000000\\r\\212\\021'; sleep 1; printf '\\030\\030\\030'; "
          "sleep 0.2; printf '\\030\\030\\b\\b'; stty sane; echo \"done-\"\"waiting\"");
  // The header is a ZRQINIT: type 00, four zero bytes and CRC 0000. Of the five CANs (octal 030),
  // three come in the first write and two 0.2 s later, so the count has to carry over from one
  // chunk to the next.
  ASSERT_TRUE(sh.shows("The other end cancelled the transfer.")) << all_text(*sh.engine);
  ASSERT_TRUE(sh.shows("done-waiting")) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles());
  EXPECT_TRUE(fs::is_empty(local.path()));
}

TEST(Zmodem, ARelayThatFlipsBytesEndsTheDownloadAsCorrupt) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  remote.write("data.bin", random_bytes(2u << 20, 8));
  remote.write("flip.py", flip_script(0, 300));
  Shell sh(remote.path());
  sh.download_into(local.path());
  // Only sz's output passes through the relay. sz still reads from the terminal, so the answers
  // reach it unchanged.
  sh.type("sz data.bin | python3 flip.py; echo \"relay-\"\"done\"");
  ASSERT_TRUE(sh.shows("Transfer failed: the data arrived corrupted.", 1, 90s)) << all_text(*sh.engine);
  EXPECT_TRUE(sh.settles(30s));
  EXPECT_FALSE(fs::exists(local.path() / "data.bin"));
}

TEST(Zmodem, ARelayThatFlipsBytesEndsTheUploadAsGarbled) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  auto file = local.write("data.bin", random_bytes(1u << 20, 9));
  remote.write("flip.py", flip_script(3000, 700));
  Shell sh(remote.path());
  ASSERT_TRUE(sh.shows("$ "));
  // rz reads what we send through the relay.
  sh.type("stty raw -echo; python3 flip.py | rz; stty sane; echo \"relay-\"\"done\"");
  sh.on_choose = [&](bool) { sh.engine->answer_zmodem_choice({zmodem::control::Upload{{file}}}); };
  // The common prefix is awaited first; the reason after it may be either of the two below,
  // depending on how the damage ends the exchange.
  ASSERT_TRUE(sh.shows("Transfer failed: ", 1, 120s)) << all_text(*sh.engine);
  auto text = all_text(*sh.engine);
  EXPECT_TRUE(text.find("never arrived intact") != std::string::npos ||
              text.find("stopped answering") != std::string::npos)
      << text;
}

}  // namespace
}  // namespace korvane::terminal
