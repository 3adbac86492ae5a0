#include "tmux/tmux_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::tmux {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

QString problem_text(const TmuxProblem& problem) {
  if (std::holds_alternative<tmux_problem::NotConnected>(problem)) return i18n::localize("tmux.panel.not_connected");
  if (std::holds_alternative<tmux_problem::Missing>(problem)) return i18n::localize("tmux.panel.missing");
  if (std::holds_alternative<tmux_problem::Unsupported>(problem)) return i18n::localize("tmux.panel.unsupported");
  if (const auto* u = std::get_if<tmux_problem::Unlisted>(&problem))
    return i18n::localize("tmux.panel.unlisted", {{"error", u->message}});
  return i18n::localize("tools.read_failed", {{"error", std::get<tmux_problem::ReadFailed>(problem).message}});
}

QLabel* message_line(std::string_view id, const QString& text, std::string_view tone) {
  auto* label = new QLabel(text);
  ui::set_element_id(label, id);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setAccessibleName(text);
  shared::set_text_size(label, "small");
  shared::set_tone(label, tone);
  return label;
}

}  // namespace

TmuxPanel::TmuxPanel(QWidget* parent, terminal::RunLater later) : QWidget(parent), reads_(this, std::move(later)) {
  shared::install_kit();
  ui::set_element_id(this, "tmux");
  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  auto* rows = new QVBoxLayout(header);
  rows->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  rows->setSpacing(s.px(0.5));
  auto* first = new QHBoxLayout;
  first->setSpacing(s.px(0.5));
  summary_ = new QLabel(header);
  ui::set_element_id(summary_, "tmux-summary");
  summary_->setTextFormat(Qt::PlainText);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  shared::set_text_size(summary_, "xsmall");
  shared::set_tone(summary_, "muted");
  refresh_ = new shared::IconButton("tmux-refresh", "icons/refresh-cw.svg", i18n::localize("tools.refresh"), header);
  refresh_->on_click([this] {
    if (!loading_) ui::dispatch_action(this, app::action_value(ActionId::RefreshTmux));
  });
  first->addWidget(summary_, 1);
  first->addWidget(refresh_);
  auto* second = new QHBoxLayout;
  second->setSpacing(s.px(0.5));
  new_ = new shared::Button("tmux-new", i18n::localize("tmux.panel.new"), shared::ButtonVariant::Secondary, header);
  new_->set_icon("icons/plus.svg");
  new_->set_size(shared::ButtonSize::Small);
  new_->on_click([this] { ui::dispatch_action(this, app::action_value(ActionId::NewTmuxSession)); });
  detach_ =
      new shared::Button("tmux-detach", i18n::localize("tmux.panel.detach"), shared::ButtonVariant::Secondary, header);
  detach_->set_icon("icons/log-out.svg");
  detach_->set_size(shared::ButtonSize::Small);
  detach_->setToolTip(i18n::localize("tmux.panel.detach_tooltip"));
  detach_->on_click([this] { ui::dispatch_action(this, app::action_value(ActionId::DetachTmux)); });
  QWidget::setTabOrder(refresh_, new_);
  QWidget::setTabOrder(new_, detach_);
  second->addWidget(new_);
  second->addWidget(detach_);
  second->addStretch(1);
  rows->addLayout(first);
  rows->addLayout(second);
  column->addWidget(header);
  body_ = tool_panel::body_scroll({}, this);
  // Tab goes from the header's buttons straight to the rows' buttons.
  body_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(body_, 1);
  setFocusProxy(refresh_);
  render();
}

void TmuxPanel::set_tmux_target(std::optional<tool_panel::PanelTarget> target, bool shown) {
  if (target == target_ && shown == shown_) return;
  target_ = std::move(target);
  shown_ = shown;
  refresh_tmux();
}

