#pragma once

// A private D-Bus session bus with a gnome-keyring daemon whose login keyring is unlocked,
// as a desktop session has them before any program starts: a program started with its
// address reaches the keychain at once instead of having a bus launched for it. The bus
// starts nothing on demand (its service folder is empty).

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/desktop_start.h"
#include "bench/scratch.h"

extern char** environ;

namespace korvane::bench {

class SessionBus {
 public:
  // Everything lives in `folder` (the bus socket, the keyring's files), which must exist.
  explicit SessionBus(const std::filesystem::path& folder) : folder_(folder) {
    address_ = "unix:path=" + (folder_ / "bus").string();
    std::filesystem::create_directories(folder_ / "services");
    std::filesystem::create_directories(folder_ / "data");
    const auto config = folder_ / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>"
        << address_ << "</listen><servicedir>" << (folder_ / "services").string()
        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    daemon_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + config.string()});
    up(daemon_ > 0 && wait_for("org.freedesktop.DBus"), "private session bus");
    // A login keyring made and unlocked with a throw-away password: no prompt.
    keyring_ =
        spawn({"sh", "-c", "printf bench | exec gnome-keyring-daemon --foreground --unlock --components=secrets"});
    up(keyring_ > 0 && wait_for("org.freedesktop.secrets"), "gnome-keyring on the private bus");
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus() { end(); }

  // What a program started on this bus finds in its environment.
  std::string environment() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  void end() {
    if (keyring_ > 0) end_process(std::exchange(keyring_, -1));
    if (daemon_ > 0) end_process(std::exchange(daemon_, -1));
  }

  // A daemon that did not come up ends the bench, and takes the other with it.
  void up(bool ok, const char* what) {
    if (!ok) end();
    must(ok, what);
  }

  // The daemons see the bus and keep their files in the folder; no display, so that the
  // keyring asks nothing on screen.
  pid_t spawn(const std::vector<std::string>& args) const {
    std::vector<std::string> env;
    const std::vector<std::string> own{environment(), "XDG_RUNTIME_DIR=" + folder_.string(),
                                       "XDG_DATA_HOME=" + (folder_ / "data").string(), "DISPLAY", "WAYLAND_DISPLAY"};
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      bool replaced = false;
      for (const auto& o : own) replaced = replaced || same_variable(v, o);
      if (!replaced) env.emplace_back(v);
    }
    for (const auto& o : own)
      if (o.find('=') != std::string::npos) env.push_back(o);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return rc == 0 ? pid : -1;
  }

  bool owned(const std::string& name) const {
    // The address is a path in the bench's own scratch folder; the name is one of ours.
    const std::string command = "dbus-send '--bus=" + address_ +
                                "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.NameHasOwner string:" +
                                name + " 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    std::string text;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    return ::pclose(out) == 0 && text.find("boolean true") != std::string::npos;
  }

  bool wait_for(const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (owned(name)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  std::filesystem::path folder_;
  std::string address_;
  pid_t daemon_ = -1, keyring_ = -1;
};

}  // namespace korvane::bench
