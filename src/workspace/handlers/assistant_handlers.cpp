#include "workspace/handlers/assistant_handlers.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "app/actions/action.h"
#include "assistant/qt/labels.h"
#include "assistant/qt/panel.h"
#include "assistant/qt/panel_actions.h"
#include "assistant/qt/provider_dialog.h"
#include "assistant/store.h"
#include "base/executor.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/bindings/assistant_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using assistant::qt::AssistantPanel;
using settings::AssistantApproval;

AssistantPanel* assistant_panel(Workspace& w) {
  return dynamic_cast<AssistantPanel*>(tool_panel_of(*w.chrome().tool_sidebar(), settings::SidebarTool::Assistant));
}

std::string text_of(const app::Action& action) {
  const auto* text = std::get_if<app::Text>(&action.payload);
  return text ? text->text : std::string();
}

void route_to_panel(Workspace& w, const app::Action& action) {
  if (auto* panel = assistant_panel(w)) assistant::qt::route_panel_action(*panel, action);
}

void set_conversation_approval(Workspace& w, const app::Action& action) {
  const auto* choice = std::get_if<app::ApprovalChoice>(&action.payload);
  AssistantPanel* panel = assistant_panel(w);
  const assistant::TerminalChat* chat = panel ? panel->front_chat() : nullptr;
  if (!choice || !chat) return;
  const auto chosen = assistant::qt::conversation_mode(choice->mode);
  QPointer<AssistantPanel> held(panel);
  confirm_full_access(
      assistant::qt::settings_mode(chosen), assistant::qt::settings_mode(chat->approval),
      [held, chosen] {
        if (held) held->apply_approval_choice(chosen);
      },
      &w);
}

void say_delete_failed(QWidget* window, const std::string& error) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.message = i18n::localize("assistant.delete.failed", {{"error", error}});
  shared::push_notification(window, std::move(n));
}

// A failed deletion keeps the conversation in the panel and says why.
void delete_conversation(Workspace& w, const app::Action& action) {
  const std::string id = text_of(action);
  auto store = conversations_of(w);
  if (!store || id.empty()) return;
  auto found = store->load_conversation(id);
  if (!found || !*found) return;
  QPointer<Workspace> self(&w);
  shared::open_confirm_dialog(
      i18n::localize("assistant.delete.title"), i18n::localize("assistant.delete.description"),
      i18n::localize("assistant.delete.confirm"),
      [self, store, id] {
        base::Executor::shared().post([self, store, id] {
          auto deleted = store->delete_conversation(id);
          ui::post_to_ui([self, id, failure = deleted ? std::optional<std::string>() : deleted.error().text()] {
            Workspace* const live = self.data();
            if (!live) return;
            if (failure) return say_delete_failed(live->window(), *failure);
            if (auto* panel = assistant_panel(*live)) panel->forget_conversations(id);
          });
        });
      },
      &w);
}

void open_link(Workspace& w, const app::Action& action) {
  const std::string address = text_of(action);
  const QString lower = QString::fromStdString(address).toLower();
  if (!lower.startsWith("http://") && !lower.startsWith("https://")) return;
  const QString shown = QString::fromStdString(address);
  shared::open_confirm_dialog(
      i18n::localize("assistant.link.title"), shown, i18n::localize("assistant.link.open"),
      [shown] { QDesktopServices::openUrl(QUrl(shown, QUrl::StrictMode)); }, &w);
}

void copy_text(Workspace&, const app::Action& action) {
  QApplication::clipboard()->setText(QString::fromStdString(text_of(action)));
}

void add_panel_routes(std::map<ActionId, WorkspaceHandler>& out) {
  for (const auto& info : app::action_infos()) {
    const auto id = *app::find_action(info.name);
    if (assistant::qt::is_panel_action(id)) out[id] = route_to_panel;
  }
  out[ActionId::SetConversationApproval] = set_conversation_approval;
  out[ActionId::DeleteAssistantConversation] = delete_conversation;
  out[ActionId::OpenAssistantLink] = open_link;
  out[ActionId::CopyAssistantText] = copy_text;
}

AssistantApproval stored_mode(app::ApprovalMode mode) {
  switch (mode) {
    case app::ApprovalMode::Ask: return AssistantApproval::Ask;
    case app::ApprovalMode::FullAccess: return AssistantApproval::FullAccess;
    case app::ApprovalMode::ApproveForMe: break;
  }
  return AssistantApproval::ApproveForMe;
}

void set_default_model(Workspace& w, const app::Action& action) {
  const auto* choice = std::get_if<app::ModelChoice>(&action.payload);
  if (!choice) return;
  settings::update_settings(*w.settings(), [&](settings::AppSettings& s) {
    settings::set_default_ai_model(s, choice->provider, choice->model);
  });
}