void TmuxPanel::refresh_tmux(std::optional<std::chrono::milliseconds> delay) {
  reads_.restart();
  loading_ = false;
  if (target_ && shown_) {
    loading_ = true;
    reads_.after(delay.value_or(0ms), [this] { probe(); });
  }
  render();
}

void TmuxPanel::probe() {
  if (!target_) return;
  const auto key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(tmux_probe_command());
  reads_.read_output(std::move(reply), [this, key](terminal::ExecOutcome outcome) { apply(key, outcome); });
}

void TmuxPanel::apply(const tool_panel::TabKey& key, const terminal::ExecOutcome& outcome) {
  store_tmux_verdict(states_.at(key), classify_tmux_reply(outcome));
  loading_ = false;
  render();
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(outcome))
    reads_.after(kTmuxRetryDelay, [this] { probe(); });
}

void TmuxPanel::forget_terminal(const app::TabRef& tab) {
  states_.forget(tab);
}

const TmuxTerminalState* TmuxPanel::current_state() const {
  return states_.current(target_);
}

void TmuxPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void TmuxPanel::retranslate() {
  refresh_->set_tooltip(i18n::localize("tools.refresh"));
  new_->set_label(i18n::localize("tmux.panel.new"));
  detach_->set_label(i18n::localize("tmux.panel.detach"));
  detach_->setToolTip(i18n::localize("tmux.panel.detach_tooltip"));
  render();
}

void TmuxPanel::render() {
  const auto& s = shared::kit_style();
  const TmuxTerminalState* state = current_state();
  const TmuxProblem* problem = state && state->problem ? &*state->problem : nullptr;
  const TmuxListing* listing = state ? state->listing.get() : nullptr;
  const bool missing = problem && std::holds_alternative<tmux_problem::Missing>(*problem);
  summary_->setText(missing   ? i18n::localize("tmux.panel.missing")
                    : listing ? QString::fromStdString(listing->version)
                              : QString());
  summary_->setToolTip(summary_->text());
  refresh_->set_icon(loading_ ? "icons/loader.svg" : "icons/refresh-cw.svg");
  new_->setEnabled(listing != nullptr);
  detach_->setEnabled(listing && listing->terminal_tty && listing->current_session);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const bool soft = problem && (std::holds_alternative<tmux_problem::NotConnected>(*problem) || missing ||
                                std::holds_alternative<tmux_problem::Unsupported>(*problem));
  if (!state) {
    column->addWidget(new shared::ReadingRow("tmux-loading", 2, content));
    column->addStretch(1);
  } else if (soft) {
    auto* line = message_line("tmux-message", problem_text(*problem), "muted");
    line->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
    column->addWidget(line, 1);
  } else {
    if (problem) {
      auto* line = message_line("tmux-message", problem_text(*problem), "danger");
      line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      line->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), 0);
      column->addWidget(line);
    }
    if (listing)
      column->addWidget(session_list(*listing), 1);
    else
      column->addStretch(1);
  }
  // The old content goes once the new one stands, so the focus and scroll stay put.
  QString focused;
  if (QWidget* f = QApplication::focusWidget(); f && body_->widget() && body_->widget()->isAncestorOf(f))
    focused = f->objectName();
  const int scroll_at = body_->verticalScrollBar()->value();
  QWidget* old = body_->takeWidget();
  body_->setWidget(content);
  if (old) old->deleteLater();
  body_->verticalScrollBar()->setValue(scroll_at);
  // Rows made after the header come last in the window's chain unless put after it.
  QWidget* previous = detach_;
  for (auto* button : content->findChildren<shared::IconButton*>()) {
    QWidget::setTabOrder(previous, button);
    previous = button;
  }
  if (!focused.isEmpty()) {
    if (auto* again = content->findChild<QWidget*>(focused))
      again->setFocus();
    else
      setFocus();
  }
}

