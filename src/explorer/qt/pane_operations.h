#pragma once

// File operations of a pane's side, off the UI thread: this computer's on the
// background executor, the host's through the pane's worker link. Either way the pane
// lists its folder again afterwards, since the operation may have changed it even
// when it failed half-way.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sftp/local_file_system.h"
#include "ssh/sftp/request_tasks.h"

namespace korvane::explorer::qt {

class FilePane;

// Called on the UI thread with none or the failure's text.
using OperationDone = std::function<void(std::optional<std::string> error)>;

void run_local_pane_operation(FilePane& pane, std::shared_ptr<const sftp::LocalFileSystem> files,
                              ssh::sftp::FileOperation operation, OperationDone done);

}  // namespace korvane::explorer::qt
