/*
 * Maps each kind of file operation request to one call on the local table and reduces its result
 * to nothing or the failure's message.
 */
#include "sftp/local_operations.h"

#include <filesystem>
#include <vector>

namespace korvane::sftp {

namespace {

namespace op = ssh::sftp::operation;

std::optional<std::string> error_of(const LocalResult<void>& r) {
  if (r) return std::nullopt;
  return r.error().message;
}

}  // namespace

std::optional<std::string> run_local_operation(const LocalFileSystem& files,
                                               const ssh::sftp::FileOperation& operation) {
  if (auto* d = std::get_if<op::Delete>(&operation))
    return error_of(files.move_to_recycle_bin(std::vector<std::filesystem::path>(d->paths.begin(), d->paths.end())));
  if (auto* r = std::get_if<op::Rename>(&operation)) return error_of(files.rename_local(r->from, r->to));
  if (auto* c = std::get_if<op::CreateFolder>(&operation)) return error_of(files.create_local_folder(c->path));
  if (auto* c = std::get_if<op::CreateFolderPath>(&operation)) return error_of(files.create_local_folders(c->path));
  if (auto* c = std::get_if<op::CreateFile>(&operation)) return error_of(files.create_local_file(c->path));
  // The last kind is taken without a test: std::get throws if the variant holds a kind that has no
  // branch above.
  const auto& p = std::get<op::SetPermissions>(operation);
  // Only the first path is passed on. An empty list becomes an empty path, since front() on an
  // empty vector is undefined.
  return error_of(files.set_local_permissions(
      p.paths.empty() ? std::filesystem::path() : std::filesystem::path(p.paths.front()), p.set));
}

}  // namespace korvane::sftp
