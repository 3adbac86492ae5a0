// Host-key trust, the handshake's limits and the algorithm lists against real
// OpenSSH servers.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "ssh/connection/client_config.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "net/testing/pending_replies.h"

namespace korvane::ssh {
namespace {

using testing::PeerWorld;
using testing::plan_for;
using testing::read_text;
using testing::TestClient;
using testsupport::SshdServer;

// Shared by the tests that leave the host key and configuration alone; those that change either
// start a server of their own.
SshdServer& key_server() {
  static SshdServer server;
  return server;
}

// Takes the expected value from OpenSSH's own tool, so the program's fingerprint code is not
// checked against itself. The result runs from "SHA256:" up to the next space.
std::string fingerprint_by_ssh_keygen(const SshdServer& server) {
  auto r = testsupport::run({"ssh-keygen", "-l", "-E", "sha256", "-f", server.host_key().string() + ".pub"});
  // "256 SHA256:... comment (ED25519)"
  auto start = r.output.find("SHA256:");
  return r.output.substr(start, r.output.find(' ', start) - start);
}

std::optional<PromptAnswer> trust(const ConnectionPrompt&) {
  return PromptAnswer::trust();
}

TEST(HostKey, UnknownKeyIsAskedOnceAndSavedWhenTrusted) {
  PeerWorld world;
  auto& server = key_server();
  TestClient client(trust);
  auto first = client.connect(world.request, plan_for(server, AuthKind::Key));
  ASSERT_TRUE(first) << first.error().full_text() << server.log();
  ASSERT_EQ(client.asked.size(), 1u);
  const auto* q = std::get_if<UnknownHostKey>(&client.asked[0]);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->host, "127.0.0.1");
  EXPECT_EQ(q->port, server.port());
  EXPECT_EQ(q->algorithm, "ssh-ed25519");
  EXPECT_EQ(q->fingerprint, fingerprint_by_ssh_keygen(server));
  EXPECT_FALSE(q->jump_host);
  EXPECT_EQ(first->fingerprint, q->fingerprint);

  std::string key_line = server.host_public_key();
  // Cutting at the last space leaves the key type and the key data.
  key_line = key_line.substr(0, key_line.rfind(' '));  // the saved line has no comment
  // The text starts with a line break even though the file is new, and host and port are bracketed
  // together because the port is not 22.
  EXPECT_EQ(read_text(world.known_hosts()), "\n[127.0.0.1]:" + std::to_string(server.port()) + " " + key_line + "\n");

  // A new client has no memory of the first answer, so only the saved file can keep it from
  // asking.
  TestClient again(trust);
  auto second = again.connect(world.request, plan_for(server, AuthKind::Key));
  ASSERT_TRUE(second) << second.error().full_text();
  EXPECT_TRUE(again.asked.empty());
  EXPECT_EQ(second->fingerprint, q->fingerprint);
}

TEST(HostKey, DeclinedOrUnaskableKeyEndsTheHandshakeAndWritesNothing) {
  // One way of not trusting the key per row: `answer` is what the user replies, while `refuse`
  // makes the question itself undeliverable, which has to surface as ViewClosed instead of
  // Handshake.
  struct Case {
    const char* name;
    std::optional<PromptAnswer> answer;
    bool refuse;
    ConnectError::Kind expected;
  };
  std::vector<Case> cases;
  cases.push_back({"cancel answer", PromptAnswer::cancel(), false, ConnectError::Kind::Handshake});
  cases.push_back({"text answer", testing::answers({"yes"}), false, ConnectError::Kind::Handshake});
  cases.push_back({"sink refuses", std::nullopt, true, ConnectError::Kind::ViewClosed});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    TestClient client([&](const ConnectionPrompt&) {
      // Only the kind of the answer is passed on. That is what the check has to judge: a text
      // answer does not count as trust.
      return c.answer ? std::optional<PromptAnswer>(PromptAnswer{c.answer->kind, {}}) : std::nullopt;
    });
    client.refuse_questions = c.refuse;
    auto r = client.connect(world.request, plan_for(key_server(), AuthKind::Key));
    ASSERT_FALSE(r);
    const auto* const connect_error = r.error().get<ConnectError>();
    ASSERT_NE(connect_error, nullptr) << r.error().full_text();
    EXPECT_EQ(connect_error->kind, c.expected);
    EXPECT_FALSE(std::filesystem::exists(world.known_hosts()));
    // Neither an open reply nor the waiting mark may outlive the question, whichever way it ended.
    EXPECT_TRUE(net::testing::no_pending_replies(client.prompter().pending_replies));
    EXPECT_FALSE(client.prompter().waiting_for_user.get());
  }
}

