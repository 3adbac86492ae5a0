/*
 * Drives the service against a fake provider and a real store in a temporary directory, from a
 * refused start to a quit with work still open. The job tests wait for the wake counter or for the
 * provider to log the request, then read the channel; the session tests hold or drop the handle
 * around quit() and look at what became of the session. Stalled replies keep a job or turn open
 * for as long as a test needs.
 */
#include "assistant/service.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <atomic>
#include <future>

#include "base/testing/thread_name.h"
#include "i18n/lookup.h"
#include "assistant/testing/service_thread.h"
#include "testsupport/fake_provider.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::assistant {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeReply;

// The store is declared after dir and so is released first, while its directory still exists.
struct Opened {
  testsupport::TempDir dir{"korvane-assistant-service"};
  std::shared_ptr<ConversationStore> store = *ConversationStore::open(dir.path() / "assistant.db");
};

ProviderEndpoint endpoint_at(const std::string& base_url) {
  ProviderEndpoint e;
  e.base_url = base_url;
  e.model = "m";
  e.api_key = base::SecretString("sk-test");
  e.protocol = hosts::ProviderProtocol::OpenAi;
  return e;
}

void start(AssistantService& service, const Opened& opened) {
  start_assistant_service(service, open_assistant_context(service.runtime(), opened.store, {}));
}

TEST(AssistantService, AFailedStartKeepsItsReasonAndRunsNothing) {
  // The text is made when the service starts, so the language is fixed before that.
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  AssistantService service;
  // The address is never contacted: spawn_job refuses before it creates a coroutine.
  EXPECT_FALSE(request_model_list(service, endpoint_at("http://127.0.0.1:9"), {})) << "not started yet";
  start_assistant_service(service, std::unexpected(std::string("no TLS roots")));
  EXPECT_EQ(service.unavailable_text(), "AI assistant couldn’t start: no TLS roots");
  EXPECT_FALSE(service.running());
  // A default-constructed id stands for no thread.
  EXPECT_EQ(testing::service_thread_id(service), std::thread::id());
  EXPECT_FALSE(request_connection_test(service, endpoint_at("http://127.0.0.1:9"), {}));
  EXPECT_FALSE(service.start_session({}));
}

// Without "assistant.db" the conversations cannot be kept, but the model services'
// dialog still lists and tests models through the running service.
TEST(AssistantService, WithoutAStoreItStillServesTheModelServices) {
  i18n::ThreadLocaleOverride en(i18n::Locale::En);
  testsupport::FakeProvider fake;
  fake.push(FakeReply::body(200, "application/json", R"({"data":[{"id":"m1"}]})"));
  AssistantService service;
  start_assistant_service(service, open_assistant_context(service.runtime(), nullptr, "the disk is full"));
  EXPECT_TRUE(service.running());
  EXPECT_EQ(service.unavailable_text(), "AI assistant couldn’t start: the disk is full");
  EXPECT_FALSE(service.start_session({})) << "no conversation without its store";
  std::atomic<int> woken{0};
  auto rx = request_model_list(service, endpoint_at(fake.url("/v1")), [&] { ++woken; });
  ASSERT_TRUE(rx);
  // The result is sent before JobEnd wakes, so once the count rises try_recv finds it without
  // waiting.
  ASSERT_TRUE(testsupport::wait_until([&] { return woken > 0; }));
  auto models = rx->try_recv();
  ASSERT_TRUE(models && *models);
  EXPECT_EQ(**models, (std::vector<std::string>{"m1"}));
}

TEST(AssistantService, RunsJobsOnItsOwnThreadAndASecondStartKeepsIt) {
  Opened opened;
  testsupport::FakeProvider fake;
  // The second id has blanks around it, and m2 is expected without them.
  fake.push(FakeReply::body(200, "application/json", R"({"data":[{"id":"m1"},{"id":" m2 "}]})"));
  AssistantService service;
  start(service, opened);
  ASSERT_TRUE(service.running());
  const auto thread = testing::service_thread_id(service);
  // Replaces the context with a new client over the same store while the thread stays.
  start(service, opened);
  EXPECT_EQ(testing::service_thread_id(service), thread);
  EXPECT_FALSE(service.unavailable_text());

  std::promise<std::string> name;
  asio::post(service.runtime(), [&] { name.set_value(base::testing::current_thread_full_name()); });
  EXPECT_EQ(name.get_future().get(), "korvane-assistant");

  std::atomic<int> woken{0};
  auto rx = request_model_list(service, endpoint_at(fake.url("/v1")), [&] { ++woken; });
  ASSERT_TRUE(rx);
  ASSERT_TRUE(testsupport::wait_until([&] { return woken > 0; }));
  auto models = rx->try_recv();
  ASSERT_TRUE(models);
  ASSERT_TRUE(*models);
  EXPECT_EQ(**models, (std::vector<std::string>{"m1", "m2"}));
  // JobEnd drops the sender after the single send, so the next read reports Closed instead of an
  // empty channel.
  EXPECT_EQ(rx->try_recv().error(), base::RecvError::Closed) << "one result, then the end";
  EXPECT_EQ(woken, 1);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].header("authorization"), "Bearer sk-test");
}

