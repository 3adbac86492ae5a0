// The forward manager over real workers, a loopback sshd and a socat target: edits
// restart a running forward on its new port, a deletion stops it without a failure,
// and a host-key question goes out to the window and its answer comes back.
#include "forward/manager.h"

#include <algorithm>

#include "forward/testing/peer_fixture.h"
#include "forward/testing/ui_queue_fixture.h"

namespace korvane::forward {
namespace {

using namespace testing;

// Runs each forward against the test's sshd, on the record's own ports.
class WorldLauncher : public ForwardLauncher {
 public:
  explicit WorldLauncher(const World& world) : world_(world) {}
  WorkerBody make_run(const hosts::Forward& f, const ssh::ConnectPlan&) const override {
    std::optional<std::string> target_host;
    if (f.target) target_host = f.target->host;
    auto run = std::make_shared<ForwardRun>(
        world_.run(f.kind, f.bind_host, f.bind_port, target_host, f.target ? f.target->port : 0));
    return [run](CommandReceiver commands, EventSender events) {
      run_forward_worker(std::move(*run), std::move(commands), std::move(events));
    };
  }

 private:
  const World& world_;
};

class ManagerPeer : public ::testing::Test {
 protected:
  ManagerPeer() {
    i18n::set_current_locale_value(i18n::Locale::En);
    hosts::Host host;
    host.id = 3;
    host.address = "127.0.0.1";
    data.hosts.push_back(host);
    hosts::Forward f;
    f.id = 1;
    f.host_id = 3;
    f.name = "echo";
    f.bind_host = "127.0.0.1";
    f.bind_port = testsupport::free_loopback_port();
    f.target = hosts::ForwardTarget{"127.0.0.1", echo.port};
    data.forwards.push_back(f);
    manager.on_event([this](const ManagerEvent& e) { events.push_back(e); });
  }
  bool running(std::uint64_t generation) {
    return ui.run_until([&] {
      return std::holds_alternative<status::Running>(manager.status(1)) && manager.live_generation(1) == generation;
    });
  }
  static bool echoes(std::uint16_t port) {
    RawClient client(port);
    if (!client.connected()) return false;
    client.send("ping");
    return client.receive(4, 10s) == "ping";
  }
  bool failed() const {
    return std::ranges::any_of(events, [](const auto& e) { return std::holds_alternative<manager_event::Failed>(e); });
  }

