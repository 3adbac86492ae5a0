/*
 * Builds the connection tester, the SFTP factory and the local file table from the connection
 * context and the data folder it is given.
 */
#include "workspace/services/workspace_services.h"

namespace korvane::workspace {

WorkspaceServices bootstrap_workspace_services(const std::filesystem::path& data_dir,
                                               const ssh::ConnectionContext& context) {
  WorkspaceServices services;
  ssh::TesterContext tester;
  // The null stands where the SSH terminals pass their cache of typed secrets: the tester shares
  // none with them.
  tester.request = ssh::new_connect_request(context, nullptr);
  tester.saved_secrets = context.secrets;
  services.tester = ssh_terminal::make_connection_tester(std::move(tester));
  services.sftp = std::make_shared<const sftp::SftpTransportFactory>(
      sftp::SftpTransportFactory{context, data_dir / "upload-resume", data_dir / "download-resume"});
  services.local_files = std::make_shared<const sftp::LinuxFileSystem>();
  return services;
}

}  // namespace korvane::workspace
