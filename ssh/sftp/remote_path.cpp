/*
 * Checks, joins and splits the paths and names of both sides of a transfer. Every function works
 * on text alone and touches neither a server nor a disk. The remote splitters share one helper
 * that drops trailing slashes, so "/a/b/" and "/a/b" have the same parent and name. Refusals come
 * back as typed errors: SftpError for remote texts, DownloadError for local names.
 */
#include "ssh/sftp/remote_path.h"

#include "base/shown_text.h"
#include "base/unicode.h"

namespace korvane::ssh::sftp {
namespace {

// A path of slashes alone becomes empty, so callers see the root as "".
std::string_view strip_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

Error sftp_error(SftpError::Kind kind, std::string name = {}) {
  SftpError e;
  e.kind = kind;
  e.name = std::move(name);
  return e;
}

}  // namespace

Result<std::string> make_remote_path(std::string text) {
  if (text.empty() || text.find('\0') != std::string::npos)
    return std::unexpected(sftp_error(SftpError::Kind::RemotePathInvalid));
  return text;
}

Result<std::string> join_remote_path(std::string_view folder, std::string_view name) {
  // The name goes into the error unescaped, so a caller can tell which one was refused.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::unexpected(sftp_error(SftpError::Kind::FileNameInvalid, std::string(name)));
  // "/home//" and "a" give "/home/a"; "" and "/" both give "/a", as each strips to nothing before
  // the slash is added.
  std::string joined(strip_trailing_slashes(folder));
  joined += '/';
  joined += name;
  // The name was checked above, so a NUL found here came from the folder and blames the path.
  if (joined.find('\0') != std::string::npos) return std::unexpected(sftp_error(SftpError::Kind::RemotePathInvalid));
  return joined;
}

std::string remote_parent(std::string_view path) {
  const std::string_view rest = strip_trailing_slashes(path);
  const auto slash = rest.rfind('/');
  // "/a" has its slash at 0, where the cut below would leave an empty parent.
  if (slash == std::string_view::npos || slash == 0) return "/";
  // Cuts at one slash only, so the parent of "a//b" is "a/".
  return std::string(rest.substr(0, slash));
}

std::string remote_file_name(std::string_view path) {
  const std::string_view rest = strip_trailing_slashes(path);
  const auto slash = rest.rfind('/');
  return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::pair<std::string, std::optional<std::string>> split_remote_path(std::string_view path, bool whole) {
  std::string name = remote_file_name(path);
  // Without a name to split off, the path goes back exactly as given, trailing slashes included.
  if (whole || name.empty()) return {std::string(path), std::nullopt};
  return {remote_parent(path), std::move(name)};
}

std::pair<std::filesystem::path, std::optional<std::string>> split_local_path(const std::filesystem::path& path,
                                                                              bool whole) {
  // A trailing separator does not count; a root or ".." has no last name.
  std::filesystem::path p = path;
  // "/dl/sub/" has an empty filename and its parent_path is "/dl/sub", which gives the name "sub"
  // below.
  if (!p.empty() && !p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  const auto name = p.filename();
  if (whole || name.empty() || name == ".." || name == "." || p == p.root_path()) return {path, std::nullopt};
  return {p.parent_path(), base::utf8_lossy(name.native())};
}

Result<std::string> validate_local_name(std::string name) {
  // This test comes before the control one, so a NUL, itself a control character, is reported as
  // NameInvalid.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    DownloadError e;
    e.kind = DownloadError::Kind::NameInvalid;
    e.name = name;
    return std::unexpected(Error(std::move(e)));
  }
  if (has_control_char(name)) {
    DownloadError e;
    e.kind = DownloadError::Kind::NameHasControl;
    e.name = name;
    return std::unexpected(Error(std::move(e)));
  }
  return name;
}

namespace {

bool is_c0_or_del(unsigned char c) {
  // With a signed char, bytes from 0x80 up would be negative and pass as below 0x20.
  return c < 0x20 || c == 0x7F;
}
// U+0080 to U+009F in UTF-8.
bool is_c1_at(std::string_view text, std::size_t i) {
  // C2 9B matches; C2 A0, a no-break space, does not, nor does a C2 that ends the text.
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool has_control_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (is_c0_or_del(static_cast<unsigned char>(text[i])) || is_c1_at(text, i)) return true;
  return false;
}

// A backslash stays as it is, so the result is for display and can't be turned back into the name.
std::string escaped_name(std::string_view text) {
  return base::escaped_controls(text);
}

}  // namespace korvane::ssh::sftp
