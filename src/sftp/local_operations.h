#pragma once

// The remote side's file operations carried out on this computer's side, through the
// local table: delete moves to the trash, renames never replace, permissions are not
// offered here. Runs on the calling thread (the explorer calls it off the UI thread).

#include <optional>
#include <string>

#include "sftp/local_file_system.h"
#include "ssh/sftp/request_tasks.h"

namespace korvane::sftp {

// None, or the failure's text in the user's language.
std::optional<std::string> run_local_operation(const LocalFileSystem& files, const ssh::sftp::FileOperation& op);

}  // namespace korvane::sftp
