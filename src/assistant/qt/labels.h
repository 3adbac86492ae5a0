#pragma once

// The texts of the approval modes and run-in places, and the model menu's entries, as
// the assistant's panel and its settings page both show them.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "ui/keymap/action_value.h"
#include "assistant/model_choice.h"
#include "assistant/records.h"
#include "settings/settings.h"

class QWidget;

namespace korvane::shared {
class Menu;
}

namespace korvane::assistant::qt {

QString approval_mode_label(settings::AssistantApproval mode);
QString approval_mode_description(settings::AssistantApproval mode);
QString run_in_label(settings::AssistantRunIn where);
// The same for the conversation's own values.
QString approval_mode_label(ApprovalMode mode);
QString approval_mode_description(ApprovalMode mode);
QString run_in_label(RunIn where);
// The icon of a mode: a hand, a shield with a check, a shield with an alert mark.
std::string_view approval_mode_icon(ApprovalMode mode);

settings::AssistantApproval settings_mode(ApprovalMode mode);
ApprovalMode conversation_mode(settings::AssistantApproval mode);
ApprovalMode conversation_mode(app::ApprovalMode mode);
app::ApprovalMode action_mode(ApprovalMode mode);
RunIn conversation_run_in(settings::AssistantRunIn where);

// A heading per provider (a separator before each but the first), a checkable entry per
// model, the chosen one checked; choosing one dispatches what `action_of` makes of it
// from `from`.
void build_model_menu_items(shared::Menu& menu, const std::vector<ModelGroup>& groups,
                            const std::optional<ModelPair>& chosen,
                            std::function<ui::ActionValue(const ModelPair&)> action_of, QWidget* from);

}  // namespace korvane::assistant::qt
