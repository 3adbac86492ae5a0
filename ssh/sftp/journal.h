#pragma once

// The resume records of unfinished transfers: one small JSON file per (endpoint,
// source, target) in the data folder's "upload-resume" or "download-resume",
// saved atomically, and the checks a record must pass before it is acted on.
// The calls are short and synchronous; a worker runs them where it may block.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ssh/error.h"
#include "ssh/sftp/client.h"

namespace korvane::ssh::sftp {

__extension__ using u128 = unsigned __int128;  // a compiler extension: -Wpedantic is told so

struct SourceMetadata {
  std::uint64_t size = 0;
  u128 modified_ns = 0;
  bool operator==(const SourceMetadata&) const = default;
};

enum class ResumePhase : std::uint8_t { Writing, Ready, BackingUp, BackedUp, Publishing, Published };

struct ResumeRecord {
  std::uint32_t version = 2;
  std::string endpoint;
  std::string host_key;
  std::filesystem::path source;
  std::optional<SourceMetadata> source_metadata;
  std::optional<std::string> link_target;
  std::string target;
  std::string temporary;
  std::string backup;
  std::optional<FileMetadata> original;
  ResumePhase phase = ResumePhase::Writing;
  bool operator==(const ResumeRecord&) const = default;
};

struct DownloadRecord {
  std::uint32_t version = 1;
  std::string endpoint;
  std::string host_key;
  std::string source;
  FileMetadata source_metadata;
  std::filesystem::path target;
  std::filesystem::path temporary;
  bool operator==(const DownloadRecord&) const = default;
};

std::filesystem::path journal_file_name(const std::filesystem::path& folder, std::string_view endpoint,
                                        std::string_view source, std::string_view target);
std::filesystem::path partial_path(const std::filesystem::path& target);
DownloadRecord new_download_record(std::string endpoint, std::string host_key, std::string source,
                                   FileMetadata source_metadata, std::filesystem::path target);

// Compact JSON in the record's key order; fails for a local path that isn't UTF-8.
Result<std::string> serialize_upload_record(const ResumeRecord& record);
Result<std::string> serialize_download_record(const DownloadRecord& record);
// Strict readers: a missing required key, a key given twice, a wrong type, an
// unknown name or trailing text is an error. Unknown keys are skipped.
Result<ResumeRecord> parse_upload_record(std::string_view json);
Result<DownloadRecord> parse_download_record(std::string_view json);

Result<void> save_journal_record(const std::filesystem::path& folder, const std::filesystem::path& record_path,
                                 std::string_view bytes);
Result<void> remove_journal_record(const std::filesystem::path& path);

Result<void> save_upload_record(const std::filesystem::path& folder, const ResumeRecord& record);
Result<void> save_download_record(const std::filesystem::path& folder, const DownloadRecord& record);
Result<std::optional<ResumeRecord>> load_upload_record(const std::filesystem::path& folder, std::string_view endpoint,
                                                       const std::filesystem::path& source, std::string_view target);
Result<std::optional<DownloadRecord>> load_download_record(const std::filesystem::path& folder,
                                                           std::string_view endpoint, std::string_view source,
                                                           const std::filesystem::path& target);
Result<void> remove_upload_record(const std::filesystem::path& folder, const ResumeRecord& record);
Result<void> remove_download_record(const std::filesystem::path& folder, const DownloadRecord& record);

Result<void> check_upload_record(const ResumeRecord& record, std::string_view endpoint, std::string_view host_key,
                                 const std::filesystem::path& source, std::string_view target);
Result<void> check_download_record(const DownloadRecord& record, std::string_view endpoint, std::string_view host_key,
                                   std::string_view source, const std::filesystem::path& target);

// Size and modification time of a local upload source, the path itself (a final
// link is not followed); a folder or a link is SourceNotFile.
Result<SourceMetadata> read_source_metadata(const std::filesystem::path& path);

// A new random version-4 UUID, hyphenated, lower case.
std::string random_uuid();
// Whether `text` is a UUID in hyphenated, plain, braced or URN form.
bool is_uuid_text(std::string_view text);

}  // namespace korvane::ssh::sftp
