/*
 * Starts three child processes in order, an Xvfb display, a dbus-monitor whose output goes to a
 * log, and the prompter, and waits for each before it starts the next. The object is ready only
 * when the last wait succeeds; a failed step reports a test failure and leaves the later ones out.
 * Afterwards the prompt count is read from the monitor's log, while finding and answering a prompt
 * go through xdotool run against the private display.
 */
#include "testsupport/keyring_prompter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "testsupport/keyring.h"
#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

constexpr char kPrompterName[] = "org.gnome.keyring.SystemPrompter";

// An unset variable reads as empty, which the constructor takes as having no private bus to work
// on.
std::string bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address ? address : "";
}

// A log not written yet reads as empty.
std::string read_log(const std::filesystem::path& path) {
  return base::read_file(path).value_or(std::string{});
}

}  // namespace

KeyringPrompter::KeyringPrompter() {
  const auto prompter = find_program("gcr-prompter").value_or("/usr/libexec/gcr-prompter");
  if (bus_address().empty()) {
    ADD_FAILURE() << "no private session bus";
    return;
  }
  // A display number that no other server uses.
  std::mt19937 random(std::random_device{}());
  std::string display;
  for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
    // Picks from 200 to 899; a lock file in /tmp means that an X server has claimed the number.
    const int number = 200 + static_cast<int>(random() % 700);
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    display = ":" + std::to_string(number);
    display_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", display, "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
        dir_.path() / "xvfb.log");
    const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // The wait also ends when Xvfb exits, so a number lost to another server costs little time.
    // Resetting display_ is what lets the loop try again.
    if (!wait_until([&] { return std::filesystem::exists(socket) || !display_->running(); },
                    std::chrono::seconds(10)) ||
        !display_->running())
      display_.reset();
  }
  if (!display_) {
    ADD_FAILURE() << "no Xvfb came up";
    return;
  }
  display_name_ = display;
  const auto log = dir_.path() / "prompts.log";
  // Started before the prompter, so that the log holds the prompts from the first one on.
  monitor_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-monitor", "--address", bus_address(),
                               "type='method_call',interface='org.gnome.keyring.internal.Prompter',member='"
                               "BeginPrompting'"},
      log);
  // The monitor is in place once it has told of its own name.
  if (!wait_until([&] { return read_log(log).find("NameAcquired") != std::string::npos; })) {
    ADD_FAILURE() << "the bus monitor did not start";
    return;
  }
  prompter_ = std::make_unique<ChildProcess>(std::vector<std::string>{prompter.string()}, dir_.path() / "prompter.log",
                                             std::vector<std::string>{"DISPLAY=" + display, "NO_AT_BRIDGE=1"});
  if (!wait_until([] { return bus_name_owned(bus_address(), kPrompterName); }, std::chrono::seconds(20),
                  std::chrono::milliseconds(25))) {
    ADD_FAILURE() << kPrompterName << " did not appear on the private bus";
    return;
  }
  ready_ = true;
}

int KeyringPrompter::prompts_begun() const {
  const std::string log = read_log(dir_.path() / "prompts.log");
  int count = 0;
  // Each call reads the whole log afresh, so the count covers the object's life so far.
  for (auto at = log.find("member=BeginPrompting"); at != std::string::npos;
       at = log.find("member=BeginPrompting", at + 1))
    ++count;
  return count;
}

RunResult KeyringPrompter::on_display(const std::vector<std::string>& argv) const {
  return run(argv, std::chrono::seconds(10), {"DISPLAY=" + display_name_});
}

std::optional<std::string> KeyringPrompter::prompt_window() const {
  // The prompt is the one window with a title ("Unlock Login Keyring"...).
  const auto found = on_display({"xdotool", "search", "--onlyvisible", "--name", ".+"});
  if (found.exit_code != 0) return std::nullopt;
  // xdotool prints one window id per line; the first is taken.
  const std::string id = found.output.substr(0, found.output.find('\n'));
  if (id.empty()) return std::nullopt;
  return id;
}

bool KeyringPrompter::prompt_shown() const {
  return prompt_window().has_value();
}

// Stops at the first xdotool step that fails, so Return is not pressed after a failed typing.
bool KeyringPrompter::answer(const std::string& password) const {
  const auto window = prompt_window();
  if (!window) return false;
  // No window manager on the display: the prompt gets the keyboard only when given it.
  return on_display({"xdotool", "windowfocus", "--sync", *window}).exit_code == 0 &&
         on_display({"xdotool", "type", "--delay", "20", password}).exit_code == 0 &&
         on_display({"xdotool", "key", "Return"}).exit_code == 0;
}

}  // namespace korvane::testsupport
