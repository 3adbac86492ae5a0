/*
 * Holds at most one command for the end of the program and launches it as a process of its own.
 * Staging, clearing and taking all go through one slot under one mutex. start_update_installer
 * empties the slot before it spawns, so one staging leads to at most one launch, even if that
 * launch fails. relaunch_command only builds a command; the caller has to stage it.
 */
#include "update/staged_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

extern char** environ;

namespace korvane::update {
namespace {

std::mutex slot_lock;
std::optional<StagedCommand> slot;

// The pointers refer to the strings in `texts`, which must outlive them and stay unchanged. The
// closing null ends the array, as the spawn call requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

StagedCommand relaunch_command(const std::filesystem::path& program, const std::vector<std::string>& environment) {
  // Each name includes its "=", so a variable such as APPDIR_X is kept.
  static constexpr std::string_view kDropped[] = {"ARGV0=", "APPIMAGE=", "APPDIR=", "OWD="};
  StagedCommand command{program, {}, {}};
  for (const auto& entry : environment) {
    const bool dropped = std::ranges::any_of(kDropped, [&](std::string_view name) { return entry.starts_with(name); });
    if (!dropped) command.environment.push_back(entry);
  }
  return command;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
  return out;
}

void stage_update_installer(StagedCommand command) {
  std::lock_guard lock(slot_lock);
  slot = std::move(command);
}

void clear_staged_update_installer() {
  std::lock_guard lock(slot_lock);
  slot.reset();
}

std::optional<StagedCommand> take_staged_update_installer() {
  std::lock_guard lock(slot_lock);
  // The exchange leaves the slot empty; moving from the optional alone would leave it engaged.
  return std::exchange(slot, std::nullopt);
}

std::expected<int, int> spawn_detached(const StagedCommand& command) {
  std::vector<std::string> argv_texts{command.program.string()};
  argv_texts.insert(argv_texts.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> env_texts = command.environment;
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  // A new session detaches the child from this program's controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns the error number itself and does not search PATH for the program.
  const int failed = posix_spawn(&pid, argv_texts[0].c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) return std::unexpected(failed);
  return pid;
}

void start_update_installer() {
  const std::optional<StagedCommand> command = take_staged_update_installer();
  if (!command) return;
  if (auto started = spawn_detached(*command); !started)
    std::fprintf(stderr, "korvane: could not start the update installer: %s\n", std::strerror(started.error()));
}

}  // namespace korvane::update
