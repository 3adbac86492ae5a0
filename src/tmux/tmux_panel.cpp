/*
 * Shows the tmux sessions of the terminal that the panel follows. A change of target, a refresh or
 * a reconnect leads to refresh_tmux, which restarts the read loop; probe then runs the command
 * over the terminal's port, and apply stores the verdict under that terminal's key and calls
 * render. Render works from the stored state, loading_ and the widgets, so it can be called again
 * at any time. The buttons change nothing themselves: they dispatch app actions, with the
 * session's id where one is meant.
 */
#include "tmux/tmux_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "tool_panel/panel_parts.h"
#include "tool_panel/part_column.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::tmux {
namespace {

using namespace std::chrono_literals;
using app::ActionId;

// The last line takes whatever is left to be ReadFailed. A new kind of problem needs its own test
// above it, or std::get throws.
QString problem_text(const TmuxProblem& problem) {
  if (std::holds_alternative<tmux_problem::NotConnected>(problem)) return i18n::localize("tmux.panel.not_connected");
  if (std::holds_alternative<tmux_problem::Missing>(problem)) return i18n::localize("tmux.panel.missing");
  if (std::holds_alternative<tmux_problem::Unsupported>(problem)) return i18n::localize("tmux.panel.unsupported");
  if (const auto* u = std::get_if<tmux_problem::Unlisted>(&problem))
    return i18n::localize("tmux.panel.unlisted", {{"error", u->message}});
  return i18n::localize("tools.read_failed", {{"error", std::get<tmux_problem::ReadFailed>(problem).message}});
}

// The label has no parent yet; the column that shows it takes it over. Plain text matters here
// because a problem's text can carry a message from the host, which must not be read as markup.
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

// Render comes last, since it writes to the summary, the buttons and the part column made before
// it.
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
  auto first = tool_panel::make_header("tmux", header, [this] {
    // A click during a reading is ignored, so it doesn't drop that reading and start over.
    if (!loading_) ui::dispatch_action(this, app::action_value(ActionId::RefreshTmux));
  });
  first.layout->setSpacing(s.px(0.5));
  summary_ = first.summary;
  refresh_ = first.refresh;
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
  // The header's part of the Tab chain: refresh, new, detach. Render continues it from detach_
  // into the rows.
  QWidget::setTabOrder(refresh_, new_);
  QWidget::setTabOrder(new_, detach_);
  second->addWidget(new_);
  second->addWidget(detach_);
  second->addStretch(1);
  rows->addLayout(first.layout);
  rows->addLayout(second);
  column->addWidget(header);
  body_ = tool_panel::body_scroll({}, this);
  parts_ = new tool_panel::PartColumn;
  parts_->column()->setContentsMargins(0, 0, 0, 0);
  parts_->column()->setSpacing(0);
  body_->setWidget(parts_);
  // Tab goes from the header's buttons straight to the rows' buttons.
  body_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(body_, 1);
  // Focus given to the panel lands on the refresh button, which is there whatever the body shows;
  // render relies on this when a rebuild loses the focus.
  setFocusProxy(refresh_);
  render();
}

void TmuxPanel::set_tmux_target(std::optional<tool_panel::PanelTarget> target, bool shown) {
  // Being told the same target again must not drop a reading under way.
  if (target == target_ && shown == shown_) return;
  target_ = std::move(target);
  shown_ = shown;
  refresh_tmux();
}

// When the panel is hidden or has no target, this only cancels: loading_ goes false and no probe
// is planned. Otherwise loading_ covers the delay too, so with kTmuxTypedDelay the button is busy
// for the 1000 ms before the probe as well as during it.
void TmuxPanel::refresh_tmux(std::optional<std::chrono::milliseconds> delay) {
  reads_.restart();
  loading_ = false;
  if (target_ && shown_) {
    loading_ = true;
    reads_.after(delay.value_or(0ms), [this] { probe(); });
  }
  render();
}

void TmuxPanel::connected(const app::TabRef& tab) {
  // A reconnect of another tab doesn't matter to what is on show; that tab is read when the panel
  // turns to it.
  if (target_ && target_->tab == tab) refresh_tmux();
}

// Also the entry for retries, which come here without refresh_tmux and so leave loading_ false:
// the button doesn't turn busy every two seconds.
void TmuxPanel::probe() {
  if (!target_) return;
  // Taken when the command is sent, so that apply files the verdict under the terminal that was
  // asked.
  const auto key = tool_panel::tab_key(target_->tab);
  auto reply = target_->port->run(tmux_probe_command());
  auto parse = [](std::string text) { return classify_tmux_reply(terminal::exec_outcome::Output{std::move(text)}); };
  reads_.read_parsed_text(std::move(reply), parse,
                          [this, key](tool_panel::ParsedReply<TmuxVerdict> parsed) { apply(key, std::move(parsed)); });
}

