/*
 * Removes leftover save temporaries from one remote folder in two passes. The first deletes the
 * paths recorded in `litter.unfinished` for that folder, whatever their age. The second lists the
 * folder once per `EditLitter` and deletes entries whose name and mtime both qualify.
 */
#include "ssh/sftp/edit_litter.h"

#include <vector>

#include "ssh/sftp/engine.h"
#include "ssh/sftp/journal.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp {
namespace {

constexpr std::string_view kLead = ".korvane-", kTail = ".save";

bool stale(const NameEntry& e, std::chrono::system_clock::time_point now) {
  // An entry without an mtime can't be proved old, so it is kept.
  if (kind_of_permissions(e.attrs.permissions) != FileKind::File || !e.attrs.mtime) return false;
  const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(*e.attrs.mtime));
  return written + kStaleTemporary <= now;
}

// Names of the folder's stale temporaries; empty when it cannot be listed.
asio::awaitable<std::vector<std::string>> stale_temporaries(SftpClient& client, const std::string& folder,
                                                            std::chrono::system_clock::time_point now) {
  std::vector<std::string> found;
  auto handle = co_await sftp_open_dir(client, folder);
  if (!handle) co_return found;
  std::size_t seen = 0;
  // Checked between batches, so the last batch is still taken whole: 9,990 seen plus 100 more ends
  // at 10,090.
  while (seen < kLitterLookLimit) {
    auto entries = co_await sftp_readdir(client, *handle);
    if (!entries || !*entries) break;
    seen += (*entries)->size();
    for (const auto& e : **entries)
      if (is_save_temporary(e.name) && stale(e, now)) found.push_back(e.name);
  }
  (void)co_await sftp_close_handle(client, *handle);
  co_return found;
}

}  // namespace

bool is_save_temporary(std::string_view name) {
  // The length test comes first so that the subtraction below can't wrap: lead and tail take 14
  // characters.
  return name.size() > kLead.size() + kTail.size() && name.starts_with(kLead) && name.ends_with(kTail) &&
         is_uuid_text(name.substr(kLead.size(), name.size() - kLead.size() - kTail.size()));
}

asio::awaitable<void> tidy_folder(SftpClient& client, EditLitter& litter, const std::string& folder,
                                  std::chrono::system_clock::time_point now) {
  // Copied out first, because the loop below erases from the set and suspends between removals.
  std::vector<std::string> ours;
  for (const auto& path : litter.unfinished)
    if (remote_parent(path) == folder) ours.push_back(path);
  // A refusal such as a file already gone also drops the path; a lost connection keeps it for
  // another try.
  for (const auto& path : ours)
    if (auto removed = co_await sftp_remove(client, path); removed || !is_connection_lost(removed.error()))
      litter.unfinished.erase(path);
  // Marked before the listing is awaited, so a second call running meanwhile returns here.
  if (!litter.looked_at.insert(folder).second) co_return;
  for (const auto& name : co_await stale_temporaries(client, folder, now))
    if (auto path = join_remote_path(folder, name)) (void)co_await sftp_remove(client, *path);
}

}  // namespace korvane::ssh::sftp
