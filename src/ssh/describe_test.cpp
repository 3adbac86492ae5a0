/*
 * Pins the exact English wording for failed and lost connections, exec errors, login questions,
 * unknown host keys and latencies, and checks that the wording follows the interface language.
 * Errors are built by hand as chains, an outer error with its cause, and the describing functions
 * are called on them directly, with no network involved. The current locale is shared state, so
 * the fixture sets it to English around each test. A reworded text has to be changed here as well.
 */
#include "ssh/describe.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "i18n/lookup.h"

namespace korvane::ssh {
namespace {

class Describe : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  // Puts English back after a test that switched the locale, so that later tests do not inherit
  // Japanese.
  void TearDown() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Puts the given cause under a failed handshake, so that the expected text shows which of the two
// links was picked.
Error handshake(Error cause) { return Error(ConnectError{ConnectError::Kind::Handshake}, std::move(cause)); }

// The server list is what the expected sentences quote; the text "no match" must not show up in
// them.
LibraryError no_common(AlgorithmKind kind, std::vector<std::string> server) {
  LibraryError e{LibraryError::Kind::NoCommonAlgorithm, "no match"};
  e.list = kind;
  e.server = std::move(server);
  return e;
}

TEST_F(Describe, ChainsPickTheirMostTellingLink) {
  // The algorithm rows turn on which names the server offers. aes128-cbc with 3des-cbc brings the
  // hint about old algorithms, but 3des-cbc alone gives the plain "no cipher in common" text. For
  // key exchange the hint comes even though curve25519-sha256 stands beside the old group, while
  // the same group name in a MAC list brings none.
  const std::vector<std::pair<Error, std::string>> cases = {
      {handshake(no_common(AlgorithmKind::Cipher, {"aes128-cbc", "3des-cbc"})),
       "Couldn’t establish an SSH connection: the server supports only old ciphers (aes128-cbc, 3des-cbc), which "
       "Korvane doesn’t use by default. You can turn on “Allow old algorithms” for this host."},
      {handshake(no_common(AlgorithmKind::Cipher, {"3des-cbc"})),
       "Couldn’t establish an SSH connection: no cipher in common with the server, which supports 3des-cbc"},
      {handshake(no_common(AlgorithmKind::Mac, {"diffie-hellman-group1-sha1"})),
       "Couldn’t establish an SSH connection: no MAC algorithm in common with the server, which supports "
       "diffie-hellman-group1-sha1"},
      {handshake(no_common(AlgorithmKind::Kex, {"curve25519-sha256", "diffie-hellman-group1-sha1"})),
       "Couldn’t establish an SSH connection: the server supports only old key exchange algorithms "
       "(curve25519-sha256, diffie-hellman-group1-sha1), which Korvane doesn’t use by default. You can turn on "
       "“Allow old algorithms” for this host."},
      {handshake(Error(RouteError{.kind = RouteError::Kind::Jump, .name = "bastion"}, IoError{ECONNREFUSED, "x"})),
       "Jump host “bastion”: Connection refused: nothing is listening on that port"},
      {handshake(AuthError{AuthError::Kind::KeyFailed}),
       "Couldn’t establish an SSH connection (check the address, port and host key): Private key authentication "
       "failed"},
      {Error(LibraryError{LibraryError::Kind::Other, "a"}, LibraryError{LibraryError::Kind::Other, "b"}), "a: b"},
      {Error(IoError{EPROTO, "io"}, ProxyError{ProxyError::Kind::BadCredentials}),
       "Couldn’t connect: The proxy rejected the username or password"},
      {handshake(IoError{ETIMEDOUT, "t"}), "Connection timed out"},
      {handshake(IoError{EHOSTUNREACH, "t"}), "Host unreachable"},
      {handshake(timeout_error()), "Connection timed out"},
      {handshake(MissingAnswer{1, true}), "Incorrect private key passphrase"},
      {Error(RouteError{.kind = RouteError::Kind::ProxyCommandExited, .code = 255}),
       "The proxy command exited with code 255 and printed nothing"},
      {Error(RouteError{.kind = RouteError::Kind::ProxyCommandExited, .code = -2, .output = "no"}),
       "The proxy command exited with code -2: no"},
      {Error(RouteError{.kind = RouteError::Kind::Proxy}), ""},
      {Error(RouteError{.kind = RouteError::Kind::ProxyUnreachable, .host = "p", .port = 8080}),
       "Couldn’t connect to the proxy at p:8080: "},
      {Error(SessionError::ShellOnlySftp),
       "This terminal carries only its shell (an external connection from a bastion host, or a host set to Network "
       "device / restricted shell) and can’t open files beside it"},
      {Error(AgentError{AgentError::Kind::Unreachable, {AgentConnectError::Kind::NoSocket}}),
       "Couldn’t connect to the SSH agent: SSH_AUTH_SOCK isn’t set"},
  };
  // The full error text is printed on a mismatch, because the rows have no names to tell them
  // apart.
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_connection_failure(error), text) << error.full_text();
}

TEST_F(Describe, AnIoLinkWrappingAnotherErrorShowsThatError) {
  // The outer link adds nothing to the result: neither its code nor its text "io" may appear
  // beside the proxy's message.
  const Error e(IoError{EPROTO, "io"}, ProxyError{ProxyError::Kind::BadCredentials});
  EXPECT_EQ(describe_ssh_error(e), "The proxy rejected the username or password");
}

TEST_F(Describe, LostConnections) {
  // The empty optional stands for an ending without a known error and gets the same sentence as
  // Disconnected. ECONNRESET is found below a library error, whose own text "x" is dropped, while
  // EPIPE has no sentence of its own and falls back to the text it carries.
  const std::vector<std::pair<std::optional<Error>, std::string>> cases = {
      {std::nullopt, "The server closed the connection"},
      {Error(LibraryError{LibraryError::Kind::Disconnected, "bye"}), "The server closed the connection"},
      {Error(LibraryError{LibraryError::Kind::NoAnswer, "ka"}), "The server stopped responding"},
      {Error(LibraryError{LibraryError::Kind::Other, "x"}, IoError{ECONNRESET, "r"}), "The connection was reset"},
      {Error(IoError{ECONNABORTED, "a"}), "The network stopped getting through, so this computer ended the connection"},
      {Error(IoError{EPIPE, "Broken pipe (os error 32)"}), "Broken pipe (os error 32)"},
      {Error(LibraryError{LibraryError::Kind::Other, "odd"}), "odd"},
  };
  // An empty optional is passed on as a null pointer, which describe_lost_connection has to
  // accept.
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_lost_connection(error ? &*error : nullptr), text);
}

