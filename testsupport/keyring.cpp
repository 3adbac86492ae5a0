#include "testsupport/keyring.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "testsupport/wait.h"

namespace korvane::testsupport {

PrivateKeyring::PrivateKeyring(Service service) {
  address_ = "unix:path=" + (dir_.path() / "bus").string();
  bus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_);
  data_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_.path() / "data").string());
  runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", dir_.path().string());
  display_ = std::make_unique<ScopedEnv>("DISPLAY", std::nullopt);
  // A bus of our own whose service folder is empty: nothing is started on demand.
  const auto services = dir_.path() / "services";
  std::filesystem::create_directories(services);
  const auto config = dir_.path() / "bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>"
                        << address_
                        << "</listen>"
                           "<servicedir>"
                        << services.string()
                        << "</servicedir>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config.string()},
      dir_.path() / "dbus.log");
  if (!wait_for("org.freedesktop.DBus")) return;
  if (service == Service::GnomeKeyring) {
    // A login keyring made and unlocked with a throw-away password, so that storing
    // needs no prompt.
    keyring_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c",
                                 "printf test | exec gnome-keyring-daemon --foreground --unlock --components=secrets"},
        dir_.path() / "keyring.log");
    if (!wait_for("org.freedesktop.secrets")) return;
  }
  ready_ = true;
}

PrivateKeyring::~PrivateKeyring() {
  resume();
  keyring_.reset();
  daemon_.reset();
}

void PrivateKeyring::pause() {
  // The daemon runs in a process group of its own, with the shell that started it.
  if (keyring_ && !paused_ && ::kill(-keyring_->pid(), SIGSTOP) == 0) paused_ = true;
}

void PrivateKeyring::resume() {
  if (keyring_ && paused_) ::kill(-keyring_->pid(), SIGCONT);
  paused_ = false;
}

bool PrivateKeyring::wait_for(const std::string& name) {
  const bool owned = wait_until(
      [&] {
        auto r = run({"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                     std::chrono::seconds(5));
        return r.exit_code == 0 && r.output.find("boolean true") != std::string::npos;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(25));
  if (owned) return true;
  ADD_FAILURE() << name << " did not appear on the private bus";
  return false;
}

}  // namespace korvane::testsupport
