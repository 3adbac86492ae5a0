// The korvane command under bash against the real program on a private X server, with a
// loopback sshd as the host: what a user or an agent in a shell sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <nlohmann/json.hpp>

#include "app/system_hotkey/testing/x11_test_server.h"
#include "base/atomic_file.h"
#include "testsupport/keyring.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::cli {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Separate streams: what the command wrote where, and its exit code.
struct Shell {
  int code = -1;
  std::string out;
  std::string err;
};

class CommandAgainstTheApp : public testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KORVANE_BINARY_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    build_ = build;
    ASSERT_TRUE(x_.running()) << "no Xvfb";
    // The app lock's record lives in the keychain: until it is read the app serves nothing.
    ASSERT_TRUE(keyring_.ready());
  }

  void write_settings(bool cli_enabled) {
    std::ofstream(data_.path() / "settings.json")
        << R"({"local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ""}, "analytics": {"enabled": false},)"
           R"( "language": "en", "window": {"confirm_quit": false}, "external_cli": {"enabled": )"
        << (cli_enabled ? "true" : "false") << "}}";
  }

  std::vector<std::string> env() const {
    return {"QT_QPA_PLATFORM=xcb",
            "DISPLAY=" + x_.display(),
            "KORVANE_DATA_DIR=" + data_.path().string(),
            "XDG_RUNTIME_DIR=" + runtime_.path().string(),
            "HOME=" + home_.path().string(),
            "LANG=C.UTF-8",
            "LANGUAGE=",
            "LC_ALL=",
            "SSH_AUTH_SOCK=" + (home_.path() / "no-agent").string(),
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::unique_ptr<testsupport::ChildProcess> start_app() {
    return std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{(build_ / "korvane").string()},
                                                       logs_.path() / "app.log", env());
  }
  std::string app_log() const { return base::read_file(logs_.path() / "app.log").value_or(""); }

  // One line of bash with the command on its PATH, stdout and stderr kept apart.
  Shell bash(const std::string& line) {
    const fs::path out = logs_.path() / "out", err = logs_.path() / "err";
    const std::string script =
        "PATH=" + home_.path().string() + "/bin:$PATH; " + line + " >" + out.string() + " 2>" + err.string();
    auto r = testsupport::run({"bash", "-c", script}, 60s, env());
    return {r.exit_code, base::read_file(out).value_or(""), base::read_file(err).value_or("")};
  }

  // The line with `input` as its stdin, as a shell redirect gives it.
  Shell bash_fed(const std::string& line, const std::string& input) {
    const fs::path in = logs_.path() / "in.json";
    std::ofstream(in, std::ios::trunc) << input;
    return bash(line + " <" + in.string());
  }

  // Waits until the app's socket answers anything but "not running".
  bool wait_for_app() {
    return testsupport::wait_until(
        [&] { return bash("korvane hosts list").err.find("[not_running]") == std::string::npos; }, 60s);
  }

  // A loopback sshd whose commands run in a plain shell and whose terminal login gets
  // `interactive` without the user's start-up files; its key is the home's and it is trusted.
  std::unique_ptr<testsupport::SshdServer> start_sshd(const std::string& interactive) {
    testsupport::SshdOptions options;
    options.extra_config = {
        R"(ForceCommand if [ -n "$SSH_ORIGINAL_COMMAND" ]; then exec /bin/bash -c "$SSH_ORIGINAL_COMMAND"; )"
        "else exec " +
        interactive + "; fi"};
    // Under the forced command the subsystem runs as its program's path.
    options.sftp_subsystem = "/usr/lib/openssh/sftp-server";
    auto sshd = std::make_unique<testsupport::SshdServer>(options);
    fs::create_directories(home_.path() / ".ssh");
    fs::copy_file(sshd->client_key(), home_.path() / ".ssh" / "id_ed25519", fs::copy_options::overwrite_existing);
    fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << sshd->port() << " " << sshd->host_public_key();
    return sshd;
  }

  // The running app opens the sshd from a link, as a temporary host with a terminal tab;
  // gives the host's id, empty when it never showed.
  std::string open_from_link(const testsupport::SshdServer& sshd) {
    auto link = testsupport::run(
        {(build_ / "korvane").string(), "ssh://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port())}, 30s,
        env());
    if (link.exit_code != 0) return "";
    std::string id;
    app::hotkey::x11_test::Typist typist(x_.display());
    testsupport::wait_until(
        [&] {
          // The app asks before it connects to a host that a link names: the user says yes.
          typist.chord({0xff0d});
          Shell listed = bash("korvane hosts list");  // piped: JSON
          auto hosts = nlohmann::json::parse(listed.out, nullptr, false);
          if (!hosts.is_array() || hosts.empty()) return false;
          id = hosts[0]["id"].get<std::string>();
          return hosts[0]["temporary"] == true && hosts[0]["port"] == sshd.port();
        },
        30s);
    return id;
  }

  void link_command() {
    fs::create_directories(home_.path() / "bin");
    fs::create_symlink(build_ / "korvane-cli", home_.path() / "bin" / "korvane");
  }

  app::hotkey::x11_test::Xvfb x_{"1280x800x24"};
  testsupport::PrivateKeyring keyring_;
  testsupport::TempDir data_{"korvane-data"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::TempDir runtime_{"korvane-runtime"};
  testsupport::TempDir logs_{"korvane-logs"};
  fs::path build_;
};

TEST_F(CommandAgainstTheApp, ListsRunsAndRefusesAsAShellSeesIt) {
  // The command as the install puts it: a link named korvane on the shell's PATH.
  link_command();

  // What needs no app: the version, and a line the command does not know named first.
  Shell version = bash("korvane --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.starts_with("korvane ") && version.out.ends_with("\n") &&
              version.out.find('.') != std::string::npos)
      << version.out;
  for (const char* line : {"korvane frobnicate", "korvane hosts frob"}) {
    Shell unknown = bash(line);
    EXPECT_EQ(unknown.code, 2) << line;
    EXPECT_TRUE(unknown.err.starts_with("korvane: Unknown command: " + std::string(line).substr(8) + "\nUsage:"))
        << unknown.err;
  }
  // A misspelt option or a word too many is refused before any app is asked, not run as if
  // it were not there.
  const struct {
    const char* line;
    const char* first_line;
  } refused[] = {
      {"korvane hosts list --jsno", "korvane: Unknown option: --jsno\n"},
      {"korvane hosts delete abc --forse", "korvane: Unknown option: --forse\n"},
      {"korvane hosts list web", "Usage:\n"},
  };
  for (const auto& c : refused) {
    Shell wrong = bash(c.line);
    EXPECT_EQ(wrong.code, 2) << c.line;
    EXPECT_TRUE(wrong.err.starts_with(std::string(c.first_line))) << c.line << ": " << wrong.err;
    EXPECT_NE(wrong.err.find("Usage:\n"), std::string::npos) << c.line;
  }

  // No app: nothing ran.
  Shell none = bash("korvane hosts list");
  EXPECT_EQ(none.code, 255);
  EXPECT_TRUE(none.err.starts_with("[not_running] ")) << none.err;
  EXPECT_EQ(none.out, "");

  // The setting off: the app answers, but refuses.
  write_settings(false);
  {
    auto app = start_app();
    ASSERT_TRUE(wait_for_app()) << app_log();
    Shell off = bash("korvane hosts list");
    EXPECT_EQ(off.code, 255);
    EXPECT_TRUE(off.err.starts_with("[not_enabled] ")) << off.err;
  }

  write_settings(true);
  auto app = start_app();
  ASSERT_TRUE(wait_for_app()) << app_log();
  ASSERT_TRUE(testsupport::wait_until([&] { return bash("korvane hosts list").err.empty(); }, 30s))
      << bash("korvane hosts list").err << app_log();
  // Piped: JSON, an empty list for no hosts.
  EXPECT_EQ(bash("korvane hosts list").out, "[]\n");
  EXPECT_EQ(bash("korvane credentials list").out, "[]\n");
  struct Case {
    const char* name;
    std::string line;
    std::string err_start;
  };
  const Case cases[] = {
      {"unknown host", "korvane exec no-such-host true", "[host_not_found] No host has the ID no-such-host."},
      {"unknown credential", "korvane credentials show nope", "[credential_not_found] "},
      {"deleting an unknown credential", "korvane credentials delete nope", "[credential_not_found] "},
      {"deleting an unknown host", "korvane hosts delete nope --force", "[host_not_found] "},
      {"empty command", "korvane exec some-host ' '", "[bad_request] The command is empty."},
  };
  for (const auto& c : cases) {
    Shell r = bash(c.line);
    EXPECT_EQ(r.code, 255) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << c.name << ": " << r.err;
  }
  // The command's own texts follow the shell's language.
  Shell empty = bash("LANGUAGE=ja korvane exec some-host ' '");
  EXPECT_TRUE(empty.err.starts_with("[bad_request] ")) << empty.err;
  EXPECT_EQ(empty.err.find("The command is empty"), std::string::npos) << empty.err;

  ::kill(app->pid(), SIGTERM);
  app->wait_for(10s);
}

TEST_F(CommandAgainstTheApp, RunsOnAHostTheAppOpenedFromALink) {
  link_command();
  auto sshd_owner = start_sshd("/bin/bash --norc --noprofile -i");
  const testsupport::SshdServer& sshd = *sshd_owner;
  write_settings(true);
  auto app = start_app();
  ASSERT_TRUE(testsupport::wait_until([&] { return bash("korvane hosts list").err.empty(); }, 60s)) << app_log();
  const std::string id = open_from_link(sshd);
  ASSERT_FALSE(id.empty()) << app_log();
  app::hotkey::x11_test::Typist typist(x_.display());

  const std::string host = "korvane exec '" + id + "' ";
  struct Case {
    const char* name;
    std::string line;
    int code;
    std::string out;
    std::string err_part;  // found in stderr
  };
  const Case cases[] = {
      {"streams and exit 3", host + R"('echo out; echo err >&2; exit 3')", 3, "out\n", "err\n"},
      {"words joined as ssh joins them", host + "printf %s-%s a b", 0, "a-b", ""},
      {"a signal", host + "'kill -TERM $$'", 143, "", "korvane: The remote command was killed by signal TERM."},
      {"script on stdin", "printf '%s\\n' 'echo \"$((6*7))\" | tr 4 x' | " + host + "--stdin", 0, "x2\n", ""},
      {"unknown key", "korvane exec no-such-host true", 255, "", "[host_not_found] No host has the ID no-such-host."},
  };
  for (const auto& c : cases) {
    Shell r = bash(c.line);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << c.name << ": " << r.err;
  }

  // The remote command's words, dashes and all, reach the host as ssh's own client passes
  // them: joined by spaces, after the host or after "--".
  const std::string ssh = "ssh -F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile='" +
                          (data_.path() / "known_hosts").string() + "' -i '" +
                          (home_.path() / ".ssh" / "id_ed25519").string() + "' -p " + std::to_string(sshd.port()) +
                          " " + sshd.user() + "@127.0.0.1 ";
  const char* const words[] = {
      "df -h --output=target /",    "printf %s: -q root --json",           "echo --json",
      "echo --terminal --stdin -h", "grep -c -e root /etc/passwd",         "-- echo -- --json",
      "sh -c 'echo \"[$0]\"' x",    "ls -d --color=never /no-such-folder",
  };
  for (const char* w : words) {
    const Shell by_ssh = bash(ssh + w);
    const Shell by_us = bash(host + w);
    EXPECT_EQ(by_us.code, by_ssh.code) << w << ": " << by_us.err;
    EXPECT_EQ(by_us.out, by_ssh.out) << w << ": " << by_us.err;
    EXPECT_FALSE(by_ssh.out.empty() && by_ssh.err.empty()) << w << ": ssh ran nothing: " << by_ssh.err;
  }

  // In the terminal tab the link opened: typed there, its standard error joined to its
  // output, and where it ran told with --json.
  const std::string in_tab = host + "--terminal ";
  Shell typed;
  EXPECT_TRUE(testsupport::wait_until(
      [&] {
        typed = bash(in_tab + R"('echo "a  b"; echo err >&2; exit 7')");
        return !typed.err.starts_with("[no_terminal] ");
      },
      20s));
  EXPECT_EQ(typed.code, 7) << typed.err;
  EXPECT_EQ(typed.out, "a  b\nerr\n") << typed.err;
  Shell where = bash(in_tab + "--json 'cd /tmp && printf %s 中文'");
  EXPECT_EQ(where.code, 0) << where.err;
  auto ran = nlohmann::json::parse(where.out, nullptr, false);
  ASSERT_TRUE(ran.is_object()) << where.out << where.err;
  EXPECT_EQ(ran["stdout"], "中文");
  EXPECT_EQ(ran["context"]["shell"], "bash") << where.out;
  EXPECT_EQ(ran["context"]["user"], sshd.user()) << where.out;
  EXPECT_FALSE(ran["context"]["cwd"].get<std::string>().empty()) << where.out;
  // A full-screen program in the tab: refused, and nothing is typed over it.
  for (std::uint32_t key : {std::uint32_t('v'), std::uint32_t('i'), std::uint32_t('m'), std::uint32_t(0xff0d)})
    typist.chord({key});
  // Asked over a connection of its own, so that nothing is typed before vim holds the tab.
  ASSERT_TRUE(testsupport::wait_until([&] { return bash(host + "'pgrep -x vim'").code == 0; }, 20s));
  // Its switch to the full screen shows only inside the tab, and a command sent before it
  // would be typed into vim: a while for it to come.
  std::this_thread::sleep_for(1s);
  Shell busy = bash(in_tab + "true");
  EXPECT_EQ(busy.code, 255);
  EXPECT_TRUE(busy.err.starts_with("[terminal_busy] A full-screen program")) << busy.err;
  // ZQ leaves vim; the tab takes commands again.
  typist.chord({0xff1b});
  typist.chord({0xffe1, std::uint32_t('Z')});
  typist.chord({0xffe1, std::uint32_t('Q')});
  Shell back;
  EXPECT_TRUE(testsupport::wait_until(
      [&] {
        back = bash(in_tab + "'echo back'");
        return back.code == 0;
      },
      20s))
      << back.err;
  EXPECT_EQ(back.out, "back\n");
  // A host without a terminal tab.
  Shell none = bash("korvane exec no-such-host --terminal true");
  EXPECT_TRUE(none.err.starts_with("[host_not_found] ")) << none.err;

  // A host the app did not save cannot be deleted from the command; it stays listed.
  Shell removed = bash("korvane hosts delete '" + id + "'");
  EXPECT_EQ(removed.code, 255);
  EXPECT_TRUE(removed.err.starts_with("[bad_request] ")) << removed.err;
  EXPECT_NE(bash("korvane hosts list").out.find(id), std::string::npos);

  // --json: the result in one object, with the remote code.
  Shell json = bash(host + "--json 'echo hi; exit 4'");
  EXPECT_EQ(json.code, 4);
  EXPECT_EQ(json.out, R"({"exit_code":4,"stdout":"hi\n","stderr":""})"
                      "\n");

  // Transfers, checked as a user would: the trees compared with diff -r.
  const testsupport::TempDir local{"korvane-local"}, remote{"korvane-remote"};
  fs::create_directories(local.path() / "site" / "css");
  std::ofstream(local.path() / "site" / "index.html") << "<p>hi</p>\n";
  std::ofstream(local.path() / "site" / "css" / "a b.css") << "p{}\n";
  std::ofstream(local.path() / "big.bin") << std::string(3 << 20, 'x');
  const std::string in_local = "cd '" + local.path().string() + "' && korvane ";
  const std::string r = remote.path().string();
  auto diff = [&](const fs::path& a, const fs::path& b) {
    return testsupport::run({"diff", "-r", a.string(), b.string()}, 30s).exit_code;
  };
  // A relative local path is the shell's, made absolute by the command.
  Shell up = bash(in_local + "upload '" + id + "' site '" + r + "/copy'");
  EXPECT_EQ(up.code, 0) << up.err;
  // Piped: the summary as JSON.
  auto summary = nlohmann::json::parse(up.out, nullptr, false);
  EXPECT_EQ(summary["bytes"], 14) << up.out;
  EXPECT_EQ(summary["files"], 2) << "files, not the folders made for them: " << up.out;
  EXPECT_EQ(summary["failed"], 0) << up.out;
  EXPECT_EQ(diff(local.path() / "site", remote.path() / "copy"), 0);
  // Into an existing folder the source keeps its name; the JSON summary when asked.
  Shell into = bash(in_local + "upload '" + id + "' big.bin '" + r + "' --json");
  EXPECT_EQ(into.code, 0) << into.err;
  summary = nlohmann::json::parse(into.out, nullptr, false);
  EXPECT_EQ(summary["files"], 1) << into.out;
  EXPECT_EQ(summary["bytes"], 3 << 20) << into.out;
  EXPECT_EQ(base::read_file(remote.path() / "big.bin").value_or("").size(), std::size_t{3} << 20);

  // A folder named with a slash at its end keeps its name in the destination folder.
  Shell slash = bash(in_local + "upload '" + id + "' site/ '" + r + "'");
  EXPECT_EQ(slash.code, 0) << slash.err;
  EXPECT_EQ(diff(local.path() / "site", remote.path() / "site"), 0);

  // On a terminal: a sentence for people, in 1000-based units.
  Shell on_terminal = bash("cd '" + local.path().string() + "' && script -qec \"korvane upload '" + id + "' big.bin '" +
                           r + "/shown.bin'\" /dev/null");
  EXPECT_EQ(on_terminal.code, 0) << on_terminal.err;
  EXPECT_NE(on_terminal.out.find("Transferred 1 file (3.1 MB)\r\n"), std::string::npos) << on_terminal.out;

  Shell down = bash(in_local + "download '" + id + "' '" + r + "/copy' back");
  EXPECT_EQ(down.code, 0) << down.err;
  EXPECT_EQ(diff(local.path() / "site", local.path() / "back"), 0);

  // The same for a remote folder: into the current folder under its own name.
  Shell remote_slash = bash(in_local + "download '" + id + "' '" + r + "/copy/' .");
  EXPECT_EQ(remote_slash.code, 0) << remote_slash.err;
  EXPECT_EQ(diff(local.path() / "site", local.path() / "copy"), 0);

  // sync: what matches is skipped, --delete takes away what the local folder lacks.
  std::ofstream(remote.path() / "copy" / "stale.txt") << "old";
  std::ofstream(local.path() / "site" / "new.txt") << "new";
  Shell synced = bash(in_local + "sync '" + id + "' site '" + r + "/copy' --delete");
  EXPECT_EQ(synced.code, 0) << synced.err;
  summary = nlohmann::json::parse(synced.out, nullptr, false);
  EXPECT_EQ(summary["bytes"], 3) << synced.out;
  EXPECT_EQ(summary["files"], 1) << synced.out;
  EXPECT_EQ(summary["skipped"], 2) << "the folders that were there are no files skipped: " << synced.out;
  EXPECT_EQ(summary["deleted"], 1) << synced.out;
  EXPECT_FALSE(fs::exists(remote.path() / "copy" / "stale.txt"));
  EXPECT_EQ(diff(local.path() / "site", remote.path() / "copy"), 0);

  const Case refused[] = {
      {"sync of a file", in_local + "sync '" + id + "' big.bin '" + r + "'", 255, "",
       "[bad_request] The local folder doesn't exist: " + (local.path() / "big.bin").string()},
      {"an empty remote path", in_local + "upload '" + id + "' big.bin '  '", 255, "",
       "[bad_request] The remote path is empty."},
  };
  for (const auto& c : refused) {
    Shell result = bash(c.line);
    EXPECT_EQ(result.code, c.code) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_TRUE(result.err.starts_with(c.err_part)) << c.name << ": " << result.err;
  }
  // The command gone mid-upload: the batch stops rather than running on unseen.
  std::ofstream(local.path() / "huge.bin").close();
  fs::resize_file(local.path() / "huge.bin", 4ull << 30);  // sparse: zeros read fast
  bash("cd '" + local.path().string() + "'; korvane upload '" + id + "' huge.bin '" + r +
       "/huge.bin' & p=$!; sleep 1; kill $p; wait $p");
  // The bytes written, not the size: a file may be sized before it is filled.
  auto remote_bytes = [&] {
    std::uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(remote.path())) {
      struct stat st {};
      if (e.path().filename().string().starts_with("huge.bin") && ::stat(e.path().c_str(), &st) == 0)
        n += std::uintmax_t(st.st_blocks) * 512;
    }
    return n;
  };
  // Stopped means the file stays as it is for a while; a loaded machine may take seconds
  // to get there.
  std::uintmax_t stopped_at = remote_bytes();
  bool still = false;
  for (const auto end = std::chrono::steady_clock::now() + 30s; !still && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1500ms);  // the while over which it must stay as it is
    const auto now = remote_bytes();
    still = now == stopped_at;
    stopped_at = now;
  }
  EXPECT_TRUE(still) << "the upload went on after the command was killed";
  EXPECT_LT(stopped_at, 4ull << 30);

  // An item that failed inside a finished batch is named, and the copy is not reported whole.
  Shell missing = bash(in_local + "download '" + id + "' '" + r + "/none' x");
  EXPECT_EQ(missing.code, 1) << missing.err;
  summary = nlohmann::json::parse(missing.out, nullptr, false);
  EXPECT_EQ(summary["failed"], 1) << missing.out;
  EXPECT_EQ(summary["failures"].size(), 1u) << missing.out;

  // The host in full, and the same in Japanese for people.
  Shell shown = bash("korvane hosts show '" + id + "'");
  auto record = nlohmann::json::parse(shown.out, nullptr, false);
  ASSERT_TRUE(record.is_object()) << shown.out << shown.err;
  EXPECT_EQ(record["route"]["type"], "direct");
  EXPECT_FALSE(record.contains("type"));

  ::kill(app->pid(), SIGTERM);
  app->wait_for(10s);
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

// korvane-cli --install as the README names it: a login shell finds the command after it,
// and a file of the user's own at that place is left as it is.
TEST_F(CommandAgainstTheApp, InstallPutsTheCommandOnALoginShellsPath) {
  const std::string install = "'" + (build_ / "korvane-cli").string() + "' --install";
  auto login = [&](const std::string& line) {
    return testsupport::run({"env", "-i", "HOME=" + home_.path().string(), "PATH=/usr/bin:/bin", "bash", "-lc", line},
                            30s);
  };
  for (int round = 0; round < 2; ++round) {
    auto installed = login(install);
    EXPECT_EQ(installed.exit_code, 0) << installed.output;
  }
  const fs::path link = home_.path() / ".local" / "bin" / "korvane";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::equivalent(link, build_ / "korvane-cli"));
  const std::string profile = base::read_file(home_.path() / ".profile").value_or("");
  EXPECT_EQ(std::count(profile.begin(), profile.end(), '\n'), 1) << profile;
  auto found = login("command -v korvane && korvane --help");
  EXPECT_EQ(found.exit_code, 0) << found.output;
  EXPECT_TRUE(found.output.starts_with(link.string() + "\n")) << found.output;

  fs::remove(link);
  std::ofstream(link) << "mine";
  auto occupied = login(install);
  EXPECT_EQ(occupied.exit_code, 255);
  EXPECT_NE(occupied.output.find("[bad_request] "), std::string::npos) << occupied.output;
  EXPECT_EQ(base::read_file(link).value_or(""), "mine");
}

