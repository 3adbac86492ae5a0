/*
 * Translates approval modes and run-in places between the settings', the conversation's and the
 * actions' own enums, and turns them into localized texts and icon paths. The texts are chosen in
 * one place, from the settings' values; the overloads for conversation values convert first and
 * then call those. The code keeps no state, so calls may come in any order. The model menu is
 * filled here too, with entries that act later, when the user picks one.
 */
#include "assistant/qt/labels.h"

#include <QPointer>

#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::assistant::qt {

using settings::AssistantApproval;
using settings::AssistantRunIn;

// Matches by name, not by number, so the two enums may order their values differently. With no
// default label, a compiler can warn when a mode is added but not handled; until then such a mode
// comes out as ApproveForMe.
settings::AssistantApproval settings_mode(ApprovalMode mode) {
  switch (mode) {
    case ApprovalMode::Ask: return AssistantApproval::Ask;
    case ApprovalMode::FullAccess: return AssistantApproval::FullAccess;
    case ApprovalMode::ApproveForMe: break;
  }
  return AssistantApproval::ApproveForMe;
}

ApprovalMode conversation_mode(settings::AssistantApproval mode) {
  switch (mode) {
    case AssistantApproval::Ask: return ApprovalMode::Ask;
    case AssistantApproval::FullAccess: return ApprovalMode::FullAccess;
    case AssistantApproval::ApproveForMe: break;
  }
  return ApprovalMode::ApproveForMe;
}

ApprovalMode conversation_mode(app::ApprovalMode mode) {
  switch (mode) {
    case app::ApprovalMode::Ask: return ApprovalMode::Ask;
    case app::ApprovalMode::FullAccess: return ApprovalMode::FullAccess;
    case app::ApprovalMode::ApproveForMe: break;
  }
  return ApprovalMode::ApproveForMe;
}

app::ApprovalMode action_mode(ApprovalMode mode) {
  switch (mode) {
    case ApprovalMode::Ask: return app::ApprovalMode::Ask;
    case ApprovalMode::FullAccess: return app::ApprovalMode::FullAccess;
    case ApprovalMode::ApproveForMe: break;
  }
  return app::ApprovalMode::ApproveForMe;
}

// Anything but Terminal becomes Background.
RunIn conversation_run_in(settings::AssistantRunIn where) {
  return where == AssistantRunIn::Terminal ? RunIn::Terminal : RunIn::Background;
}

QString approval_mode_label(AssistantApproval mode) {
  switch (mode) {
    case AssistantApproval::Ask: return i18n::localize("settings.assistant.approval.ask");
    case AssistantApproval::FullAccess: return i18n::localize("settings.assistant.approval.full_access");
    case AssistantApproval::ApproveForMe: break;
  }
  return i18n::localize("settings.assistant.approval.approve_for_me");
}

QString approval_mode_description(AssistantApproval mode) {
  switch (mode) {
    case AssistantApproval::Ask: return i18n::localize("settings.assistant.approval.ask_description");
    case AssistantApproval::FullAccess: return i18n::localize("settings.assistant.approval.full_access_description");
    case AssistantApproval::ApproveForMe: break;
  }
  return i18n::localize("settings.assistant.approval.approve_for_me_description");
}

QString run_in_label(AssistantRunIn where) {
  return i18n::localize(where == AssistantRunIn::Terminal ? "settings.assistant.run_in.terminal"
                                                          : "settings.assistant.run_in.background");
}

// The converted value has the settings' type, so this reaches the overload above and does not call
// itself.
QString approval_mode_label(ApprovalMode mode) {
  return approval_mode_label(settings_mode(mode));
}

QString approval_mode_description(ApprovalMode mode) {
  return approval_mode_description(settings_mode(mode));
}

QString run_in_label(RunIn where) {
  return run_in_label(where == RunIn::Terminal ? AssistantRunIn::Terminal : AssistantRunIn::Background);
}

// The view points at a string literal, which lives as long as the program, so callers may keep it.
std::string_view approval_mode_icon(ApprovalMode mode) {
  switch (mode) {
    case ApprovalMode::Ask: return "icons/hand.svg";
    case ApprovalMode::FullAccess: return "icons/shield-alert.svg";
    case ApprovalMode::ApproveForMe: break;
  }
  return "icons/shield-check.svg";
}

void build_model_menu_items(shared::Menu& menu, const std::vector<ModelGroup>& groups,
                            const std::optional<ModelPair>& chosen,
                            std::function<ui::ActionValue(const ModelPair&)> action_of, QWidget* from) {
  // The menu entries can outlive the widget; this pointer turns null when it is destroyed.
  QPointer<QWidget> source(from);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Skipping the first group leaves three groups with two requests for a separator.
    if (g > 0) menu.add_separator_once();
    menu.add_heading(QString::fromStdString(groups[g].provider_name));
    for (const auto& pair : groups[g].models) {
      // The provider is part of the id, so one model name under two providers gives two ids. With
      // nothing chosen, the comparison is false for every pair and no entry is checked. The lambda
      // copies the pair and `action_of`, because it runs after this function's references may be
      // gone.
      menu.add_check_item("model-" + pair.provider + "-" + pair.model, QString::fromStdString(pair.model),
                          chosen == pair, [source, pair, action_of] {
                            if (source) ui::dispatch_action(source, action_of(pair));
                          });
    }
  }
}

}  // namespace korvane::assistant::qt
