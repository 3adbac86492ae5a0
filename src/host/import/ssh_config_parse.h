#pragma once

// The items of an OpenSSH client config that the import needs: Host and Match lines, the
// five settings it takes over, the "# Korvane group:" lines that the export writes, and
// Includes with the items of the files they name. Parsing never fails.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/import/source.h"
#include "host/import/ssh_config_files.h"

namespace korvane::host {

enum class SettingKey : std::uint8_t { HostName, Port, User, IdentityFile, ProxyCommand };

struct ConfigItem;

struct HostItem {
  std::vector<std::string> patterns;
};
struct MatchItem {
  bool all = false;  // the only condition is "all"
};
struct SettingItem {
  SettingKey key;
  std::string value;  // the first argument; ProxyCommand's whole value as written
};
struct GroupItem {
  std::string path;  // normalised
};
struct IncludeItem {
  std::vector<ConfigItem> items;  // of every included file, in order
};

struct ConfigItem {
  std::variant<HostItem, MatchItem, SettingItem, GroupItem, IncludeItem> item;
};

// Bounds on what Includes may read, beside the depth of 16: a file already on the chain of
// Includes that leads to it is passed over (a file that includes itself would otherwise fan
// out exponentially), and a whole parse reads at most 1,024 files and 64 MiB.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr std::size_t kMaxIncludedFiles = 1024;
inline constexpr std::size_t kMaxIncludedBytes = 64 * 1024 * 1024;

// The items of `text` in file order. Relative Include paths resolve against the SSH folder
// and "~" against the home folder; included files come through `files`. A stop request ends
// the reading of further included files.
std::vector<ConfigItem> parse_ssh_config(std::string_view text, const ImportFolders& folders, const ConfigFiles& files,
                                         std::stop_token stop = {});

// "~" is the home folder, "~/rest" the rest under it; none for any other text.
std::optional<std::filesystem::path> expand_home_prefix(std::string_view text, const std::filesystem::path& home);

// Whether the whole text matches: "*" any run of characters, "?" one character (Unicode
// scalar values), everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The arguments of a config value: white space separates them, quotes group without
// escapes, a backslash outside quotes takes the next character, a "#" starting an argument
// ends them.
std::vector<std::string> split_config_arguments(std::string_view value);

}  // namespace korvane::host
