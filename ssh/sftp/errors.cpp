/*
 * Turns each failure of the SFTP side into an English sentence for people to read. The argument's
 * type picks the text_of overload, and where that type has several variants a switch picks the
 * sentence. A variant's data goes into the text only where its case reads it, so a field set for
 * another variant is silently ignored. Local paths and modification times pass through two shared
 * helpers, which keeps them alike in upload and download texts. The functions hold no state and
 * may be called in any order.
 */
#include "ssh/sftp/errors.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "ssh/sftp/remote_path.h"

namespace korvane::ssh::sftp {
// The path is made valid UTF-8 first and escaped second, so escaped_name gets text and not raw
// bytes. The result is for reading only: different invalid bytes end up as the same U+FFFD, so it
// can't be turned back into the path.
std::string local_path_text(const std::filesystem::path& path) {
  return escaped_name(base::utf8_lossy(path.native()));
}

// Tests whether a value is there, not whether it is nonzero: a time of 0 gives "Some(0)", and only
// an absent one gives "None".
std::string modified_text(const std::optional<std::uint64_t>& modified) {
  return modified ? fmt::format("Some({})", *modified) : std::string("None");
}

namespace {

// The lead must end with the opening parenthesis, because the format only adds the closing one.
// "the target exists (" with size 10 and no time gives "the target exists (10 bytes, modified
// None)". The lead is an argument and not part of the format, so braces in it would be printed as
// they are.
std::string size_text(const char* lead, std::uint64_t size, const std::optional<std::uint64_t>& modified) {
  return fmt::format("{}{} bytes, modified {})", lead, size, modified_text(modified));
}

}  // namespace

// Whoever builds the error must fill the fields its kind reads here; a field left at its default
// still prints, as an empty string or a 0.
std::string text_of(const SftpError& e) {
  using K = SftpError::Kind;
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // new kind that has no text yet. The other switches here are built the same way.
  switch (e.kind) {
    case K::StartTimeout: return "SFTP didn't start in time";
    case K::NoV3: return "the server doesn't offer SFTP version 3";
    case K::NoPath: return "the server returned no path";
    case K::NoLinkTarget: return "couldn't read the link's target";
    case K::AmbiguousName: return "a remote name can't be represented reliably";
    case K::RemotePathInvalid: return "a remote path can't be empty or hold NUL";
    case K::FileNameInvalid: return "invalid file name: " + escaped_name(e.name);
    case K::NothingToUpload: return "nothing to upload";
    case K::NothingToDownload: return "nothing to download";
    case K::DownloadTargetRelative: return "a download target must be absolute";
    case K::FileNameNotUtf8: return "a file name isn't UTF-8";
    case K::Exists: return e.name + " already exists";
    case K::HostKeyChanged: return "the server's host key changed";
    case K::NotConnected: return "SFTP isn't connected";
    case K::NoConnection: return "no SFTP connection";
    case K::ListFailed: return "couldn't read the folder";
    case K::Busy: return "a transfer batch is already running";
    case K::LocalFolderMissing: return "local folder " + local_path_text(e.local_path) + " doesn't exist";
    case K::RemoteFolderMissing: return "remote folder " + e.remote_path + " doesn't exist";
    case K::NotAFolder: return "remote path " + e.remote_path + " isn't a folder";
    case K::SyncToRoot: return "can't sync to the root folder";
    // Five seconds and attempt 2 give "reconnecting in 5 s (2/3)". The total of 3 is part of the
    // format and doesn't come from the error.
    case K::ReconnectIn: return fmt::format("reconnecting in {} s ({}/3)", e.seconds, e.attempt);
    case K::DeleteFailed: return "couldn't delete";
    case K::SyncLocalEmpty: return "the local folder is empty";
  }
  // Reached only by a value that matches no enumerator, which a cast to an enum over uint8_t can
  // produce. Such a value gives an empty text instead of running off the end of the function.
  return {};
}

// Only Exists and ExistsChanged read the size and time; the other kinds are fixed sentences.
std::string text_of(const UploadError& e) {
  using K = UploadError::Kind;
  switch (e.kind) {
    case K::SourceNameNotUtf8: return "the source's name isn't UTF-8";
    case K::TargetBusy: return "another transfer is uploading to the same target";
    case K::ParentMissing: return "the parent folder wasn't created";
    case K::Failed: return "couldn't upload";
    case K::FolderInTheWay: return "a remote folder is in the way";
    case K::Exists: return size_text("the target exists (", e.size, e.modified);
    case K::ExistsChanged: return size_text("the target changed and exists (", e.size, e.modified);
    case K::TargetGone: return "the target went away during the upload";
    case K::SourceNowFolder: return "the source is now a folder";
    case K::TargetNotFolder: return "the target exists and isn't a folder";
    case K::SpecialFile: return "special files can't be uploaded";
    case K::ResumeFound: return "an unfinished .filepart was found";
    case K::LinkTargetNotUtf8: return "the link's target isn't UTF-8";
    case K::RecordWithoutLink: return "the resume record has no link target";
    case K::TemporaryLinkChanged: return "the temporary link changed";
    case K::RecordWithoutSource: return "the resume record has no source";
    case K::TemporaryKindChanged: return "the remote temporary file changed kind";
    case K::PartialTooLarge: return "the remote part is larger than the source";
    case K::PipelineEnded: return "the upload pipeline ended unexpectedly";
    case K::PublishUnconfirmed: return "couldn't confirm the file was published";
    case K::TemporaryChanged: return "the temporary file changed";
    case K::TargetCreated: return "the target was created while replacing it";
    case K::BackupChanged: return "the backup changed";
    case K::BackupChangedAfterPublish: return "the backup changed after publishing";
    case K::BackupAndTarget: return "both a backup and the target exist";
    case K::SourceChanged: return "the local file changed since the upload began";
  }
  return {};
}

// The meaning of size depends on the kind: for an existing target it is a byte count, for the two
// plan kinds it is a limit.
std::string text_of(const DownloadError& e) {
  using K = DownloadError::Kind;
  switch (e.kind) {
    case K::NameInvalid: return escaped_name(e.name) + " isn't a valid name here";
    case K::SourceMissing: return "the remote item doesn't exist";
    case K::TargetBusy: return "another transfer is downloading to the same place";
    case K::ParentMissing: return "the parent folder wasn't created";
    case K::Failed: return "couldn't download";
    case K::TargetInvalid: return "invalid download target";
    case K::FolderInTheWay: return "a local folder is in the way";
    case K::Exists: return size_text("the target exists (", e.size, e.modified);
    case K::ExistsChanged: return size_text("the target changed and exists (", e.size, e.modified);
    case K::FileInTheWay: return "a local file is in the way";
    case K::SpecialFile: return "special files can't be downloaded";
    case K::PartialNotFile: return "the temporary file " + local_path_text(e.path) + " isn't a file";
    case K::PartialTooLarge: return "the local part is larger than the source";
    case K::SourceChanged: return "the remote file changed since";
    case K::ResumeFound: return "an unfinished .filepart was found";
    case K::PipelineEnded: return "the download pipeline ended unexpectedly";
    case K::SourceShrank: return "the remote file shrank during the download";
    case K::LinksUnsupported: return "symbolic links aren't supported here";
    // The name is known to hold control characters here, so it goes through escaped_name and not
    // into the text raw.
    case K::NameHasControl: return escaped_name(e.name) + " holds control characters";
    case K::PartialClash: return "the temporary file " + local_path_text(e.path) + " is another item's target";
    case K::PartialExists: return "a local file is in the way of the temporary file " + local_path_text(e.path);
    // The size is the limit that was passed, not the depth found: 4 reads "more than 4 levels
    // deep".
    case K::PlanTooDeep: return fmt::format("the remote folders go more than {} levels deep", e.size);
    case K::PlanTooLarge: return fmt::format("the remote folders hold more than {} items", e.size);
  }
  return {};
}

std::string text_of(JournalError e) {
  using K = JournalError;
  switch (e) {
    case K::SourceNotFile: return "the local source is no longer a file";
    case K::Mismatch: return "the resume record doesn't match";
    case K::TemporaryInvalid: return "invalid temporary path in the resume record";
    case K::ReplacesFolder: return "a resume record can't replace a folder";
    // Both directions share one text, so code that must tell a damaged upload record from a
    // download one has to compare the enum value.
    case K::UploadDamaged:
    case K::DownloadDamaged: return "the resume record is damaged";
    case K::Unreadable: return "couldn't read the resume record";
    case K::Unsaved: return "couldn't save the resume record";
  }
  return {};
}

// Interrupted reads the same here as SaveError's Interrupted, so the text alone doesn't show which
// type it came from.
std::string text_of(EditError e) {
  switch (e) {
    case EditError::Missing: return "the file doesn't exist";
    case EditError::Shrank: return "the file shrank while it was read";
    case EditError::GoneAfterSave: return "the file is gone after saving";
    case EditError::Interrupted: return "the save was interrupted";
    case EditError::NoRoom: return "the server's disk has no room for the file";
  }
  return {};
}

// The type carries no data; it exists so that overload resolution can find this text.
std::string text_of(EventsClosed) {
  return "nobody listens to the SFTP events";
}

// Only TooLarge reads the size. Failed gives a general sentence without the cause, which has to be
// taken from the error beneath it in the chain.
std::string text_of(const TextOpenError& e) {
  using K = TextOpenError::Kind;
  switch (e.kind) {
    case K::NotFile: return "not a regular file";
    case K::TooLarge: return fmt::format("file too large ({} bytes)", e.size);
    case K::NotText: return "not a text file in an encoding that can be told";
    case K::Failed: return "couldn't open the file";
  }
  return {};
}

// Interrupted and Failed don't name their cause either; printing this text alone loses it.
std::string text_of(const SaveError& e) {
  using K = SaveError::Kind;
  switch (e.kind) {
    case K::Changed: return "the file changed after it was opened";
    case K::Interrupted: return "the save was interrupted";
    case K::Failed: return "couldn't save the file";
  }
  return {};
}

// The number is printed even when the server explains itself. Code 4 with the message "Failure"
// gives "the server answered status 4: Failure"; with an empty message the text ends after the 4.
// The language field isn't shown.
std::string text_of(const SftpStatusError& e) {
  std::string s = fmt::format("the server answered status {}", e.code);
  if (!e.message.empty()) s += ": " + e.message;
  return s;
}

std::string text_of(const SftpLibraryError& e) {
  using K = SftpLibraryError::Kind;
  switch (e.kind) {
    case K::Io: return "the SFTP stream failed";
    case K::Timeout: return "the SFTP server didn't answer in time";
    case K::UnexpectedPacket:
      // The parentheses are needed because + binds tighter than ?:. Without them the literal plus
      // the bool would become the condition, and the packet's description would be lost. The colon
      // appears only when there is a text to follow it.
      return "the SFTP server sent an unexpected packet" + (e.text.empty() ? "" : ": " + e.text);
    case K::Malformed: return "the SFTP server sent a malformed packet" + (e.text.empty() ? "" : ": " + e.text);
    // The text stands alone here, so an empty one gives an empty result. That includes a
    // default-constructed error, whose kind is Unexpected.
    case K::Unexpected: return e.text;
  }
  return {};
}

// Passed on unchanged, with nothing added to say that a resume record was being read.
std::string text_of(const JsonError& e) {
  return e.text;
}
// The promise in this text holds only as long as stopping a transfer leaves its resume record in
// place.
std::string text_of(Cancelled) {
  return "transfer stopped; its progress is kept";
}

}  // namespace korvane::ssh::sftp
