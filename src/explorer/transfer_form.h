#pragma once

// The confirmation of an upload or a download before it joins the queue: its sources
// as rows (folder, name, whether a folder), the summary line with its counts, and the
// check of the destination the user typed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/transfer_queue.h"

namespace korvane::explorer {

struct TransferSource {
  std::string path;
  std::string folder;
  std::string name;
  bool is_folder = false;
  bool operator==(const TransferSource&) const = default;
};

// Remote: split at the last "/" ("/" for a top-level item; no "/": no folder). Local:
// the parent and the last component (the whole path for a root).
TransferSource path_display_name(std::string path, bool remote, bool is_folder);
// The folder every source shares, byte for byte; none when they differ.
std::optional<std::string> common_folder(const std::vector<TransferSource>& sources);
// "Upload 3 files to user@host:22", "Download 5 items (2 folders, 3 files) from ...".
std::string transfer_summary(TransferKind kind, const std::vector<TransferSource>& sources, std::string_view endpoint);

// Why a destination is refused, as the message to show; none when it is taken as typed.
// An upload takes any text that is not empty (the server judges it); a download needs
// an absolute path of this computer, and "~" is not expanded.
std::optional<std::string> check_transfer_target(TransferKind kind, std::string_view text);

}  // namespace korvane::explorer
