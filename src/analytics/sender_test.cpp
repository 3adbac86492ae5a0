// The usage events reaching a loopback https "analytics service": the thread's first
// batch, the key header, what each answer means, and nothing sent while the user has
// switched usage statistics off.
#include "analytics/sender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "base/atomic_file.h"
#include "https/testing/https_test_server.h"
#include "testsupport/temp_dir.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::analytics {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One server and one directory serve the whole suite, so the numbers in the posted-N files run on
// from test to test.
class UsageService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir("korvane-usage");
    https::testing::make_certificates(dir_->path(), "loopback", "IP:127.0.0.1");
    server_ = new https::testing::HttpsServer(dir_->path(), "loopback");
  }
  static void TearDownTestSuite() {
    // The server goes first because it was given the directory that is removed next.
    delete server_;
    delete dir_;
  }
  static HttpUsageClient client() {
    return HttpUsageClient({server_->url("/events"), "A-US-1", 5s, 15s, dir_->path() / "ca.pem"});
  }
  static void answer_with(int status) { std::ofstream(dir_->path() / "post-status", std::ios::trunc) << status; }
  // A file that is missing or cannot be read gives "", which is not valid JSON, so a test can poll
  // this before the post has arrived.
  static std::string posted(int n, const char* ext) {
    return base::read_file(dir_->path() / ("posted-" + std::to_string(n) + ext)).value_or("");
  }

  static testsupport::TempDir* dir_;
  static https::testing::HttpsServer* server_;
  int first_free_ = 0;
};
testsupport::TempDir* UsageService::dir_ = nullptr;
https::testing::HttpsServer* UsageService::server_ = nullptr;

TEST_F(UsageService, AnswersAndTheKey) {
  const std::pair<int, SendOutcome> cases[] = {
      {200, SendOutcome::Sent},  {204, SendOutcome::Sent},    {408, SendOutcome::Retry},  {429, SendOutcome::Retry},
      {503, SendOutcome::Retry}, {400, SendOutcome::Discard}, {404, SendOutcome::Discard}};
  // Counts posts from 0, so this test relies on the suite's server having received nothing before
  // it. The seven cases read posted-0 to posted-6.
  int n = 0;
  for (const auto& [status, outcome] : cases) {
    answer_with(status);
    EXPECT_EQ(client().send_usage_event("[]", "agent"), outcome) << status;
    EXPECT_EQ(posted(n, ".key"), "A-US-1");
    ++n;
  }
  // An authority the system does not know, and plain http: no answer, so later again.
  HttpUsageClient unknown({server_->url("/events"), "A-US-1", 5s, 15s, std::nullopt});
  // The handshake fails before any request is sent, so there is no status to judge and the outcome
  // is Retry.
  EXPECT_EQ(unknown.send_usage_event("[]", "agent"), SendOutcome::Retry);
  HttpUsageClient plain({"http://127.0.0.1:9/events", "A-US-1", 5s, 15s, dir_->path() / "ca.pem"});
  EXPECT_EQ(plain.send_usage_event("[]", "agent"), SendOutcome::Retry);
  // Takes the forced status away: the next test shares the server and needs a Sent answer to see
  // the install recorded.
  std::filesystem::remove(dir_->path() / "post-status");
}

