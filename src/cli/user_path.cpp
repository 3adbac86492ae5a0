#include "cli/user_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/data_folder.h"
#include "base/atomic_file.h"
#include "base/unicode.h"

namespace korvane::cli {
namespace fs = std::filesystem;
namespace {

// The managed line: the value in single quotes (so the shell expands nothing in it),
// appended to whatever PATH already holds.
constexpr std::string_view kLinePrefix = "export PATH=\"${PATH:+$PATH:}\"'";
constexpr std::string_view kLineSuffix = "' # korvane-path";

OsError os_error(int code, const std::string& what) {
  return {code, what + ": " + std::strerror(code)};
}

std::string quote_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

std::expected<std::string, OsError> unquote_value(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\'') {
      out += quoted[i];
      continue;
    }
    if (quoted.substr(i, 4) != "'\\''") return std::unexpected(os_error(EINVAL, "the managed PATH line"));
    out += '\'';
    i += 3;
  }
  return out;
}

bool is_managed_line(std::string_view line) {
  return line.ends_with(kLineSuffix);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::expected<std::string, OsError> read_text(const fs::path& path) {
  auto content = base::read_file(path);
  if (!content) {
    if (content.error().missing) return std::string();
    return std::unexpected(OsError{EIO, content.error().message});
  }
  return std::move(*content);
}

// A failure names the file the user knows, not the one written aside or the one a link names.
std::expected<void, OsError> write_text(const fs::path& path, std::string_view content) {
  struct stat st {};
  const unsigned mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (auto written = base::write_file_atomically(path, content, ".tmp", mode); !written)
    return std::unexpected(OsError{EIO, path.string() + ": " + written.error().reason});
  return {};
}

std::expected<std::string, OsError> read_profile_value() {
  for (const fs::path& profile : user_profile_paths()) {
    auto content = read_text(profile);
    if (!content) return std::unexpected(content.error());
    for (std::string_view line : split_lines(*content)) {
      if (!is_managed_line(line)) continue;
      if (!line.starts_with(kLinePrefix)) return std::unexpected(os_error(EINVAL, profile.string()));
      line.remove_prefix(kLinePrefix.size());
      line.remove_suffix(kLineSuffix.size());
      auto value = unquote_value(line);
      if (value && !base::is_valid_utf8(*value)) return std::unexpected(os_error(EILSEQ, profile.string()));
      return value;
    }
  }
  return std::string();
}

bool has_managed_line(const fs::path& file) {
  auto content = read_text(file);
  return content && std::ranges::any_of(split_lines(*content), is_managed_line);
}

// A start-up file that sources ~/.profile itself (". ~/.profile", "source $HOME/.profile").
bool sources_profile(const fs::path& file) {
  auto content = read_text(file);
  if (!content) return false;
  for (std::string_view line : split_lines(*content)) {
    line = base::trim_unicode_white(line);
    if (line.starts_with('#') || line.find("/.profile") == std::string_view::npos) continue;
    if (line.starts_with(". ") || line.find(" . ") != std::string_view::npos || line.find("source ") != line.npos)
      return true;
  }
  return false;
}

// Empty entries would put the current folder on PATH, so they are not written there.
std::string without_empty_entries(std::string_view value) {
  std::string out;
  for (std::string_view rest = value;;) {
    const auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    if (!entry.empty()) {
      if (!out.empty()) out += ':';
      out += entry;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

// A start-up file as it was before an edit: its content, or none when it did not exist.
struct FileBefore {
  fs::path file;
  std::optional<std::string> content;
};

// Puts the files back as they were, the last edited first: a failed edit of the line
// leaves no file with it and no file that was not there.
void restore_files(const std::vector<FileBefore>& edited) {
  for (auto it = edited.rbegin(); it != edited.rend(); ++it) {
    if (it->content) {
      (void)write_text(it->file, *it->content);
      continue;
    }
    // A new file behind a link was made where the link points; the link itself stays.
    std::error_code ec;
    const fs::path made = fs::canonical(it->file, ec);
    if (!ec) fs::remove(made, ec);
  }
}

// The managed line with `entries` in one file; a file that should lose a line it lacks is
// left alone. Gives whether the file had the line; an edited file is added to `edited`.
std::expected<bool, OsError> write_managed_line(const fs::path& profile, const std::string& entries,
                                                std::vector<FileBefore>& edited) {
  std::optional<std::string> before;
  if (auto content = base::read_file(profile))
    before = std::move(*content);
  else if (!content.error().missing)
    return std::unexpected(OsError{EIO, content.error().message});
  std::string kept;
  bool had_line = false;
  const std::string original = before.value_or("");
  for (std::string_view line : split_lines(original)) {
    if (is_managed_line(line)) {
      had_line = true;
      continue;
    }
    kept += line;
    kept += '\n';
  }
  if (entries.empty() && !had_line) return false;
  if (!entries.empty()) kept += std::string(kLinePrefix) + quote_value(entries) + std::string(kLineSuffix) + "\n";
  if (auto written = write_text(profile, kept); !written) return std::unexpected(written.error());
  edited.push_back({profile, std::move(before)});
  return had_line;
}

std::expected<void, OsError> write_profile_value(std::string_view value) {
  const fs::path profile = user_profile_path();
  if (value.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return std::unexpected(os_error(EINVAL, profile.string()));
  const std::string entries = without_empty_entries(value);
  std::vector<fs::path> files = user_profile_paths();
  const std::size_t read_by_shells = files.size();
  // A line an earlier install left where no shell reads it now is taken away too.
  const fs::path home = profile.parent_path();
  for (const char* name : {".bash_profile", ".bash_login", ".zprofile"})
    if (std::ranges::find(files, home / name) == files.end() && has_managed_line(home / name))
      files.push_back(home / name);
  bool had_line = false;
  std::vector<FileBefore> edited;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto written = write_managed_line(files[i], i < read_by_shells ? entries : std::string(), edited);
    if (!written) {
      restore_files(edited);
      return std::unexpected(written.error());
    }
    had_line = had_line || *written;
  }
  if (entries.empty() && !had_line) return std::unexpected(os_error(ENOENT, profile.string()));
  return {};
}

std::string normalise_entry(std::string_view entry) {
  std::string text(base::trim_unicode_white(base::utf8_lossy(entry)));
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

fs::path user_profile_path() {
  return startup::home_dir().value_or(fs::path(".")) / ".profile";
}

std::vector<fs::path> user_profile_paths() {
  const fs::path profile = user_profile_path();
  const fs::path home = profile.parent_path();
  std::vector<fs::path> files{profile};
  // A bash login shell reads the first of these that exists and then not ~/.profile.
  std::error_code ec;
  for (const char* name : {".bash_profile", ".bash_login"}) {
    if (!fs::exists(home / name, ec)) continue;
    if (!sources_profile(home / name)) files.push_back(home / name);
    break;
  }
  // A zsh login shell reads ~/.zprofile and never ~/.profile.
  const char* shell = std::getenv("SHELL");
  const bool zsh_user = shell && fs::path(shell).filename() == "zsh";
  if ((zsh_user || fs::exists(home / ".zprofile", ec)) && !sources_profile(home / ".zprofile"))
    files.push_back(home / ".zprofile");
  return files;
}

std::expected<std::string, OsError> read_user_path_env(const UserPathStore& store) {
  if (store.kind == UserPathStore::Kind::Profile) return read_profile_value();
  auto content = read_text(store.file);
  if (content && !base::is_valid_utf8(*content)) return std::unexpected(os_error(EILSEQ, store.file.string()));
  return content;
}

std::expected<void, OsError> write_user_path_env(const UserPathStore& store, std::string_view value) {
  if (store.kind == UserPathStore::Kind::Profile) return write_profile_value(value);
  return write_text(store.file, value);
}

bool path_env_contains(std::string_view value, const fs::path& folder) {
  const std::string wanted = normalise_entry(folder.string());
  for (std::string_view rest = value;;) {
    const auto colon = rest.find(':');
    if (normalise_entry(rest.substr(0, colon)) == wanted) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::string append_to_path_value(std::string_view value, const fs::path& folder) {
  std::string out(value);
  if (!out.empty() && out.back() != ':') out += ':';
  out += folder.string();
  return out;
}

fs::path sibling_with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path sibling = path;
  sibling.replace_filename(path.filename().string() + "." + std::string(suffix));
  return sibling;
}

}  // namespace korvane::cli
