#pragma once

// Paths of this machine from dropped or pasted URLs. Only a "file:" URL with an absolute
// path on no other host counts: a "file://server/share" would turn into "//server/share",
// which names a local folder here, and other schemes are not files we can open.

#include <QList>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvane::shared {

std::optional<std::filesystem::path> local_file_path(const QUrl& url);
// The local paths among `urls`, in their order; the others are left out.
std::vector<std::filesystem::path> local_file_paths(const QList<QUrl>& urls);

}  // namespace korvane::shared
