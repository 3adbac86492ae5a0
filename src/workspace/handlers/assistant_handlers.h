#pragma once

// The assistant's settings actions: the default model, the approval mode (full access
// asks first) and deleting a model service.

#include <functional>
#include <map>

#include "settings/settings.h"
#include "workspace/handlers/action_routes.h"

class QWidget;

namespace korvane::workspace {

// Applies at once, unless the new mode is full access and the stored one is not: then
// it asks first and applies only on confirmation.
void confirm_full_access(settings::AssistantApproval chosen, settings::AssistantApproval stored,
                         std::function<void()> apply, QWidget* parent);

void add_assistant_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
