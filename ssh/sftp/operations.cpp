#include "ssh/sftp/operations.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/shared_text.h"
#include "base/try.h"
#include "base/unicode.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_u64(std::string_view w) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (w.empty()) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  return ec == std::errc{} && p == w.data() + w.size();
}

bool is_rights(std::string_view w) {
  if (w.size() < 10) return false;
  if (std::string_view("-dlcbpsD").find(w[0]) == std::string_view::npos) return false;
  for (std::size_t i = 1; i < 10; ++i)
    if (std::string_view("rwxsStTl-").find(w[i]) == std::string_view::npos) return false;
  return true;
}

// Takes from `e` only what the entry holds: a refused one keeps its name there.
Result<RemoteEntry> entry_of(const std::string& folder, NameEntry& e, base::SharedTexts& shared) {
  if (e.name.find(kReplacement) != std::string::npos) {
    SftpError err;
    err.kind = SftpError::Kind::AmbiguousName;
    return std::unexpected(Error(std::move(err)));
  }
  KORVANE_TRY_VOID(join_remote_path(folder, e.name));
  RemoteEntry out;
  if (auto owner_group = parse_longname(e.longname)) {
    out.owner = shared.take(std::move(owner_group->first));
    out.group = shared.take(std::move(owner_group->second));
  } else if (e.attrs.uid && e.attrs.gid) {
    out.owner = shared.take(std::to_string(*e.attrs.uid));
    out.group = shared.take(std::to_string(*e.attrs.gid));
  }
  out.name = std::move(e.name);
  out.kind = kind_of_permissions(e.attrs.permissions);
  out.size = e.attrs.size.value_or(0);
  out.modified = e.attrs.mtime;
  out.permissions = e.attrs.permissions;
  return out;
}

// Adds one listed entry; a refused one stays as a bare entry of its name.
void take_entry(const std::string& folder, NameEntry& e, base::SharedTexts& shared, ListedEntries& listed) {
  auto entry = entry_of(folder, e, shared);
  if (!entry) {
    listed.refused.emplace_back(listed.entries.size(), std::move(entry.error()));
    entry = RemoteEntry{};
    entry->name = std::move(e.name);
  }
  listed.entries.push_back(std::move(*entry));
}

// Reading stops past the limit and keeps the entry that went past it, so that the
// caller can tell. The vector is left as it grew: the room past its end has never been
// written, so it takes no memory, where making it fit would copy every entry beside it.
asio::awaitable<Result<ListedEntries>> read_entries(SftpClient& client, const std::string& path,
                                                    const SftpHandle& handle, ListLimit limit) {
  ListedEntries listed;
  // A folder's entries mostly name the same few owners and groups.
  base::SharedTexts shared;
  std::uint64_t bytes = 0;
  for (bool more = true; more;) {
    KORVANE_CO_TRY(batch, co_await sftp_readdir(client, handle));
    if (!batch) break;
    for (auto& e : *batch) {
      if (e.name == "." || e.name == "..") continue;
      bytes += e.name.size() + e.longname.size() + sizeof(RemoteEntry);
      take_entry(path, e, shared, listed);
      if (listed.entries.size() > limit.entries || bytes > limit.bytes) {
        more = false;
        break;
      }
    }
  }
  co_return listed;
}

// Each part is reserved to the most it holds, so that none grows by copies.
asio::awaitable<Result<void>> read_parts(SftpClient& client, const std::string& path, const SftpHandle& handle,
                                         std::size_t part_size, const ListingParts& part) {
  base::SharedTexts shared;  // across the parts: one copy of each owner and group
  ListedEntries listed;
  listed.entries.reserve(part_size);
  for (;;) {
    KORVANE_CO_TRY(batch, co_await sftp_readdir(client, handle));
    if (!batch) break;
    // A reply that would outgrow the part starts the next one.
    if (!listed.entries.empty() && listed.entries.size() + batch->size() > part_size) {
      KORVANE_CO_TRY_VOID(co_await part(std::move(listed.entries), false));
      listed = {};
      listed.entries.reserve(part_size);
    }
    for (auto& e : *batch)
      if (e.name != "." && e.name != "..") take_entry(path, e, shared, listed);
  }
  co_return co_await part(std::move(listed.entries), true);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_longname(std::string_view longname) {
  const auto words = base::split_unicode_white(longname);
  if (words.size() < 5 || !is_rights(words[0]) || !is_u64(words[1]) || !is_u64(words[4])) return std::nullopt;
  return std::pair{std::string(words[2]), std::string(words[3])};
}

asio::awaitable<Result<ListedEntries>> sftp_list_entries(SftpClient& client, const std::string& path, ListLimit limit) {
  KORVANE_CO_TRY(handle, co_await sftp_open_dir(client, path));
  auto listed = co_await read_entries(client, path, handle, limit);
  // An abandoned listing sends no CLOSE; its caller has gone.
  if (!listed && listed.error().get<Cancelled>()) co_return listed;
  auto closed = co_await sftp_close_handle(client, handle);
  if (!listed) co_return listed;
  if (!closed) co_return std::unexpected(closed.error());
  co_return listed;
}

asio::awaitable<Result<void>> sftp_list_in_parts(SftpClient& client, const std::string& path, std::size_t part_size,
                                                 ListingParts part) {
  KORVANE_CO_TRY(handle, co_await sftp_open_dir(client, path));
  auto listed = co_await read_parts(client, path, handle, std::max<std::size_t>(part_size, 1), part);
  if (!listed && listed.error().get<Cancelled>()) co_return listed;
  auto closed = co_await sftp_close_handle(client, handle);
  if (!listed) co_return listed;
  co_return closed;
}

asio::awaitable<Result<std::vector<RemoteEntry>>> sftp_read_dir(SftpClient& client, const std::string& path) {
  constexpr ListLimit kAll{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::uint64_t>::max()};
  KORVANE_CO_TRY(listed, co_await sftp_list_entries(client, path, kAll));
  if (!listed.refused.empty()) co_return std::unexpected(std::move(listed.refused.front().second));
  co_return std::move(listed.entries);
}

asio::awaitable<Result<void>> remove_remote_tree(SftpClient& client, const std::string& path) {
  std::vector<std::pair<std::string, bool>> stack{{path, false}};
  while (!stack.empty()) {
    auto [item, visited] = std::move(stack.back());
    stack.pop_back();
    if (visited) {
      KORVANE_CO_TRY_VOID(co_await sftp_rmdir(client, item));
      continue;
    }
    KORVANE_CO_TRY(meta, co_await sftp_lstat(client, item));
    if (!meta) continue;  // already gone
    if (meta->kind != FileKind::Directory) {
      KORVANE_CO_TRY_VOID(co_await sftp_remove(client, item));
      continue;
    }
    stack.emplace_back(item, true);
    KORVANE_CO_TRY(entries, co_await sftp_read_dir(client, item));
    for (const auto& e : entries) {
      KORVANE_CO_TRY(child, join_remote_path(item, e.name));
      stack.emplace_back(std::move(child), false);
    }
  }
  co_return Result<void>{};
}

}  // namespace korvane::ssh::sftp
