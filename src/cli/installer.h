#pragma once

// Installing the `korvane` command and the agents' skill files, without Qt: the app's
// settings page and `korvane-cli --install` run the same steps. The command is a
// symbolic link to the korvane-cli beside the program, put in place by a rename.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/digest.h"
#include "cli/cli_integration.h"
#include "cli/user_path.h"

namespace korvane::cli {

// home: where the skills go; command: ~/.local/bin/korvane, or root/bin/korvane for a
// portable copy; source: the korvane-cli beside the running program.
std::optional<CliPaths> resolve_cli_paths(const std::filesystem::path& program);

// The running program's own file.
std::optional<std::filesystem::path> running_program();

// `process_path` is the PATH the process runs with: a folder listed there is on the PATH
// as much as one in the managed line.
CommandInstallStatus check_command(const CliPaths& paths, std::string_view process_path);
// Which step of an install failed: the command's file is missing, another program's file
// stands where the link goes, the link could not be made, or the PATH line not written.
enum class InstallStep : std::uint8_t { Source, Occupied, Link, PathLine };
struct InstallFailure {
  InstallStep step = InstallStep::Link;
  std::string message;  // in the interface's language, naming the step
};
// All or nothing: a failed step leaves neither the link nor the PATH line behind.
std::expected<void, InstallFailure> install_command(const CliPaths& paths, std::string_view process_path);
std::expected<void, std::string> remove_command(const CliPaths& paths);

// The skill text as shipped now, LF line ends.
std::string_view agent_skill_text();
AgentSkillState skill_status(const CliPaths& paths, AgentKind kind);
std::expected<void, std::string> write_agent_skill(const CliPaths& paths, AgentKind kind);
std::expected<void, std::string> remove_agent_skill(const CliPaths& paths, AgentKind kind);
// Rewrites the outdated skill files that are byte for byte a text shipped before (by
// their SHA-256); a file the user edited is left alone. Gives how many were written.
std::expected<std::size_t, std::string> update_shipped_skills(const CliPaths& paths,
                                                              std::span<const base::Sha256> shipped);
// The digests of the texts earlier versions shipped.
std::span<const base::Sha256> earlier_skill_digests();

}  // namespace korvane::cli
