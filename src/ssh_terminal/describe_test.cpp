/*
 * Pins the English sentences that SSH and plain network failures, login questions and host-key
 * questions turn into. The failure tests build their errors by hand, outermost link first and its
 * cause second, pass them to a describing function and compare the text, so a reworded message or
 * a different choice of link shows up here. The UI language is state the tests share: the fixture
 * sets English around each one, and one test switches to Japanese to show that texts are looked up
 * at call time.
 */
#include "ssh_terminal/describe.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "i18n/lookup.h"

namespace korvane::ssh_terminal {
namespace {

// The current locale outlives a test. Setting it before guards the English texts against whatever
// ran earlier; setting it afterwards covers the Japanese test, which can leave early through its
// ASSERT.
class Describe : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
  void TearDown() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// Puts `cause` under the link that says the SSH handshake failed. That link's own sentence does
// not always survive: a failed key keeps it, with the hint about address, port and host key, while
// a timed-out socket replaces it altogether.
ssh::Error handshake(ssh::Error cause) {
  return ssh::Error(ssh::ConnectError{ssh::ConnectError::Kind::Handshake}, std::move(cause));
}

// `server` is the list the server offered and `list` the kind of algorithm that found no match.
// The text "no match" appears in no expected sentence, because this link is worded from its kind
// and its lists.
ssh::LibraryError no_common(ssh::AlgorithmKind kind, std::vector<std::string> server) {
  ssh::LibraryError e{ssh::LibraryError::Kind::NoCommonAlgorithm, "no match"};
  e.list = kind;
  e.server = std::move(server);
  return e;
}

TEST_F(Describe, ChainsPickTheirMostTellingLink) {
  // The first two rows differ by one name: with aes128-cbc in the server's list the text points to
  // the switch for old algorithms, with 3des-cbc alone it just names what the server supports. The
  // kind counts too, since diffie-hellman-group1-sha1 earns that advice as a key exchange and not
  // as a MAC. Near the end, a bare Proxy link has no words of its own and gives an empty text,
  // while ProxyUnreachable without a cause stops after "p:8080: ".
  const std::vector<std::pair<ssh::Error, std::string>> cases = {
      {handshake(no_common(ssh::AlgorithmKind::Cipher, {"aes128-cbc", "3des-cbc"})),
       "Couldn’t establish an SSH connection: the server supports only old ciphers (aes128-cbc, 3des-cbc), which "
       "Korvane doesn’t use by default. You can turn on “Allow old algorithms” for this host."},
      {handshake(no_common(ssh::AlgorithmKind::Cipher, {"3des-cbc"})),
       "Couldn’t establish an SSH connection: no cipher in common with the server, which supports 3des-cbc"},
      {handshake(no_common(ssh::AlgorithmKind::Mac, {"diffie-hellman-group1-sha1"})),
       "Couldn’t establish an SSH connection: no MAC algorithm in common with the server, which supports "
       "diffie-hellman-group1-sha1"},
      {handshake(no_common(ssh::AlgorithmKind::Kex, {"curve25519-sha256", "diffie-hellman-group1-sha1"})),
       "Couldn’t establish an SSH connection: the server supports only old key exchange algorithms "
       "(curve25519-sha256, diffie-hellman-group1-sha1), which Korvane doesn’t use by default. You can turn on "
       "“Allow old algorithms” for this host."},
      {handshake(ssh::Error(ssh::RouteError{.kind = ssh::RouteError::Kind::Jump, .name = "bastion"},
                            ssh::IoError{ECONNREFUSED, "x"})),
       "Jump host “bastion”: Connection refused: nothing is listening on that port"},
      {handshake(ssh::AuthError{ssh::AuthError::Kind::KeyFailed}),
       "Couldn’t establish an SSH connection (check the address, port and host key): Private key authentication "
       "failed"},
      {ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::Other, "a"},
                  ssh::LibraryError{ssh::LibraryError::Kind::Other, "b"}),
       "a: b"},
      {ssh::Error(ssh::IoError{EPROTO, "io"}, ssh::ProxyError{ssh::ProxyError::Kind::BadCredentials}),
       "Couldn’t connect: The proxy rejected the username or password"},
      {handshake(ssh::IoError{ETIMEDOUT, "t"}), "Connection timed out"},
      {handshake(ssh::IoError{EHOSTUNREACH, "t"}), "Host unreachable"},
      {handshake(ssh::timeout_error()), "Connection timed out"},
      {handshake(ssh::MissingAnswer{1, true}), "Incorrect private key passphrase"},
      {ssh::Error(ssh::RouteError{.kind = ssh::RouteError::Kind::ProxyCommandExited, .code = 255}),
       "The proxy command exited with code 255 and printed nothing"},
      {ssh::Error(ssh::RouteError{.kind = ssh::RouteError::Kind::ProxyCommandExited, .code = -2, .output = "no"}),
       "The proxy command exited with code -2: no"},
      {ssh::Error(ssh::RouteError{.kind = ssh::RouteError::Kind::Proxy}), ""},
      {ssh::Error(ssh::RouteError{.kind = ssh::RouteError::Kind::ProxyUnreachable, .host = "p", .port = 8080}),
       "Couldn’t connect to the proxy at p:8080: "},
      {ssh::Error(ssh::SessionError::ShellOnlySftp),
       "This terminal carries only its shell (an external connection from a bastion host, or a host set to Network "
       "device / restricted shell) and can’t open files beside it"},
      {ssh::Error(ssh::AgentError{ssh::AgentError::Kind::Unreachable, {ssh::AgentConnectError::Kind::NoSocket}}),
       "Couldn’t connect to the SSH agent: SSH_AUTH_SOCK isn’t set"},
  };
  // The rows share this one line, so the chain's raw text goes into the message to show which row
  // failed.
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_connection_failure(error), text) << error.full_text();
}