// A home whose ~/.profile is a link into the user's dotfiles and whose bash reads its own
// ~/.bash_profile, for a user whose shell is zsh: the link stays, and bash, zsh and sh
// login shells each find the command.
TEST_F(CommandAgainstTheApp, InstallReachesEveryLoginShellThroughALinkedProfile) {
  const fs::path home = home_.path();
  fs::create_directories(home / "dotfiles");
  std::ofstream(home / "dotfiles" / "profile") << "export MINE=1\n";
  fs::create_symlink("dotfiles/profile", home / ".profile");
  std::ofstream(home / ".bash_profile") << "export FROM_BASH_PROFILE=1\n";
  auto login = [&](const std::string& shell, const std::string& line) {
    return testsupport::run({"env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin", "SHELL=/usr/bin/zsh",
                             "ZDOTDIR=" + home.string(), shell, "-lc", line},
                            30s);
  };
  const std::string install = "'" + (build_ / "korvane-cli").string() + "' --install";
  for (int round = 0; round < 2; ++round) {
    auto installed = login("bash", install);
    EXPECT_EQ(installed.exit_code, 0) << installed.output;
    // What the command tells names the files it wrote the line into; once the login
    // shell's PATH has the folder, there is nothing to tell.
    const bool told = installed.output.find((home / ".bash_profile").string()) != std::string::npos;
    EXPECT_EQ(told, round == 0) << installed.output;
  }
  EXPECT_TRUE(fs::is_symlink(home / ".profile"));
  const std::string profile = base::read_file(home / "dotfiles" / "profile").value_or("");
  EXPECT_TRUE(profile.starts_with("export MINE=1\n")) << profile;
  EXPECT_EQ(std::count(profile.begin(), profile.end(), '\n'), 2) << profile;
  const std::string bash_profile = base::read_file(home / ".bash_profile").value_or("");
  EXPECT_EQ(std::count(bash_profile.begin(), bash_profile.end(), '\n'), 2) << bash_profile;
  const fs::path link = home / ".local" / "bin" / "korvane";
  for (const char* shell : {"bash", "zsh", "dash"}) {
    auto found = login(shell, "command -v korvane");
    EXPECT_EQ(found.exit_code, 0) << shell << ": " << found.output;
    EXPECT_EQ(found.output, link.string() + "\n") << shell;
  }
}

