#pragma once

// The assistant's tool panel: always the conversation of the terminal in front, one chat
// per terminal. Its controls only dispatch actions; the workspace's handlers call the
// operations below, which change the Qt-free chat (assistant/chat.h) and redraw. The rows
// keep their widgets while they stay equal; a session's events are applied by one 16 ms
// single-shot timer that its queue's wake hook arms, so an idle panel runs no timer.
//
//   auto* panel = new AssistantPanel(hosts, settings, backend);
//   panel->set_front_terminal(FrontTerminal{context, view}, true);
//   panel->send_message("why is the disk full?");

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assistant/chat.h"
#include "assistant/rows.h"
#include "assistant/runs/dispatch.h"
#include "assistant/store.h"
#include "keychain/credential_store.h"
#include "tool_panel/tool_panel.h"
#include "ui/keymap/action_value.h"

class QLabel;
class QStackedWidget;

namespace korvane::host {
class HostStore;
}
namespace korvane::settings {
class SettingsStore;
}
namespace korvane::terminal {
class TerminalView;
}
namespace korvane::shared {
class IconButton;
class Button;
class TextArea;
class MessageScroller;
class ElidedLabel;
class Menu;
}  // namespace korvane::shared

namespace korvane::assistant::qt {

class AssistantPanel;

// What the panel needs of the assistant's service: where sessions run and what they use.
struct PanelBackend {
  std::shared_ptr<ConversationStore> store;  // none: "assistant.db" could not be opened
  // Spawns a conversation's session on the service's runtime; none when the service does
  // not run.
  std::function<std::optional<SessionHandle>(SessionSettings)> start_session;
  std::string unavailable_text;  // why the service does not run, when it says
  // Carries out an approved call of the chat of `key` and reports its outcome to the
  // chat's session; it marks the call running.
  std::function<void(AssistantPanel& panel, std::uint64_t key, const std::string& call, bool remember)> run_call;
  // A message the panel took, for its session or for one that starts.
  std::function<void()> message_sent;
};

// Calls carried out on the chats' terminals: typed in, run beside the shell, or a file
// read over the connection; each run's one outcome goes to the chat's session.
std::function<void(AssistantPanel&, std::uint64_t, const std::string&, bool)> terminal_runs(RunServices services);

struct FrontTerminal {
  ChatContext context;
  QPointer<terminal::TerminalView> view;
};

class AssistantPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  AssistantPanel(std::shared_ptr<host::HostStore> hosts, std::shared_ptr<settings::SettingsStore> settings,
                 PanelBackend backend, QWidget* parent = nullptr);
  ~AssistantPanel() override;

  // The sidebar's report of the terminal in front and whether the assistant shows.
  void set_front_terminal(std::optional<FrontTerminal> front, bool visible);
  void follow(const tool_panel::Following&) override {}
  void forget(const app::TabRef& tab) override;
  // The terminal's tab closed: its chat and its session go.
  void forget_terminal(std::uint64_t key);
  // The program quits: every session is stopped, so each saves its turn, and no run goes on.
  void end_sessions();

  bool send_message(const std::string& text);
  void send_composer_text();
  bool continue_turn();
  void stop_turn();
  void new_conversation();
  void open_conversation(const std::string& public_id);
  // Called after the store deleted one conversation (or all of them, when no id is given).
  void forget_conversations(const std::optional<std::string>& public_id);
  void use_model(const std::string& provider, const std::string& model);
  void apply_approval_choice(ApprovalMode mode);
  void set_chat_run_in(RunIn where);
  void run_call(const std::string& id, bool remember);
  void decline_call(const std::string& id);
  void insert_call_into_terminal(const std::string& id);
  void toggle_call_details(const std::string& id);
  // Takes every chat's queued events now (the timer does it otherwise).
  void apply_session_events();

  TerminalChat* front_chat();
  TerminalChat* chat(std::uint64_t key);
  // The terminal view of a chat, while it stands.
  terminal::TerminalView* terminal_of(std::uint64_t key) const;
  std::optional<std::pair<hosts::AiProvider, std::string>> effective_model(const TerminalChat& chat) const;

 protected:
  bool focusNextPrevChild(bool next) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct AssistantPanelWatch;  // the tests' look at its backend and composer (testing/)
  struct ChatView;

  void build();
  // The fixed texts (notices, tooltips, the composer's hint, the jump button), again in
  // the language now chosen.
  void translate_fixed_texts();
  void render();
  void render_header(TerminalChat& chat);
  void render_composer(TerminalChat& chat);
  void render_rows(std::uint64_t key, TerminalChat& chat);
  ChatView& view_of(std::uint64_t key);
  QWidget* make_row(std::uint64_t key, int index, QWidget* parent);
  // Brings the widget of a row that changed up to it; false when it must be made again.
  bool update_row(std::uint64_t key, int index, QWidget* widget);
  void replace_chat(std::uint64_t key, TerminalChat fresh);
  TerminalChat fresh_chat(const ChatContext& context) const;
  void start_session(std::uint64_t key, std::expected<std::optional<base::SecretString>, std::string> key_read);
  void watch_session(TerminalChat& chat);
  void arm_step();
  void open_history_menu();
  void open_model_menu();
  void open_approval_menu();
  void open_run_in_menu();
  void open_message_menu(QWidget* under, const QPoint& global);
  void dispatch(const ui::ActionValue& action);
  std::vector<QWidget*> tab_stops() const;
  bool leave_by_tab(QWidget* edge, bool next);
  const hosts::Host* host_of(const ChatContext& context) const;

  std::shared_ptr<host::HostStore> hosts_;
  std::shared_ptr<settings::SettingsStore> settings_;
  PanelBackend backend_;
  std::optional<FrontTerminal> front_;
  bool visible_ = false;
  std::unordered_map<std::uint64_t, TerminalChat> chats_;
  std::unordered_map<std::uint64_t, QPointer<terminal::TerminalView>> terminals_;
  std::map<std::uint64_t, std::unique_ptr<ChatView>> views_;
  std::shared_ptr<AssistantPanel*> self_;  // what the wake hooks and key reads reach
  QTimer step_;
  std::uint64_t host_watch_ = 0, settings_watch_ = 0;

  QStackedWidget* states_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* disabled_ = nullptr;
  QWidget* no_provider_ = nullptr;
  QWidget* conversation_ = nullptr;
  QLabel* title_ = nullptr;
  shared::IconButton* history_ = nullptr;
  shared::IconButton* delete_ = nullptr;
  shared::IconButton* new_ = nullptr;
  QStackedWidget* lists_ = nullptr;
  shared::TextArea* input_ = nullptr;
  shared::Button* approval_ = nullptr;
  shared::Button* model_ = nullptr;
  shared::IconButton* send_ = nullptr;
  shared::IconButton* stop_ = nullptr;
  shared::Button* run_in_ = nullptr;
  shared::ElidedLabel* usage_ = nullptr;
  std::optional<std::string> delete_id_;
  // Whether the host in front has stored conversations: read again at a turn's end, a
  // deletion, a change of the terminal in front or of the conversation, not per drawing.
};

}  // namespace korvane::assistant::qt
