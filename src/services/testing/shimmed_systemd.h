#pragma once

// For tests: an sshd session that looks like a host with systemd. A ForceCommand wrapper
// gives each command a private /run/systemd/system and puts systemctl and journalctl
// stand-ins first on PATH, which log their arguments and replay fixtures in systemd 252's
// output format (the real systemctl answers --version, the real journalctl the journal).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::services::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Written from systemd 252's format: a unit file listing row is "name state preset",
// a loaded-unit row "name load active sub description".
inline constexpr std::string_view kListUnitFiles =
    "getty@.service enabled enabled\n"
    "ssh.service enabled enabled\n"
    "nginx.service enabled enabled\n"
    "ssh.socket disabled enabled\n";

inline constexpr std::string_view kListUnits =
    "nginx.service loaded active running A high performance web server\n"
    "getty@tty1.service loaded active running Getty on tty1\n"
    "gone.service not-found inactive dead gone.service\n"
    "crashed.service not-found failed failed crashed.service\n";

// Written from the format of `systemctl show`: one block per name, in argument order.
inline constexpr std::string_view kShowList =
    "Id=getty@tty1.service\nDescription=Getty on tty1\nActiveState=active\nUnitFileState=[not set]\n"
    "FragmentPath=/lib/systemd/system/getty@.service\nLoadState=loaded\n\n"
    "Id=nginx.service\nDescription=A high performance web server\nActiveState=active\nUnitFileState=enabled\n"
    "FragmentPath=/etc/systemd/system/nginx.service\nLoadState=loaded\n\n"
    "Warning: The unit file of nginx.service changed on disk.\n"
    "Id=nginx.service\nDescription=A high performance web server\nActiveState=active\nUnitFileState=enabled\n"
    "FragmentPath=/etc/systemd/system/nginx.service\nLoadState=loaded\n\n"
    "Id=gone.service\nDescription=gone.service\nActiveState=inactive\nUnitFileState=\nFragmentPath=\n"
    "LoadState=not-found\n\n"
    "Id=crashed.service\nDescription=crashed.service\nActiveState=failed\nUnitFileState=\nFragmentPath=\n"
    "LoadState=not-found\n";

inline constexpr std::string_view kShowStatus =
    "Id=nginx.service\nDescription=A high performance web server\nLoadState=loaded\nActiveState=active\n"
    "SubState=running\nUnitFileState=enabled\nFragmentPath=/etc/systemd/system/nginx.service\nMainPID=812\n"
    "MemoryCurrent=18446744073709551615\nTasksCurrent=3\nNRestarts=0\nExecMainStatus=0\n"
    "ActiveEnterTimestamp=Sat 2026-12-26 10:00:01 UTC\nInactiveEnterTimestamp=[not set]\n";

// A host with systemd as far as the script can tell; `user` runs the session's commands.
class ShimmedSystemd {
 public:
  explicit ShimmedSystemd(const std::string& user = "root", bool with_sudo_path = true) {
    fs::permissions(dir_.path(), fs::perms::all);
    dir_.write("fixtures/list-unit-files", kListUnitFiles);
    dir_.write("fixtures/list-units", kListUnits);
    dir_.write("fixtures/show-list", kShowList);
    dir_.write("fixtures/show-status", kShowStatus);
    dir_.write("log", "", 0666);
    const std::string fixtures = (dir_.path() / "fixtures").string();
    dir_.write("shims/systemctl",
               "#!/bin/sh\n"
               "echo \"systemctl $*\" >> " +
                   log().string() +
                   "\n"
                   "case $1 in\n"
                   "  --version) exec /usr/bin/systemctl \"$@\";;\n"
                   "  list-unit-files) cat " +
                   fixtures +
                   "/list-unit-files;;\n"
                   "  list-units) cat " +
                   fixtures +
                   "/list-units;;\n"
                   "  is-system-running) echo degraded;;\n"
                   "  show) case \"$*\" in (*SubState*) cat " +
                   fixtures +
                   "/show-status;;"
                   " (*) cat " +
                   fixtures +
                   "/show-list;; esac;;\n"
                   "  stop) echo \"Failed to stop $3: Unit $3 not loaded.\" >&2; exit 5;;\n"
                   "  *) exit 0;;\n"
                   "esac\n",
               0755);
    dir_.write("shims/journalctl",
               "#!/bin/sh\necho \"journalctl $*\" >> " + log().string() + "\nexec /usr/bin/journalctl \"$@\"\n", 0755);
    // Shims first; /usr/bin (where sudo would be) only when asked for.
    const std::string path = (dir_.path() / "shims").string() + (with_sudo_path ? ":/usr/bin:/bin" : ":/bin");
    const std::string run_as =
        user == "root" ? "" : "setpriv --reuid=" + user + " --regid=nogroup --clear-groups --reset-env ";
    dir_.write("wrapper",
               "#!/bin/sh\n"
               // The terminal's own shell session.
               "test -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/sh\n"
               "exec unshare -m /bin/sh -c 'mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && "
               "exec " +
                   run_as + "/usr/bin/env PATH=" + path + " /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"'\n",
               0755);
  }
  testsupport::SshdOptions options() const {
    testsupport::SshdOptions options;
    options.extra_config.push_back("ForceCommand " + (dir_.path() / "wrapper").string());
    return options;
  }
  fs::path log() const { return dir_.path() / "log"; }

 private:
  testsupport::TempDir dir_{"korvane-systemd"};
};

}  // namespace korvane::services::testing
