#pragma once

// The processes tool: while it is on show with a terminal to follow it reads the host's
// processes over that terminal's connection (again after 2 s while CPU figures are
// missing, else after 15 s), keeps each terminal's last list, and shows it searched and
// sorted, with the details and the end and kill commands one click or key away.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <map>
#include <optional>

#include "processes/details_query.h"
#include "processes/model.h"
#include "tool_panel/read_loop.h"
#include "tool_panel/terminal_states.h"
#include "tool_panel/tool_panel.h"

class QBoxLayout;
class QLabel;

namespace korvane::shared {
class Button;
class IconButton;
class ListView;
class Menu;
class ReadingRow;
class TextInput;
}  // namespace korvane::shared

namespace korvane::tool_panel {
class RowList;
}

namespace korvane::processes {

class ProcessListModel;

using tool_panel::PanelTarget;
using tool_panel::tab_key;
using tool_panel::TabKey;

class ProcessPanel : public QWidget, public tool_panel::ToolPanel {
 public:
  // `later` runs the waits between reads (a test's own clock); without it the UI loop's
  // timers do.
  explicit ProcessPanel(QWidget* parent = nullptr, terminal::RunLater later = {});

  // The tool sidebar's contract.
  void follow(const tool_panel::Following& following) override {
    set_process_target(following.target, following.shown);
  }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override { start_process_refresh(std::chrono::milliseconds(1000)); }
  void forget(const app::TabRef& tab) override { forget_terminal(tab); }

  void set_process_target(std::optional<PanelTarget> target, bool shown);
  // Drops the running read; reads again after `first_delay` (at once without one).
  void start_process_refresh(std::optional<std::chrono::milliseconds> first_delay = std::nullopt);
  void sort_processes(SortKey key);
  void forget_terminal(const app::TabRef& tab);

  // Of the list on show, for the details and end handlers.
  std::optional<ProcessEntry> process_entry_of(std::uint32_t pid) const;
  std::optional<ProcessDetails> process_details_of(std::uint32_t pid) const;
  const std::optional<PanelTarget>& target() const { return target_; }
  bool refreshing() const { return refreshing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct ProcessPanelWatch;  // the tests' look at its order (testing/)
  void retranslate();
  const ProcessTerminalState* current_state() const;
  void probe();
  void schedule(std::chrono::milliseconds delay);
  void apply(const TabKey& key, ParsedProcesses parsed);
  // Reads the command lines of the processes whose name repeats and that have none yet.
  void read_command_lines(const TabKey& key);
  void render();
  // `keep_places`: a refresh while the pointer is over the list or its menu is open moves
  // no card that stays (a search or a sort is the user's own move and sorts again).
  void render_list(const ProcessSnapshot& snapshot, bool keep_places = true);
  bool pointer_on_list() const;
  void render_sort_buttons();
  // The sort buttons beside the search while it keeps its placeholder whole there, else under it.
  void fit_tools();
  void open_menu(const QPoint& global, std::optional<std::uint32_t> pid);
  void dispatch_show(std::uint32_t pid);

  std::optional<PanelTarget> target_;
  bool shown_ = false;
  tool_panel::TerminalStates<ProcessTerminalState> states_;
  tool_panel::ReadLoop reads_;
  tool_panel::ReadLoop command_lines_;
  bool refreshing_ = false;
  ProcessSort sort_;
  QString query_;
  std::shared_ptr<const ProcessSnapshot> listed_;  // what the list model holds
  QPointer<shared::Menu> menu_;                    // the list's menu while it is open

  shared::ReadingRow* loading_;
  QWidget* header_;
  QLabel* summary_;
  shared::IconButton* refresh_;
  QLabel* message_;
  QLabel* truncated_;
  QWidget* tools_;
  QBoxLayout* tools_layout_;
  QWidget* sorts_;
  shared::TextInput* search_;
  shared::Button* sort_memory_;
  shared::Button* sort_cpu_;
  QLabel* count_;
  tool_panel::RowList* list_box_;
  shared::ListView* rows_;
  ProcessListModel* model_;
  QLabel* empty_;
};

}  // namespace korvane::processes