// A telnet connection's failures are worded without the SSH library; both wordings must
// agree on every chain net makes alone.
TEST_F(Describe, NetFailuresReadAlikeWithAndWithoutTheSshLibrary) {
  using R = net::RouteError::Kind;
  // Jump and ProxyUnreachable put their sentence before the cause's, while Proxy gives way to it.
  // Under Unreachable the cause decides: a Timeout beneath a TimedOut gives the plain timeout
  // sentence, and EPROTO shows its own text, "odd", after "Couldn’t connect: ".
  const std::vector<std::pair<net::Error, std::string>> cases = {
      {net::Error(net::RouteError{.kind = R::Jump, .name = "bastion"}, net::IoError{ECONNREFUSED, "x"}),
       "Jump host “bastion”: Connection refused: nothing is listening on that port"},
      {net::Error(net::RouteError{.kind = R::ProxyUnreachable, .host = "p", .port = 8080},
                  net::Error(net::IoError{EPROTO, "io"}, net::ProxyError{net::ProxyError::Kind::BadCredentials})),
       "Couldn’t connect to the proxy at p:8080: Couldn’t connect: The proxy rejected the username or password"},
      {net::Error(net::RouteError{.kind = R::Proxy}, net::ProxyError{net::ProxyError::Kind::SocksRefused, "t:23"}),
       "The proxy couldn’t connect to t:23: connection refused"},
      {net::Error(net::ConnectError{net::ConnectError::Kind::Unreachable, "h", 23},
                  net::Error(net::TimedOut{"the name lookup of h"}, net::Timeout{})),
       "Connection timed out"},
      {net::Error(net::ConnectError{net::ConnectError::Kind::Unreachable, "h", 23}, net::IoError{EPROTO, "odd"}),
       "Couldn’t connect: odd"},
      {net::Error(net::RouteError{.kind = R::JumpDeleted, .number = 2}),
       "Jump host 2 was deleted. Edit how this host connects"},
      {net::Error(net::ConnectError{net::ConnectError::Kind::NoJumpHosts}), "No jump hosts to connect through"},
      {net::Error(net::RouteError{.kind = R::ProxyCommandUnsafe, .token = 'r'}),
       "The address or username has spaces or special characters, so it can’t go into %r in the proxy command"},
  };
  for (const auto& [error, text] : cases) {
    SCOPED_TRACE(error.full_text());
    // The qualified name picks the wording that takes a net::Error; the function of that name in
    // this namespace takes an ssh::Error. Comparing both with the same literal also catches a
    // change made to the two alike.
    EXPECT_EQ(net_terminal::describe_connection_failure(error), text);
    EXPECT_EQ(describe_net_failure(error), text);
  }
}

