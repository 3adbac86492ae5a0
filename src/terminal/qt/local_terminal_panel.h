#pragma once

// The tab of a shell on this computer: its view, the bar that offers a restart once the
// shell has exited or failed to start, and what the tab strip shows (title, button, menu,
// broadcast checkbox). The workspace files the panel and listens to `on_tab_event`.

#include "terminal/qt/terminal_view.h"

#include <QWidget>
#include <optional>

#include "terminal/qt/broadcast.h"

class QLabel;

namespace korvane::shared {
class Button;
class ClosableTabTitle;
class IconButton;
}  // namespace korvane::shared

namespace korvane::terminal {

// "Exited (exit code 1)", "Couldn't start: <reason>", or the short label.
QString lifecycle_text(const Lifecycle& lifecycle);

// The title the shell set, shortened: a long user@this-host: path prompt gives the path's
// last part, Windows program paths give the program's name. None when no title was set.
std::optional<QString> local_shell_title(const std::optional<std::string>& title, const QString& computer_name);

// "Local terminal 3": the title of a local terminal without a name of its own.
QString local_terminal_title(std::uint64_t number);

struct SavedTerminalTitle {
  QString name;
  std::optional<QString> title;
  bool renamed = false;
  bool operator==(const SavedTerminalTitle&) const = default;
};

struct LocalTabEvent {
  std::uint64_t tab_id = 0;
  TerminalViewEvent event;
};

class LocalTerminalPanel : public QWidget {
 public:
  LocalTerminalPanel(std::uint64_t tab_id, std::shared_ptr<TransportFactory> shell,
                     std::optional<SavedTerminalTitle> saved, settings::AppContext* context, QWidget* parent = nullptr);

  std::uint64_t tab_id() const { return tab_id_; }
  TerminalView& view() { return *view_; }
  QString tab_title() const;
  // The saved terminal's record changed (renamed, say): the title follows it.
  void set_saved_title(SavedTerminalTitle saved);
  shared::ClosableTabTitle* build_title(QWidget* parent = nullptr);
  std::vector<QWidget*> build_buttons(QWidget* parent = nullptr);
  void fill_menu(shared::Menu& menu);
  void set_broadcast_mark(std::optional<BroadcastMark> mark);
  void restart();

  std::function<void(const LocalTabEvent&)> on_tab_event;
  std::function<void()> on_changed;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct LocalTerminalPanelWatch;  // the tests' look at its broadcast mark (testing/)
  void follow_lifecycle();
  bool shows_fallback_title() const;

  std::uint64_t tab_id_;
  std::optional<SavedTerminalTitle> saved_;
  TerminalView* view_;
  QWidget* exit_bar_;
  QLabel* exit_text_;
  shared::Button* restart_;
  std::optional<BroadcastMark> mark_;
};

}  // namespace korvane::terminal
