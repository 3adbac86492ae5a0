/*
 * Ties the assistant service and its conversation store to one workspace. The constructor opens
 * the store, starts the service with whatever came of that, and queues a notice if the assistant
 * is unavailable. The tool panel reaches the service only through the callbacks of a PanelBackend,
 * and window_closing ends the panel's sessions before it stops the service. The free functions at
 * the end look the binding up on a workspace and cope with there being none.
 */
#include "workspace/bindings/assistant_binding.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <iostream>
#include <optional>
#include <utility>

#include "analytics/usage.h"
#include "assistant/qt/panel.h"
#include "assistant/service.h"
#include "assistant/store.h"
#include "settings/sidebar_tool.h"
#include "shared/notifications.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

AssistantBinding::AssistantBinding(Workspace& workspace, const std::filesystem::path& conversations_file)
    : workspace_(workspace), service_(std::make_shared<assistant::AssistantService>()) {
  // The window works without them: what needs them says why they are missing.
  if (auto store = assistant::ConversationStore::open(conversations_file)) {
    conversations_ = std::move(*store);
  } else {
    conversations_problem_ = store.error().text();
    std::cerr << "korvane: " << conversations_problem_ << "\n";
  }
  // After a failed open the store is null and the problem text is set; both are passed on, so the
  // service is started either way.
  assistant::start_assistant_service(
      *service_, assistant::open_assistant_context(service_->runtime(), conversations_, conversations_problem_));
  if (const auto& why = service_->unavailable_text()) {
    shared::Notification n{shared::NotificationKind::Warning, QString(), QString::fromStdString(*why),
                           std::string("assistant-unavailable"), std::chrono::milliseconds(0)};
    QWidget* window = workspace_.window();
    // The notice waits for the event loop, since this constructor runs while the workspace is
    // still being put together. With the window as its context, the timer is dropped if the window
    // is destroyed first.
    QTimer::singleShot(0, window, [window = QPointer(window), n = std::move(n)] {
      if (QWidget* const live = window.data()) shared::push_notification(live, n);
    });
  }
}

void AssistantBinding::window_closing() {
  // The conversations' sessions save what they have and end, within a bounded wait: the
  // panel lets go of them first, or the wait would be spent on sessions still held.
  if (auto* panel = dynamic_cast<assistant::qt::AssistantPanel*>(
          made_tool_panel_of(*workspace_.chrome().tool_sidebar(), settings::SidebarTool::Assistant)))
    panel->end_sessions();
  service_->quit();
}

std::shared_ptr<const assistant::qt::PanelBackend> AssistantBinding::panel_backend() const {
  // Without its context the panel still stands and says why it cannot answer.
  if (!service_->context())
    return std::make_shared<const assistant::qt::PanelBackend>(
        assistant::qt::PanelBackend{.unavailable_text = service_->unavailable_text().value_or(std::string())});
  // Held weakly so that a panel keeping its backend does not keep the service alive; once the
  // service is gone, start_session returns nullopt. The workspace is a plain pointer, so it must
  // outlive every use of these callbacks.
  std::weak_ptr<assistant::AssistantService> weak = service_;
  Workspace* const w = &workspace_;
  // Whether there is a runtime is settled when the backend is made: a service that is not running
  // at this point leaves it empty for good.
  assistant::RunServices runs{.runtime = service_->running() ? std::optional(service_->runtime()) : std::nullopt,
                              .count = [w](analytics::UsageCounter counter) { count_usage(*w, counter); }};
  return std::make_shared<const assistant::qt::PanelBackend>(assistant::qt::PanelBackend{
      .store = service_->context()->store,
      .start_session = [weak](assistant::SessionSettings settings) -> std::optional<assistant::SessionHandle> {
        auto held = weak.lock();
        return held ? held->start_session(std::move(settings)) : std::nullopt;
      },
      .unavailable_text = service_->unavailable_text().value_or(std::string()),
      .run_call = assistant::qt::terminal_runs(std::move(runs)),
      .message_sent = [w] { count_usage(*w, analytics::UsageCounter::AssistantMessage); }});
}

void AssistantBinding::offer_panel_backends(PanelBackends& backends) const {
  backends.offer(settings::SidebarTool::Assistant, panel_backend());
}

std::unique_ptr<WindowService> make_assistant_binding(Workspace& workspace, const StartUpParts&) {
  const auto& folder = workspace.parts().data_folder;
  // The conversations need a folder to be kept in, so without one there is no binding at all and
  // the lookups below return null or empty.
  if (!folder) return nullptr;
  return std::make_unique<AssistantBinding>(workspace, *folder / "assistant.db");
}

AssistantBinding* assistant_binding_of(const Workspace& workspace) {
  return workspace.service<AssistantBinding>();
}

// Null has two causes: no binding, or a store that failed to open. Only the second comes with a
// text from conversations_problem_of.
std::shared_ptr<assistant::ConversationStore> conversations_of(const Workspace& workspace) {
  const auto* binding = assistant_binding_of(workspace);
  return binding ? binding->conversations() : nullptr;
}

// An empty text therefore does not prove that a store is open.
std::string conversations_problem_of(const Workspace& workspace) {
  const auto* binding = assistant_binding_of(workspace);
  return binding ? binding->conversations_problem() : std::string();
}

std::shared_ptr<assistant::AssistantService> assistant_of(const Workspace& workspace) {
  const auto* binding = assistant_binding_of(workspace);
  return binding ? binding->service() : nullptr;
}

}  // namespace korvane::workspace
