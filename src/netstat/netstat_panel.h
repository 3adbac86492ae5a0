#pragma once

// The connections tool: when it comes on show with a terminal to follow, on a change of
// terminal and on a refresh, it lists the host's sockets once over that terminal's
// connection (again every 2 s only while no answer comes), keeps each terminal's last
// listing, and shows it filtered by protocol, state and search text.

#include <QWidget>
#include <map>
#include <optional>

#include "netstat/model.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QLabel;
class QVBoxLayout;

namespace korvane::shared {
class IconButton;
class ListView;
class ReadingRow;
class Select;
class TextInput;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class RowList;
}

namespace korvane::netstat {

class SocketListModel;
using tool_panel::PanelTarget;
using tool_panel::TabKey;

class NetstatPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  explicit NetstatPanel(QWidget* parent = nullptr);

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override {
    set_netstat_target(following.target, following.shown);
  }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }

  void set_netstat_target(std::optional<PanelTarget> target, bool active);
  // Drops the running listing; starts a new one when on show with a terminal.
  void refresh_netstat_panel();
  void set_socket_filter(SocketFilter filter);
  void forget_terminal(const app::TabRef& tab);

  const TerminalSockets* current_record() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct NetstatPanelWatch;  // the tests' filing of an outcome, their look at the filter (testing/)
  void list_sockets();
  void apply(const TabKey& key, ParsedSockets parsed);
  void retranslate();
  void render();
  void render_list(const std::shared_ptr<const SocketSnapshot>& snapshot);

  std::optional<PanelTarget> target_;
  bool active_ = false;
  tool_panel::TerminalStates<TerminalSockets> records_;
  tool_panel::ReadLoop reads_{this};
  bool refreshing_ = false;
  SocketFilter filter_;
  std::shared_ptr<const SocketSnapshot> listed_;  // what the list model holds

  shared::ReadingRow* loading_;
  QWidget* message_box_;
  QVBoxLayout* message_layout_;
  QWidget* view_;
  QVBoxLayout* top_column_;
  QLabel* summary_;
  shared::IconButton* refresh_;
  QLabel* message_;
  QLabel* truncated_;
  QLabel* processes_note_;
  shared::TextInput* search_;
  shared::Select* protocol_;
  shared::Select* state_;
  QLabel* matches_;
  tool_panel::RowList* list_box_;
  shared::ListView* rows_;
  SocketListModel* model_;
  QLabel* empty_;
};

}  // namespace korvane::netstat
