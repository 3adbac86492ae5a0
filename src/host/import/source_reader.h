#pragma once

// The one entry of the import's reading side: reads a source with its reader. It runs on
// a background task, changes nothing on disk and shares nothing with other threads.

#include <filesystem>
#include <stop_token>

#include "host/import/source.h"

namespace korvane::host {

// `ssh_folder` is the user's SSH folder, or the folder holding `path` when there is none.
// A missing file or folder gives Missing; one that cannot be read, a YAML error in Tabby's
// config or a sessions subfolder that cannot be listed give Failed. Git remotes are left
// out. A stop request ends the read early; its outcome is then only for dropping.
ImportReadOutcome read_import_source(ImportSource source, const std::filesystem::path& path,
                                     const std::filesystem::path& ssh_folder, std::stop_token stop = {});

}  // namespace korvane::host
