/*
 * Passes a login question to the prompt exchange and hands the answer or its error back, unless
 * the prompter may not ask.
 */
#include "ssh/prompt.h"

#include "net/timed_step.h"

namespace korvane::ssh {

asio::awaitable<Result<PromptAnswer>> connection_prompt_step(net::ConnectionTask& task, ConnectionPrompt prompt,
                                                             const std::optional<std::string>& jump_host,
                                                             MissingAnswer missing) {
  // Without a label the prompt keeps the jump host it came with.
  if (jump_host) jump_host_of(prompt) = jump_host;
  if (!task.prompter().prompts_allowed) co_return std::unexpected(Error(missing));
  auto answer = co_await prompt_exchange(task, std::move(prompt));
  if (!answer) co_return std::unexpected(Error(answer.error()));
  co_return std::move(*answer);
}

}  // namespace korvane::ssh
