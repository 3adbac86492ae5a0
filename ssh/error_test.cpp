/*
 * Pins the wording of SSH errors and the behaviour of error chains. A table compares values with
 * their text, a hand-built chain shows how text(), full_text(), find() and get() differ, and a
 * last test sends errors through to_net and back. The tests share no state, so they can run alone
 * or in any order.
 */
#include "ssh/error.h"

#include <gtest/gtest.h>

namespace korvane::ssh {
namespace {

// Only text() is compared here, so the cases are single links without causes, and a change of
// wording in text_of has to be made in this table too.
TEST(ErrorText, EveryFamilyReadsAsItsVariantSays) {
  using RK = RouteError::Kind;
  // Fields that a case leaves out keep their defaults, and the wording depends on them:
  // ProxyCommandExited with code 255 or -1 names the code, while the same kind with output and no
  // code reads as "was ended", followed by the output.
  const std::vector<std::pair<Error, std::string>> cases = {
      {ConnectError{ConnectError::Kind::Unreachable, "::1", 2222}, "couldn't connect to ::1:2222"},
      {ConnectError{ConnectError::Kind::PromptCancelled}, "authentication request cancelled"},
      {ConnectError{ConnectError::Kind::ViewClosed}, "the connection's view was closed"},
      {RouteError{RK::JumpDeleted, 2}, "jump host 2 was deleted"},
      {RouteError{.kind = RK::JumpForward,
                  .name = "bastion",
                  .host = "10.0.0.5",
                  .port = 22,
                  .problem = JumpProblem::TimedOut},
       "jump host \u201c"
       "bastion\u201d couldn't connect to 10.0.0.5:22: connection timed out"},
      {RouteError{.kind = RK::Jump, .name = "a \"b\": c"},
       "jump host \u201c"
       "a \"b\": c\u201d"},
      {RouteError{.kind = RK::ProxyCommandExited, .code = 255}, "the proxy command exited with code 255"},
      {RouteError{.kind = RK::ProxyCommandExited, .code = -1}, "the proxy command exited with code -1"},
      {RouteError{.kind = RK::ProxyCommandExited, .output = "Connection refused"},
       "the proxy command was ended: Connection refused"},
      {RouteError{.kind = RK::ProxyCommandUnsafe, .token = 'h'}, "%h in the proxy command isn't a plain name"},
      {KnownHostsError{KnownHostsError::Kind::Corrupt, "/d/known_hosts"},
       "the known hosts file /d/known_hosts is damaged"},
      {KnownHostsError{KnownHostsError::Kind::ChangedWhileSaving},
       "the known hosts file changed while saving the host key"},
      {AuthError{AuthError::Kind::KeyUnreadable, "/home/u/.ssh/id_rsa"},
       "couldn't read the private key file /home/u/.ssh/id_rsa"},
      {AuthError{AuthError::Kind::Failed}, "the server accepted none of the login methods"},
      {MissingAnswer{0, false}, "no password entered"},
      {MissingAnswer{0, true}, "incorrect username or password"},
      {MissingAnswer{1, false}, "the private key needs a passphrase"},
      {MissingAnswer{1, true}, "incorrect private key passphrase"},
      {MissingAnswer{2, false}, "the server asks keyboard-interactive questions"},
      {PasswordWanted{}, "the server wants a password"},
      {AgentError{AgentError::Kind::Unreachable, {AgentConnectError::Kind::ServiceNotRunning}},
       "couldn't connect to the SSH agent: the agent service isn't running"},
      {AgentError{AgentError::Kind::Unreachable, {AgentConnectError::Kind::MissingSocket, "/run/a.sock"}},
       "couldn't connect to the SSH agent: /run/a.sock doesn't exist"},
      {AgentError{AgentError::Kind::Unsigned}, "the SSH agent refused to sign"},
      {SessionError::ShellOnly, "this connection carries the shell only"},
      {SessionError::ShellOnlySftp, "this connection carries the shell only, not SFTP"},
      {SessionError::SftpRefused, "the server doesn't offer SFTP"},
      {TerminalNotConnected{}, "the terminal isn't connected"},
      {ChannelError{ChannelError::Kind::Refused, "subsystem"}, "the server refused the \"subsystem\" request"},
      {ChannelError{ChannelError::Kind::Closed}, "the SSH channel is closed"},
  };
  // EXPECT rather than ASSERT, so one wrong text doesn't hide the cases after it.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

// The chain is built from the inside out, as the second constructor argument is the cause: Jump
// holds Handshake, which holds the IoError.
TEST(ErrorChain, AWrappedLinkShowsOnlyItsOwnTextAndTheChainCanBeSearched) {
  Error cause = IoError{104, "connection reset"};
  Error handshake(ConnectError{ConnectError::Kind::Handshake}, cause);
  Error jump(RouteError{.kind = RouteError::Kind::Jump, .name = "b"}, handshake);
  EXPECT_EQ(handshake.text(), "couldn't establish an SSH connection");
  // ASSERT stops the test here on null, since the next check dereferences the cause.
  ASSERT_NE(handshake.cause(), nullptr);
  EXPECT_EQ(handshake.cause()->text(), "connection reset");
  // full_text joins the links from the outermost to the innermost with ": ".
  EXPECT_EQ(jump.full_text(),
            "jump host \u201c"
            "b\u201d: couldn't establish an SSH connection: connection reset");
  // find goes down the chain: the outermost link holds a RouteError, and the ConnectError is found
  // one link below it.
  const auto* const connect_error = jump.find<ConnectError>();
  ASSERT_NE(connect_error, nullptr);
  EXPECT_EQ(connect_error->kind, ConnectError::Kind::Handshake);
  const auto* const io_error = jump.find<IoError>();
  ASSERT_NE(io_error, nullptr);
  EXPECT_EQ(io_error->code, 104);
  // A type that no link holds gives null, not an error.
  EXPECT_EQ(jump.find<MissingAnswer>(), nullptr);
  // get looks at the outermost link alone, so it misses the ConnectError that find has just
  // returned from the same chain.
  EXPECT_EQ(jump.get<ConnectError>(), nullptr);
  // The time-out is the cause here, not the outer link, so is_timeout has to search the chain too.
  EXPECT_TRUE(is_timeout(Error(ConnectError{ConnectError::Kind::Handshake}, timeout_error())));
  EXPECT_EQ(timeout_error().text(), "Connection timeout");
}

TEST(ErrorChain, NetFailuresRiseLinkByLinkAndWhatSshLentComesBackWhole) {
  // net's plain time-out is the library's own once it rises.
  Error lookup = net::Error(net::TimedOut{"the name lookup of h"}, net::timeout_error());
  EXPECT_EQ(lookup.full_text(), "the name lookup of h timed out: Connection timeout");
  // The innermost link went in as net's time-out. Finding a LibraryError shows that the conversion
  // changed its type, which the text alone wouldn't tell.
  ASSERT_NE(lookup.find<LibraryError>(), nullptr);
  EXPECT_TRUE(is_timeout(lookup));

  // A jump host's failure crosses net and back: the links net knows stay searchable
  // there, the rest returns as it left.
  const std::vector<Error> lent = {
      Error(RouteError{.kind = RouteError::Kind::Jump, .name = "b"}, AuthError{AuthError::Kind::Failed}),
      Error(RouteError{.kind = RouteError::Kind::Jump, .name = "b"},
            Error(ConnectError{ConnectError::Kind::Handshake}, timeout_error())),
      Error(SessionError::ChannelLimit),
  };
  // The three cases differ in what net can see: a route over an SSH-only failure, a route over a
  // time-out, and an SSH-only failure with no route at all.
  for (const Error& error : lent) {
    net::Error crossed = to_net(error);
    EXPECT_EQ(crossed.full_text(), error.full_text());
    // Only the second case is a time-out. The message names the case that failed, as the loop runs
    // all three through one line.
    EXPECT_EQ(net::is_timeout(crossed), is_timeout(error)) << error.full_text();
    EXPECT_EQ(crossed.find<net::RouteError>() != nullptr, error.find<RouteError>() != nullptr);
    // The implicit constructor from net::Error does the way back.
    Error back = crossed;
    EXPECT_EQ(back.full_text(), error.full_text());
    // AuthError (first case) and SessionError (third) are SSH's own types. Finding them again
    // shows that they crossed as values and weren't flattened into text, which equal full_text
    // wouldn't prove.
    EXPECT_EQ(back.find<AuthError>() != nullptr, error.find<AuthError>() != nullptr);
    EXPECT_EQ(back.find<SessionError>() != nullptr, error.find<SessionError>() != nullptr);
  }
}

}  // namespace
}  // namespace korvane::ssh
