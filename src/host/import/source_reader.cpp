#include "host/import/source_reader.h"

#include <cerrno>

#include "base/session_text.h"
#include "base/unicode.h"
#include "host/import/known_hosts.h"
#include "host/import/mobaxterm.h"
#include "host/import/session_files.h"
#include "host/import/ssh_config.h"
#include "host/import/tabby.h"

namespace korvane::host {
namespace {

ImportReadOutcome read_file_source(ImportSource source, const std::string& bytes, const ImportFolders& folders,
                                   std::stop_token stop) {
  ImportFound found;
  switch (source) {
    case ImportSource::SshConfig:
      found.candidates =
          read_ssh_config(base::utf8_lossy(bytes), folders, DiskConfigFiles(), local_user_name(), std::move(stop));
      break;
    case ImportSource::KnownHosts: found = read_known_hosts(base::utf8_lossy(bytes)); break;
    case ImportSource::Tabby: {
      auto candidates = read_tabby(base::utf8_lossy(bytes), folders);
      if (!candidates) return ImportFailed{std::move(candidates.error()), false};
      found.candidates = std::move(*candidates);
      break;
    }
    case ImportSource::MobaXterm:
      found.candidates = read_mobaxterm(base::decode_session_text(bytes), folders.ssh_folder);
      break;
    case ImportSource::Xshell:
    case ImportSource::SecureCrt: break;
  }
  drop_git_forge_hosts(found.candidates);
  return found;
}

}  // namespace

ImportReadOutcome read_import_source(ImportSource source, const std::filesystem::path& path,
                                     const std::filesystem::path& ssh_folder, std::stop_token stop) {
  if (source == ImportSource::Xshell || source == ImportSource::SecureCrt)
    return read_session_folder(source, path, ssh_folder, std::move(stop));
  const auto bytes = read_file_limited(path);
  if (!bytes) {
    if (bytes.error().code == ENOENT) return ImportMissing{};
    return ImportFailed{bytes.error().message, bytes.error().code == EFBIG};
  }
  return read_file_source(source, *bytes, import_folders(ssh_folder), std::move(stop));
}

}  // namespace korvane::host