// What a jump host's SSH session lent comes back in the SSH library's own words.
TEST_F(Describe, ALentSshFailureIsWordedAsSsh) {
  // to_net carries both links across, and the key's sentence must still follow the jump host's
  // name on the other side.
  const ssh::Error jump(ssh::RouteError{.kind = ssh::RouteError::Kind::Jump, .name = "bastion"},
                        ssh::AuthError{ssh::AuthError::Kind::KeyFailed});
  EXPECT_EQ(describe_net_failure(ssh::to_net(jump)), "Jump host “bastion”: Private key authentication failed");
}

TEST_F(Describe, AnIoLinkWrappingAnotherErrorShowsThatError) {
  // The same chain stands in the first table, where describe_connection_failure puts "Couldn’t
  // connect: " in front. describe_ssh_error must give the proxy's sentence without that lead.
  const ssh::Error e(ssh::IoError{EPROTO, "io"}, ssh::ProxyError{ssh::ProxyError::Kind::BadCredentials});
  EXPECT_EQ(describe_ssh_error(e), "The proxy rejected the username or password");
}

TEST_F(Describe, LostConnections) {
  // A library link of kind Other yields to a telling cause: "x" over ECONNRESET reads as a reset.
  // EPIPE gets no sentence of its own, so the system's text passes through, as does the text of a
  // lone Other.
  const std::vector<std::pair<std::optional<ssh::Error>, std::string>> cases = {
      {std::nullopt, "The server closed the connection"},
      {ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::Disconnected, "bye"}), "The server closed the connection"},
      {ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::NoAnswer, "ka"}), "The server stopped responding"},
      {ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::Other, "x"}, ssh::IoError{ECONNRESET, "r"}),
       "The connection was reset"},
      {ssh::Error(ssh::IoError{ECONNABORTED, "a"}),
       "The network stopped getting through, so this computer ended the connection"},
      {ssh::Error(ssh::IoError{EPIPE, "Broken pipe (os error 32)"}), "Broken pipe (os error 32)"},
      {ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::Other, "odd"}), "odd"},
  };
  // Null stands for a connection that ended without an error; the optional lets the table hold
  // that case. Otherwise the pointer refers to the row itself, which outlives the call.
  for (const auto& [error, text] : cases) EXPECT_EQ(describe_lost_connection(error ? &*error : nullptr), text);
}

TEST_F(Describe, ExecErrorsForTheCompanionTool) {
  const ssh::Error missing(
      ssh::ExecError{ssh::ExecError::Kind::CommandFailed},
      ssh::Error(ssh::ConnectError{ssh::ConnectError::Kind::Handshake}, ssh::MissingAnswer{0, true}));
  // One chain, two sentences, depending on the runner's code: 2 advises saving the right password,
  // 3 just says the login was wrong. `missing` holds the same chain under an ExecError, and there
  // code 2 gives the joined texts from "Couldn’t run the command" down.
  const ssh::Error chain(ssh::ConnectError{ssh::ConnectError::Kind::Handshake}, ssh::MissingAnswer{0, true});
  EXPECT_EQ(describe_exec_error(chain, 2),
            "The server rejected the saved password. Connect to this host in Korvane once and save the right one");
  EXPECT_EQ(describe_exec_error(chain, 3), "Incorrect username or password");
  EXPECT_EQ(describe_exec_error(missing, 2),
            "Couldn’t run the command: Couldn’t establish an SSH connection (check the address, port and host key): "
            "Incorrect username or password");
}

TEST_F(Describe, TextsFollowTheUiLanguage) {
  i18n::set_current_locale_value(i18n::Locale::Ja);
  // Two names are needed for a separator to appear. The expected pieces come from the Japanese
  // catalogue itself, so a new translation does not break the test.
  const ssh::Error e = handshake(no_common(ssh::AlgorithmKind::Cipher, {"a", "b"}));
  const auto ja_separator = i18n::lookup("ja", "common.list.separator");
  ASSERT_TRUE(ja_separator);
  EXPECT_NE(describe_connection_failure(e).find("a" + std::string(ja_separator->text) + "b"), std::string::npos);
  EXPECT_EQ(describe_connection_failure(ssh::Error(ssh::SessionError::PtyRefused)),
            std::string(i18n::lookup("ja", "ssh.terminal.pty_refused")->text));
}