TEST(AssistantService, AResultNobodyWaitsForIsDropped) {
  Opened opened;
  testsupport::FakeProvider fake;
  fake.push(FakeReply::body(200, "application/json", R"({"data":[]})"));
  AssistantService service;
  start(service, opened);
  std::atomic<int> woken{0};
  auto rx = request_model_list(service, endpoint_at(fake.url("/v1")), [&] { ++woken; });
  ASSERT_TRUE(rx);
  // From here JobEnd sees a channel nobody reads and skips the wake.
  rx.reset();  // the dialog closed
  // Makes sure the job has reached the provider before the quit begins to wait.
  ASSERT_TRUE(testsupport::wait_until([&] { return fake.requests().size() == 1; }));
  service.quit();  // the job ends on its own: nothing is left to drop
  EXPECT_EQ(woken, 0);
}

TEST(AssistantService, QuitDoesNotWaitForAHangingJob) {
  Opened opened;
  testsupport::FakeProvider fake;
  // The reply sends its headers and then nothing, so the job neither succeeds nor fails by itself
  // meanwhile.
  FakeReply stall;
  stall.headers = {{"content-type", "text/event-stream"}};
  stall.end = FakeReply::End::Stall;
  fake.push(stall);
  // The counter and the receiver live outside the block because the wake still runs while the
  // service is destroyed.
  std::atomic<int> woken{0};
  std::optional<base::Receiver<CheckResult>> rx;
  {
    AssistantService service;
    start(service, opened);
    rx = request_connection_test(service, endpoint_at(fake.url("/v1")), [&] { ++woken; });
    ASSERT_TRUE(rx);
    ASSERT_TRUE(testsupport::wait_until([&] { return fake.requests().size() == 1; }));
    const auto began = std::chrono::steady_clock::now();
    // The count stays at 1, so this waits the whole 300 ms, then stops the runtime with the job
    // unfinished.
    service.quit(300ms);
    // Well short of the 120 s an answer may stay silent.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_FALSE(request_model_list(service, endpoint_at(fake.url("/v1")), {})) << "refused once quit";
  }
  // The unfinished job went with the service: its channel closed without a value.
  EXPECT_EQ(rx->try_recv().error(), base::RecvError::Closed);
  // Destroying the job's frame ran JobEnd, and rx was still listening, so the wake was called.
  EXPECT_EQ(woken, 1);
}

// A session whose handle is still held at the quit keeps the quit no longer than its limit.
TEST(AssistantService, QuitDoesNotWaitForASessionStillHeld) {
  Opened opened;
  testsupport::FakeProvider fake;
  // Outlives the service: the handle owns its sender and shares the queue, so send() can still be
  // called after the block.
  std::optional<SessionHandle> handle;
  {
    AssistantService service;
    start(service, opened);
    SessionSettings settings;
    settings.provider.public_id = "prov";
    settings.provider.protocol = hosts::ProviderProtocol::OpenAi;
    settings.provider.base_url = fake.url("/v1");
    settings.model = "m";
    settings.language = "English";
    settings.conversation = NewConversation{"web", "host-1"};
    handle = service.start_session(std::move(settings));
    ASSERT_TRUE(handle);
    service.quit(300ms);
    EXPECT_FALSE(service.start_session({})) << "refused once quit";
  }
  EXPECT_FALSE(handle->send(request::Message{UserRequest{.text = "x"}})) << "the session went with the service";
}

// Quitting drops the sessions' handles first and lets them save what they have.
TEST(AssistantService, QuitLetsASessionSaveItsStoppedTurn) {
  Opened opened;
  testsupport::FakeProvider fake;
  FakeReply half = FakeReply::events({R"({"choices":[{"index":0,"delta":{"content":"half"}}]})"});
  // One delta and then silence leaves the turn open, with text to save.
  half.end = FakeReply::End::Stall;
  fake.push(half);
  AssistantService service;
  start(service, opened);
  SessionSettings settings;
  settings.provider.public_id = "prov";
  settings.provider.protocol = hosts::ProviderProtocol::OpenAi;
  settings.provider.base_url = fake.url("/v1");
  settings.model = "m";
  settings.language = "English";
  settings.conversation = NewConversation{"web", "host-1"};
  auto handle = service.start_session(std::move(settings));
  ASSERT_TRUE(handle);
  // Keeps the queue readable after the handle is dropped.
  const auto queue = handle->shared_events();
  ASSERT_TRUE(handle->send(request::Message{UserRequest{.text = "x"}}));
  ASSERT_TRUE(testsupport::wait_until([&] {
    // Takes and discards the events ahead of the first delta; stopping earlier could leave no
    // answer text to save.
    while (auto e = queue->take())
      if (std::holds_alternative<event::TextDelta>(*e)) return true;
    return false;
  }));
  handle.reset();  // the panel lets go of its sessions before the quit
  // The default limit gives the session up to 2 s to save; the wait ends earlier when the count
  // drops to zero.
  service.quit();
  EXPECT_TRUE(queue->closed()) << "the session ended on its own";
  const auto listed = opened.store->list_conversations(std::nullopt);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  const auto messages = opened.store->load_conversation_messages(listed->front().public_id);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  // The text received so far is kept, followed by a notice that the turn was stopped.
  EXPECT_EQ(messages->back().parts, (std::vector<Part>{part::Text{"half"}, part::Notice{NoticeKind::Stopped}}));
}

}  // namespace
}  // namespace korvane::assistant
