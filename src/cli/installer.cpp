#include "cli/installer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/startup/data_folder.h"
#include "base/atomic_file.h"
#include "i18n/lookup.h"

namespace korvane::cli {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSourceName = "korvane-cli";

std::string failure(const fs::path& path, const std::error_code& ec) {
  return path.string() + ": " + ec.message();
}

std::string failure(const OsError& error) {
  return error.message;
}

// In the interface's language: the page shows these as they are.
std::string path_text(std::string_view key, const fs::path& path) {
  auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, {{"path", path.string()}});
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The folder is listed in the managed line or in the PATH the process runs with.
bool on_path(const CliPaths& paths, std::string_view process_path) {
  const fs::path folder = paths.command.parent_path();
  if (path_env_contains(process_path, folder)) return true;
  auto line = read_user_path_env(paths.store);
  return line && path_env_contains(*line, folder);
}

}  // namespace

std::optional<fs::path> running_program() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

std::optional<CliPaths> resolve_cli_paths(const fs::path& program) {
  auto home = startup::home_dir();
  if (!home) return std::nullopt;
  CliPaths paths;
  paths.home = *home;
  paths.source = program.parent_path() / kSourceName;
  if (auto root = startup::portable_root_for(program))
    paths.command = *root / "bin" / "korvane";
  else
    paths.command = *home / ".local" / "bin" / "korvane";
  return paths;
}

CommandInstallStatus check_command(const CliPaths& paths, std::string_view process_path) {
  std::error_code ec;
  const bool source = fs::is_regular_file(paths.source, ec);
  const fs::file_status st = fs::symlink_status(paths.command, ec);
  if (!fs::exists(st)) {
    if (!source) return command::Unavailable{};
    return command::Missing{};
  }
  if (!fs::is_symlink(st)) return command::Occupied{};
  const fs::path target = fs::read_symlink(paths.command, ec);
  const fs::path resolved = target.is_absolute() ? target : paths.command.parent_path() / target;
  if (source && same_file(resolved, paths.source))
    return on_path(paths, process_path) ? CommandInstallStatus{command::Installed{}}
                                        : CommandInstallStatus{command::NotOnPath{}};
  // A link of ours that the program moved away from, or another copy's.
  if (!fs::exists(resolved, ec) || resolved.filename() == kSourceName) return command::Stale{target.string()};
  if (!source) return command::Unavailable{};
  return command::Occupied{target.string()};
}

namespace {

InstallFailure step_failure(InstallStep step, const std::string& error) {
  const char* key = step == InstallStep::Link ? "cli.install.link_failed" : "cli.install.path_failed";
  auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return {step, i18n::fill_placeholders(hit ? hit->text : key, {{"error", error}})};
}

// The PATH line that lists the command's folder, when the PATH does not already; the line
// as it was, to put back when the link then fails.
std::expected<std::optional<std::string>, InstallFailure> list_folder(const CliPaths& paths,
                                                                      std::string_view process_path) {
  if (on_path(paths, process_path)) return std::nullopt;
  auto line = read_user_path_env(paths.store);
  if (!line) return std::unexpected(step_failure(InstallStep::PathLine, failure(line.error())));
  auto written = write_user_path_env(paths.store, append_to_path_value(*line, paths.command.parent_path()));
  if (!written) return std::unexpected(step_failure(InstallStep::PathLine, failure(written.error())));
  return std::move(*line);
}

// The folders on the way to `folder` that are not there yet, the deepest first: a failed
// install takes away the ones it made.
std::vector<fs::path> missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, ec)); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  return missing;
}

void remove_folders(const std::vector<fs::path>& made) {
  std::error_code ec;
  for (const fs::path& folder : made) fs::remove(folder, ec);
}

}  // namespace

