#include <QHBoxLayout>

#include "app/actions/action_binding.h"
#include "assistant/model_choice.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "settings_panel/assistant_rows.h"
#include "settings_panel/page_parts.h"
#include "settings_panel/pages.h"
#include "settings_panel/rows.h"
#include "shared/menu.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::settings_panel {
namespace {

using app::ActionId;
using settings::AppSettings;
using settings::AssistantApproval;
using settings::AssistantRunIn;

QString protocol_name(hosts::ProviderProtocol protocol) {
  switch (protocol) {
    case hosts::ProviderProtocol::Anthropic: return QStringLiteral("Anthropic");
    case hosts::ProviderProtocol::OpenAi: return QStringLiteral("OpenAI");
    case hosts::ProviderProtocol::OpenAiResponses: return QStringLiteral("OpenAI Responses");
  }
  return {};
}

app::ApprovalMode action_mode(AssistantApproval mode) {
  switch (mode) {
    case AssistantApproval::Ask: return app::ApprovalMode::Ask;
    case AssistantApproval::FullAccess: return app::ApprovalMode::FullAccess;
    case AssistantApproval::ApproveForMe: break;
  }
  return app::ApprovalMode::ApproveForMe;
}

SettingRow element_row(std::string key, QString title, QString description, std::function<QWidget*()> make) {
  SettingRow row;
  row.key = std::move(key);
  row.title = std::move(title);
  row.description = std::move(description);
  row.control = made_element(std::move(make));
  return row;
}

QWidget* buttons_box(std::vector<shared::Button*> buttons) {
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  for (auto* b : buttons) {
    b->setParent(box);
    line->addWidget(b);
  }
  return box;
}

SettingGroup access_group(const StoreRef& store) {
  SettingGroup group{i18n::localize("settings.assistant.access"), {}, {}};
  group.rows.push_back(titled_row("settings.assistant.enabled", "settings.assistant.enabled_description", {},
                                  switch_field(
                                      store, [](const AppSettings& s) { return s.assistant.enabled; },
                                      [](AppSettings& s, bool on) { s.assistant.enabled = on; })));
  return group;
}

std::optional<SettingRow> default_model_row(const std::vector<hosts::AiProvider>& providers,
                                            const settings::AssistantSettings& stored) {
  const auto choice = assistant::resolve_model_choice(providers, stored.provider, stored.model);
  if (!choice) return std::nullopt;
  const std::string provider_name = choice->provider->name;
  DefaultModelRow copies{assistant::list_provider_models(providers),
                         {choice->provider->public_id, choice->model},
                         i18n::localize("assistant.model_of", {{"provider", provider_name}, {"model", choice->model}})};
  const QString title = i18n::localize("settings.assistant.default_model");
  auto row =
      element_row("settings.assistant.default_model", title,
                  i18n::localize("settings.assistant.default_model_description"), [copies, title] {
                    return settings_dropdown_button("settings-assistant-default-model", title, copies.shown,
                                                    [copies](shared::Menu& menu, QWidget* from) {
                                                      build_model_menu_items(menu, copies.groups, copies.chosen, from);
                                                    });
                  });
  // The choice shown is part of the row's key, so another choice makes the row anew.
  row.key += "-" + copies.chosen.provider + "-" + copies.chosen.model;
  return row;
}

QString provider_detail(const hosts::AiProvider& p) {
  const std::string protocol = protocol_name(p.protocol).toStdString();
  const std::string count = std::to_string(p.models.size());
  const i18n::Args args{{"protocol", protocol}, {"count", count}, {"address", p.base_url}};
  return i18n::localize(i18n::plural_key("settings.assistant.provider_detail", p.models.size()), args);
}

SettingRow provider_row(const hosts::AiProvider& p, const ActionCheck& handles) {
  const hosts::Id id = p.id;
  const bool can_edit = handles(ActionId::EditAiProvider);
  auto row = element_row(
      "ai-provider-" + std::to_string(id) + (can_edit ? "" : "-fixed"), QString::fromStdString(p.name),
      provider_detail(p), [id, can_edit] {
        std::vector<shared::Button*> buttons;
        if (can_edit)
          buttons.push_back(dispatch_button(
              "ai-provider-edit-" + std::to_string(id), i18n::localize("settings.assistant.edit"),
              shared::ButtonVariant::Outline,
              [id] { return app::action_value(ActionId::EditAiProvider, app::RecordId{std::uint64_t(id)}); }));
        buttons.push_back(dispatch_button(
            "ai-provider-delete-" + std::to_string(id), i18n::localize("common.delete"), shared::ButtonVariant::Outline,
            [id] { return app::action_value(ActionId::DeleteAiProvider, app::RecordId{std::uint64_t(id)}); }));
        return buttons_box(std::move(buttons));
      });
  return row;
}

SettingGroup providers_group(const std::vector<hosts::AiProvider>& providers, const settings::AssistantSettings& stored,
                             const ActionCheck& handles) {
  SettingGroup group{i18n::localize("settings.assistant.providers"),
                     i18n::localize(providers.empty() ? "settings.assistant.providers_empty"
                                                      : "settings.assistant.providers_description"),
                     {}};
  if (auto row = default_model_row(providers, stored)) group.rows.push_back(std::move(*row));
  for (const auto& p : providers) group.rows.push_back(provider_row(p, handles));
  if (handles(ActionId::NewAiProvider)) {
    group.rows.push_back(element_row(
        "settings.assistant.new_provider", i18n::localize("settings.assistant.new_provider"),
        i18n::localize("settings.assistant.new_provider_description"), [] {
          return dispatch_button("settings-new-ai-provider", i18n::localize("settings.assistant.new_provider_button"),
                                 shared::ButtonVariant::Outline,
                                 [] { return app::action_value(ActionId::NewAiProvider); });
        }));
  }
  return group;
}

SettingGroup approval_group(AssistantApproval stored) {
  const QString title = i18n::localize("settings.assistant.approval");
  SettingGroup group{title, {}, {}};
  auto row =
      element_row("settings.assistant.approval-" + std::to_string(int(stored)), title,
                  approval_mode_description(stored), [stored, title] {
                    return settings_dropdown_button(
                        "settings-assistant-approval", title, approval_mode_label(stored),
                        [stored](shared::Menu& menu, QWidget* from) { build_approval_menu_items(menu, stored, from); });
                  });
  group.rows.push_back(std::move(row));
  return group;
}

SettingGroup run_in_group(const StoreRef& store) {
  SettingGroup group{i18n::localize("settings.assistant.run_in"), {}, {}};
  DropdownControl where;
  where.options = {{"background", run_in_label(AssistantRunIn::Background).toStdString()},
                   {"terminal", run_in_label(AssistantRunIn::Terminal).toStdString()}};
  where.default_value = "background";
  where.get = [store] {
    auto held = store.lock();
    return held && held->record().assistant.run_in == AssistantRunIn::Terminal ? "terminal" : "background";
  };
  where.set = [store](const std::string& value) {
    if (value != "background" && value != "terminal") return;
    const auto chosen = value == "terminal" ? AssistantRunIn::Terminal : AssistantRunIn::Background;
    change(store, [&](AppSettings& s) { s.assistant.run_in = chosen; });
  };
  group.rows.push_back(
      titled_row("settings.assistant.run_in", "settings.assistant.run_in_description", {}, std::move(where)));
  return group;
}

SettingGroup conversations_group() {
  SettingGroup group{i18n::localize("settings.assistant.conversations"), {}, {}};
  group.rows.push_back(element_row(
      "settings.assistant.delete_all", i18n::localize("settings.assistant.delete_all"),
      i18n::localize("settings.assistant.delete_all_description"), [] {
        return dispatch_button("settings-delete-assistant-conversations",
                               i18n::localize("settings.assistant.delete_all_button"), shared::ButtonVariant::Outline,
                               [] { return app::action_value(ActionId::DeleteAllAssistantConversations); });
      }));
  return group;
}

}  // namespace

