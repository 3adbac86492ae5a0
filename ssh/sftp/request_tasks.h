#pragma once

// The ordinary requests of an explorer, one task each: a folder listing with the
// kinds of its links' targets, the file operations, and the editor's reads. Each
// takes the client that was current when the request was taken (or none).

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ssh/sftp/engine.h"
#include "ssh/sftp/events.h"

namespace korvane::ssh::sftp {

namespace operation {
struct Delete {
  std::vector<std::string> paths;
};
struct Rename {
  std::string from;
  std::string to;
};
struct CreateFolder {
  std::string path;
};
struct CreateFolderPath {
  std::string path;
};
struct CreateFile {
  std::string path;
};
struct SetPermissions {
  std::vector<std::string> paths;
  std::uint32_t set = 0;
  std::uint32_t clear = 0;
  bool recursive = false;
  bool folder_execute = false;  // execute for each class that ends up with read, on folders
};
}  // namespace operation

using FileOperation = std::variant<operation::Delete, operation::Rename, operation::CreateFolder,
                                   operation::CreateFolderPath, operation::CreateFile, operation::SetPermissions>;

// Takes one part of a listing ahead of its end; a failure it gives ends the listing.
using ListingPartSink = std::function<Result<void>(std::vector<RemoteEntry> entries)>;
// A failure comes back as ListFailed over its cause (but NotConnected as it is). With
// `part_sink`, all but the last part of the entries go to it as they are read, each with
// its links' target kinds, and the listing holds the last part alone.
asio::awaitable<Result<RemoteListing>> run_list_directory(SftpEngine& engine, std::optional<SharedClient> client,
                                                          std::string path, ListingPartSink part_sink = {});
// Nothing, or the failure of the first step that failed; what was done stays.
asio::awaitable<std::optional<Error>> run_file_operation(SftpEngine& engine, std::optional<SharedClient> client,
                                                         FileOperation operation);
// The editor's read (at most 5 MiB) decoded into text and its form.
asio::awaitable<Result<OpenedText>> run_open_text(SftpEngine& engine, std::optional<SharedClient> client,
                                                  std::string path);

}  // namespace korvane::ssh::sftp
