#include "testsupport/keyring.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

// The one bus of the program, up from the first keyring until the program ends.
struct SharedBus {
  TempDir dir{"korvane-keyring-bus"};
  std::string address = "unix:path=" + (dir.path() / "bus").string();
  std::unique_ptr<ChildProcess> daemon;
};

SharedBus& shared_bus() {
  static SharedBus bus;
  return bus;
}

void start(SharedBus& bus) {
  // A bus of our own whose service folder is empty: nothing is started on demand.
  const auto services = bus.dir.path() / "services";
  std::filesystem::create_directories(services);
  const auto config = bus.dir.path() / "bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>"
                        << bus.address
                        << "</listen>"
                           "<servicedir>"
                        << services.string()
                        << "</servicedir>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  bus.daemon = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config.string()},
      bus.dir.path() / "dbus.log");
}

}  // namespace

PrivateKeyring::PrivateKeyring(Service service) {
  SharedBus& bus = shared_bus();
  address_ = bus.address;
  bus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_);
  data_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_.path() / "data").string());
  runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", dir_.path().string());
  display_ = std::make_unique<ScopedEnv>("DISPLAY", std::nullopt);
  if (!bus.daemon) start(bus);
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
  // libsecret's service keeps a session with this daemon: the next keyring is reached afresh.
  secret_service_disconnect();
  if (!keyring_) return;
  keyring_.reset();
  // The next keyring takes the name only once this one has let it go.
  if (!wait_until([&] { return !owned("org.freedesktop.secrets"); }, std::chrono::seconds(20),
                  std::chrono::milliseconds(25)))
    ADD_FAILURE() << "org.freedesktop.secrets stayed on the private bus";
}

bool PrivateKeyring::restart_locked() {
  if (!keyring_) return false;
  resume();
  secret_service_disconnect();
  keyring_.reset();
  if (!wait_until([&] { return !owned("org.freedesktop.secrets"); }, std::chrono::seconds(20),
                  std::chrono::milliseconds(25)))
    return false;
  keyring_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"sh", "-c", "exec gnome-keyring-daemon --foreground --components=secrets </dev/null"},
      dir_.path() / "keyring-locked.log");
  return wait_for("org.freedesktop.secrets");
}

void PrivateKeyring::pause() {
  // The daemon runs in a process group of its own, with the shell that started it.
  if (keyring_ && !paused_ && ::kill(-keyring_->pid(), SIGSTOP) == 0) paused_ = true;
}

void PrivateKeyring::resume() {
  if (keyring_ && paused_) ::kill(-keyring_->pid(), SIGCONT);
  paused_ = false;
}

bool bus_name_owned(const std::string& address, const std::string& name) {
  auto r = run({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
               std::chrono::seconds(5));
  return r.exit_code == 0 && r.output.find("boolean true") != std::string::npos;
}

bool PrivateKeyring::wait_for(const std::string& name) {
  if (wait_until([&] { return owned(name); }, std::chrono::seconds(20), std::chrono::milliseconds(25))) return true;
  ADD_FAILURE() << name << " did not appear on the private bus";
  return false;
}

}  // namespace korvane::testsupport
