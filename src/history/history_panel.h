#pragma once

// The history tool: while it is on show with a terminal to follow it reads the host's
// bash, zsh or fish history over that terminal's connection (again every 2 s only while
// the terminal gives no answer; else on Refresh, a change of terminal or of the host's
// chosen file), keeps each terminal's last reading, and lists the commands searched by
// words, to insert, run or copy.

#include <QWidget>
#include <map>
#include <optional>

#include "history/model.h"
#include "history/reading.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QLabel;

namespace korvane::shared {
class Button;
class IconButton;
class ListView;
class ReadingRow;
class TextInput;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class RowList;
}

namespace korvane::history {

class HistoryListModel;

inline constexpr std::chrono::milliseconds kHistoryRetryDelay{2000};

class HistoryPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  // `later` runs the panel's waits (a Qt timer), unless a test gives its own clock; the
  // host is reached through the followed target's port.
  explicit HistoryPanel(QWidget* parent = nullptr, terminal::RunLater later = {});

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override {
    set_history_target(following.target, following.history_file, following.shown);
  }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }

  void set_history_target(std::optional<tool_panel::PanelTarget> target, std::optional<std::string> wanted, bool shown);
  // Drops the running read and, with a terminal on show, starts a new one.
  void refresh();
  void forget_terminal(const app::TabRef& tab);

  const TerminalHistory* current_record() const;
  // The command of the list's current row.
  std::optional<std::string> current_command() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct HistoryPanelWatch;  // the tests' look at whether a reading is under way (testing/)
  void retranslate();
  void probe(std::string command);
  void apply(const tool_panel::TabKey& key, ParsedHistory parsed, std::string command);
  void render();
  void render_list(const TerminalHistory& record);
  void open_file_menu();
  void open_row_menu(const QPoint& global, std::optional<std::string> command);
  void enter(const std::string& command, bool run);

  tool_panel::ReadLoop reads_;
  std::optional<tool_panel::PanelTarget> target_;
  std::optional<std::string> wanted_;
  bool shown_ = false;
  bool loading_ = false;
  tool_panel::TerminalStates<TerminalHistory> records_;
  QString query_;
  std::shared_ptr<const HistorySnapshot> listed_;

  shared::ReadingRow* reading_;
  QWidget* header_;
  QLabel* summary_;
  shared::Button* file_;
  shared::IconButton* refresh_;
  QLabel* message_;
  QLabel* truncated_;
  QLabel* note_;
  shared::TextInput* search_;
  tool_panel::RowList* list_box_;
  shared::ListView* rows_;
  HistoryListModel* model_;
  QLabel* empty_;
};

}  // namespace korvane::history
