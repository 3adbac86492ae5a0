#pragma once

// A session's working state, made once when it opens its conversation: the conversation
// loaded from the store (or a new one, not yet stored), its history with any calls the
// last answer left open closed as cancelled, the host context last given to the model,
// and the system prompt and tool definitions every request of the session carries.
//
//   auto state = build_request(settings, *services.store, *services.env);
//   if (!state) fail(state.error());   // Store, or ConversationGone

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/approval.h"
#include "assistant/provider.h"
#include "assistant/records.h"
#include "assistant/session.h"
#include "assistant/store.h"

namespace korvane::assistant {

struct TurnState {
  Conversation conversation;
  std::vector<ConversationMessage> history;
  // The first `stored_count` messages of the history are the store's; the rest are new
  // since the last save.
  std::size_t stored_count = 0;
  bool conversation_stored = false;
  std::optional<HostContext> last_context;
  ApprovalMode approval = ApprovalMode::Ask;
  ApprovalMemory memory;
  std::string system_prompt;
  std::vector<ToolDefinition> tools;
  bool commands_offered = true;
  bool files_offered = false;
  std::optional<std::string> provider_public_id;
  std::string model;  // trimmed
  std::shared_ptr<ConversationStore> store;
  std::shared_ptr<AssistantEnv> env;
};

inline constexpr std::string_view kStoppedCallText = "This call did not run: the user stopped the turn.";

std::expected<TurnState, TurnFailure> build_request(const SessionSettings& settings, const SessionServices& services);

std::string system_prompt(std::string_view language, bool commands_offered, bool files_offered);
std::vector<ToolDefinition> tool_definitions(bool commands_offered, bool files_offered);
// 16 characters of [a-z0-9] from two draws, each giving its 8 lowest base-36 digits.
std::string new_public_id(AssistantEnv& env);
// One cancelled result per tool call of `parts`, in order.
std::vector<Part> cancelled_call_results(const std::vector<Part>& parts);
// The request of one step: the state's prompt, tools, history and elision point.
RequestInput request_input(const TurnState& state);

}  // namespace korvane::assistant