void build_model_menu_items(shared::Menu& menu, const std::vector<assistant::ModelGroup>& groups,
                            const std::optional<assistant::ModelPair>& chosen, QWidget* from) {
  assistant::qt::build_model_menu_items(
      menu, groups, chosen,
      [](const assistant::ModelPair& pair) {
        return app::action_value(ActionId::SetDefaultAiModel, app::ModelChoice{pair.provider, pair.model});
      },
      from);
}

void build_approval_menu_items(shared::Menu& menu, AssistantApproval stored, QWidget* from) {
  QPointer<QWidget> source(from);
  const std::pair<AssistantApproval, std::string_view> modes[] = {
      {AssistantApproval::Ask, "approval-ask"},
      {AssistantApproval::ApproveForMe, "approval-approve-for-me"},
      {AssistantApproval::FullAccess, "approval-full-access"}};
  for (const auto& [mode, id] : modes) {
    menu.add_check_item(id, approval_mode_label(mode), mode == stored, [source, mode] {
      if (source)
        ui::dispatch_action(source,
                            app::action_value(ActionId::SetAssistantApproval, app::ApprovalChoice{action_mode(mode)}));
    });
  }
}

Groups build_assistant_page(SettingsPanel& panel, const settings::AppContext*) {
  const StoreRef store = panel.settings_store();
  const auto snapshot = snapshot_of(store);
  std::vector<hosts::AiProvider> providers;
  if (panel.host_store()) providers = panel.host_store()->data().ai_providers;
  const auto handles = panel.action_check();
  Groups out;
  out.push_back(access_group(store));
  out.push_back(providers_group(providers, snapshot->assistant, handles));
  out.push_back(approval_group(snapshot->assistant.approval));
  out.push_back(run_in_group(store));
  if (handles(ActionId::DeleteAllAssistantConversations)) out.push_back(conversations_group());
  return out;
}

}  // namespace korvane::settings_panel