// A profile that cannot take the PATH line (a link to nowhere) stops the install before
// anything is in place, and the command says which step failed.
TEST_F(CommandAgainstTheApp, AnInstallThatCannotWriteThePathLineLeavesNothingBehind) {
  const fs::path home = home_.path();
  fs::create_symlink(home / "nowhere" / "profile", home / ".profile");
  auto installed =
      testsupport::run({"env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANGUAGE=en", "LANG=C.UTF-8",
                        "bash", "-lc", "'" + (build_ / "korvane-cli").string() + "' --install"},
                       30s);
  EXPECT_EQ(installed.exit_code, 255) << installed.output;
  EXPECT_TRUE(
      installed.output.starts_with("[path_failed] Couldn’t add the korvane command’s folder to the PATH, so it isn’t "
                                   "installed: "))
      << installed.output;
  EXPECT_NE(installed.output.find((home / ".profile").string() + ": "), std::string::npos) << installed.output;
  const fs::path bin = home / ".local" / "bin";
  EXPECT_TRUE(!fs::exists(bin) || fs::is_empty(bin)) << "no link, not even one set aside";
  EXPECT_TRUE(fs::is_symlink(home / ".profile"));
}

// A later start-up file that cannot be written undoes the earlier ones: each profile file is
// as it was (or still missing), the folders made for the link are gone, and the message names
// the start-up file, not the one written aside.
TEST_F(CommandAgainstTheApp, AnInstallThatFailsAtALaterProfileFileUndoesTheEarlierOnes) {
  for (const std::optional<std::string>& profile :
       {std::optional<std::string>("umask 022\n"), std::optional<std::string>()}) {
    const fs::path home = home_.path() / (profile ? "with-profile" : "without-profile");
    fs::create_directories(home);
    if (profile) std::ofstream(home / ".profile", std::ios::binary) << *profile;
    fs::create_symlink(home / "nowhere" / "zprofile", home / ".zprofile");
    auto installed =
        testsupport::run({"env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANGUAGE=en", "LANG=C.UTF-8",
                          "SHELL=/usr/bin/zsh", (build_ / "korvane-cli").string(), "--install"},
                         30s);
    EXPECT_EQ(installed.exit_code, 255) << installed.output;
    EXPECT_TRUE(installed.output.starts_with("[path_failed] ")) << installed.output;
    EXPECT_NE(installed.output.find((home / ".zprofile").string() + ": "), std::string::npos) << installed.output;
    EXPECT_EQ(installed.output.find(".tmp"), std::string::npos) << installed.output;
    if (profile) {
      EXPECT_EQ(base::read_file(home / ".profile").value_or(""), *profile);
    } else {
      EXPECT_FALSE(fs::exists(home / ".profile"));
    }
    EXPECT_FALSE(fs::exists(home / ".local")) << "no folder made for the link";
    EXPECT_TRUE(fs::is_symlink(home / ".zprofile"));
    EXPECT_FALSE(fs::exists(home / "nowhere"));
  }
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

// A terminal tab that runs busybox sh: recognised, the command still run by the host's
// bash, and busybox's shorter line limit kept.
TEST_F(CommandAgainstTheApp, RunsInATerminalOfBusyboxSh) {
  link_command();
  auto sshd = start_sshd("/bin/busybox sh -i");
  write_settings(true);
  auto app = start_app();
  ASSERT_TRUE(testsupport::wait_until([&] { return bash("korvane hosts list").err.empty(); }, 60s)) << app_log();
  const std::string id = open_from_link(*sshd);
  ASSERT_FALSE(id.empty()) << app_log();
  const std::string in_tab = "korvane exec '" + id + "' --terminal ";

  // The host is listed once the link opened it; its tab may still be connecting.
  Shell ran;
  EXPECT_TRUE(testsupport::wait_until(
      [&] {
        ran = bash(in_tab + "--json 'echo $((2+3)); exit 4'");
        return ran.out.find(R"("code":"no_terminal")") == std::string::npos;
      },
      20s));
  EXPECT_EQ(ran.code, 4) << ran.out;
  auto result = nlohmann::json::parse(ran.out, nullptr, false);
  ASSERT_TRUE(result.is_object()) << ran.out << ran.err;
  EXPECT_EQ(result["stdout"], "5\n");
  EXPECT_EQ(result["context"]["shell"], "busybox") << ran.out;
  EXPECT_EQ(result["context"]["interp"], "bash") << ran.out;

  Shell too_long = bash(in_tab + "'echo " + std::string(1000, 'x') + "'");
  EXPECT_EQ(too_long.code, 255);
  EXPECT_TRUE(too_long.err.starts_with("[too_long] ")) << too_long.err;
  EXPECT_NE(too_long.err.find("1000"), std::string::npos) << too_long.err;

  ::kill(app->pid(), SIGTERM);
  app->wait_for(10s);
}

nlohmann::json parsed(const Shell& r) {
  return nlohmann::json::parse(r.out, nullptr, false);
}

// Hosts and credentials made and changed from a shell, secrets given only on stdin; the
// jump host others go through is deleted only when forced.
TEST_F(CommandAgainstTheApp, CreatesAndChangesHostsAndCredentials) {
  link_command();
  write_settings(true);
  auto app = start_app();
  ASSERT_TRUE(testsupport::wait_until([&] { return bash("korvane hosts list").err.empty(); }, 60s)) << app_log();

  Shell made = bash_fed("korvane credentials create",
                        R"({"name": "deploy", "kind": "password", "user": "root", "password": "cred-s3cret"})");
  ASSERT_EQ(made.code, 0) << made.err;
  auto credential = parsed(made);
  EXPECT_EQ(credential["name"], "deploy");
  EXPECT_EQ(credential["password_saved"], true) << made.out;
  const std::string credential_id = credential["id"].get<std::string>();

  Shell bastion_made = bash_fed("korvane hosts create", R"({"name": "bastion", "address": " 10.0.0.1 ", "user": "ops",
                                                           "password": "host-s3cret", "group": "Prod / Edge"})");
  ASSERT_EQ(bastion_made.code, 0) << bastion_made.err;
  auto bastion = parsed(bastion_made);
  EXPECT_EQ(bastion["host"], "10.0.0.1");
  EXPECT_EQ(bastion["port"], 22);
  EXPECT_EQ(bastion["auth"], "password");
  EXPECT_EQ(bastion["group"], "Prod/Edge");
  EXPECT_EQ(bastion["password_saved"], true) << bastion_made.out;
  const std::string bastion_id = bastion["id"].get<std::string>();

  Shell web_made = bash_fed("korvane hosts create", R"({"name": "web", "host": "10.0.0.5", "auth": "credential",
      "credential": ")" + credential_id + R"(", "group": "Prod/Edge", "route": {"type": "jump", "hosts": [")" +
                                                        bastion_id + R"("]}})");
  ASSERT_EQ(web_made.code, 0) << web_made.err;
  auto web = parsed(web_made);
  EXPECT_EQ(web["user"], "root");  // the credential's
  EXPECT_EQ(web["credential"], credential_id);
  EXPECT_EQ(web["route"]["hosts"], nlohmann::json::array({bastion_id}));
  const std::string web_id = web["id"].get<std::string>();

  // The saved password follows the host to its new address.
  Shell moved = bash_fed("korvane hosts update '" + bastion_id + "'", R"({"host": "10.0.0.2", "notes": "moved"})");
  ASSERT_EQ(moved.code, 0) << moved.err;
  EXPECT_EQ(parsed(moved)["host"], "10.0.0.2");
  EXPECT_EQ(parsed(moved)["password_saved"], true) << moved.out;
  // What show prints goes back into update unchanged.
  Shell round = bash("korvane hosts show '" + web_id + "' --json | korvane hosts update '" + web_id + "'");
  EXPECT_EQ(round.code, 0) << round.err;
  EXPECT_EQ(parsed(round), parsed(bash("korvane hosts show '" + web_id + "'"))) << round.out;
  Shell groups = bash("korvane hosts list");
  EXPECT_EQ(parsed(groups).size(), 2u) << groups.out;

  struct Case {
    const char* name;
    std::string line;
    std::string input;
    std::string err_start;
  };
  const std::string update_bastion = "korvane hosts update '" + bastion_id + "'";
  const Case refused[] = {
      {"port too wide", "korvane hosts create", R"({"host": "h", "port": 70000})",
       "[bad_request] invalid value: integer `70000`, expected u16 at line 1 column "},
      {"host twice", "korvane hosts create", R"({"host": "a", "address": "b"})",
       "[bad_request] duplicate field `host`"},
      {"protocol case", "korvane hosts create", R"({"host": "h", "protocol": "SSH"})",
       "[bad_request] unknown variant `SSH`, expected one of `ssh`, `telnet`, `serial`"},
      {"unknown member", "korvane hosts create", R"({"comment": "x"})", "[bad_request] unknown field `comment`"},
      {"telnet on ssh", "korvane hosts create", R"({"host": "h", "protocol": "ssh", "telnet": {}})",
       "[bad_request] Only a Telnet host has telnet settings."},
      {"serial line", "korvane hosts create", R"({"serial": {"device": "/dev/ttyS0", "data_bits": 9, "stop_bits": 3}})",
       "[bad_request] data_bits must be 5, 6, 7 or 8."},
      {"empty group level", "korvane hosts create", R"({"host": "h", "group": "Prod//Edge"})",
       "[bad_request] The group path \"Prod//Edge\" has an empty level."},
      {"credential missing", "korvane hosts create", R"({"host": "h", "auth": "credential"})",
       "[bad_request] Choose a credential."},
      {"password beside a credential", "korvane hosts create",
       R"({"host": "h", "credential": ")" + credential_id + R"(", "password": "x"})",
       "[bad_request] Only a host with auth password keeps a password of its own."},
      {"unknown jump host", "korvane hosts create", R"({"host": "h", "route": {"type": "jump", "hosts": ["nope"]}})",
       "[host_not_found] No host has the ID nope."},
      {"proxy password without user", "korvane hosts create",
       R"({"host": "h", "route": {"type": "proxy", "host": "p", "port": 3128, "password": "x"}})",
       "[bad_request] Enter a username along with the proxy password."},
      {"no address", "korvane hosts create", "{}", "[bad_request] Enter an address"},
      {"own jump host", update_bastion, R"({"route": {"type": "jump", "hosts": [")" + bastion_id + R"("]}})",
       "[bad_request] A host can't be its own jump host."},
      {"jump host made telnet", update_bastion, R"({"protocol": "telnet"})",
       "[bad_request] 1 host uses it as a jump host, so it stays SSH."},
      {"two objects", "korvane hosts create", R"({"host": "a"} {"host": "b"})", "[bad_request] stdin must hold"},
      {"not an object", "korvane hosts create", R"(["h"])", "[bad_request] stdin must hold"},
      {"unknown host", "korvane hosts update nope", R"({"notes": "x"})", "[host_not_found] No host has the ID nope."},
      {"agent with a password", "korvane credentials create", R"({"kind": "agent", "password": "x"})",
       "[bad_request] Only a password credential (kind password) keeps a password."},
      {"relative key file", "korvane credentials create", R"({"kind": "key", "key_path": "keys/id"})",
       "[bad_request] The private key file must be an absolute path: keys/id"},
      {"unreadable pasted key", "korvane credentials create", R"({"private_key": "not a key"})", "[bad_request] "},
      {"unknown credential", "korvane credentials update nope", R"({"name": "x"})", "[credential_not_found] "},
  };
  for (const auto& c : refused) {
    Shell r = bash_fed(c.line, c.input);
    EXPECT_EQ(r.code, 255) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << c.name << ": " << r.err;
  }
  EXPECT_EQ(parsed(bash("korvane hosts list")).size(), 2u);
  EXPECT_EQ(parsed(bash("korvane credentials list")).size(), 1u);

  // A key credential made of a pasted key keeps it in the app's folder, not as given.
  const auto keygen = testsupport::run(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (logs_.path() / "pasted").string()}, 30s, env());
  ASSERT_EQ(keygen.exit_code, 0);
  nlohmann::json key_fields{{"name", "pasted"}, {"private_key", base::read_file(logs_.path() / "pasted").value()}};
  Shell keyed = bash_fed("korvane credentials create", key_fields.dump());
  ASSERT_EQ(keyed.code, 0) << keyed.err;
  EXPECT_EQ(parsed(keyed)["kind"], "key");
  EXPECT_EQ(parsed(keyed)["kept"], true) << keyed.out;
  const std::string keyed_id = parsed(keyed)["id"].get<std::string>();
  Shell key_round =
      bash("korvane credentials show '" + keyed_id + "' --json | korvane credentials update '" + keyed_id + "'");
  EXPECT_EQ(key_round.code, 0) << key_round.err;
  EXPECT_EQ(parsed(key_round), parsed(keyed)) << key_round.out;

  // Secrets went to the keychain only.
  for (const char* secret : {"cred-s3cret", "host-s3cret"}) {
    EXPECT_EQ(base::read_file(data_.path() / "korvane.db").value_or("").find(secret), std::string::npos) << secret;
    EXPECT_EQ(app_log().find(secret), std::string::npos) << secret;
  }

  Shell kept = bash("korvane hosts delete '" + bastion_id + "'");
  EXPECT_EQ(kept.code, 255);
  EXPECT_TRUE(kept.err.starts_with("[host_in_use] ")) << kept.err;
  EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
  EXPECT_EQ(parsed(bash("korvane hosts list")).size(), 2u);
  Shell forced = bash("korvane hosts delete '" + bastion_id + "' --force");
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(parsed(forced)["jump_users"], 1) << forced.out;
  // The host that jumped through it keeps a hop without a host.
  EXPECT_EQ(parsed(bash("korvane hosts show '" + web_id + "'"))["route"]["hosts"], nlohmann::json::array({nullptr}));

  ::kill(app->pid(), SIGTERM);
  app->wait_for(10s);
}

}  // namespace
}  // namespace korvane::cli
