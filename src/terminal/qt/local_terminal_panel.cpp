/*
 * Stacks a terminal view over a bar that is visible only once the shell has ended, and turns the
 * engine's state into the text of that bar and of the tab. Changes in the view arrive through its
 * on_changed, which refreshes the bar and then calls the owner's on_changed. A few kinds of view
 * event go on to on_tab_event under the tab's id. build_title() makes a new title widget on each
 * call and the panel keeps no pointer to it; later changes are announced through on_changed. The
 * restart controls dispatch one action from the view, and the panel's own handler for it runs
 * restart().
 */
#include "terminal/qt/local_terminal_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/icon.h"
#include "shared/tabs.h"
#include "terminal/qt/recording_badge.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "app/actions/tab_menu.h"

namespace korvane::terminal {
namespace {

// The tab id keeps element ids apart between tabs: "local-terminal-exit" in tab 7 becomes
// "local-terminal-exit-7".
std::string with_id(std::string_view name, std::uint64_t id) {
  return std::string(name) + "-" + std::to_string(id);
}

ui::ActionValue restart_action(std::uint64_t tab_id) {
  return ui::ActionValue(app::make_action(app::ActionId::RestartLocalTerminal, app::RecordId{tab_id}));
}

}  // namespace

QString local_terminal_title(std::uint64_t number) {
  return i18n::localize("terminal.local.title", {{"number", std::to_string(number)}});
}

QString lifecycle_text(const Lifecycle& l) {
  switch (l.state) {
    case LifecycleState::Exited:
      // A shell ended by a signal names the signal beside the exit code; otherwise the code stands
      // alone.
      if (l.signal)
        return i18n::localize("terminal.lifecycle.exited_signal",
                              {{"signal", *l.signal}, {"code", std::to_string(l.exit_code)}});
      return i18n::localize("terminal.lifecycle.exited_code", {{"code", std::to_string(l.exit_code)}});
    case LifecycleState::Failed: return i18n::localize("terminal.lifecycle.failed_with", {{"error", l.reason}});
    default: return QString::fromStdString(lifecycle_label(l));
  }
}

std::optional<QString> local_shell_title(const std::optional<std::string>& title, const QString& computer_name) {
  if (!title) return std::nullopt;
  // The path has to start with ~ or /, so other titles that hold an @ and a colon do not match.
  // Static, so each pattern is built once and kept.
  static const QRegularExpression prompt(QStringLiteral(R"(^[^@\s]+@([^:\s]+): ?([~/].*)$)"));
  static const QRegularExpression exe(
      QStringLiteral(R"((?i)\b[a-z]:\\(?:[^\\/:*?"<>|\r\n]+\\)*([^\\/:*?"<>|\r\n]+?)\.exe\b)"));
  const QString text = QString::fromStdString(*title);
  // A title of 30 UTF-16 units or fewer keeps its whole prompt, and with no computer name there is
  // no host to compare. Both go on to the .exe step below.
  if (!computer_name.isEmpty() && text.size() > 30) {
    auto m = prompt.match(text);
    if (m.hasMatch()) {
      const QString host = m.captured(1);
      // The host in a prompt may be the full name or its first label: for the computer "box.lan",
      // both "box" and "box.lan" count as this one. Another host, as in an ssh session, keeps its
      // full title.
      const QString short_name = computer_name.section('.', 0, 0);
      if (host.compare(computer_name, Qt::CaseInsensitive) == 0 || host.compare(short_name, Qt::CaseInsensitive) == 0) {
        // Trailing slashes go first, or the last section would be empty. On "box", "dev@box:
        // ~/projects/engine/source/" (34 units) gives "source"; a bare "/" is chopped to nothing
        // and is put back below.
        QString path = m.captured(2);
        while (path.endsWith('/')) path.chop(1);
        path = path.section('/', -1);
        return path.isEmpty() ? QStringLiteral("/") : path;
      }
    }
  }
  QString out = text;
  // Only the program's path is replaced, and the text around it stays:
  // "C:\Windows\System32\cmd.exe - ping" becomes "cmd - ping".
  out.replace(exe, QStringLiteral("\\1"));
  return out;
}

LocalTerminalPanel::LocalTerminalPanel(std::uint64_t tab_id, std::shared_ptr<TransportFactory> shell,
                                       std::optional<SavedTerminalTitle> saved, settings::AppContext* context,
                                       QWidget* parent)
    : QWidget(parent), tab_id_(tab_id), saved_(std::move(saved)) {
  ui::set_element_id(this, with_id("local-terminal-panel", tab_id));
  TerminalViewOptions options;
  // Reads saved_ at each call rather than a copy, so after a rename refresh_label() is enough to
  // bring in the new name.
  options.element_id = with_id("local-terminal", tab_id);
  // The view is ours: it never asks after we are gone.
  options.label = [this, tab_id] { return saved_ ? saved_->name : local_terminal_title(tab_id); };
  view_ = new TerminalView(std::move(shell), std::move(options), context, this);
  new RecordingBadge(with_id("local-terminal-recording", tab_id), view_);
  exit_bar_ = new QWidget(this);
  ui::set_element_id(exit_bar_, with_id("local-terminal-exit", tab_id));
  auto* bar = new QHBoxLayout(exit_bar_);
  exit_text_ = new QLabel(exit_bar_);
  // The text can carry a failure reason from outside; as plain text, any markup in it is shown
  // literally and not rendered.
  exit_text_->setTextFormat(Qt::PlainText);
  restart_ = new shared::Button(with_id("restart-local-terminal", tab_id), i18n::localize("terminal.local.restart"),
                                shared::ButtonVariant::Secondary, exit_bar_);
  restart_->set_icon("icons/refresh-cw.svg");
  restart_->on_click([this] { ui::dispatch_action(view_, restart_action(tab_id_)); });
  bar->addWidget(exit_text_, 1);
  bar->addWidget(restart_);
  exit_bar_->hide();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(view_, 1);
  column->addWidget(exit_bar_);
  // Without a workspace the panel restarts its own shell.
  ui::on_action(this, app::full_name(app::ActionId::RestartLocalTerminal),
                [this](const ui::ActionValue&) { this->restart(); });

  // Input, a ZMODEM choice and the opening of find are relayed. A TerminalUiEvent is judged by its
  // inner kind instead: working directory, ZMODEM request or notification. Other events stop here.
  view_->on_event = [this](const TerminalViewEvent& e) {
    bool relay = std::holds_alternative<view_event::Input>(e) || std::holds_alternative<view_event::ZmodemChosen>(e) ||
                 std::holds_alternative<view_event::FindOpened>(e);
    if (auto* ui = std::get_if<TerminalUiEvent>(&e))
      relay = std::holds_alternative<engine_event::WorkingDirectory>(*ui) ||
              std::holds_alternative<engine_event::ZmodemChoose>(*ui) ||
              std::holds_alternative<engine_event::Notify>(*ui);
    if (relay && on_tab_event) on_tab_event(LocalTabEvent{tab_id_, e});
  };
  // The bar is brought up to date before the owner hears of the change.
  view_->on_changed = [this] {
    follow_lifecycle();
    if (on_changed) on_changed();
  };
}

// Safe to repeat, as it derives everything from the engine's current state. The text is set even
// while the bar is hidden.
void LocalTerminalPanel::follow_lifecycle() {
  const Lifecycle& l = view_->engine().lifecycle();
  const bool ended = l.state == LifecycleState::Exited || l.state == LifecycleState::Failed;
  exit_text_->setText(lifecycle_text(l));
  exit_bar_->setVisible(ended);
}

// Translated strings are stored in the widgets, so they have to be set again: the button's label
// here, the exit text through follow_lifecycle().
void LocalTerminalPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  restart_->set_label(i18n::localize("terminal.local.restart"));
  follow_lifecycle();
  // A title the shell set or a name the user gave is no text of ours.
  if (shows_fallback_title() && on_changed) on_changed();
}

