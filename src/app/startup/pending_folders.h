#pragma once

#include <QStringList>
#include <filesystem>
#include <vector>

namespace korvane::startup {

// Appends, in one step, the folders named by the "file" URLs of `urls` that exist and
// are folders (links followed). Everything else is skipped silently.
void queue_folders_to_open(const QStringList& urls);

// Takes the whole waiting list, leaving it empty; the workspace opens a local terminal
// in each, when it is built and after each request.
std::vector<std::filesystem::path> take_pending_folders();

}  // namespace korvane::startup