void set_approval(Workspace& w, const app::Action& action) {
  const auto* choice = std::get_if<app::ApprovalChoice>(&action.payload);
  if (!choice) return;
  const AssistantApproval chosen = stored_mode(choice->mode);
  const AssistantApproval stored = w.settings()->record().assistant.approval;
  std::weak_ptr<settings::SettingsStore> store = w.settings();
  confirm_full_access(
      chosen, stored,
      [store, chosen] {
        if (auto held = store.lock())
          settings::update_settings(*held, [&](settings::AppSettings& s) { s.assistant.approval = chosen; });
      },
      &w);
}

void delete_provider(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& providers = w.hosts()->data().ai_providers;
  auto found = std::ranges::find(providers, id, &hosts::AiProvider::id);
  if (found == providers.end()) return;
  const std::string public_id = found->public_id;
  std::weak_ptr<host::HostStore> hosts = w.hosts();
  std::weak_ptr<settings::SettingsStore> store = w.settings();
  shared::open_confirm_dialog(
      i18n::localize("assistant.delete_provider.title", {{"name", found->name}}),
      i18n::localize("assistant.delete_provider.description"), i18n::localize("common.delete"),
      [hosts, store, id, public_id] {
        auto held = hosts.lock();
        if (!held || !held->update([&](hosts::HostData& d) { return hosts::delete_ai_provider(d, id); })) return;
        if (auto settings_store = store.lock()) settings::forget_deleted_ai_provider(*settings_store, public_id);
      },
      &w);
}

void new_provider(Workspace& w, const app::Action&) {
  assistant::open_provider_dialog(std::nullopt, w.hosts(), assistant_of(w), w.window());
}

// A service deleted meanwhile opens nothing.
void edit_provider(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& providers = w.hosts()->data().ai_providers;
  if (std::ranges::find(providers, id, &hosts::AiProvider::id) == providers.end()) return;
  assistant::open_provider_dialog(id, w.hosts(), assistant_of(w), w.window());
}

void say_clear_failed(QWidget* window, const std::string& error) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.message = i18n::localize("assistant.delete_all.failed", {{"error", error}});
  shared::push_notification(window, std::move(n));
}

// The clear compacts the file, which takes long on a large one: off the window's thread.
void clear_conversations(QPointer<Workspace> w, std::shared_ptr<assistant::ConversationStore> store) {
  base::Executor::shared().post([w, store = std::move(store)] {
    auto cleared = store->clear_conversations();
    ui::post_to_ui([w, failure = cleared ? std::optional<std::string>() : cleared.error().text()] {
      Workspace* const live = w.data();
      if (!live) return;
      if (failure) return say_clear_failed(live->window(), *failure);
      // What was deleted must not stay open in the panel.
      if (auto* panel = assistant_panel(*live)) panel->forget_conversations(std::nullopt);
    });
  });
}

void delete_all_conversations(Workspace& w, const app::Action&) {
  QPointer<Workspace> self(&w);
  shared::open_confirm_dialog(
      i18n::localize("assistant.delete_all.title"), i18n::localize("assistant.delete_all.description"),
      i18n::localize("assistant.delete_all.confirm"),
      [self] {
        Workspace* const live = self.data();
        if (!live) return;
        if (auto store = conversations_of(*live)) return clear_conversations(self, store);
        say_clear_failed(live->window(), conversations_problem_of(*live));
        if (auto* panel = assistant_panel(*live)) panel->forget_conversations(std::nullopt);
      },
      &w);
}

}  // namespace

void confirm_full_access(AssistantApproval chosen, AssistantApproval stored, std::function<void()> apply,
                         QWidget* parent) {
  if (chosen != AssistantApproval::FullAccess || stored == AssistantApproval::FullAccess) {
    apply();
    return;
  }
  shared::open_confirm_dialog(i18n::localize("assistant.full_access.title"),
                              i18n::localize("assistant.full_access.description"),
                              i18n::localize("assistant.full_access.confirm"), std::move(apply), parent);
}

void add_assistant_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::SetDefaultAiModel] = set_default_model;
  out[ActionId::SetAssistantApproval] = set_approval;
  out[ActionId::NewAiProvider] = new_provider;
  out[ActionId::EditAiProvider] = edit_provider;
  out[ActionId::DeleteAiProvider] = delete_provider;
  out[ActionId::DeleteAllAssistantConversations] = delete_all_conversations;
  add_panel_routes(out);
}

}  // namespace korvane::workspace