// Must stay in step with tab_title(): true exactly when that falls through to the translated
// "Local terminal" text. A title that is set but empty still counts as set.
bool LocalTerminalPanel::shows_fallback_title() const {
  return !saved_ && !local_shell_title(view_->engine().title(), qEnvironmentVariable("COMPUTERNAME"));
}

// For a saved terminal, a name the user gave wins, then the shell's live title, then the stored
// title, then the stored name. COMPUTERNAME is a Windows variable; where it is unset, prompts are
// not shortened.
QString LocalTerminalPanel::tab_title() const {
  const auto& title = view_->engine().title();
  const QString computer = qEnvironmentVariable("COMPUTERNAME");
  if (!saved_) {
    if (auto t = local_shell_title(title, computer)) return *t;
    return local_terminal_title(tab_id_);
  }
  if (saved_->renamed) return saved_->name;
  if (auto t = local_shell_title(title, computer)) return *t;
  if (saved_->title) return *saved_->title;
  return saved_->name;
}

// An equal record returns early, so the owner is not told of a change that is none. saved_ is
// assigned before refresh_label(), whose callback reads it.
void LocalTerminalPanel::set_saved_title(SavedTerminalTitle saved) {
  if (saved_ == saved) return;
  saved_ = std::move(saved);
  view_->refresh_label();
  if (on_changed) on_changed();
}

