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
    SyncLocalEmpty,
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
    ExistsChanged,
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
    SourceChanged,
  };
  Kind kind = Kind::Failed;
  std::uint64_t size = 0;                 // Exists, ExistsChanged
  std::optional<std::uint64_t> modified;  // Exists, ExistsChanged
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
    ExistsChanged,
    FileInTheWay,
    SpecialFile,
    PartialNotFile,
    PartialTooLarge,
    SourceChanged,
    ResumeFound,
    PipelineEnded,
    SourceShrank,
    LinksUnsupported,
    NameHasControl,
    PartialClash,
    PartialExists,
    PlanTooDeep,
    PlanTooLarge,
  };
  Kind kind = Kind::Failed;
  std::string name;                       // NameInvalid, NameHasControl
  std::uint64_t size = 0;                 // Exists, ExistsChanged, PartialExists; the limit of PlanToo*
  std::optional<std::uint64_t> modified;  // Exists, ExistsChanged, PartialExists
  std::filesystem::path path;             // PartialNotFile, PartialClash, PartialExists
  bool operator==(const DownloadError&) const = default;
};

enum class JournalError : std::uint8_t {
  SourceNotFile,
  Mismatch,
  TemporaryInvalid,
  ReplacesFolder,
  UploadDamaged,
  DownloadDamaged,
  Unreadable,
  Unsaved,
};

// NoRoom: the server's disk can't hold what a save would write (asked before the truncate).
enum class EditError : std::uint8_t { Missing, Shrank, GoneAfterSave, Interrupted, NoRoom };

// The receiver of the SFTP worker's events is gone.
struct EventsClosed {};
// A transfer was stopped on request; its resume record stays.
struct Cancelled {};

// Why a file can't be opened as text. Failed stands for the error beneath it,
// which follows in the chain.
struct TextOpenError {
  enum class Kind : std::uint8_t { NotFile, TooLarge, NotText, Failed };
  Kind kind = Kind::Failed;
  std::uint64_t size = 0;  // TooLarge
  bool operator==(const TextOpenError&) const = default;
};

// Why a write-back did not happen or did not finish. Interrupted and Failed stand
// for the error beneath them, which follows in the chain.
struct SaveError {
  enum class Kind : std::uint8_t { Changed, Interrupted, Failed };
  Kind kind = Kind::Failed;
  bool operator==(const SaveError&) const = default;
};

// A STATUS reply other than OK where a request wanted something else.
struct SftpStatusError {
  std::uint32_t code = 0;
  std::string message;
  std::string language;
  bool operator==(const SftpStatusError&) const = default;
};

// A failure of the protocol layer itself.
struct SftpLibraryError {
  enum class Kind : std::uint8_t {
    Io,                // the stream failed; the system error follows in the chain
    Timeout,           // no reply within the reply limit
    UnexpectedPacket,  // a reply of a type the request doesn't take
    Malformed,         // a packet too large, or a field past its packet's end
    Unexpected,        // anything else, described by its text ("session closed")
  };
  Kind kind = Kind::Unexpected;
  std::string text;
  bool operator==(const SftpLibraryError&) const = default;
};

// A resume record that isn't valid JSON of its kind.
struct JsonError {
  std::string text;
  bool operator==(const JsonError&) const = default;
};

std::string text_of(const SftpError& error);
std::string text_of(const UploadError& error);
std::string text_of(const DownloadError& error);
std::string text_of(JournalError error);
std::string text_of(EditError error);
std::string text_of(EventsClosed);
std::string text_of(Cancelled);
std::string text_of(const TextOpenError& error);
std::string text_of(const SaveError& error);
std::string text_of(const SftpStatusError& error);
std::string text_of(const SftpLibraryError& error);
std::string text_of(const JsonError& error);

// A local path in a text: UTF-8, each invalid sequence U+FFFD, escaped as a remote name is.
std::string local_path_text(const std::filesystem::path& path);
// A modification time in a text: "Some(<seconds>)", or "None" when it is not known.
std::string modified_text(const std::optional<std::uint64_t>& modified);

}  // namespace korvane::ssh::sftp
