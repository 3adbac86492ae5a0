/*
 * Turns SFTP errors and connection notices into text in the user's language. describe_sftp_error
 * picks the wording by the error's type and gives nothing for an error it has no text for;
 * describe_causes joins a chain of errors with ": ". The two call each other, because some texts
 * embed their causes, and each call moves further down the chain, so the recursion ends with it.
 * holds_causes must name exactly the kinds that embed their causes, or the joined text would
 * repeat or lose some. describe_error and describe_worker_status sit on top and choose the
 * fallback for errors without an SFTP text.
 */
#include "sftp/describe.h"

#include <ctime>

#include "i18n/lookup.h"
#include "base/unicode.h"
#include "ssh_terminal/describe.h"
#include "ssh/sftp/errors.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/wire.h"

namespace korvane::sftp {
namespace {

using ssh::Error;
using ssh::sftp::DownloadError;
using ssh::sftp::EditError;
using ssh::sftp::JournalError;
using ssh::sftp::SaveError;
using ssh::sftp::SftpError;
using ssh::sftp::TextOpenError;
using ssh::sftp::UploadError;
using Args = std::vector<std::pair<std::string_view, std::string>>;

using ssh::sftp::escaped_name;

// A local path for a text: lossy UTF-8, control characters escaped.
std::string local_path_text(const std::filesystem::path& path) {
  // A POSIX path may hold bytes that are no valid UTF-8, so it is made valid first and escaped
  // after that.
  return escaped_name(base::utf8_lossy(path.native()));
}

// Asked anew for every text and not kept, so a change of language shows in the next text.
std::string_view locale() {
  return i18n::locale_name(i18n::current_locale_value());
}

// The count both selects the plural form for the locale and fills the "count" placeholder, so
// callers pass only their other values. A count of 5 with attempt "2" fills attempt with 2 and
// count with 5. The arguments come by value, so the added entry stays in here.
std::string counted(std::string_view base, std::uint64_t count, Args args = {}) {
  args.emplace_back("count", std::to_string(count));
  return sftp_text(i18n::plural_key_in(locale(), base, count), args);
}

// A point in time for the "modified" of the exists questions, in local time.
std::string modified_text(const std::optional<std::uint64_t>& seconds) {
  // The time is optional, and the question is still asked without it, with "?" in its place.
  if (!seconds) return "?";
  const std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm tm{};
  // localtime_r fills our own tm, where localtime would use a buffer shared by all threads.
  localtime_r(&t, &tm);
  // The format takes 16 characters with a four-digit year and 17 with the closing zero, so 32
  // leaves room for longer years.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// The text of a link that is not SFTP's own inside a chain of ours: its own words. A
// connection that failed as a whole is worded by the SSH describer instead.
std::string ssh_text(const Error& error) {
  // Only this link's words are wanted: describe_causes walks on to the following links and adds
  // theirs.
  return error.text();
}

// The wording for general client and worker errors. Only ListFailed and DeleteFailed put the
// causes into their text; for the other kinds describe_causes tells them afterwards.
std::string client_text(const SftpError& e, const Error* causes) {
  using K = SftpError::Kind;
  // There is no default case, so a compiler that checks enum switches can point out a new kind
  // without a text. The empty return below serves values outside the listed kinds.
  switch (e.kind) {
    case K::StartTimeout: return sftp_text("sftp.client.start_timeout");
    case K::NoV3: return sftp_text("sftp.client.no_v3");
    case K::NoPath: return sftp_text("sftp.client.no_path");
    case K::NoLinkTarget: return sftp_text("sftp.client.no_link_target");
    case K::AmbiguousName: return sftp_text("sftp.client.ambiguous_name");
    case K::RemotePathInvalid: return sftp_text("sftp.error.remote_path_invalid");
    // The name is escaped so that control characters in it cannot reach the message raw.
    case K::FileNameInvalid: return sftp_text("sftp.error.file_name_invalid", {{"name", escaped_name(e.name)}});
    case K::NothingToUpload: return sftp_text("sftp.error.nothing_to_upload");
    case K::NothingToDownload: return sftp_text("sftp.error.nothing_to_download");
    case K::DownloadTargetRelative: return sftp_text("sftp.error.download_target_relative");
    case K::FileNameNotUtf8: return sftp_text("sftp.error.file_name_not_utf8");
    case K::Exists: return sftp_text("sftp.error.exists", {{"name", escaped_name(e.name)}});
    case K::HostKeyChanged: return sftp_text("sftp.transfer.host_key_changed");
    case K::NotConnected: return sftp_text("sftp.worker.not_connected");
    case K::NoConnection: return sftp_text("sftp.worker.not_connected_short");
    case K::ListFailed: return sftp_text("sftp.worker.list_failed", {{"error", describe_causes(causes)}});
    case K::Busy: return sftp_text("sftp.worker.busy");
    case K::LocalFolderMissing:
      return sftp_text("sftp.worker.local_folder_missing", {{"path", local_path_text(e.local_path)}});
    case K::RemoteFolderMissing: return sftp_text("sftp.worker.remote_folder_missing", {{"path", e.remote_path}});
    case K::NotAFolder: return sftp_text("sftp.worker.not_a_folder", {{"path", e.remote_path}});
    case K::SyncToRoot: return sftp_text("sftp.worker.sync_to_root");
    case K::ReconnectIn:
      // The plural follows the seconds, not the attempt: 1 second on attempt 3 asks for the form
      // for 1.
      return counted("sftp.worker.reconnect_in", e.seconds, {{"attempt", std::to_string(e.attempt)}});
    case K::DeleteFailed: return sftp_text("sftp.sync.delete_failed", {{"error", describe_causes(causes)}});
    case K::SyncLocalEmpty: return sftp_text("sftp.sync.local_empty");
  }
  return {};
}

// The wording for uploads. Failed alone embeds its causes, which is why holds_causes names only
// that kind for this type.
std::string upload_text(const UploadError& e, const Error* causes) {
  using K = UploadError::Kind;
  switch (e.kind) {
    case K::SourceNameNotUtf8: return sftp_text("sftp.upload.source_name_not_utf8");
    case K::TargetBusy: return sftp_text("sftp.upload.target_busy");
    case K::ParentMissing: return sftp_text("sftp.upload.parent_missing");
    case K::Failed: return sftp_text("sftp.upload.failed", {{"error", describe_causes(causes)}});
    case K::FolderInTheWay: return sftp_text("sftp.upload.folder_in_the_way");
    // The size goes in as the count, so the wording agrees with the number. A size of 1200 with no
    // known time fills count with 1200 and modified with "?".
    case K::Exists: return counted("sftp.upload.exists", e.size, {{"modified", modified_text(e.modified)}});
    case K::ExistsChanged:
      return counted("sftp.upload.exists_changed", e.size, {{"modified", modified_text(e.modified)}});
    case K::TargetGone: return sftp_text("sftp.upload.target_gone");
    case K::SourceNowFolder: return sftp_text("sftp.upload.source_now_folder");
    case K::TargetNotFolder: return sftp_text("sftp.upload.target_not_folder");
    case K::SpecialFile: return sftp_text("sftp.upload.special_file");
    case K::ResumeFound: return sftp_text("sftp.upload.resume_found");
    case K::LinkTargetNotUtf8: return sftp_text("sftp.upload.link_target_not_utf8");
    case K::RecordWithoutLink: return sftp_text("sftp.upload.record_without_link");
    case K::TemporaryLinkChanged: return sftp_text("sftp.upload.temporary_link_changed");
    case K::RecordWithoutSource: return sftp_text("sftp.upload.record_without_source");
    case K::TemporaryKindChanged: return sftp_text("sftp.upload.temporary_kind_changed");
    case K::PartialTooLarge: return sftp_text("sftp.upload.partial_too_large");
    case K::PipelineEnded: return sftp_text("sftp.upload.pipeline_ended");
    case K::PublishUnconfirmed: return sftp_text("sftp.upload.publish_unconfirmed");
    case K::TemporaryChanged: return sftp_text("sftp.upload.temporary_changed");
    case K::TargetCreated: return sftp_text("sftp.upload.target_created");
    case K::BackupChanged: return sftp_text("sftp.upload.backup_changed");
    case K::BackupChangedAfterPublish: return sftp_text("sftp.upload.backup_changed_after_publish");
    case K::BackupAndTarget: return sftp_text("sftp.upload.backup_and_target");
    case K::SourceChanged: return sftp_text("sftp.upload.source_changed");
  }
  return {};
}

// The wording for downloads, built like the one for uploads: Failed alone embeds its causes. Names
// and local paths are escaped before they go into a text.
std::string download_text(const DownloadError& e, const Error* causes) {
  using K = DownloadError::Kind;
  switch (e.kind) {
    case K::NameInvalid: return sftp_text("sftp.download.name_invalid", {{"name", escaped_name(e.name)}});
    case K::SourceMissing: return sftp_text("sftp.download.source_missing");
    case K::TargetBusy: return sftp_text("sftp.download.target_busy");
    case K::ParentMissing: return sftp_text("sftp.download.parent_missing");
    case K::Failed: return sftp_text("sftp.download.failed", {{"error", describe_causes(causes)}});
    case K::TargetInvalid: return sftp_text("sftp.download.target_invalid");
    case K::FolderInTheWay: return sftp_text("sftp.download.folder_in_the_way");
    case K::Exists: return counted("sftp.download.exists", e.size, {{"modified", modified_text(e.modified)}});
    case K::ExistsChanged:
      return counted("sftp.download.exists_changed", e.size, {{"modified", modified_text(e.modified)}});
    case K::FileInTheWay: return sftp_text("sftp.download.file_in_the_way");
    case K::SpecialFile: return sftp_text("sftp.download.special_file");
    case K::PartialNotFile: return sftp_text("sftp.download.partial_not_file", {{"path", local_path_text(e.path)}});
    case K::PartialTooLarge: return sftp_text("sftp.download.partial_too_large");
    case K::SourceChanged: return sftp_text("sftp.download.source_changed");
    case K::ResumeFound: return sftp_text("sftp.download.resume_found");
    case K::PipelineEnded: return sftp_text("sftp.download.pipeline_ended");
    case K::SourceShrank: return sftp_text("sftp.download.source_shrank");
    case K::LinksUnsupported: return sftp_text("sftp.download.links_unsupported");
    case K::NameHasControl: return sftp_text("sftp.download.name_has_control", {{"name", escaped_name(e.name)}});
    case K::PartialClash: return sftp_text("sftp.download.partial_clash", {{"path", local_path_text(e.path)}});
    case K::PartialExists: return sftp_text("sftp.download.partial_exists", {{"path", local_path_text(e.path)}});
    // For the two plan kinds the size field carries the limit that was passed, not a file's size.
    // It fills a "limit" placeholder and selects no plural form.
    case K::PlanTooDeep: return sftp_text("sftp.download.plan_too_deep", {{"limit", std::to_string(e.size)}});
    case K::PlanTooLarge: return sftp_text("sftp.download.plan_too_large", {{"limit", std::to_string(e.size)}});
  }
  return {};
}

// A journal error is a bare enum value with no name, size or causes, so each text stands without
// placeholders.
std::string journal_text(JournalError e) {
  switch (e) {
    case JournalError::SourceNotFile: return sftp_text("sftp.journal.source_not_file");
    case JournalError::Mismatch: return sftp_text("sftp.journal.mismatch");
    case JournalError::TemporaryInvalid: return sftp_text("sftp.journal.temporary_invalid");
    case JournalError::ReplacesFolder: return sftp_text("sftp.journal.replaces_folder");
    case JournalError::UploadDamaged: return sftp_text("sftp.journal.upload_damaged");
    case JournalError::DownloadDamaged: return sftp_text("sftp.journal.download_damaged");
    case JournalError::Unreadable: return sftp_text("sftp.journal.unreadable");
    case JournalError::Unsaved: return sftp_text("sftp.journal.unsaved");
  }
  return {};
}

// Whether the error's own text already holds the texts of its causes.
bool holds_causes(const Error& e) {
  // Keep this in step with the functions that word the errors. If a kind embeds its causes but is
  // not named here, describe_causes tells them twice: "failed: a: b" would become "failed: a: b:
  // a: b". If a kind is named without embedding them, the causes are lost from the text.
  if (const auto* s = e.get<SftpError>())
    return s->kind == SftpError::Kind::ListFailed || s->kind == SftpError::Kind::DeleteFailed;
  if (const auto* u = e.get<UploadError>()) return u->kind == UploadError::Kind::Failed;
  if (const auto* d = e.get<DownloadError>()) return d->kind == DownloadError::Kind::Failed;
  // Interrupted has no words of its own; its text is the text of its causes and nothing else.
  if (const auto* ed = e.get<EditError>()) return *ed == EditError::Interrupted;
  if (const auto* t = e.get<TextOpenError>()) return t->kind == TextOpenError::Kind::Failed;
  // Changed is the one save error with its own sentence; the other kinds speak through their
  // causes.
  if (const auto* v = e.get<SaveError>()) return v->kind != SaveError::Kind::Changed;
  return false;
}

std::string one_text(const Error& e) {
  // Our translated text comes first; the error's own words serve only where there is none.
  if (auto t = describe_sftp_error(e, e.cause())) return *t;
  return ssh_text(e);
}

bool holds_sftp_text(const Error& chain) {
  // Looks at the whole chain, since an SFTP error may lie beneath SSH or system errors. Only
  // whether there is a text matters here; the text itself is dropped.
  for (const Error* e = &chain; e; e = e->cause())
    if (describe_sftp_error(*e, e->cause())) return true;
  return false;
}

}  // namespace

std::string sftp_text(std::string_view key, const Args& args) {
  auto hit = i18n::lookup(locale(), key);
  // A key without an entry is shown as the key itself, so the user never gets a blank message and
  // the gap can be seen.
  if (!hit) return std::string(key);
  i18n::Args view;
  for (const auto& [name, value] : args) view.emplace_back(name, value);
  return i18n::fill_placeholders(hit->text, view);
}

// Tests the error against each known type in turn. No value means that there is no text of ours
// and the caller must use its own fallback; an empty string, by contrast, counts as a text. The
// causes are those beneath the error, and null stands for none.
std::optional<std::string> describe_sftp_error(const Error& e, const Error* causes) {
  if (const auto* s = e.get<SftpError>()) return client_text(*s, causes);
  if (const auto* u = e.get<UploadError>()) return upload_text(*u, causes);
  if (const auto* d = e.get<DownloadError>()) return download_text(*d, causes);
  if (const auto* j = e.get<JournalError>()) return journal_text(*j);
  if (const auto* ed = e.get<EditError>()) {
    switch (*ed) {
      case EditError::Missing: return sftp_text("sftp.edit.missing");
      case EditError::Shrank: return sftp_text("sftp.edit.shrank");
      case EditError::GoneAfterSave: return sftp_text("sftp.edit.gone_after_save");
      // Adds no words of its own, so without causes the text is empty.
      case EditError::Interrupted: return describe_causes(causes);
      case EditError::NoRoom: return sftp_text("sftp.edit.no_room");
    }
  }
  if (const auto* t = e.get<TextOpenError>()) {
    switch (t->kind) {
      case TextOpenError::Kind::NotFile: return sftp_text("sftp.edit.not_file");
      // The size selects the plural form and fills the count, as in the questions about existing
      // files.
      case TextOpenError::Kind::TooLarge: return counted("sftp.edit.too_large", t->size);
      case TextOpenError::Kind::NotText: return sftp_text("sftp.edit.not_text");
      case TextOpenError::Kind::Failed: return describe_causes(causes);
    }
  }
  if (const auto* v = e.get<SaveError>()) {
    if (v->kind == SaveError::Kind::Changed) return sftp_text("sftp.edit.changed");
    return describe_causes(causes);
  }
  // The server's own words for these are English whatever the language; the others
  // keep them, as they say more than their code.
  if (const auto* st = e.get<ssh::sftp::SftpStatusError>()) {
    if (st->code == ssh::sftp::fx::kNoSuchFile) return sftp_text("sftp.status.no_such_file");
    if (st->code == ssh::sftp::fx::kPermissionDenied) return sftp_text("sftp.status.permission_denied");
  }
  if (e.get<ssh::sftp::Cancelled>()) return sftp_text("sftp.transfer.cancelled");
  if (e.get<ssh::TerminalNotConnected>()) return sftp_text("sftp.client.terminal_not_connected");
  // A system error that carries an error of ours beneath it speaks for that one.
  if (e.get<ssh::IoError>() && causes) return describe_sftp_error(*causes, nullptr);
  // Reached also by server status codes other than the two above, whose own message then serves as
  // the text.
  return std::nullopt;
}

// Tells a chain from the given link down to its last cause. Null gives an empty text, so callers
// can pass cause() without a check.
std::string describe_causes(const Error* first) {
  std::string out;
  for (const Error* e = first; e; e = e->cause()) {
    // The separator waits until something has been written, so a first link with empty text leaves
    // no leading ": ".
    if (!out.empty()) out += ": ";
    out += one_text(*e);
    // Checked after the link's text is added, so the link that embeds its causes is still told
    // itself. With an SSH error over a failed upload over a full disk, the walk stops at the
    // upload, whose text already names the disk.
    if (holds_causes(*e)) break;
  }
  return out;
}

std::string describe_error(const Error& error) {
  // Only the outermost error decides here. If it has no SFTP text, the error's full text is used,
  // even where an SFTP error lies deeper down.
  if (auto t = describe_sftp_error(error, error.cause())) return *t;
  return error.full_text();
}

// The text for a connection notice. An empty result means there is nothing to tell, as when a
// failure comes without its error.
std::string describe_worker_status(const ssh::sftp::ConnectionNotice& n) {
  using K = ssh::sftp::ConnectionNotice::Kind;
  switch (n.kind) {
    case K::Disconnected: return sftp_text("sftp.worker.disconnected");
    case K::Dropped: return sftp_text("sftp.worker.dropped");
    case K::DroppedKept: return sftp_text("sftp.worker.dropped_kept");
    case K::ConnectFailed:
      // With an SFTP text in it the chain is told link by link by ours; else it is a failed
      // SSH connection, told in the user's language as a terminal's failed connection is.
      if (!n.error) return {};
      // One SFTP text anywhere in the chain is enough for this path. The links without one then
      // appear in their own words, joined with the translated ones.
      if (holds_sftp_text(*n.error)) return describe_causes(&*n.error);
      return ssh_terminal::describe_connection_failure(*n.error);
    case K::Failed:
      // A reconnect inside a batch that could not connect: the same words as a failed start.
      if (!n.error) return {};
      // Unlike ConnectFailed, this asks only the outermost error for an SFTP text and leaves the
      // rest to the SSH describer.
      if (auto ours = describe_sftp_error(*n.error, n.error->cause())) return *ours;
      return ssh_terminal::describe_connection_failure(*n.error);
  }
  return {};
}

}  // namespace korvane::sftp
