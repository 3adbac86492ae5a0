#pragma once

// The shared objects of the workspace beside the terminal providers: the host dialog's
// connection tester, the explorer's SFTP transport factory and the local file-system
// table. Made once per workspace from the same connection context as the terminals; each
// is used from the UI thread and from the threads of the tests and explorers.

#include <filesystem>
#include <memory>

#include "keychain/credential_store.h"
#include "sftp/local_file_system.h"
#include "sftp/transport.h"
#include "ssh_terminal/tester.h"

namespace korvane::workspace {

struct WorkspaceServices {
  std::shared_ptr<ssh_terminal::ConnectionTester> tester;
  std::shared_ptr<const sftp::SftpTransportFactory> sftp;
  std::shared_ptr<const sftp::LocalFileSystem> local_files;
};

// Resume records in "upload-resume" and "download-resume", open copies under the data
// folder; neither folder is made until something writes into it.
WorkspaceServices bootstrap_workspace_services(const std::filesystem::path& data_dir,
                                               const ssh::ConnectionContext& context);

}  // namespace korvane::workspace
