#include "hosts/kept_keys/key_files.h"

#include "hosts/data/store_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"
#include "keys/normalize.h"
#include "hosts/model/ids.h"

namespace korvane::hosts::kept_keys {
namespace {

std::string errno_text(const std::filesystem::path& path, int err) {
  return path.string() + ": " + std::strerror(err);
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto na = a.lexically_normal(), nb = b.lexically_normal();
  auto ia = na.begin(), ib = nb.begin();
  for (; ia != na.end() && ib != nb.end(); ++ia, ++ib) {
    if (ia->empty() && std::next(ia) == na.end()) break;
    if (*ia != *ib) return false;
  }
  auto rest_empty = [](auto it, auto end) { return it == end || (it->empty() && std::next(it) == end); };
  return rest_empty(ia, na.end()) && rest_empty(ib, nb.end());
}

}  // namespace

std::expected<std::filesystem::path, KeyIoError> write_key_file_atomically(
    const std::filesystem::path& folder, const std::optional<std::filesystem::path>& existing,
    const keys::SecretBytes& bytes) {
  if (auto r = base::create_private_dirs(folder); !r) return std::unexpected(KeyIoError{r.error().message});
  std::filesystem::path target;
  if (existing) {
    target = *existing;
  } else {
    do {
      target = folder / new_public_id();
    } while (std::filesystem::exists(target));
  }
  std::filesystem::path temp = folder / ("." + new_public_id() + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(KeyIoError{errno_text(temp, errno)});
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return std::unexpected(KeyIoError{errno_text(temp, err)});
  };
  if (!write_all(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return target;
}

std::optional<std::string> read_private_key_file(const std::filesystem::path& path) {
  if (auto bytes = keys::read_key_file(path)) {
    auto key = keys::normalize_private_key(keys::as_view(*bytes));
    if (key && key->public_key) {
      std::string line = keys::public_key_line(*key->public_key, key->comment);
      if (!line.empty()) return line;
    }
  }
  auto pub = keys::read_key_file(path.string() + ".pub");
  if (!pub) return std::nullopt;
  std::string_view text = keys::as_view(*pub);
  for (std::size_t at = 0; at < text.size();) {
    auto nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (auto key = keys::parse_public_key_line(line)) {
      // Keep the file's own comment.
      auto b64_end = line.find(' ', line.find(' ') + 1);
      std::string comment = b64_end == std::string_view::npos ? "" : std::string(line.substr(b64_end + 1));
      return keys::public_key_line(*key, comment);
    }
  }
  return std::nullopt;
}

bool is_in_key_folder(const std::optional<std::filesystem::path>& folder, const std::string& path) {
  if (!folder) return false;
  std::filesystem::path p(path);
  if (!p.has_parent_path()) return false;
  return same_folder(p.parent_path(), *folder);
}

bool key_path_in_folder(const Credential& c, const std::optional<std::filesystem::path>& folder) {
  return c.key_path && is_in_key_folder(folder, *c.key_path);
}

std::expected<std::string, KeyFileError> write_kept_key(const HostData& data, std::optional<Id> credential_id,
                                                        const keys::SecretBytes& bytes) {
  if (!data.keys_folder) return std::unexpected(KeyFileError{NoKeyFolder{}});
  std::optional<std::filesystem::path> existing;
  if (credential_id) {
    const Credential* c = data.find_credential(*credential_id);
    if (c && key_path_in_folder(*c, data.keys_folder)) {
      auto users = std::count_if(data.credentials.begin(), data.credentials.end(),
                                 [&](const Credential& o) { return o.key_path == c->key_path; });
      if (users == 1) existing = *c->key_path;
    }
  }
  auto written = write_key_file_atomically(*data.keys_folder, existing, bytes);
  if (!written) return std::unexpected(KeyFileError{written.error()});
  return written->string();
}

std::expected<std::variant<KeepPath, std::string>, KeyFileError> copy_key_into_keys(const HostData& data,
                                                                                    std::optional<Id> credential_id,
                                                                                    const std::string& key_path) {
  using Result = std::variant<KeepPath, std::string>;
  if (!data.keys_folder || is_in_key_folder(data.keys_folder, key_path)) return Result{KeepPath{}};
  auto bytes = keys::read_key_file(key_path);
  if (!bytes) return std::unexpected(KeyFileError{KeyUnreadable{}});
  auto written = write_kept_key(data, credential_id, *bytes);
  if (!written) return std::unexpected(written.error());
  return Result{*written};
}

void delete_orphaned_kept_key(HostData& data, const std::string& path) {
  if (!is_in_key_folder(data.keys_folder, path)) return;
  for (const auto& c : data.credentials)
    if (c.key_path == path) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    finish_data_change(data, KeyNotDeletedNotice{path + ": " + ec.message()});
}

}  // namespace korvane::hosts::kept_keys
