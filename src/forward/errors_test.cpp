// The failure texts of a port forward and the retry rule, chosen by the error's chain.
#include "forward/errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace korvane::forward {
namespace {

// Holds the thread's locale at English for the length of each test. The functions read that locale
// when called, and the expected sentences are English.
class ForwardErrors : public ::testing::Test {
 protected:
  i18n::ThreadLocaleOverride english{i18n::Locale::En};
};

// Covers each branch of describe_bind_failure. The two permission codes must share one sentence,
// and EINVAL has no kind of its own, so it shows the general form with a bracketed IPv6 address
// and the system's message.
TEST_F(ForwardErrors, BindFailuresFollowTheSystemsCode) {
  struct Case {
    int code;
    const char* host;
    std::uint16_t port;
    std::string text;
  };
  const Case cases[] = {
      {EACCES, "127.0.0.1", 80, "No permission to listen on port 80 (ports below 1024 need administrator rights)"},
      {EPERM, "127.0.0.1", 80, "No permission to listen on port 80 (ports below 1024 need administrator rights)"},
      {EADDRINUSE, "127.0.0.1", 8080, "Port 8080 on this computer is already in use"},
      {EADDRNOTAVAIL, " 10.9.9.9", 8080, "This computer has no address  10.9.9.9 to listen on"},  // as stored
      {EINVAL, "::1", 8080, "Couldn’t listen on [::1]:8080: Invalid argument (os error 22)"},
  };
  // The code is printed with a mismatch, so the failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(describe_bind_failure(c.code, c.host, c.port), c.text) << c.code;
}

TEST_F(ForwardErrors, ChannelRefusalsReadTheServersReasonCode) {
  // As libssh words a refusal.
  auto refused = [](std::uint32_t reason) {
    // The reason exists only inside the library's message: refused(2) reads "channel 3 error (2)
    // open failed". The channel number stands before it, so a parser that took the first number
    // would fail here for each code but 3.
    return ssh::Error(ssh::ChannelError{ssh::ChannelError::Kind::OpenFailed},
                      ssh::LibraryError{ssh::LibraryError::Kind::Other, "Channel opening failure: channel 3 error (" +
                                                                            std::to_string(reason) + ") open failed"});
  };
  const std::string target = "db.internal:5432";
  EXPECT_EQ(describe_channel_open_failure(nullptr, target), "The server timed out connecting to db.internal:5432");
  const auto prohibited = refused(1);
  EXPECT_EQ(describe_channel_open_failure(&prohibited, target),
            "The server doesn’t allow forwarding to db.internal:5432 (AllowTcpForwarding or PermitOpen)");
  const auto failed = refused(2);
  EXPECT_EQ(describe_channel_open_failure(&failed, target), "The server couldn’t connect to db.internal:5432");
  const auto unknown = refused(3);
  EXPECT_EQ(describe_channel_open_failure(&unknown, target), "The server doesn’t support port forwarding");
  const auto short_of = refused(4);
  EXPECT_EQ(describe_channel_open_failure(&short_of, target),
            "The server is short of resources and couldn’t open the connection");
  // 7 lies outside the four codes with a sentence of their own and so reaches the default branch.
  const auto other = refused(7);
  EXPECT_EQ(describe_channel_open_failure(&other, target), "The server refused the connection to db.internal:5432");
  // With no library message in the chain there is no reason code to find, which must give no text
  // at all and not the general refusal.
  const auto library = ssh::Error(ssh::ChannelError{ssh::ChannelError::Kind::OpenFailed});
  EXPECT_EQ(describe_channel_open_failure(&library, target), std::nullopt) << "the session gone: nothing to say";
}

// The first three checks use the same error and change only the marks, so the differences show
// their precedence: no marks, both marks, then the unknown key alone.
TEST_F(ForwardErrors, ConnectFailuresPreferTheMarksThenTheMissingAnswer) {
  // The missing answer lies two causes down, which proves that the whole chain is searched. Its
  // kind 1 selects the passphrase sentence.
  const ssh::Error deep(ssh::ConnectError{ssh::ConnectError::Kind::Handshake},
                        ssh::Error(ssh::AuthError{ssh::AuthError::Kind::Failed}, ssh::MissingAnswer{1, true}));
  EXPECT_EQ(describe_connect_failure(&deep, "127.0.0.1", 1, false, false),
            "A passphrase is needed. Start the forward yourself to enter it.");
  EXPECT_EQ(describe_connect_failure(&deep, "127.0.0.1", 1, true, true),
            "The host key doesn’t match the saved one, so the connection was blocked. Verify the server’s identity "
            "first.");
  EXPECT_EQ(describe_connect_failure(&deep, "127.0.0.1", 1, true, false),
            "The host’s key isn’t trusted yet. Start the forward yourself to confirm it.");
  // Both marks are set here as well, yet the null error must win. This is the one sentence of the
  // test that shows the bind address.
  EXPECT_EQ(describe_connect_failure(nullptr, "::", 9000, true, true),
            "The server refused to listen on [::]:9000: the port may be in use, a port below 1024 needs root, or the "
            "server has port forwarding turned off (AllowTcpForwarding)");
  // Here the missing answer is the outermost error, so the search has to include the error itself
  // and not only its causes.
  const ssh::Error password(ssh::MissingAnswer{0, false});
  EXPECT_EQ(describe_connect_failure(&password, "127.0.0.1", 1, false, false),
            "A password is needed. Start the forward yourself to enter it.");
}

// A count of 1 and a count of 3 must take different English sentences, not the same one with
// another number.
TEST_F(ForwardErrors, ReconnectsUsedTakesTheSingularOnlyInEnglish) {
  EXPECT_EQ(reconnects_used_text(1), "The connection was lost, and 1 attempt to reconnect failed");
  EXPECT_EQ(reconnects_used_text(3), "The connection was lost, and all 3 attempts to reconnect failed");
  // Replaces the fixture's English for the rest of this test. The Japanese wording isn't fixed by
  // the checks: they ask only that the English word is gone and that the number was filled in.
  i18n::ThreadLocaleOverride japanese(i18n::Locale::Ja);
  EXPECT_EQ(reconnects_used_text(1).find("attempt"), std::string::npos);
  EXPECT_NE(reconnects_used_text(1).find('1'), std::string::npos);
}

// Each case is decided by a type, a kind or a code in the chain. The accepted ones are a refused
// connection, a timeout and a missing reply; the rejected ones would fail the same way again.
TEST_F(ForwardErrors, OnlyBrokenConnectionsAreRetried) {
  // The outer error doesn't match any rule by itself, so the result depends on the walk reaching
  // the ECONNREFUSED below it.
  const ssh::Error refused(ssh::ConnectError{ssh::ConnectError::Kind::Unreachable}, ssh::io_error(ECONNREFUSED));
  EXPECT_TRUE(is_retryable_failure(refused));
  EXPECT_TRUE(is_retryable_failure(ssh::Error(ssh::TimedOut{"the connection"}, ssh::timeout_error())));
  EXPECT_TRUE(is_retryable_failure(ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::NoAnswer, "keepalive"})));
  EXPECT_FALSE(is_retryable_failure(ssh::Error(ssh::AuthError{ssh::AuthError::Kind::PasswordFailed})));
  // A LibraryError like the accepted one above but of another kind, so the type alone must not be
  // enough for a retry.
  EXPECT_FALSE(is_retryable_failure(
      ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::HostKeyNotTrusted, "the host key wasn't trusted"})));
  // An IoError is retried only for certain codes. EINVAL isn't one of them, and the message beside
  // it plays no part.
  EXPECT_FALSE(is_retryable_failure(ssh::Error(ssh::IoError{EINVAL, "Name or service not known"})));
}

}  // namespace
}  // namespace korvane::forward
