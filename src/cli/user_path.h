#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// A failed system call: errno and its text.
struct OsError {
  int code = 0;
  std::string message;
};

// Where the user's own search-path entries live. `Profile` is one managed line in
// ~/.profile that appends the entries to PATH for login shells; `File` is a plain UTF-8
// file holding the same text.
struct UserPathStore {
  enum class Kind { Profile, File };
  Kind kind = Kind::Profile;
  std::filesystem::path file;  // the `File` kind only

  static UserPathStore profile() { return {}; }
};

// The shell profile that the `Profile` kind edits first: $HOME/.profile.
std::filesystem::path user_profile_path();
// Every file the managed line goes into so that each login shell reads it once: ~/.profile;
// bash's ~/.bash_profile or ~/.bash_login when one exists (bash then reads no ~/.profile)
// and does not source ~/.profile; zsh's ~/.zprofile when it exists or $SHELL is zsh, unless
// it sources ~/.profile.
std::vector<std::filesystem::path> user_profile_paths();

// The entries, separated by ":" (possibly empty).
std::expected<std::string, OsError> read_user_path_env(const UserPathStore& store);
// An empty value removes the managed line (an error when there is none).
std::expected<void, OsError> write_user_path_env(const UserPathStore& store, std::string_view value);

// True when an entry equals the folder after trimming white space and trailing "/".
bool path_env_contains(std::string_view value, const std::filesystem::path& folder);
std::string append_to_path_value(std::string_view value, const std::filesystem::path& folder);

// tool with the suffix "new" gives tool.new in the same folder.
std::filesystem::path sibling_with_suffix(const std::filesystem::path& path, std::string_view suffix);

}  // namespace korvane::cli
