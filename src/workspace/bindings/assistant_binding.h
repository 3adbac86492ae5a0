#pragma once

// The window's side of the assistant: its conversations ("assistant.db" of the data
// folder) and its thread over them, made before the chrome, whose tool panel runs on
// them. Why either cannot work is a notice that stays until closed. When the window
// closes the panel first lets go of its conversations' sessions, then the thread quits
// within a bounded wait; the service itself goes after the chrome, whose panel holds its
// runtime.

#include <filesystem>
#include <memory>
#include <string>

#include "workspace/shell/window_services.h"

namespace korvane::assistant {
class ConversationStore;
class AssistantService;
}  // namespace korvane::assistant
namespace korvane::assistant::qt {
struct PanelBackend;
}

namespace korvane::workspace {

class Workspace;

class AssistantBinding final : public WindowService {
 public:
  AssistantBinding(Workspace& workspace, const std::filesystem::path& conversations_file);
  ~AssistantBinding() override = default;
  AssistantBinding(const AssistantBinding&) = delete;
  AssistantBinding& operator=(const AssistantBinding&) = delete;

  // None when the file could not be opened, and then why in `conversations_problem`.
  const std::shared_ptr<assistant::ConversationStore>& conversations() const { return conversations_; }
  const std::string& conversations_problem() const { return conversations_problem_; }
  const std::shared_ptr<assistant::AssistantService>& service() const { return service_; }
  // What the assistant's panel runs on: its sessions and runs go to the service.
  std::shared_ptr<const assistant::qt::PanelBackend> panel_backend() const;
  void offer_panel_backends(PanelBackends& backends) const override;
  void window_closing() override;

 private:
  Workspace& workspace_;
  std::shared_ptr<assistant::ConversationStore> conversations_;
  std::string conversations_problem_;
  std::shared_ptr<assistant::AssistantService> service_;
};

// The table's row: a binding when the window has a data folder, whose "assistant.db" holds
// the conversations.
std::unique_ptr<WindowService> make_assistant_binding(Workspace& workspace, const StartUpParts& parts);

// None in a window without the assistant (a run on the in-memory hosts database, a test
// that builds no bootstrap).
AssistantBinding* assistant_binding_of(const Workspace& workspace);
std::shared_ptr<assistant::ConversationStore> conversations_of(const Workspace& workspace);
// Why the conversations could not be opened; empty when they were, or there are none.
std::string conversations_problem_of(const Workspace& workspace);
std::shared_ptr<assistant::AssistantService> assistant_of(const Workspace& workspace);

}  // namespace korvane::workspace
