/*
 * Pins the sentences that SFTP errors and worker notices turn into, by building error chains by
 * hand and checking the text that comes back. English results are compared word for word; in other
 * locales they are compared with sftp_text or searched for letters or words. The texts depend on
 * the current locale, which is shared state, so every test sets it first and leaves zh-CN behind
 * for the next one.
 */
#include "sftp/describe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>

#include "i18n/lookup.h"
#include "net/error.h"
#include "ssh/error.h"
#include "ssh/sftp/errors.h"
#include "ssh/sftp/events.h"

namespace korvane::sftp {
namespace {

using ssh::Error;
using ssh::sftp::SftpError;

// Holds the locale at English for one test. The destructor sets zh-CN and not the locale found
// before, so using it inside a test that runs in another locale would not put that one back.
struct English {
  English() { i18n::set_current_locale_value(i18n::locale_from_name("en")); }
  ~English() { i18n::set_current_locale_value(i18n::locale_from_name("zh-CN")); }
};

SftpError kind(SftpError::Kind k) {
  SftpError e;
  e.kind = k;
  return e;
}

// The text of ListFailed already ends in its cause, so describe_causes must stop after it; walking
// on would tell the EACCES twice. Without a cause the place after the colon stays empty.
TEST(SftpTexts, WrappedCausesAreToldOnce) {
  English en;
  const Error chain(kind(SftpError::Kind::ListFailed), ssh::io_error(EACCES));
  const std::string cause = chain.cause()->text();
  EXPECT_EQ(describe_error(chain), "Couldn’t read the folder: " + cause);
  EXPECT_EQ(describe_causes(&chain), "Couldn’t read the folder: " + cause);
  EXPECT_EQ(describe_error(Error(kind(SftpError::Kind::ListFailed))), "Couldn’t read the folder: ");
}

// None of these texts holds its cause, so the walk goes through the three errors, outermost first,
// with two separators.
TEST(SftpTexts, ChainsJoinWithColons) {
  English en;
  const Error chain(ssh::sftp::Cancelled{}, Error(ssh::TerminalNotConnected{}, Error(kind(SftpError::Kind::NoV3))));
  EXPECT_EQ(describe_causes(&chain),
            "Transfer stopped. Its progress is kept: The terminal isn’t connected: The server doesn’t offer SFTP v3");
}

TEST(SftpTexts, CountedTexts) {
  English en;
  SftpError r = kind(SftpError::Kind::ReconnectIn);
  r.seconds = 1;
  r.attempt = 2;
  EXPECT_EQ(describe_error(r), "Reconnecting in 1 second (2/3)");
  r.seconds = 5;
  EXPECT_EQ(describe_error(r), "Reconnecting in 5 seconds (2/3)");
  // Japanese has no separate singular: a count of 1 must pick the .other entry, where English said
  // "1 second" above.
  i18n::set_current_locale_value(i18n::locale_from_name("ja"));
  r.seconds = 1;
  EXPECT_EQ(describe_error(r), sftp_text("sftp.worker.reconnect_in.other", {{"count", "1"}, {"attempt", "2"}}));
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  ssh::sftp::UploadError u;
  u.kind = ssh::sftp::UploadError::Kind::Exists;
  u.size = 1;
  EXPECT_NE(describe_error(u).find("(1 byte,"), std::string::npos);
  // Zero takes the plural in English.
  u.size = 0;
  EXPECT_NE(describe_error(u).find("(0 bytes,"), std::string::npos);
}

// describe_error passes over the outer EIO and tells the journal error beneath it. The ENOENT
// below that is left out of the expected text as well.
TEST(SftpTexts, SystemErrorsSpeakForTheErrorTheyCarry) {
  English en;
  const Error wrapped(ssh::IoError{EIO, "io"}, Error(ssh::sftp::JournalError::Unreadable, ssh::io_error(ENOENT)));
  EXPECT_EQ(describe_error(wrapped), "Couldn’t read the resume record");
}

// A folder or file the server refuses or lacks is told in the user's language, alone or
// under the failure it caused; the server's own English words stay out of it.
TEST(SftpTexts, TheServersCommonRefusalsAreToldInTheUsersLanguage) {
  struct Row {
    const char* locale;
    std::uint32_t code;
    const char* message;
  };
  const Row rows[] = {{"ja", 3, "Permission denied"},
                      {"zh-CN", 3, "Permission denied"},
                      {"ja", 2, "No such file"},
                      {"zh-CN", 2, "No such file"}};
  // The parameter is unsigned char because std::isalpha is undefined for negative values other
  // than EOF, which the bytes of Japanese or Chinese UTF-8 text would be in a signed char.
  const auto latin = [](const std::string& text) {
    return std::ranges::any_of(text, [](unsigned char c) { return std::isalpha(c) != 0; });
  };
  for (const auto& row : rows) {
    i18n::set_current_locale_value(i18n::locale_from_name(row.locale));
    const Error status(ssh::sftp::SftpStatusError{row.code, row.message, "en"});
    const Error listing(kind(SftpError::Kind::ListFailed), status);
    for (const std::string& text : {describe_error(status), describe_error(listing), describe_causes(&listing)}) {
      EXPECT_FALSE(text.empty()) << row.locale << " " << row.code;
      EXPECT_FALSE(latin(text)) << row.locale << " " << row.code << ": " << text;
    }
  }
  i18n::set_current_locale_value(i18n::locale_from_name("zh-CN"));
  // Other codes keep what the server said: it tells more than the code.
  const Error other(ssh::sftp::SftpStatusError{4, "quota exceeded", "en"});
  EXPECT_NE(describe_error(other).find("quota exceeded"), std::string::npos);
}

TEST(SftpTexts, WorkerStatus) {
  English en;
  using N = ssh::sftp::ConnectionNotice;
  EXPECT_EQ(describe_worker_status({N::Kind::Dropped, std::nullopt}),
            "The SFTP connection dropped. Reconnect to continue");
  EXPECT_EQ(describe_worker_status({N::Kind::ConnectFailed, Error(ssh::TerminalNotConnected{})}),
            "The terminal isn’t connected");
}

// A connection that could not be made, at the start or on a reconnect inside a batch, is
// told as a terminal's failed connection is, in the user's language, not in the English words
// of the step that failed.
TEST(SftpTexts, AFailedConnectionIsToldInTheUsersLanguage) {
  using N = ssh::sftp::ConnectionNotice;
  const Error timed_out = net::Error(net::TimedOut{"the SSH handshake"}, net::timeout_error());
  const Error refused(ssh::ConnectError{ssh::ConnectError::Kind::Handshake}, ssh::io_error(ECONNREFUSED));
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    i18n::set_current_locale_value(i18n::locale_from_name(locale));
    // Both kinds must give the catalog's text exactly, so the step named in the timeout, "the SSH
    // handshake", must not show up in it.
    for (const N::Kind kind : {N::Kind::ConnectFailed, N::Kind::Failed}) {
      SCOPED_TRACE(std::string(locale) + " notice " + std::to_string(int(kind)));
      EXPECT_EQ(describe_worker_status({kind, timed_out}), sftp_text("ssh.error.timeout"));
      EXPECT_EQ(describe_worker_status({kind, refused}), sftp_text("ssh.error.refused"));
    }
  }
  i18n::set_current_locale_value(i18n::locale_from_name("zh-CN"));
}

}  // namespace
}  // namespace korvane::sftp
