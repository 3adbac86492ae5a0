/*
 * Opens and saves the editor's local files by joining the local table with the text decoder, and
 * narrows failures to the few kinds the editor tells apart. The stamp that comes with an opened
 * text is meant to return as `expected` on saving, so that a file changed in between is noticed.
 */
#include "sftp/local_text.h"

#include "ssh/sftp/edit.h"
#include "sftp/describe.h"

namespace korvane::sftp {

using ssh::sftp::SaveError;
using ssh::sftp::TextOpenError;

TextOpenFailure to_text_open_error(const ssh::Error& error) {
  if (const auto* t = error.get<TextOpenError>()) {
    if (t->kind != TextOpenError::Kind::Failed) return {t->kind, t->size, {}};
    // The cause, where there is one, is described in place of the error wrapped around it.
    return {TextOpenError::Kind::Failed, 0, error.cause() ? describe_error(*error.cause()) : describe_error(error)};
  }
  return {TextOpenError::Kind::Failed, 0, describe_error(error)};
}

TextOpenFailure to_text_open_error(const LocalError& error) {
  switch (error.kind) {
    case LocalError::Kind::NotFile: return {TextOpenError::Kind::NotFile, 0, {}};
    case LocalError::Kind::TooLarge: return {TextOpenError::Kind::TooLarge, error.size, {}};
    // Message, System and Changed all end here, with the table's own text.
    default: return {TextOpenError::Kind::Failed, 0, error.message};
  }
}

std::expected<OpenedLocalText, TextOpenFailure> decode_text_file(const std::filesystem::path& path,
                                                                 const LocalFileSystem& files) {
  auto read = files.read_local_text(path, ssh::sftp::kEditorLimit);
  if (!read) return std::unexpected(to_text_open_error(read.error()));
  // Only the bytes are moved out of the pair; the stamp beside them is still needed below.
  auto decoded = ssh::sftp::decode_text(std::move(read->first));
  if (!decoded) return std::unexpected(to_text_open_error(decoded.error()));
  return OpenedLocalText{std::move(decoded->text), read->second, std::move(decoded->format)};
}

std::expected<FileStamp, SaveFailure> save_local_text(const std::filesystem::path& path,
                                                      const std::vector<std::uint8_t>& bytes,
                                                      std::optional<FileStamp> expected, const LocalFileSystem& files) {
  auto written = files.write_local_text(path, bytes, expected);
  if (written) return *written;
  // Changed keeps its own kind, without text, so the caller can tell it from a plain failure.
  if (written.error().kind == LocalError::Kind::Changed)
    return std::unexpected(SaveFailure{SaveError::Kind::Changed, {}});
  return std::unexpected(SaveFailure{SaveError::Kind::Failed, written.error().message});
}

}  // namespace korvane::sftp