// The reply holds either a verdict already parsed from the output or another outcome of the
// command. Both end up as one TmuxVerdict, so storing and showing have a single path.
void TmuxPanel::apply(const tool_panel::TabKey& key, tool_panel::ParsedReply<TmuxVerdict> parsed) {
  const bool unanswered = std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed);
  auto verdict = std::visit(
      [](auto& reply) -> TmuxVerdict {
        // The branch is chosen at compile time for each alternative, as a verdict is moved out
        // while the other outcomes still need classifying.
        if constexpr (std::is_same_v<std::decay_t<decltype(reply)>, TmuxVerdict>)
          return std::move(reply);
        else
          return classify_tmux_reply(reply);
      },
      parsed);
  store_tmux_verdict(states_.at(key), std::move(verdict));
  loading_ = false;
  render();
  // Only NoAnswer plans another probe, 2000 ms later. Any other problem stays on show until
  // something calls refresh_tmux. The retry goes through reads_, so a restart there drops it too.
  if (unanswered) reads_.after(kTmuxRetryDelay, [this] { probe(); });
}

// Drops the stored state without a render.
void TmuxPanel::forget_terminal(const app::TabRef& tab) {
  states_.forget(tab);
}

// Can be null, which render takes as nothing read yet and answers with the loading row.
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
  // Parts are compared by what they show, and a row's key holds the session, not the translated
  // words. Without forgetting them, rows would keep the old language.
  parts_->forget_parts();
  if (auto* const sessions = sessions_.data()) sessions->forget_parts();
  render();
}

// Each part, and each session's row, is made again only when what it shows changed.
void TmuxPanel::render() {
  using tool_panel::part;
  const auto& s = shared::kit_style();
  const TmuxTerminalState* state = current_state();
  // The part makers below capture this pointer, so they have to run before the state changes,
  // which show_parts at the end of this call provides for.
  const TmuxProblem* problem = state && state->problem ? &*state->problem : nullptr;
  const TmuxListing* listing = state ? state->listing.get() : nullptr;
  const bool missing = problem && std::holds_alternative<tmux_problem::Missing>(*problem);
  tool_panel::set_label_text(summary_, missing   ? i18n::localize("tmux.panel.missing")
                                       : listing ? shared::remote_text(listing->version)
                                                 : QString());
  summary_->setToolTip(summary_->text());
  tool_panel::show_busy(*refresh_, loading_);
  // A listing without sessions is enough for a new one. Detach also needs the terminal's tty and a
  // current session, as there is no client to detach otherwise.
  new_->setEnabled(listing != nullptr);
  detach_->setEnabled(listing && listing->terminal_tty && listing->current_session);

  std::vector<tool_panel::Part> parts;
  // Reset here because show_sessions, which sets it, runs only when there are rows; an old false
  // would pull the focus away on a later render.
  sessions_kept_focus_ = true;
  // These problems replace the whole body, even when an earlier listing is stored. The others,
  // Unlisted and ReadFailed, go above it: after a failed read with three sessions known, the red
  // line is followed by those three rows.
  const bool soft = problem && (std::holds_alternative<tmux_problem::NotConnected>(*problem) || missing ||
                                std::holds_alternative<tmux_problem::Unsupported>(*problem));
  const bool sessions = !soft && listing && !listing->sessions.empty();
  if (!state) {
    parts.push_back(
        part("loading", 0, [] { return static_cast<QWidget*>(new shared::ReadingRow("tmux-loading", 2)); }));
  } else if (soft) {
    parts.push_back(part(
        "message", problem_text(*problem),
        [problem, &s] {
          auto* line = message_line("tmux-message", problem_text(*problem), "muted");
          line->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
          return static_cast<QWidget*>(line);
        },
        1));
  } else {
    if (problem)
      parts.push_back(part("problem", problem_text(*problem), [problem, &s] {
        auto* line = message_line("tmux-message", problem_text(*problem), "danger");
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), 0);
        return static_cast<QWidget*>(line);
      }));
    if (sessions) {
      // Has to come before the part below, whose maker hands over the sessions_ that this call
      // creates or updates. That part's key is a constant 0, so the list stays in place while its
      // rows change inside it.
      show_sessions(*listing);
      parts.push_back(part(
          "sessions", 0, [this] { return static_cast<QWidget*>(sessions_.data()); }, 1));
    } else if (listing) {
      parts.push_back(part(
          "empty", 0,
          [] {
            auto* line = message_line("tmux-empty", i18n::localize("tmux.panel.no_sessions"), "muted");
            const int pad = shared::kit_style().px(0.75);
            line->setContentsMargins(pad, pad, pad, pad);
            return static_cast<QWidget*>(line);
          },
          1));
    }
  }
  // A list no longer on show goes with its part.
  if (!sessions) sessions_ = nullptr;
  const bool focus_kept = parts_->show_parts(std::move(parts));
  // Rows made after the header come last in the window's chain unless put after it.
  QWidget* previous = detach_;
  // Rebuilt rows are chained anew on each render. With sessions A and B the order is detach, then
  // attach, rename and kill of A, then the same three of B, which follows the order session_row
  // creates them in.
  if (sessions_)
    for (auto* row : sessions_->part_widgets())
      for (auto* button : row->findChildren<shared::IconButton*>()) {
        QWidget::setTabOrder(previous, button);
        previous = button;
      }
  // If a rebuilt part or row held the focus, it goes to the panel and so to the refresh button.
  if (!focus_kept || !sessions_kept_focus_) setFocus();
}

