#pragma once

// The hosts named on the Host lines of an OpenSSH client config, each with the HostName,
// Port, User, IdentityFile and ProxyCommand the file gives it: the first value wins, as in
// ssh, wildcard blocks and "Match all" included; other Match blocks never apply.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "host/import/source.h"
#include "host/import/ssh_config_files.h"
#include "host/import/ssh_config_parse.h"

namespace korvane::host {

struct HostSettings {
  std::optional<std::string> host_name;
  std::optional<std::uint16_t> port;
  std::optional<std::string> user;
  std::optional<std::string> identity_file;
  std::optional<std::string> proxy_command;  // "none" (any case) when the first one opts out
  bool operator==(const HostSettings&) const = default;
};

struct AliasEntry {
  std::string alias;  // as written
  std::string group_path;
};

// The literal aliases of the Host lines in file order, each with the group of the
// "# Korvane group:" line of its block.
void collect_host_aliases(const std::vector<ConfigItem>& items, std::vector<AliasEntry>& out);

// A Host line's patterns, for matching aliases that are lower-cased too.
struct HostPatterns {
  std::vector<std::string> plain;    // lower-cased
  std::vector<std::string> negated;  // lower-cased, without the "!"
};
HostPatterns lower_patterns(const HostItem& host);
// Whether the lower-cased alias matches a plain pattern and no negated one.
bool host_matches(const HostPatterns& patterns, std::string_view alias);
// Takes one setting unless the key already has its value; for Port only a valid one counts.
void apply_setting(const SettingItem& setting, HostSettings& out);

// The settings of every alias of a config, looked up through an index of the blocks whose
// patterns are all literal, so that a file of many blocks stays linear.
class HostSettingsIndex {
 public:
  explicit HostSettingsIndex(const std::vector<ConfigItem>& items);
  ~HostSettingsIndex();
  HostSettingsIndex(const HostSettingsIndex&) = delete;
  HostSettingsIndex& operator=(const HostSettingsIndex&) = delete;
  HostSettings resolve(std::string_view alias_lower) const;

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// The login name of this machine's user: USER, else USERNAME, else "root"; a variable counts
// when set, valid UTF-8 and not blank, and is used trimmed.
std::string local_user_name();

// The candidates of a config text; `local_user` stands for hosts without a User line.
std::vector<ImportCandidate> read_ssh_config(std::string_view text, const ImportFolders& folders,
                                             const ConfigFiles& files, const std::string& local_user,
                                             std::stop_token stop = {});

}  // namespace korvane::host