std::expected<void, InstallFailure> install_command(const CliPaths& paths, std::string_view process_path) {
  std::error_code ec;
  if (!fs::is_regular_file(paths.source, ec))
    return std::unexpected(InstallFailure{InstallStep::Source, path_text("cli.install.missing", paths.source)});
  // Someone else's file is never replaced.
  if (std::holds_alternative<command::Occupied>(check_command(paths, process_path)))
    return std::unexpected(InstallFailure{InstallStep::Occupied, path_text("cli.install.occupied", paths.command)});
  const fs::path folder = paths.command.parent_path();
  const std::vector<fs::path> made = missing_folders(folder);
  fs::create_directories(folder, ec);
  if (ec) {
    const std::string why = failure(folder, ec);
    remove_folders(made);
    return std::unexpected(step_failure(InstallStep::Link, why));
  }
  // The link is made aside and put in place last, once the PATH line is written: a failed
  // step leaves nothing that looks installed.
  const fs::path fresh = sibling_with_suffix(paths.command, "new");
  fs::remove(fresh, ec);
  fs::create_symlink(paths.source, fresh, ec);
  if (ec) {
    const std::string why = failure(fresh, ec);
    remove_folders(made);
    return std::unexpected(step_failure(InstallStep::Link, why));
  }
  auto listed = list_folder(paths, process_path);
  if (!listed) {
    fs::remove(fresh, ec);
    remove_folders(made);
    return std::unexpected(std::move(listed.error()));
  }
  // One rename: a shell that runs the command meanwhile finds the old link or the new one.
  fs::rename(fresh, paths.command, ec);
  if (ec) {
    const std::string why = failure(paths.command, ec);
    fs::remove(fresh, ec);
    if (*listed) (void)write_user_path_env(paths.store, **listed);
    remove_folders(made);
    return std::unexpected(step_failure(InstallStep::Link, why));
  }
  return {};
}

std::expected<void, std::string> remove_command(const CliPaths& paths) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(paths.command, ec);
  if (fs::exists(st)) {
    // Only our own link goes; another program's file stays.
    if (!fs::is_symlink(st)) return std::unexpected(path_text("cli.install.occupied", paths.command));
    fs::remove(paths.command, ec);
    if (ec) return std::unexpected(failure(paths.command, ec));
  }
  const fs::path folder = paths.command.parent_path();
  auto line = read_user_path_env(paths.store);
  if (line && path_env_contains(*line, folder)) {
    std::string kept;
    std::string_view rest = *line;
    for (;;) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!path_env_contains(entry, folder)) kept += (kept.empty() ? "" : ":") + std::string(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    auto written = write_user_path_env(paths.store, kept);
    if (!written) return std::unexpected(failure(written.error()));
  }
  return {};
}

AgentSkillState skill_status(const CliPaths& paths, AgentKind kind) {
  auto text = read_whole(agent_skill_path(paths.home, kind));
  if (!text) return AgentSkillState::Missing;
  return *text == agent_skill_text() ? AgentSkillState::Installed : AgentSkillState::Outdated;
}

std::expected<void, std::string> write_agent_skill(const CliPaths& paths, AgentKind kind) {
  const fs::path file = agent_skill_path(paths.home, kind);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(failure(file.parent_path(), ec));
  // A SKILL.md linked from the user's dotfiles stays a link: the file it names is replaced.
  if (auto written = base::write_file_atomically(file, agent_skill_text(), ".tmp", 0644); !written)
    return std::unexpected(written.error().message);
  return {};
}

std::expected<void, std::string> remove_agent_skill(const CliPaths& paths, AgentKind kind) {
  const fs::path file = agent_skill_path(paths.home, kind);
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) return std::unexpected(failure(file, ec));
  // The folder goes only when nothing else of the user's is in it.
  fs::remove(file.parent_path(), ec);
  return {};
}

std::expected<std::size_t, std::string> update_shipped_skills(const CliPaths& paths,
                                                              std::span<const base::Sha256> shipped) {
  std::size_t written = 0;
  for (AgentKind kind : kAgentKinds) {
    if (skill_status(paths, kind) != AgentSkillState::Outdated) continue;
    auto text = read_whole(agent_skill_path(paths.home, kind));
    if (!text || std::ranges::find(shipped, base::sha256(*text)) == shipped.end()) continue;
    if (auto done = write_agent_skill(paths, kind); !done) return std::unexpected(done.error());
    ++written;
  }
  return written;
}

}  // namespace korvane::cli