void TmuxPanel::show_sessions(const TmuxListing& listing) {
  using tool_panel::part;
  // The list is made once and then reused, so that unchanged rows, and the focus within them,
  // survive a new reading.
  if (!sessions_) {
    const auto& s = shared::kit_style();
    auto* const sessions = new tool_panel::PartColumn;
    sessions->column()->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
    sessions->column()->setSpacing(s.px(0.5));
    sessions_ = sessions;
  }
  std::vector<tool_panel::Part> rows;
  for (const auto& session : listing.sessions) {
    // Without a current session the optional is empty and equals no id, so no row is marked.
    const bool current = listing.current_session == session.id;
    // The id says which row it is, the pair whether it must be made again. A rename keeps the id
    // but changes the session, so just that row is replaced. The maker refers to the listing's own
    // session, which must live until show_parts below has run.
    rows.push_back(part(session.id, std::pair{session, current},
                        [this, &session, current] { return session_row(session, current); }));
  }
  sessions_kept_focus_ = sessions_->show_parts(std::move(rows));
}

// Builds one row without a parent, for the part column to take over. Nothing in it is updated
// later; a changed session gets a new row.
QWidget* TmuxPanel::session_row(const TmuxSession& session, bool current) {
  const auto& s = shared::kit_style();
  auto* row = new QFrame;
  ui::set_element_id(row, "tmux-session:" + session.name);
  shared::set_block(row, current ? "box" : "tile");
  const QString name = shared::remote_text(session.name);
  // The count is the number of clients: with 2 the text is the attached one with count 2, with 0
  // the detached one. The same test picks the badge's colour below.
  const QString status = session.attached > 0
                             ? i18n::localize("tmux.session.attached", {{"count", std::to_string(session.attached)}})
                             : i18n::localize("tmux.session.detached");
  // Read out as one phrase, since the row's parts are separate labels. A current session "work" in
  // /srv gives its name, status, current mark and path, with dots between; the last two are left
  // out when they don't apply.
  QStringList summary{name, status};
  if (current) summary << i18n::localize("tmux.session.current");
  if (!session.path.empty()) summary << shared::remote_text(session.path);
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
  // The name takes its own width, and gives all of it up when the tag beside it needs the
  // room.
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  first->addWidget(title);
  if (current)
    first->addWidget(
        new shared::Badge("tmux-current", i18n::localize("tmux.session.current"), shared::BadgeVariant::Neutral, row));
  first->addStretch(1);
  auto* second = new QHBoxLayout;
  second->setSpacing(s.px(0.5));
  second->addWidget(new shared::Badge("tmux-status", status,
                                      shared::BadgeVariant::tinted(session.attached > 0 ? "success" : "muted"), row));
  if (!session.path.empty()) {
    auto* path = new shared::ElidedLabel("tmux-path:" + session.name, shared::remote_text(session.path), row);
    path->setToolTip(path->full_text());
    shared::set_text_size(path, "xsmall");
    shared::set_tone(path, "muted");
    second->addWidget(path, 1);
  } else {
    // Without a path to fill the line, the stretch keeps the status badge at the left.
    second->addStretch(1);
  }
  info->addLayout(first);
  info->addLayout(second);
  line->addLayout(info, 1);
  // The id is captured by value because a click can come long after the listing this row was made
  // from has been replaced. The action carries the id and not the name, so it still finds a
  // session renamed since the last reading.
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
  // Replaces the tooltip text the helper set as the name, so assistive tools hear the same action
  // on every row, while the tooltip of the current one says it is attached here.
  attach->setAccessibleName(i18n::localize("tmux.session.attach"));
  // The terminal is already in this session, so there is nothing to attach.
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
