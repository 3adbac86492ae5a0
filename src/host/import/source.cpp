#include "host/import/source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/unicode.h"
#include "host/import/import_text.h"
#include "base/unique_fd.h"

namespace korvane::host {
namespace {

// Each service's main SSH host and, where it has one, its alternative for blocked port 22.
constexpr std::array<std::string_view, 15> kGitForgeHosts = {
    "github.com",
    "ssh.github.com",  // not a translation key
    "gitlab.com",
    "altssh.gitlab.com",
    "bitbucket.org",
    "altssh.bitbucket.org",
    "codeberg.org",
    "git.sr.ht",
    "ssh.dev.azure.com",  // not a translation key
    "vs-ssh.visualstudio.com",
    "gitee.com",
    "git.launchpad.net",
    "source.developers.google.com",
    "gitea.com",
    "hf.co",
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

FileReadError error_of(int code) {
  return FileReadError{code, std::strerror(code)};
}

FileReadError too_large() {
  return FileReadError{EFBIG, "larger than 16 MiB"};
}

}  // namespace

ImportFolders import_folders(const std::filesystem::path& ssh_folder) {
  auto folder = ssh_folder;
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();  // "a/.ssh/"
  const auto parent = folder.parent_path();
  const bool has_parent = folder.has_relative_path() && !parent.empty();
  return ImportFolders{ssh_folder, has_parent ? parent : ssh_folder};
}

bool is_importable_key_file(const std::filesystem::path& path, const std::filesystem::path& ssh_folder) {
  if (path.extension() == ".pub") return false;
  const auto normal = path.lexically_normal();
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"})
    if (normal == (ssh_folder / name).lexically_normal()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::expected<std::string, FileReadError> read_file_limited(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(error_of(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(error_of(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(error_of(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileReadError{EINVAL, "not a regular file"});
  // A longer file is refused whole: a cut would end inside a record and offer half of it.
  if (static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) > kMaxImportFileBytes)
    return std::unexpected(too_large());
  std::string bytes(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), '\0');
  std::size_t filled = 0;
  for (;;) {
    // The file may have grown since fstat: read on up to the cap, one byte past it to tell.
    if (filled == bytes.size()) {
      if (bytes.size() > kMaxImportFileBytes) return std::unexpected(too_large());
      bytes.resize(std::min(kMaxImportFileBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(error_of(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > kMaxImportFileBytes) return std::unexpected(too_large());
  bytes.resize(filled);
  return bytes;
}

std::expected<std::vector<std::string>, int> list_folder_names(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::unexpected(errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return std::unexpected(errno);
  return names;
}

std::string normalize_group_path(std::string_view text) {
  std::string out;
  while (true) {
    const auto end = text.find_first_of("/\\");
    const auto level = base::trim_unicode_white(text.substr(0, end));
    if (!level.empty()) {
      if (!out.empty()) out += '/';
      out += level;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool is_git_forge_host(const ImportCandidate& candidate) {
  if (candidate.user == "git") return true;
  return std::ranges::any_of(kGitForgeHosts,
                             [&](std::string_view host) { return ascii_iequals(host, candidate.address); });
}

void drop_git_forge_hosts(std::vector<ImportCandidate>& candidates) {
  std::erase_if(candidates, is_git_forge_host);
}

}  // namespace korvane::host