QWidget* TmuxPanel::session_list(const TmuxListing& listing) {
  if (listing.sessions.empty()) {
    auto* line = message_line("tmux-empty", i18n::localize("tmux.panel.no_sessions"), "muted");
    const int pad = shared::kit_style().px(0.75);
    line->setContentsMargins(pad, pad, pad, pad);
    return line;
  }
  const auto& s = shared::kit_style();
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  column->setSpacing(s.px(0.5));
  for (const auto& session : listing.sessions)
    column->addWidget(session_row(session, listing.current_session == session.id));
  column->addStretch(1);
  return list;
}

QWidget* TmuxPanel::session_row(const TmuxSession& session, bool current) {
  const auto& s = shared::kit_style();
  auto* row = new QFrame;
  ui::set_element_id(row, "tmux-session:" + session.name);
  shared::set_block(row, current ? "box" : "tile");
  const QString name = QString::fromStdString(session.name);
  const QString status = session.attached > 0
                             ? i18n::localize("tmux.session.attached", {{"count", std::to_string(session.attached)}})
                             : i18n::localize("tmux.session.detached");
  QStringList summary{name, status};
  if (current) summary << i18n::localize("tmux.session.current");
  if (!session.path.empty()) summary << QString::fromStdString(session.path);
  row->setAccessibleName(summary.join(QStringLiteral(" \u00B7 ")));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
  line->setSpacing(s.px(0.5));
  auto* info = new QVBoxLayout;
  info->setSpacing(s.px(0.25));
  auto* first = new QHBoxLayout;
  first->setSpacing(s.px(0.5));
  auto* title = new shared::ElidedLabel("tmux-name:" + session.name, name, row);
  title->setToolTip(name);
  shared::set_text_size(title, "small");
  QFont bold = title->font();
  bold.setWeight(QFont::Medium);
  title->setFont(bold);
  first->addWidget(title, 1);
  if (current)
    first->addWidget(
        new shared::Badge("tmux-current", i18n::localize("tmux.session.current"), shared::BadgeVariant::Neutral, row));
  auto* second = new QHBoxLayout;
  second->setSpacing(s.px(0.5));
  second->addWidget(
      new shared::Badge("tmux-status", status,
                        session.attached > 0 ? shared::BadgeVariant::Success : shared::BadgeVariant::Outline, row));
  if (!session.path.empty()) {
    auto* path = new shared::ElidedLabel("tmux-path:" + session.name, QString::fromStdString(session.path), row);
    path->setToolTip(path->full_text());
    shared::set_text_size(path, "xsmall");
    shared::set_tone(path, "muted");
    second->addWidget(path, 1);
  } else {
    second->addStretch(1);
  }
  info->addLayout(first);
  info->addLayout(second);
  line->addLayout(info, 1);
  auto button = [this, row](std::string_view id, std::string_view icon, const QString& tip, ActionId action,
                            const std::string& session_id) {
    auto* b = new shared::IconButton(id, icon, tip, row);
    b->setAccessibleName(tip);
    b->on_click(
        [this, action, session_id] { ui::dispatch_action(this, app::action_value(action, app::Text{session_id})); });
    return b;
  };
  auto* attach = button("tmux-attach:" + session.name, "icons/square-terminal.svg",
                        i18n::localize(current ? "tmux.session.attached_here" : "tmux.session.attach"),
                        ActionId::AttachTmuxSession, session.id);
  attach->setAccessibleName(i18n::localize("tmux.session.attach"));
  attach->setEnabled(!current);
  auto* rename = button("tmux-rename:" + session.name, "icons/pencil.svg", i18n::localize("tmux.session.rename"),
                        ActionId::RenameTmuxSession, session.id);
  auto* kill = button("tmux-kill:" + session.name, "icons/trash.svg", i18n::localize("tmux.session.kill"),
                      ActionId::KillTmuxSession, session.id);
  kill->set_icon("icons/trash.svg", "danger.background");
  line->addWidget(attach);
  line->addWidget(rename);
  line->addWidget(kill);
  return row;
}

}  // namespace korvane::tmux