  World world;
  SocatServer echo{"cat"};
  hosts::HostData data;
  UiQueue ui;
  std::vector<ManagerEvent> events;
  ForwardManager manager{[this]() -> const hosts::HostData& { return data; }, std::make_shared<WorldLauncher>(world),
                         ui.poster()};
};

TEST_F(ManagerPeer, AnEditedPortRestartsOnTheNewListenerAndADeletionStopsQuietly) {
  const std::uint16_t first = data.forwards[0].bind_port;
  manager.start_forward(1);
  ASSERT_TRUE(running(1)) << status_text(manager.status(1)) << world.server.log();
  EXPECT_TRUE(echoes(first));

  const std::uint16_t second = testsupport::free_loopback_port();
  data.forwards[0].bind_port = second;
  manager.endpoints_changed(1);
  ASSERT_TRUE(running(2)) << status_text(manager.status(1));
  EXPECT_TRUE(echoes(second));
  EXPECT_FALSE(RawClient(first).connected()) << "the old listener is closed";

  data.forwards.clear();
  manager.prune();
  ASSERT_TRUE(ui.run_until([&] { return manager.active_count() == 0 && !manager.live_generation(1); }));
  ASSERT_TRUE(ui.run_until([&] { return !RawClient(second).connected(); }));
  EXPECT_EQ(manager.status(1), ForwardStatus(status::Stopped{}));
  EXPECT_FALSE(failed());
}

// A forward that carried a connection leaves its port in TIME-WAIT: stopping and starting
// it at once, and editing it while it runs, must listen again all the same.
TEST_F(ManagerPeer, AUsedForwardListensAgainAtOnceAfterAStopAndAnEdit) {
  testsupport::TempDir site("korvane-site");
  std::ofstream(site.path() / "page") << "served";
  HttpServer first_site(site.path());
  HttpServer second_site(site.path());
  struct Case {
    const char* name;
    hosts::ForwardKind kind;
  };
  const Case cases[] = {{"local", hosts::ForwardKind::Local}, {"socks", hosts::ForwardKind::Dynamic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    hosts::Forward& f = data.forwards[0];
    f.kind = c.kind;
    f.bind_port = testsupport::free_loopback_port();
    f.target.reset();
    if (c.kind == hosts::ForwardKind::Local) f.target = hosts::ForwardTarget{"127.0.0.1", first_site.port};
    // Each fetch closes from the server's side, so the forward's end of it waits in TIME-WAIT.
    const auto fetch = [&](std::uint16_t site_port) {
      const std::string listen = std::to_string(f.bind_port);
      std::vector<std::string> argv{"curl", "-sS", "--max-time", "20"};
      if (c.kind == hosts::ForwardKind::Dynamic) {
        argv.insert(argv.end(),
                    {"--socks5", "127.0.0.1:" + listen, "http://127.0.0.1:" + std::to_string(site_port) + "/page"});
      } else {
        argv.push_back("http://127.0.0.1:" + listen + "/page");
      }
      return testsupport::run(argv, 30s).output;
    };
    // Running on a new worker, or not: a failed bind ends the wait at once.
    const auto runs_anew = [&](std::uint64_t after) {
      ui.run_until([&] {
        return std::holds_alternative<status::Failed>(manager.status(1)) ||
               (std::holds_alternative<status::Running>(manager.status(1)) &&
                manager.live_generation(1).value_or(0) > after);
      });
      return std::holds_alternative<status::Running>(manager.status(1));
    };
    const auto start = [&] {
      const std::uint64_t generation = manager.live_generation(1).value_or(0);
      manager.start_forward(1);
      return runs_anew(generation);
    };

    ASSERT_TRUE(start()) << status_text(manager.status(1));
    EXPECT_EQ(fetch(first_site.port), "served");

    manager.stop_forward(1);
    ASSERT_TRUE(ui.run_until([&] { return !manager.live_generation(1); }));
    ASSERT_TRUE(start()) << "started again: " << status_text(manager.status(1));
    EXPECT_EQ(fetch(first_site.port), "served");

    // An edit while it runs restarts it on the same port.
    const std::uint64_t before_edit = *manager.live_generation(1);
    if (f.target) f.target->port = second_site.port;
    manager.endpoints_changed(1);
    ASSERT_TRUE(runs_anew(before_edit)) << "edited: " << status_text(manager.status(1));
    EXPECT_EQ(fetch(second_site.port), "served");
    EXPECT_FALSE(failed());

    manager.stop_forward(1);
    ASSERT_TRUE(ui.run_until([&] { return !manager.live_generation(1); }));
  }
}

TEST_F(ManagerPeer, AHostKeyQuestionIsAnsweredFromTheWindowAndAStopWithdrawsIt) {
  std::ofstream(world.peer.known_hosts(), std::ios::trunc);  // the server is not trusted yet
  for (bool trust : {false, true}) {
    events.clear();
    manager.start_forward(1);
    std::optional<manager_event::Prompt> asked;
    ASSERT_TRUE(ui.run_until([&] {
      for (const auto& e : events)
        if (const auto* p = std::get_if<manager_event::Prompt>(&e)) asked = *p;
      return asked.has_value();
    }));
    EXPECT_TRUE(std::holds_alternative<ssh::UnknownHostKey>(asked->prompt));
    EXPECT_EQ(asked->host_id, 3);
    if (!trust) {
      // A stop while the question shows: the worker ends, and nothing fails.
      manager.stop_forward(1);
      ASSERT_TRUE(ui.run_until([&] { return !manager.live_generation(1) && manager.active_count() == 0; }));
      ASSERT_TRUE(ui.run_until([&] { return manager.status(1) == ForwardStatus(status::Stopped{}); }));
      ui.run(std::chrono::milliseconds(300));
      EXPECT_FALSE(failed());
      continue;
    }
    manager.answer_prompt(1, asked->generation, asked->request_id, ssh::PromptAnswer::trust());
    ASSERT_TRUE(running(asked->generation)) << status_text(manager.status(1));
    EXPECT_TRUE(echoes(data.forwards[0].bind_port));
  }
}

}  // namespace
}  // namespace korvane::forward