// `jump` names the jump host that asks; without it the question is the target host's own. The
// prompt is taken by value, so a test can ask about the same one several times.
ssh::LoginPrompt login(ssh::AuthPrompt prompt, std::optional<std::string> jump = std::nullopt) {
  return ssh::LoginPrompt{std::move(jump), std::move(prompt)};
}

TEST_F(Describe, LoginQuestions) {
  using K = ssh::AuthPrompt::Kind;
  // Blank instructions come back untouched on their own, but are dropped after a jump host's name,
  // where they would leave a dangling separator.
  ssh::AuthPrompt ki{.kind = K::KeyboardInteractive, .instructions = "  "};
  EXPECT_EQ(auth_prompt_title(login(ki)), "");
  EXPECT_TRUE(auth_prompt_field(login(ki)).empty());
  EXPECT_EQ(auth_prompt_instructions(login(ki)), "  ");
  EXPECT_EQ(auth_prompt_instructions(login(ki, "bastion")), "Jump host “bastion”");

  // The false in the expected field keeps the typed passphrase hidden. For a server's prompts the
  // flag comes from the prompt, as "Code:" shows below.
  ssh::AuthPrompt pass{.kind = K::Passphrase, .key_path = "/keys/id_ed25519"};
  EXPECT_EQ(auth_prompt_instructions(login(pass, "bastion")),
            "Jump host “bastion”: Enter the passphrase for /keys/id_ed25519");
  EXPECT_EQ(auth_prompt_field(login(pass)), (std::vector<terminal::QuestionField>{{"Passphrase", false}}));

  // The rejection comes first and the server's instructions follow on a new line, so the user
  // reads why the question is back before what to enter.
  ssh::AuthPrompt rejected{
      .kind = K::KeyboardInteractive, .rejected = true, .instructions = "Code below", .prompts = {{"Code:", true}}};
  EXPECT_EQ(auth_prompt_instructions(login(rejected)),
            "The server rejected the saved password. Enter it again\nCode below");
  EXPECT_EQ(auth_prompt_field(login(rejected)), (std::vector<terminal::QuestionField>{{"Code:", true}}));
  EXPECT_EQ(auth_prompt_title(login(ssh::AuthPrompt{.kind = K::Password})), "SSH login");
}

TEST_F(Describe, AKeyTooCostlyToOpenSaysSo) {
  const ssh::AuthError e{ssh::AuthError::Kind::KeyTooCostly, "/keys/id"};
  EXPECT_EQ(describe_auth_error(e),
            "This private key asks for far more passphrase work than key tools write, so Korvane won’t open it");
  // A chain of one link must read like the link alone, with no prefix added.
  EXPECT_EQ(describe_error_chain(ssh::Error(e)), describe_auth_error(e));
}

TEST_F(Describe, UnknownHost) {
  // The label already names the digest, so "SHA256:x" is shown as x. The port is written out even
  // when it is 22, the SSH default. This object is changed step by step below, so the jump host
  // check still runs with the MD5 fingerprint.
  ssh::UnknownHostKey q{.host = "h", .algorithm = "ssh-ed25519", .fingerprint = "SHA256:x", .port = 22};
  EXPECT_EQ(describe_unknown_host(q),
            "Host: h:22\nAlgorithm: ssh-ed25519\nSHA-256 fingerprint: x\n\nMake sure the fingerprint matches "
            "one from a source you trust.");
  // A fingerprint of another digest keeps its name.
  q.fingerprint = "MD5:aa:bb";
  EXPECT_NE(describe_unknown_host(q).find("SHA-256 fingerprint: MD5:aa:bb\n"), std::string::npos);
  q.jump_host = "b";
  EXPECT_TRUE(describe_unknown_host(q).starts_with("Jump host: b\nHost: h:22\n"));
}

}  // namespace
}  // namespace korvane::ssh_terminal
