#pragma once

// The assistant page's texts and menus, which the assistant's panel shows too.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "assistant/model_choice.h"
#include "assistant/qt/labels.h"
#include "settings/settings.h"

namespace korvane::shared {
class Menu;
}

namespace korvane::settings_panel {

using assistant::qt::approval_mode_description;
using assistant::qt::approval_mode_label;
using assistant::qt::run_in_label;

// What the default-model row keeps of the page's build.
struct DefaultModelRow {
  std::vector<assistant::ModelGroup> groups;
  assistant::ModelPair chosen;
  QString shown;
};

// A heading per provider (a separator before each but the first), a checkable entry per
// model; an entry dispatches SetDefaultAiModel from `from`.
void build_model_menu_items(shared::Menu& menu, const std::vector<assistant::ModelGroup>& groups,
                            const std::optional<assistant::ModelPair>& chosen, QWidget* from);
// Ask, Approve for me, Full access, the stored one checked; each dispatches SetAssistantApproval.
void build_approval_menu_items(shared::Menu& menu, settings::AssistantApproval stored, QWidget* from);

}  // namespace korvane::settings_panel
