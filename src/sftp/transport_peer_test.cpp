// The explorer's transport thread against a real sshd.

#include "sftp/transport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "base/testing/thread_name.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/prompt.h"
#include "ssh/sftp/operations.h"

namespace korvane::sftp {
namespace {

using ssh::testing::PeerWorld;

struct Inbox {
  std::mutex mutex;
  std::vector<ExplorerMessage> messages;
  bool open = true;
  MessageSink sink() {
    return [this](ExplorerMessage m) {
      std::lock_guard lock(mutex);
      if (!open) return false;
      messages.push_back(std::move(m));
      return true;
    };
  }
};

TEST(SftpTransport, TheEndpointTextIsTheSameForBothSources) {
  SftpTransportFactory factory;
  ssh::ConnectPlan plan;
  plan.user = "root";
  plan.address = "10.0.0.5";
  plan.port = 2222;
  auto own = make_sftp_transport(factory, plan, OwnConnection{std::make_shared<ssh::TypedSecretCache>()});
  auto terminal =
      make_sftp_transport(factory, plan, TerminalConnection{std::make_shared<ssh::sftp::TerminalCommandSlot>()});
  EXPECT_EQ(own->endpoint, "root@10.0.0.5:2222");
  EXPECT_EQ(terminal->endpoint, "root@10.0.0.5:2222");
  plan.port = 22;
  EXPECT_EQ(make_sftp_transport(factory, plan, OwnConnection{})->endpoint, "root@10.0.0.5:22");
}

TEST(SftpTransport, AThreadRunsTheWorkerAndGetsTexts) {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  testsupport::SshdServer server;
  PeerWorld world;
  world.trust(server);
  SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                               world.data.path() / "download-resume"};
  auto request =
      make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key), OwnConnection{world.typed});
  Inbox inbox;
  std::string thread_name;
  std::size_t listed = 0;
  WorkerLoop worker = [&](ssh::sftp::SftpConnectRequest& r,
                          ssh::sftp::SftpEvents events) -> asio::awaitable<ssh::Result<void>> {
    thread_name = base::testing::current_thread_name();
    ssh::sftp::SftpEngine engine(events);
    base::CancelSender stop(false);
    auto handler =
        ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; }, stop.subscribe());
    auto client = co_await ssh::sftp::start_sftp_session(r, handler, engine, stop.subscribe());
    if (!client) co_return std::unexpected(client.error());
    auto entries = co_await ssh::sftp::sftp_read_dir(**client, ".");
    if (entries) listed = entries->size() + 1;
    // A start that can't work: a terminal that isn't there.
    co_return std::unexpected(ssh::Error(ssh::TerminalNotConnected{}));
  };
  std::thread t([&] { sftp_thread_body(std::move(request), worker, inbox.sink()); });
  t.join();
  EXPECT_EQ(thread_name, "korvane-sftp");
  EXPECT_GT(listed, 0u);
  ASSERT_EQ(inbox.messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<message::Connecting>(inbox.messages[0]));
  EXPECT_TRUE(std::holds_alternative<message::Connected>(inbox.messages[1]));
  EXPECT_EQ(std::get<message::FailureText>(inbox.messages[2]).text, "The terminal isn’t connected");
}

TEST(SftpTransport, LegacyOfferOnlyForOldAlgorithmsAndNoRouteFailure) {
  ssh::LibraryError lib;
  lib.kind = ssh::LibraryError::Kind::NoCommonAlgorithm;
  lib.list = ssh::AlgorithmKind::Kex;
  lib.server = {"diffie-hellman-group1-sha1"};
  EXPECT_TRUE(offers_legacy_algorithms(lib));
  EXPECT_FALSE(offers_legacy_algorithms(ssh::Error(ssh::RouteError{}, ssh::Error(lib))));
  lib.server = {"curve25519-sha256"};
  EXPECT_FALSE(offers_legacy_algorithms(lib));

  Inbox inbox;
  lib.server = {"aes128-cbc"};
  lib.list = ssh::AlgorithmKind::Cipher;
  EXPECT_TRUE(forward_worker_event(
      inbox.sink(), ssh::sftp::ConnectionNotice{ssh::sftp::ConnectionNotice::Kind::ConnectFailed, ssh::Error(lib)}));
  ASSERT_EQ(inbox.messages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<message::LegacyAlgorithmsOffer>(inbox.messages[0]));
  inbox.open = false;
  EXPECT_FALSE(forward_worker_event(inbox.sink(), ssh::sftp::Connecting{}));
}

}  // namespace
}  // namespace korvane::sftp
