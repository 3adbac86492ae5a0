/*
 * Turns the SFTP error types into short text for test messages. Five overloads of `debug_of`
 * handle the error types that have kinds or values and the two empty ones; the enum-based ones
 * look the name up in a table by the enumerator's number, and some kinds then add their fields in
 * braces. The tables therefore have to follow the order of the enums, and the assertions tie each
 * table's length to its enum's last listed enumerator.
 */
#pragma once

// The SFTP errors as a test's message shows them: the variant's name, with its fields for
// the variants that have some.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string>

#include "ssh/sftp/errors.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp::testing {
namespace debug_detail {

// Position is the only link between a name and its `SftpError::Kind`, so a new kind needs its name
// at the same place as in the enum. The element type is deduced as `const char*` and the length
// from the list, which lets the assertions below count the names.
inline constexpr std::array kSftpNames{
    "StartTimeout",
    "NoV3",
    "NoPath",
    "NoLinkTarget",
    "AmbiguousName",
    "RemotePathInvalid",
    "FileNameInvalid",
    "NothingToUpload",
    "NothingToDownload",
    "DownloadTargetRelative",
    "FileNameNotUtf8",
    "Exists",
    "HostKeyChanged",
    "NotConnected",
    "NoConnection",
    "ListFailed",
    "Busy",
    "LocalFolderMissing",
    "RemoteFolderMissing",
    "NotAFolder",
    "SyncToRoot",
    "ReconnectIn",
    "DeleteFailed",
    "SyncLocalEmpty",
};

inline constexpr std::array kUploadNames{
    "SourceNameNotUtf8",    "TargetBusy",
    "ParentMissing",        "Failed",
    "FolderInTheWay",       "Exists",
    "ExistsChanged",        "TargetGone",
    "SourceNowFolder",      "TargetNotFolder",
    "SpecialFile",          "ResumeFound",
    "LinkTargetNotUtf8",    "RecordWithoutLink",
    "TemporaryLinkChanged", "RecordWithoutSource",
    "TemporaryKindChanged", "PartialTooLarge",
    "PipelineEnded",        "PublishUnconfirmed",
    "TemporaryChanged",     "TargetCreated",
    "BackupChanged",        "BackupChangedAfterPublish",
    "BackupAndTarget",      "SourceChanged",
};

inline constexpr std::array kDownloadNames{
    "NameInvalid",     "SourceMissing", "TargetBusy",    "ParentMissing", "Failed",       "TargetInvalid",
    "FolderInTheWay",  "Exists",        "ExistsChanged", "FileInTheWay",  "SpecialFile",  "PartialNotFile",
    "PartialTooLarge", "SourceChanged", "ResumeFound",   "PipelineEnded", "SourceShrank", "LinksUnsupported",
    "NameHasControl",  "PartialClash",  "PartialExists", "PlanTooDeep",   "PlanTooLarge",
};

inline constexpr std::array kJournalNames{"SourceNotFile", "Mismatch",        "TemporaryInvalid", "ReplacesFolder",
                                          "UploadDamaged", "DownloadDamaged", "Unreadable",       "Unsaved"};

inline constexpr std::array kEditNames{"Missing", "Shrank", "GoneAfterSave", "Interrupted", "NoRoom"};

// An enumerator put in before the last one raises its value and stops the build until the name is
// added. One appended after it does not, so the assertion must then be changed to the new last
// enumerator. Swapped names keep the length and go unnoticed here.
static_assert(kSftpNames.size() == static_cast<std::size_t>(SftpError::Kind::SyncLocalEmpty) + 1);
static_assert(kUploadNames.size() == static_cast<std::size_t>(UploadError::Kind::SourceChanged) + 1);
static_assert(kDownloadNames.size() == static_cast<std::size_t>(DownloadError::Kind::PlanTooLarge) + 1);
static_assert(kJournalNames.size() == static_cast<std::size_t>(JournalError::Unsaved) + 1);
static_assert(kEditNames.size() == static_cast<std::size_t>(EditError::NoRoom) + 1);

template <class E, std::size_t N>
inline std::string name_of(const std::array<const char*, N>& names, E kind) {
  // The index is not checked, so `kind` has to be a declared enumerator covered by the table.
  return names[static_cast<std::size_t>(kind)];
}

}  // namespace debug_detail

inline std::string debug_of(const SftpError& e) {
  using K = SftpError::Kind;
  std::string name = debug_detail::name_of(debug_detail::kSftpNames, e.kind);
  // Names go through `escaped_name` and remote paths are printed as they are. Doubled braces in
  // the format come out single: 5 seconds on attempt 2 reads `ReconnectIn { seconds: 5, attempt: 2
  // }`.
  switch (e.kind) {
    case K::FileNameInvalid:
    case K::Exists: return fmt::format("{} {{ name: \"{}\" }}", name, escaped_name(e.name));
    case K::LocalFolderMissing: return fmt::format("{} {{ path: \"{}\" }}", name, local_path_text(e.local_path));
    case K::RemoteFolderMissing:
    case K::NotAFolder: return fmt::format("{} {{ path: \"{}\" }}", name, e.remote_path);
    case K::ReconnectIn: return fmt::format("{} {{ seconds: {}, attempt: {} }}", name, e.seconds, e.attempt);
    // A kind without a case shows its bare name, so a new kind with fields still prints, but
    // without them.
    default: return name;
  }
}

inline std::string debug_of(const UploadError& e) {
  using K = UploadError::Kind;
  std::string name = debug_detail::name_of(debug_detail::kUploadNames, e.kind);
  // Only these two kinds describe the file already at the target, by its size and time.
  if (e.kind == K::Exists || e.kind == K::ExistsChanged)
    return fmt::format("{} {{ size: {}, modified: {} }}", name, e.size, modified_text(e.modified));
  return name;
}

inline std::string debug_of(const DownloadError& e) {
  using K = DownloadError::Kind;
  std::string name = debug_detail::name_of(debug_detail::kDownloadNames, e.kind);
  switch (e.kind) {
    case K::NameInvalid:
    case K::NameHasControl: return fmt::format("{} {{ name: \"{}\" }}", name, escaped_name(e.name));
    case K::PartialExists:
    case K::PartialClash: return fmt::format("{} {{ path: \"{}\" }}", name, local_path_text(e.path));
    case K::PlanTooDeep:
    // For the two plan limits, `size` holds the limit and not a file's size, hence the other
    // label.
    case K::PlanTooLarge: return fmt::format("{} {{ limit: {} }}", name, e.size);
    case K::Exists:
    case K::ExistsChanged:
      return fmt::format("{} {{ size: {}, modified: {} }}", name, e.size, modified_text(e.modified));
    case K::PartialNotFile: return fmt::format("{} {{ path: \"{}\" }}", name, local_path_text(e.path));
    default: return name;
  }
}

// `JournalError` and `EditError` are plain enums without fields, so the value itself is the index.
inline std::string debug_of(JournalError e) {
  return debug_detail::name_of(debug_detail::kJournalNames, e);
}
inline std::string debug_of(EditError e) {
  return debug_detail::name_of(debug_detail::kEditNames, e);
}
inline std::string debug_of(EventsClosed) {
  return "EventsClosed";
}
inline std::string debug_of(Cancelled) {
  return "Cancelled";
}

}  // namespace korvane::ssh::sftp::testing
