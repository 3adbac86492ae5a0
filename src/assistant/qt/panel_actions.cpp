/*
 * Turns action ids into calls on the panel: one switch tells whether an id belongs here, the other
 * unpacks the payload and makes the call at once. Nothing is stored between calls, and both
 * switches list the same ids, so an id added to one must be added to the other.
 */
#include "assistant/qt/panel_actions.h"

#include "assistant/qt/labels.h"
#include "assistant/qt/panel.h"

namespace korvane::assistant::qt {

using app::ActionId;

bool is_panel_action(ActionId id) {
  switch (id) {
    case ActionId::SendAssistantMessage:
    case ActionId::ContinueAssistant:
    case ActionId::StopAssistant:
    case ActionId::NewAssistantConversation:
    case ActionId::OpenAssistantConversation:
    case ActionId::UseAiModel:
    case ActionId::SetConversationRunIn:
    case ActionId::RunAssistantCall:
    case ActionId::DenyAssistantCall:
    case ActionId::InsertAssistantCall:
    case ActionId::ToggleAssistantCallDetails: return true;
    default: return false;
  }
}

// True means the id was taken, not that anything happened: continue_turn's result is dropped, and
// a payload of the wrong type still ends in true.
bool route_panel_action(AssistantPanel& panel, const app::Action& action) {
  // A payload of another type gives an empty string, which the operation then receives as its id.
  const auto text = [&]() -> std::string {
    const auto* t = std::get_if<app::Text>(&action.payload);
    return t ? t->text : std::string();
  };
  switch (action.id) {
    case ActionId::SendAssistantMessage: panel.send_composer_text(); return true;
    case ActionId::ContinueAssistant: panel.continue_turn(); return true;
    case ActionId::StopAssistant: panel.stop_turn(); return true;
    case ActionId::NewAssistantConversation: panel.new_conversation(); return true;
    case ActionId::OpenAssistantConversation: panel.open_conversation(text()); return true;
    case ActionId::UseAiModel:
      // With another payload type the model choice is skipped.
      if (const auto* choice = std::get_if<app::ModelChoice>(&action.payload))
        panel.use_model(choice->provider, choice->model);
      return true;
    case ActionId::SetConversationRunIn:
      // Maps the action's enum to the chat's; any value but Terminal becomes Background.
      if (const auto* where = std::get_if<app::RunInChoice>(&action.payload))
        panel.set_chat_run_in(where->where == app::RunIn::Terminal ? RunIn::Terminal : RunIn::Background);
      return true;
    case ActionId::RunAssistantCall:
      if (const auto* run = std::get_if<app::AssistantCallRun>(&action.payload))
        panel.run_call(run->call, run->remember);
      return true;
    case ActionId::DenyAssistantCall: panel.decline_call(text()); return true;
    case ActionId::InsertAssistantCall: panel.insert_call_into_terminal(text()); return true;
    case ActionId::ToggleAssistantCallDetails: panel.toggle_call_details(text()); return true;
    default: return false;
  }
}

}  // namespace korvane::assistant::qt