TEST_F(UsageService, TheThreadSendsTheStartOnlyWhileAllowed) {
  // Finds the first number not yet used: 7 after the seven answers above, 0 when this test runs
  // alone.
  for (int i = 0;; ++i)
    if (!fs::exists(dir_->path() / ("posted-" + std::to_string(i) + ".json"))) {
      first_free_ = i;
      break;
    }
  testsupport::TempDir data("korvane-usage-data");
  auto config = create_analytics_config(data.path(), "A-US-1", server_->url("/events"), dir_->path() / "ca.pem");
  ASSERT_TRUE(config);
  UsageProperties props;
  props.appearance = "dark";
  props.hosts = 3;
  {
    // The config is copied, since its state_file is read below and the second run starts from it
    // again.
    auto handle = start_analytics_thread(*config, true);
    handle.sender.send(Started{props});
    handle.sender.send(Count{UsageCounter::NoticeBell});
    const fs::path first = dir_->path() / ("posted-" + std::to_string(first_free_) + ".json");
    // Whole: the server writes it as it reads the request.
    ASSERT_TRUE(testsupport::wait_until([&] { return nlohmann::json::accept(posted(first_free_, ".json")); }, 10s));
    const auto body = nlohmann::json::parse(posted(first_free_, ".json"));
    // Two events from one Started message: the install and the start. The Count adds no event of
    // its own; it shows up in the saved counts below.
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0]["eventName"], "app_installed");
    EXPECT_EQ(body[1]["eventName"], "app_started");
    EXPECT_EQ(body[1]["props"]["hosts"], "1-5");
    EXPECT_EQ(body[0]["sessionId"], body[1]["sessionId"]);
    // The post is visible before the thread has handled the answer and saved its state, so the
    // file has to be polled.
    testsupport::wait_until([&] { return load_analytics_state(config->state_file).installed; }, 5s);
    const State saved = load_analytics_state(config->state_file);
    EXPECT_TRUE(saved.installed);
    ASSERT_TRUE(saved.counting);
    EXPECT_EQ(saved.counting->counts.at("notice_bell"), 1u);
  }
  // Off at start: what the file held for sending is dropped, and nothing is posted.
  {
    auto handle = start_analytics_thread(*config, false);
    // The result is ignored on purpose; the expectations after the block give the verdict.
    testsupport::wait_until([&] { return !load_analytics_state(config->state_file).counting; }, 2s);
  }
  EXPECT_FALSE(load_analytics_state(config->state_file).counting);
  EXPECT_TRUE(load_analytics_state(config->state_file).installed);
  // The first run used number first_free_, so a file with the next number would mean that the
  // disabled run had posted.
  EXPECT_FALSE(fs::exists(dir_->path() / ("posted-" + std::to_string(first_free_ + 1) + ".json")));
}

// A service that answers only when the test lets it, so that a send still waits when the
// thread's handle goes.
struct HeldService final : UsageClient {
  std::promise<void> entered;
  std::shared_future<void> go;
  SendOutcome send_usage_event(std::string_view, std::string_view) override {
    // A promise can be set only once, so a second send would throw. The test sends a single
    // Started message, which leads to one round and one send.
    entered.set_value();
    go.wait();
    return SendOutcome::Sent;
  }
};

TEST(UsageThread, ItsHandleGoesWhileASendWaitsAndTheThreadEndsOnItsOwn) {
  testsupport::TempDir data("korvane-usage-held");
  std::promise<void> release;
  auto service = std::make_shared<HeldService>();
  // Must be set before the thread starts, because the send waits on it.
  service->go = release.get_future().share();
  auto entered = service->entered.get_future();
  AnalyticsConfig config{data.path() / "analytics.json", service, [] { return SystemProps{"linux", "6.1"}; }};
  {
    // Moving the config matters: a copy left in this test would hold the service too, and the use
    // count below could never fall to 1.
    auto handle = start_analytics_thread(std::move(config), true);
    handle.sender.send(Started{UsageProperties{}});
    // Makes sure the send is under way before the handle is destroyed at the end of this block.
    ASSERT_EQ(entered.wait_for(20s), std::future_status::ready);
  }  // never ends if the handle waits for the send
  release.set_value();
  // Only the test's own pointer is left once the thread has destroyed its config, which happens
  // after the held send returns and the closed channel ends the loop.
  ASSERT_TRUE(testsupport::wait_until([&] { return service.use_count() == 1; })) << "the thread let its config go";
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-analytics") == 0; }));
}

}  // namespace
}  // namespace korvane::analytics