TEST_F(Describe, ExecErrorsForTheCompanionTool) {
  const Error missing(ExecError{ExecError::Kind::CommandFailed},
                      Error(ConnectError{ConnectError::Kind::Handshake}, MissingAnswer{0, true}));
  const Error chain(ConnectError{ConnectError::Kind::Handshake}, MissingAnswer{0, true});
  // The same chain reads differently by the second argument: 2 gives the advice to save the right
  // password, 3 the plain rejection. With an exec error around the chain, 2 gives the plain
  // rejection too, after the texts of the two outer links.
  EXPECT_EQ(describe_exec_error(chain, 2),
            "The server rejected the saved password. Connect to this host in Korvane once and save the right one");
  EXPECT_EQ(describe_exec_error(chain, 3), "Incorrect username or password");
  EXPECT_EQ(describe_exec_error(missing, 2),
            "Couldn’t run the command: Couldn’t establish an SSH connection (check the address, port and host key): "
            "Incorrect username or password");
}

TEST_F(Describe, TextsFollowTheUiLanguage) {
  i18n::set_current_locale_value(i18n::Locale::Ja);
  const Error e = handshake(no_common(AlgorithmKind::Cipher, {"a", "b"}));
  const auto ja_separator = i18n::lookup("ja", "common.list.separator");
  // Stops the test if the key is absent, since the next check dereferences the result.
  ASSERT_TRUE(ja_separator);
  // Looks only for the two names joined by the Japanese separator, so the rest of that sentence
  // can be reworded freely.
  EXPECT_NE(describe_connection_failure(e).find("a" + std::string(ja_separator->text) + "b"), std::string::npos);
  EXPECT_EQ(describe_connection_failure(Error(SessionError::PtyRefused)),
            std::string(i18n::lookup("ja", "ssh.terminal.pty_refused")->text));
}

