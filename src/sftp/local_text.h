#pragma once

// The editor's local files: opened as text in the form they came (encoding,
// byte-order mark, line endings) and saved back through the local table, with
// their failures already in the user's words.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sftp/local_file_system.h"
#include "ssh/sftp/errors.h"
#include "ssh/sftp/text_format.h"

namespace korvane::sftp {

struct OpenedLocalText {
  std::string text;
  FileStamp stamp;
  ssh::sftp::TextFormat format;
};

// Why a text could not be opened: NotFile, TooLarge (`size`), NotText, or Failed
// with its `text`.
struct TextOpenFailure {
  ssh::sftp::TextOpenError::Kind kind = ssh::sftp::TextOpenError::Kind::Failed;
  std::uint64_t size = 0;
  std::string text;
  bool operator==(const TextOpenFailure&) const = default;
};

// Why a save did not happen or did not finish: Changed, or Interrupted and
// Failed with their `text`.
struct SaveFailure {
  ssh::sftp::SaveError::Kind kind = ssh::sftp::SaveError::Kind::Failed;
  std::string text;
  bool operator==(const SaveFailure&) const = default;
};

std::expected<OpenedLocalText, TextOpenFailure> decode_text_file(const std::filesystem::path& path,
                                                                 const LocalFileSystem& files);
// `bytes` come from encode_for_save; `expected`: the file must still be as read.
std::expected<FileStamp, SaveFailure> save_local_text(const std::filesystem::path& path,
                                                      const std::vector<std::uint8_t>& bytes,
                                                      std::optional<FileStamp> expected, const LocalFileSystem& files);

TextOpenFailure to_text_open_error(const ssh::Error& error);
TextOpenFailure to_text_open_error(const LocalError& error);

}  // namespace korvane::sftp