shared::ClosableTabTitle* LocalTerminalPanel::build_title(QWidget* parent) {
  auto* title = new shared::ClosableTabTitle(with_id("local-terminal-tab", tab_id_), tab_title(), parent);
  auto* leading = new QWidget(title);
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  if (mark_) row->addWidget(broadcast_checkbox(*mark_, {app::TabKind::LocalTerminal, tab_id_}, tab_title(), leading));
  row->addWidget(new shared::IconView("icons/terminal.svg", "foreground", leading));
  title->set_leading(leading);
  title->set_trailing(shared::tab_trailing(nullptr, build_buttons(nullptr), title));
  const std::uint64_t id = tab_id_;
  // The handler holds a guarded pointer and a copied id, so a click after the view is gone does
  // nothing.
  QPointer<TerminalView> view = view_;
  title->set_close_button(with_id("close-local-terminal", id), [view, id] {
    if (view)
      ui::dispatch_action(view,
                          ui::ActionValue(app::make_action(app::ActionId::CloseLocalTerminal, app::RecordId{id})));
  });
  title->set_menu_builder([this](shared::Menu& menu) { fill_menu(menu); });
  return title;
}

std::vector<QWidget*> LocalTerminalPanel::build_buttons(QWidget* parent) {
  // The "-toolbar" id keeps this button apart from the one in the exit bar, which belongs to the
  // same tab.
  auto* restart = new shared::IconButton(with_id("restart-local-terminal-toolbar", tab_id_), "icons/refresh-cw.svg",
                                         i18n::localize("terminal.local.restart"), parent);
  QPointer<TerminalView> view = view_;
  const std::uint64_t id = tab_id_;
  restart->on_click([view, id] {
    if (view) ui::dispatch_action(view, restart_action(id));
  });
  return {restart};
}

void LocalTerminalPanel::fill_menu(shared::Menu& menu) {
  QPointer<TerminalView> view = view_;
  const std::uint64_t id = tab_id_;
  QAction* restart =
      menu.add_item(with_id("local-terminal-restart", id), i18n::localize("terminal.local.restart"), [view, id] {
        if (view) ui::dispatch_action(view, restart_action(id));
      });
  restart->setIcon(shared::kit_icon("icons/refresh-cw.svg"));
  menu.add_separator_once();
  app::build_tab_menu(menu, {app::TabKind::LocalTerminal, id}, shared::tab_place_of(this), this);
}

// The mark is only stored here; the checkbox appears, or is left out for no mark, at the next
// build_title().
void LocalTerminalPanel::set_broadcast_mark(std::optional<BroadcastMark> mark) {
  if (mark == mark_) return;
  mark_ = std::move(mark);
  if (on_changed) on_changed();
}

void LocalTerminalPanel::restart() {
  // The exit bar goes first and the view takes its room at once: the new shell starts at the
  // size it is drawn at, and is not sent a second one as the bar leaves.
  exit_bar_->hide();
  // Hiding a widget only schedules a new layout for the event loop; activate() does it now, before
  // the session restarts.
  layout()->activate();
  view_->restart_session(false);
  // Reads the state the restart left behind: if the new shell has already failed, the bar comes
  // straight back.
  follow_lifecycle();
}

}  // namespace korvane::terminal
