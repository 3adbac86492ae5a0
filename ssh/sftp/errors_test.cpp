/*
 * Pins the exact wording of the error texts and the form of the debug names. The first test
 * compares whole strings, so a changed word or space in a covered text must be changed here too.
 * The second walks ranges of kinds to check that texts and names aren't empty, then compares some
 * debug names in full. Neither needs a connection or touches a file.
 */
#include "ssh/sftp/errors.h"

#include <gtest/gtest.h>

#include <vector>

#include "ssh/sftp/testing/debug_text.h"

namespace korvane::ssh::sftp {
namespace {

// Positional initializers follow the order of the members in the struct, so moving a member breaks
// these cases or changes what they fill. Designated ones are used where members in between are
// skipped, such as the name before a DownloadError's size.
TEST(SftpErrors, TextsWithTheirFields) {
  using S = SftpError::Kind;
  using U = UploadError::Kind;
  using D = DownloadError::Kind;
  // The inputs include edge cases: an invalid byte in a local path becomes U+FFFD, spaces around a
  // remote path are kept, and a time of 0 stays distinct from no time.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {text_of(SftpError{S::StartTimeout}), "SFTP didn't start in time"},
      {text_of(SftpError{S::FileNameInvalid, "a/b"}), "invalid file name: a/b"},
      {text_of(SftpError{S::Exists, ""}), " already exists"},
      {text_of(SftpError{.kind = S::LocalFolderMissing, .local_path = "/tmp/x\xff"}),
       "local folder /tmp/x\uFFFD doesn't exist"},
      {text_of(SftpError{.kind = S::RemoteFolderMissing, .remote_path = " /srv "}),
       "remote folder  /srv  doesn't exist"},
      {text_of(SftpError{.kind = S::NotAFolder, .remote_path = "/etc/passwd"}),
       "remote path /etc/passwd isn't a folder"},
      {text_of(SftpError{.kind = S::ReconnectIn, .seconds = 5, .attempt = 2}), "reconnecting in 5 s (2/3)"},
      {text_of(SftpError{S::DeleteFailed}), "couldn't delete"},
      {text_of(UploadError{U::TargetBusy}), "another transfer is uploading to the same target"},
      {text_of(UploadError{U::Exists, 10, std::nullopt}), "the target exists (10 bytes, modified None)"},
      {text_of(UploadError{U::ExistsChanged, 1234567, 1700000000}),
       "the target changed and exists (1234567 bytes, modified Some(1700000000))"},
      {text_of(UploadError{U::BackupAndTarget}), "both a backup and the target exist"},
      {text_of(DownloadError{D::NameInvalid, "con"}), "con isn't a valid name here"},
      {text_of(DownloadError{D::TargetBusy}), "another transfer is downloading to the same place"},
      {text_of(DownloadError{.kind = D::Exists, .size = 0, .modified = 0}),
       "the target exists (0 bytes, modified Some(0))"},
      {text_of(DownloadError{.kind = D::PartialNotFile, .path = "/d/f.filepart"}),
       "the temporary file /d/f.filepart isn't a file"},
      {text_of(DownloadError{D::LinksUnsupported}), "symbolic links aren't supported here"},
      {text_of(JournalError::UploadDamaged), "the resume record is damaged"},
      {text_of(JournalError::DownloadDamaged), "the resume record is damaged"},
      {text_of(JournalError::Unsaved), "couldn't save the resume record"},
      {text_of(EditError::Missing), "the file doesn't exist"},
      {text_of(EditError::Interrupted), "the save was interrupted"},
      {text_of(EventsClosed{}), "nobody listens to the SFTP events"},
      {text_of(Cancelled{}), "transfer stopped; its progress is kept"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each text that differs.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The loops cast a counter to the enum, which works because the enumerators have no explicit
// values and so count up from 0. Each loop ends with the enumerator it names, that one included.
TEST(SftpErrors, EveryVariantHasATextAndADebugName) {
  for (int k = 0; k <= static_cast<int>(SftpError::Kind::DeleteFailed); ++k) {
    SftpError e{static_cast<SftpError::Kind>(k)};
    // The number added to a failure is the kind's position in the enum: 11 stands for Exists.
    EXPECT_FALSE(testing::debug_of(e).empty()) << k;
    if (e.kind != SftpError::Kind::Exists) {
      EXPECT_FALSE(text_of(e).empty()) << k;
    }
  }
  for (int k = 0; k <= static_cast<int>(UploadError::Kind::BackupAndTarget); ++k) {
    UploadError e{static_cast<UploadError::Kind>(k)};
    EXPECT_FALSE(text_of(e).empty()) << k;
    EXPECT_FALSE(testing::debug_of(e).empty()) << k;
  }
  for (int k = 0; k <= static_cast<int>(DownloadError::Kind::LinksUnsupported); ++k) {
    // The "n" fills the name, which the texts of NameInvalid and NameHasControl begin with; kinds
    // that don't read it are unaffected.
    DownloadError e{static_cast<DownloadError::Kind>(k), "n"};
    EXPECT_FALSE(text_of(e).empty()) << k;
    EXPECT_FALSE(testing::debug_of(e).empty()) << k;
  }
  // A debug name lists only the fields that belong to the kind, so the empty name and paths of
  // this error don't appear.
  EXPECT_EQ(testing::debug_of(SftpError{.kind = SftpError::Kind::ReconnectIn, .seconds = 5, .attempt = 2}),
            "ReconnectIn { seconds: 5, attempt: 2 }");
  EXPECT_EQ(testing::debug_of(UploadError{UploadError::Kind::Exists, 10, std::nullopt}),
            "Exists { size: 10, modified: None }");
  // A kind without fields prints as its bare name, with no braces.
  EXPECT_EQ(testing::debug_of(DownloadError{DownloadError::Kind::SourceShrank}), "SourceShrank");
  EXPECT_EQ(testing::debug_of(SftpError{SftpError::Kind::Busy}), "Busy");
  EXPECT_EQ(testing::debug_of(UploadError{UploadError::Kind::PublishUnconfirmed}), "PublishUnconfirmed");
  // The local_path member appears as path, and its value is quoted.
  EXPECT_EQ(testing::debug_of(SftpError{.kind = SftpError::Kind::LocalFolderMissing, .local_path = "/l"}),
            "LocalFolderMissing { path: \"/l\" }");
  // The two damaged records share one text but keep separate debug names, so a log can tell them
  // apart.
  EXPECT_EQ(testing::debug_of(JournalError::UploadDamaged), "UploadDamaged");
  EXPECT_EQ(testing::debug_of(JournalError::DownloadDamaged), "DownloadDamaged");
  EXPECT_EQ(testing::debug_of(EditError::GoneAfterSave), "GoneAfterSave");
}

}  // namespace
}  // namespace korvane::ssh::sftp