TEST(HostKey, ChangedKeyIsAskedWithTheSavedFingerprintsAndUpdateReplacesEveryOldEntry) {
  PeerWorld world;
  SshdServer server;
  const std::string port = std::to_string(server.port());
  // The form OpenSSH uses for a host on a port other than 22; the hashed entry is made from the
  // same string.
  const std::string pattern = "[127.0.0.1]:" + port;
  // The old key, once plain and once hashed, beside lines that must survive.
  auto hashed = testsupport::run({"sh", "-c",
                                  "f=$(mktemp) && echo '" + pattern + " " + server.host_public_key() +
                                      "' > $f && ssh-keygen -H -f $f >/dev/null 2>&1 && grep -v '^#' $f && rm -f $f*"});
  ASSERT_EQ(hashed.exit_code, 0) << hashed.output;
  // Hashed host names begin with "|1|". Without this check the test could pass on two plain
  // entries and never cover the hashed one.
  ASSERT_TRUE(hashed.output.starts_with("|1|")) << hashed.output;
  // Same key under another port: the entry must survive, because replacing goes by host and port,
  // not by key.
  std::string other = "[127.0.0.1]:1 " + server.host_public_key();
  {
    std::ofstream out(world.known_hosts());
    // The first line ends in CR LF on purpose; the end of the test expects the rewritten file to
    // have plain line feeds.
    out << "# my hosts\r\n" << other << hashed.output;
  }
  // Adds the plain entry after the hashed one, so the host now has two saved entries.
  world.trust(server);
  // Has to be read before the key is replaced, since it comes from the server's current public key
  // file.
  const std::string old_fingerprint = fingerprint_by_ssh_keygen(server);

  server.replace_host_key("ecdsa");
  TestClient client(trust);
  auto r = client.connect(world.request, plan_for(server, AuthKind::Key));
  ASSERT_TRUE(r) << r.error().full_text();
  ASSERT_EQ(client.asked.size(), 1u);
  const auto* q = std::get_if<ChangedHostKey>(&client.asked[0]);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->algorithm, "ecdsa-sha2-nistp256");
  // The same fingerprint twice, once for the plain and once for the hashed entry: duplicates are
  // not merged.
  EXPECT_EQ(q->saved_fingerprints, (std::vector<std::string>{old_fingerprint, old_fingerprint}));
  EXPECT_EQ(q->fingerprint, fingerprint_by_ssh_keygen(server));

  // Exactly one entry is left for the host: the new key.
  auto saved = lookup_known_hosts("127.0.0.1", server.port(), world.known_hosts());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ(fingerprint_text(saved->front()), q->fingerprint);
  std::string text = read_text(world.known_hosts());
  // The comment and the other port's entry keep their place at the top; only the carriage return
  // is gone.
  EXPECT_TRUE(text.starts_with("# my hosts\n" + other)) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);

  TestClient again(trust);
  ASSERT_TRUE(again.connect(world.request, plan_for(server, AuthKind::Key)));
  EXPECT_TRUE(again.asked.empty());
}

