#pragma once

// The details dialog of one service: its status read once on opening, its last journal
// lines read once on the first visit to the Journal tab, and its commands.

#include "terminal/remote_exec.h"
#include "tool_panel/terminal_port.h"

#include <QPointer>
#include <QWidget>

#include "services/details.h"
#include "terminal/remote_exec.h"

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace korvane::shared {
class Badge;
class Button;
class Dialog;
class ReadingRow;
class TabBar;
}  // namespace korvane::shared

namespace korvane::services {

class ServiceDetailsView : public QWidget {
 public:
  // The reads go over `terminal`; the buttons dispatch from `dispatcher`.
  ServiceDetailsView(ServiceUnit unit, std::shared_ptr<tool_panel::TerminalPort> terminal, QWidget* dispatcher,
                     QWidget* parent = nullptr);

  // 0 Status, 1 Journal; the first visit to Journal reads it.
  void choose_tab(int tab);
  void set_status(StatusState status);
  void set_journal(JournalState journal);
  const ServiceUnit& unit() const { return unit_; }
  // The name with the state's badge and the description under them: at the view's top until
  // a dialog takes it as its title.
  QWidget* take_title_block();

 private:
  friend struct ServiceDetailsViewWatch;  // the tests' look at what it read (testing/)
  void read(std::optional<std::string> command, std::function<void(ServiceDetailsView&, terminal::ExecOutcome)> done);
  void render();
  void render_buttons();

  ServiceUnit unit_;
  std::shared_ptr<tool_panel::TerminalPort> terminal_;
  QPointer<QWidget> dispatcher_;
  StatusState status_;
  JournalState journal_;

  QWidget* title_block_;
  shared::Badge* badge_;
  QLabel* state_;
  QWidget* buttons_;
  shared::TabBar* tabs_;
  shared::Button* copy_;
  QStackedLayout* pages_;
  shared::ReadingRow* reading_;
  QLabel* message_;
  QWidget* fields_;
  QPlainTextEdit* journal_text_;
};

shared::Dialog* open_service_details(ServiceUnit unit, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                     QWidget* dispatcher, QWidget* window);

}  // namespace korvane::services
