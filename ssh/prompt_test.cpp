/*
 * Follows a question from a connection to its owner and back, through an answer, a refusal, a
 * clear or a cancel. Exchange runs the asking coroutine on the test's own thread, while the sink
 * lambda replies at once or starts a thread that does so later. After an exchange the prompter
 * must hold no pending reply and must no longer be waiting for the user.
 */
#include "ssh/prompt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <thread>

#include "ssh/connection/timed_step.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "net/testing/pending_replies.h"

namespace korvane::ssh {
namespace {

// One question on a private runtime; `sink` plays the owner.
struct Exchange {
  asio::io_context io;
  base::CancelSender cancel{false};
  std::shared_ptr<Prompter> prompter;
  std::vector<std::uint64_t> ids;
  std::vector<ConnectionPrompt> seen;

  // The handler keeps this, so an Exchange must not move. Each question is recorded before the
  // sink sees it, which lets a test check a refused one too.
  explicit Exchange(std::function<bool(Exchange&, std::uint64_t)> sink) {
    prompter = new_client_handler(
        [this, sink](const ConnectionPrompt& p, std::uint64_t id) {
          ids.push_back(id);
          seen.push_back(p);
          return sink(*this, id);
        },
        cancel.subscribe());
  }

  // With login false the question goes straight to prompt_exchange, past the permission check and
  // the jump host label.
  Result<PromptAnswer> ask(ConnectionPrompt prompt, bool login = true,
                           std::optional<std::string> jump_host = std::nullopt) {
    ConnectionTask task(io.get_executor(), prompter);
    std::optional<Result<PromptAnswer>> out;
    // The coroutine refers to locals of this function; io.run below returns only when its work is
    // done, so they outlive it.
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          if (login) {
            out = co_await connection_prompt_step(task, std::move(prompt), jump_host, MissingAnswer{0, true});
          } else {
            out = co_await prompt_exchange(task, std::move(prompt));
          }
        },
        asio::detached);
    // After run has used up its work the io_context counts as stopped; without the restart a
    // second ask would return from run at once with out still empty.
    io.restart();
    io.run();
    return std::move(*out);
  }
};

ConnectionPrompt password_question() {
  return LoginPrompt{std::nullopt, AuthPrompt{AuthPrompt::Kind::Password}};
}

// Gives nothing for an answer or for another type of error, so a comparison with an expected kind
// fails for both.
std::optional<ConnectError::Kind> connect_kind(const Result<PromptAnswer>& r) {
  if (r || !r.error().get<ConnectError>()) return std::nullopt;
  return r.error().get<ConnectError>()->kind;
}

TEST(Prompt, AnAnsweredQuestionDeliversTheAnswerOnceAndIdsCountUp) {
  Exchange ex([](Exchange& e, std::uint64_t id) {
    // The reply comes while the sink is still running, so the exchange must have registered the id
    // before it called the sink.
    complete_pending_reply(*e.prompter, id, PromptAnswer::texts({}));
    complete_pending_reply(*e.prompter, id, PromptAnswer::trust());  // second answer vanishes
    return true;
  });
  auto first = ex.ask(password_question());
  auto second = ex.ask(password_question(), true, "bastion");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->kind, PromptAnswer::Kind::Answers);
  EXPECT_EQ(ex.ids.at(1), ex.ids.at(0) + 1);
  EXPECT_EQ(std::get<LoginPrompt>(ex.seen.at(1)).jump_host, "bastion");
  EXPECT_TRUE(net::testing::no_pending_replies(ex.prompter->pending_replies));
  EXPECT_FALSE(ex.prompter->waiting_for_user.get());
}

TEST(Prompt, FailuresOfTheExchange) {
  struct Case {
    const char* name;
    std::function<bool(Exchange&, std::uint64_t)> sink;
    ConnectError::Kind expected;
  };
  const std::vector<Case> cases = {
      {"sink refuses", [](Exchange&, std::uint64_t) { return false; }, ConnectError::Kind::ViewClosed},
      {"owner clears",
       [](Exchange& e, std::uint64_t) {
         clear_pending_replies(*e.prompter);
         return true;
       },
       ConnectError::Kind::PromptCancelled},
      {"owner cancels from another thread",
       [](Exchange& e, std::uint64_t) {
         // The capture is evaluated in the sink, so it takes the asking thread's id, not the new
         // one's. Waiting until that thread sleeps makes the cancel hit a parked connection
         // instead of one that hasn't begun to wait.
         std::thread([&e, asking = ::gettid()] {
           testsupport::wait_until([asking] { return testsupport::thread_sleeps(asking); });
           e.cancel.set(true);
         }).detach();
         return true;
       },
       ConnectError::Kind::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange ex(c.sink);
    auto r = ex.ask(password_question());
    EXPECT_EQ(connect_kind(r), c.expected);
    EXPECT_TRUE(net::testing::no_pending_replies(ex.prompter->pending_replies));
    EXPECT_FALSE(ex.prompter->waiting_for_user.get());
    if (!ex.ids.empty()) complete_pending_reply(*ex.prompter, ex.ids[0], PromptAnswer::trust());  // late: no effect
  }
}

TEST(Prompt, AnAnswerFromAnotherThreadWakesTheConnection) {
  Exchange ex([](Exchange& e, std::uint64_t id) {
    // Answered once the connection is parked in its wait, which the answer must end.
    std::thread([&e, id, asking = ::gettid()] {
      testsupport::wait_until([asking] { return testsupport::thread_sleeps(asking); });
      complete_pending_reply(*e.prompter, id, PromptAnswer::trust());
    }).detach();
    return true;
  });
  auto r = ex.ask(UnknownHostKey{"h", "ssh-ed25519", "SHA256:x", std::nullopt, 22}, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, PromptAnswer::Kind::Trust);
}

TEST(Prompt, WithoutPermissionToAskALoginQuestionFailsAtOnceButAHostKeyQuestionIsAsked) {
  Exchange ex([](Exchange& e, std::uint64_t id) {
    complete_pending_reply(*e.prompter, id, PromptAnswer::trust());
    return true;
  });
  ex.prompter->prompts_allowed = false;
  auto login = ex.ask(password_question());
  ASSERT_FALSE(login);
  const auto* const missing_answer = login.error().get<MissingAnswer>();
  ASSERT_NE(missing_answer, nullptr);
  EXPECT_EQ(*missing_answer, (MissingAnswer{0, true}));
  EXPECT_TRUE(ex.seen.empty());
  // prompt_exchange doesn't stop at the cleared flag, so this is the one question the sink sees.
  auto host_key = ex.ask(UnknownHostKey{"h", "ssh-ed25519", "SHA256:x", std::nullopt, 22}, false);
  EXPECT_TRUE(host_key);
  EXPECT_EQ(ex.seen.size(), 1u);
}

}  // namespace
}  // namespace korvane::ssh