TEST(HostKey, DamagedKnownHostsFailsBeforeAnyQuestion) {
  PeerWorld world;
  // A host and a key type with no key data, which makes the whole file count as corrupt even
  // though the line concerns another host.
  std::ofstream(world.known_hosts()) << "somehost ssh-ed25519\n";
  TestClient client(trust);
  auto r = client.connect(world.request, plan_for(key_server(), AuthKind::Key));
  ASSERT_FALSE(r);
  const auto* const known_hosts_error = r.error().find<KnownHostsError>();
  ASSERT_NE(known_hosts_error, nullptr) << r.error().full_text();
  EXPECT_EQ(known_hosts_error->kind, KnownHostsError::Kind::Corrupt);
  // The client would have trusted the key if asked, so the empty list shows that the file is read
  // before the user is involved.
  EXPECT_TRUE(client.asked.empty());
}

TEST(HostKey, CancellingWhileTheQuestionIsOpenEndsWithCancelled) {
  PeerWorld world;
  TestClient client;
  // The client has no answer of its own, so the cancel is what ends the open question.
  client.cancel_when_asked();
  auto r = client.connect(world.request, plan_for(key_server(), AuthKind::Key));
  ASSERT_FALSE(r);
  const auto* const connect_error = r.error().get<ConnectError>();
  ASSERT_NE(connect_error, nullptr) << r.error().full_text();
  EXPECT_EQ(connect_error->kind, ConnectError::Kind::Cancelled);
  // A late answer has no effect.
  complete_pending_reply(client.prompter(), client.ids.at(0), PromptAnswer::trust());
  // The missing file shows that neither the cancelled check nor the late trust saved the key.
  EXPECT_FALSE(std::filesystem::exists(world.known_hosts()));
}

TEST(HostKey, TheHandshakeLimitPausesWhileTheUserIsAsked) {
  PeerWorld world;
  Timings quick;
  quick.handshake = std::chrono::milliseconds(400);
  // The callback needs the client that is still being constructed, so it goes through this
  // pointer, which is set before connect can raise a question.
  TestClient* self = nullptr;
  TestClient client(
      [&](const ConnectionPrompt&) {
        // Answer after longer than the whole limit: the limit must run out while the
        // question is open, so here time itself is what the test needs.
        std::thread([self] {
          std::this_thread::sleep_for(std::chrono::milliseconds(900));
          complete_pending_reply(self->prompter(), self->ids.back(), PromptAnswer::trust());
        }).detach();
        // Returning nothing leaves the question open until the thread answers. With a limit of 400
        // ms and an answer after 900 ms, a clock that kept running would end the handshake first.
        return std::nullopt;
      },
      quick);
  self = &client;
  auto r = client.connect(world.request, plan_for(key_server(), AuthKind::Key));
  EXPECT_TRUE(r) << r.error().full_text();
}

// A server that accepts the TCP connection and never says a word.
class SilentServer {
 public:
  // There is no accept call: the kernel completes connections from the listen backlog by itself,
  // so a client gets through TCP and then waits for an SSH banner that never comes.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the kernel choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    // Reads back the port the kernel chose; it is in network byte order, hence ntohs.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(HostKey, ASilentServerRunsIntoTheHandshakeLimitAndAClosedPortIsUnreachable) {
  PeerWorld world;
  SilentServer silent;
  Timings quick;
  quick.handshake = std::chrono::milliseconds(200);
  // Built for the real server, with only the port changed below, so the login fields stay valid
  // and the port alone decides the outcome.
  ConnectPlan plan = plan_for(key_server(), AuthKind::Key);
  plan.port = silent.port();
  TestClient client(trust, quick);
  auto started = std::chrono::steady_clock::now();
  auto r = client.connect(world.request, plan);
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_timeout(r.error())) << r.error().full_text();
  EXPECT_EQ(r.error().text(), "the SSH handshake timed out");
  // Far above the 200 ms limit to allow for a slow machine, yet low enough to catch a wait that
  // ignores the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // Nobody listens on this port, so the kernel refuses the connection at once and the limit plays
  // no part.
  plan.port = testsupport::free_loopback_port();
  auto closed = client.connect(world.request, plan);
  ASSERT_FALSE(closed);
  ASSERT_NE(closed.error().get<ConnectError>(), nullptr);
  EXPECT_EQ(closed.error().text(), "couldn't connect to 127.0.0.1:" + std::to_string(plan.port));
  // The refusal sits beneath the ConnectError as its cause: find reaches it there, and the visible
  // text names only the address.
  const auto* const io_error = closed.error().find<IoError>();
  ASSERT_NE(io_error, nullptr);
  EXPECT_EQ(io_error->code, ECONNREFUSED);
}