LoginPrompt login(AuthPrompt prompt, std::optional<std::string> jump = std::nullopt) {
  return LoginPrompt{std::move(jump), std::move(prompt)};
}

TEST_F(Describe, LoginQuestions) {
  using K = AuthPrompt::Kind;
  // Instructions of two blanks come back unchanged for a direct login, but count as nothing once a
  // jump host is named: the result is then the jump host alone, with no colon after it.
  AuthPrompt ki{.kind = K::KeyboardInteractive, .instructions = "  "};
  EXPECT_EQ(auth_prompt_title(login(ki)), "");
  EXPECT_TRUE(auth_prompt_field(login(ki)).empty());
  EXPECT_EQ(auth_prompt_instructions(login(ki)), "  ");
  EXPECT_EQ(auth_prompt_instructions(login(ki, "bastion")), "Jump host “bastion”");

  AuthPrompt pass{.kind = K::Passphrase, .key_path = "/keys/id_ed25519"};
  EXPECT_EQ(auth_prompt_instructions(login(pass, "bastion")),
            "Jump host “bastion”: Enter the passphrase for /keys/id_ed25519");
  EXPECT_EQ(auth_prompt_field(login(pass)), (std::vector<PromptField>{{"Passphrase", false}}));

  // After a rejection the notice takes the first line and the server's own instructions follow on
  // the next. The fields are the server's prompts with their flags.
  AuthPrompt rejected{.kind = K::KeyboardInteractive, .rejected = true, .instructions = "Code below",
                      .prompts = {{"Code:", true}}};
  EXPECT_EQ(auth_prompt_instructions(login(rejected)), "The server rejected the saved password. Enter it again\nCode below");
  EXPECT_EQ(auth_prompt_field(login(rejected)), (std::vector<PromptField>{{"Code:", true}}));
  EXPECT_EQ(auth_prompt_title(login(AuthPrompt{.kind = K::Password})), "SSH login");
}

TEST_F(Describe, UnknownHostAndLatency) {
  UnknownHostKey q{.host = "h", .algorithm = "ssh-ed25519", .fingerprint = "SHA256:x", .port = 22};
  EXPECT_EQ(describe_unknown_host(q),
            "Host: h:22\nAlgorithm: ssh-ed25519\nSHA-256 fingerprint: SHA256:x\n\nMake sure the fingerprint matches "
            "one from a source you trust.");
  // The jump host's line goes in front of the others, so comparing the beginning is enough.
  q.jump_host = "b";
  EXPECT_TRUE(describe_unknown_host(q).starts_with("Jump host: b\nHost: h:22\n"));
  using namespace std::chrono;
  // Milliseconds are cut, not rounded: 999,999 ns is just under 1 ms and shows as 0. Zero is a
  // measured value, whereas no value means a timeout.
  EXPECT_EQ(latency_text(nanoseconds(999'999)), "0 ms");
  EXPECT_EQ(latency_text(seconds(1) + nanoseconds(234'567'891)), "1234 ms");
  EXPECT_EQ(latency_text(nanoseconds(0)), "0 ms");
  EXPECT_EQ(latency_text(std::nullopt), "Timed out");
}

}  // namespace
}  // namespace korvane::ssh
