#pragma once

// The failures of the SFTP side: the client and its worker, uploads, downloads,
// resume records and remote editing. Each variant has one fixed English text; the
// user interface picks its own words by variant.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::ssh::sftp {

struct SftpError {
  enum class Kind : std::uint8_t {
    StartTimeout,
    NoV3,
    NoPath,
    NoLinkTarget,
    AmbiguousName,
    RemotePathInvalid,
    FileNameInvalid,
    NothingToUpload,
    NothingToDownload,
    DownloadTargetRelative,
    FileNameNotUtf8,
    Exists,
    HostKeyChanged,
    NotConnected,
    NoConnection,
    ListFailed,
    Busy,
    LocalFolderMissing,
    RemoteFolderMissing,
    NotAFolder,
    SyncToRoot,
    ReconnectIn,
    DeleteFailed,
  };
  Kind kind = Kind::NotConnected;
  std::string name;                  // FileNameInvalid, Exists
  std::filesystem::path local_path;  // LocalFolderMissing
  std::string remote_path;           // RemoteFolderMissing, NotAFolder
  std::uint64_t seconds = 0;         // ReconnectIn
  std::uint64_t attempt = 0;         // ReconnectIn
  bool operator==(const SftpError&) const = default;
};

struct UploadError {
  enum class Kind : std::uint8_t {
    SourceNameNotUtf8,
    TargetBusy,
    ParentMissing,
    Failed,
    FolderInTheWay,
    Exists,
    Changed,
    TargetGone,
    SourceNowFolder,
    TargetNotFolder,
    SpecialFile,
    ResumeFound,
    LinkTargetNotUtf8,
    RecordWithoutLink,
    TemporaryLinkChanged,
    RecordWithoutSource,
    TemporaryKindChanged,
    PartialTooLarge,
    PipelineEnded,
    PublishUnconfirmed,
    TemporaryChanged,
    TargetCreated,
    BackupChanged,
    BackupChangedAfterPublish,
    BackupAndTarget,
  };
  Kind kind = Kind::Failed;
  std::uint64_t size = 0;                 // Exists, Changed
  std::optional<std::uint64_t> modified;  // Exists, Changed
  bool operator==(const UploadError&) const = default;
};

struct DownloadError {
  enum class Kind : std::uint8_t {
    NameInvalid,
    SourceMissing,
    TargetBusy,
    ParentMissing,
    Failed,
    TargetInvalid,
    FolderInTheWay,
    Exists,
    Changed,
    FileInTheWay,
    SpecialFile,
    PartialNotFile,
    PartialTooLarge,
    SourceChanged,
    ResumeFound,
    PipelineEnded,
    SourceShrank,
    LinksUnsupported,
  };
  Kind kind = Kind::Failed;
  std::string name;                       // NameInvalid
  std::uint64_t size = 0;                 // Exists, Changed
  std::optional<std::uint64_t> modified;  // Exists, Changed
  std::filesystem::path path;             // PartialNotFile
  bool operator==(const DownloadError&) const = default;
};

enum class ResumeRecordError : std::uint8_t {
  SourceNotFile,
  Mismatch,
  TemporaryInvalid,
  ReplacesFolder,
  UploadDamaged,
  DownloadDamaged,
  Unreadable,
  Unsaved,
};

enum class EditError : std::uint8_t { Missing, Shrank, GoneAfterSave, Interrupted };

// The receiver of the SFTP worker's events is gone.
struct EventsClosed {};
// A transfer was stopped on request; its resume record stays.
struct Cancelled {};

std::string text_of(const SftpError& error);
std::string text_of(const UploadError& error);
std::string text_of(const DownloadError& error);
std::string text_of(ResumeRecordError error);
std::string text_of(EditError error);
std::string text_of(EventsClosed);
std::string text_of(Cancelled);

// For logs: the variant's name, with its fields for the variants that have some.
std::string debug_of(const SftpError& error);
std::string debug_of(const UploadError& error);
std::string debug_of(const DownloadError& error);
std::string debug_of(ResumeRecordError error);
std::string debug_of(EditError error);
std::string debug_of(EventsClosed);
std::string debug_of(Cancelled);

}  // namespace korvane::ssh::sftp