TEST(HostKey, ACancelSentBeforeTheConnectEndsItAtOnce) {
  PeerWorld world;
  TestClient client(trust);
  // Sent before connect starts, so the cancel has to be remembered and not just delivered to a
  // waiting step.
  client.cancel();
  auto r = client.connect(world.request, plan_for(key_server(), AuthKind::Key));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "connection cancelled");
}

// A server restricted to one old algorithm, the name its offer must contain and the list in which
// negotiation has to fail.
struct LegacyCase {
  const char* config;
  const char* expected_list_name;
  AlgorithmKind kind;
};

TEST(LegacyAlgorithms, ServerWithOnlyOldAlgorithmsNeedsTheFlag) {
  for (LegacyCase c :
       {LegacyCase{"KexAlgorithms diffie-hellman-group1-sha1", "diffie-hellman-group1-sha1", AlgorithmKind::Kex},
        LegacyCase{"Ciphers aes256-cbc", "aes256-cbc", AlgorithmKind::Cipher}}) {
    SCOPED_TRACE(c.config);
    testsupport::SshdOptions options;
    options.extra_config = {c.config};
    SshdServer server(options);
    PeerWorld world;
    // Trusting the key beforehand keeps host-key questions out of the test, so that the algorithms
    // are all that can differ between the two attempts.
    world.trust(server);
    TestClient client(trust);
    ConnectPlan plan = plan_for(server, AuthKind::Key);
    auto plain = client.connect(world.request, plan);
    ASSERT_FALSE(plain);
    const auto* const connect_error = plain.error().get<ConnectError>();
    ASSERT_NE(connect_error, nullptr) << plain.error().full_text();
    EXPECT_EQ(connect_error->kind, ConnectError::Kind::Handshake);
    const auto* lib = plain.error().find<LibraryError>();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->kind, LibraryError::Kind::NoCommonAlgorithm) << lib->text;
    EXPECT_EQ(lib->list, c.kind);
    EXPECT_NE(std::find(lib->server.begin(), lib->server.end(), c.expected_list_name), lib->server.end());
    // Ties the verdict to a real failure: the lists come from the library's own negotiation error,
    // not from a hand-built one.
    EXPECT_TRUE(needs_legacy_algorithms(plain.error()));

    // Only the flag changes; the same server and plan must now connect.
    plan.legacy_algorithms = true;
    auto allowed = client.connect(world.request, plan);
    EXPECT_TRUE(allowed) << allowed.error().full_text() << server.log();
  }
}

TEST(LegacyAlgorithms, ANoCommonMacIsNotCuredByTheFlag) {
  testsupport::SshdOptions options;
  // An AEAD cipher carries its own MAC, so a plain cipher makes the MAC list count.
  options.extra_config = {"Ciphers aes128-ctr", "MACs umac-128@openssh.com"};
  SshdServer server(options);
  PeerWorld world;
  world.trust(server);
  TestClient client(trust);
  auto r = client.connect(world.request, plan_for(server, AuthKind::Key));
  ASSERT_FALSE(r);
  const auto* lib = r.error().find<LibraryError>();
  ASSERT_NE(lib, nullptr) << r.error().full_text();
  EXPECT_EQ(lib->list, AlgorithmKind::Mac);
  // Allowing old algorithms adds no MAC this server accepts, so suggesting it would only lead to
  // the same failure again.
  EXPECT_FALSE(needs_legacy_algorithms(r.error()));
}

}  // namespace
}  // namespace korvane::ssh
