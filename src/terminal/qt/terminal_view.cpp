/*
 * Sets a terminal widget up around its engine, joins the two through callbacks, and takes them
 * apart again. An engine event enters through on_ui_event, goes out to the owner, and then reaches
 * the view's own dialog or file chooser where one is set; a question's answer returns through
 * answer_transport_prompt to the engine's command handle. Restarting a session clears the view's
 * per-session state before the engine reconnects. The destructor cuts the callbacks before the
 * engine starts closing.
 */
#include "terminal/qt/terminal_view.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "shared/dialog.h"
#include "terminal/qt/connection_question.h"
#include "terminal/qt/find_bar.h"
#include "terminal/qt/terminal_look.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"

namespace korvane::terminal {
namespace {

using app::ActionId;

}  // namespace

int terminal_tab_status(const Lifecycle& lifecycle) {
  switch (lifecycle.state) {
    case LifecycleState::Starting: return 1;
    case LifecycleState::Running: return 2;
    default: return 0;
  }
}

TerminalView::TerminalView(std::shared_ptr<TransportFactory> factory, TerminalViewOptions options,
                           settings::AppContext* context, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), context_(context) {
  ui::set_element_id(this, options_.element_id);
  ui::set_key_context(this, "Terminal");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  setCursor(Qt::IBeamCursor);
  setMouseTracking(true);

  EngineOptions engine_start = context_ ? engine_options(*context_) : EngineOptions{};
  // Set after engine_options, so the transport is held with or without a context.
  engine_start.hold_transport = true;
  engine_ = std::make_unique<TerminalEngine>(std::move(factory), std::move(engine_start));
  engine_->set_reconnect_offer(options_.offer_reconnect);
  engine_->on_redraw = [this] { refresh(); };
  // The upload flag is set before the owner hears of the event, so an owner that passes dropped
  // files back at once finds it up to date; a download request clears it. An owner that answers
  // these events itself sets the two callbacks to null, hence the tests.
  engine_->on_ui_event = [this](const TerminalUiEvent& e) {
    if (auto* choose = std::get_if<engine_event::ZmodemChoose>(&e)) zmodem_upload_waits_ = !choose->download;
    emit_event(e);
    if (auto* choose = std::get_if<engine_event::ZmodemChoose>(&e); choose && choose_zmodem)
      choose_zmodem(choose->download);
    if (auto* prompt = std::get_if<engine_event::Prompt>(&e); prompt && ask_prompt) ask_prompt(*prompt);
    if (on_changed) on_changed();
  };
  pump_ = std::make_unique<EnginePump>(*engine_, context_, this);

  scrollbar_ = new shared::Scrollbar("terminal-scrollbar", this);

  // Each start of this single-shot timer begins the 80 ms again, so letters typed at 0, 50 and 100
  // ms lead to one query at about 180 ms.
  find_debounce_.setSingleShot(true);
  find_debounce_.setInterval(80);
  connect(&find_debounce_, &QTimer::timeout, this, [this] { run_find_query(); });
  blink_timer_.setInterval(500);
  connect(&blink_timer_, &QTimer::timeout, this, [this] { blink(); });
  auto_scroll_.setInterval(50);
  connect(&auto_scroll_, &QTimer::timeout, this, [this] { scroll_while_dragging(); });
  paced_timer_.setSingleShot(true);
  connect(&paced_timer_, &QTimer::timeout, this, [this] { send_paced_chunk(); });

  open_link = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  confirm_link = [this](const std::string& url, std::function<void()> open) { ask_before_link(url, std::move(open)); };
  ask_prompt = [this](const engine_event::Prompt& question) { ask_in_dialog(question); };
  choose_zmodem = [this](bool download) { open_zmodem_chooser(download); };

  register_actions();
  if (context_) {
    // The destructor unobserves by position, 0 to 4, so a new subscription goes at the end with a
    // matching line there; another order here would pair ids with the wrong values.
    subscriptions_.push_back(context_->active_terminal_font.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->active_terminal_theme.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->active_terminal_background.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->terminal_interaction.observe([this](const auto&) {
      cursor_shown_ = true;
      update();
    }));
    subscriptions_.push_back(context_->active_language.observe([this](const auto&) {
      if (find_bar_) find_bar_->retranslate();
      refresh_label();
    }));
  }
  apply_appearance();
  refresh_label();
  // Placed by now, if its owner shows it at all.
  QMetaObject::invokeMethod(
      this, [this] { start_unless_drawn_soon(); }, Qt::QueuedConnection);
}

TerminalView::~TerminalView() {
  // A question left open belongs to the session that goes with the view.
  delete prompt_dialog_.data();
  if (context_) {
    context_->active_terminal_font.unobserve(subscriptions_[0]);
    context_->active_terminal_theme.unobserve(subscriptions_[1]);
    context_->active_terminal_background.unobserve(subscriptions_[2]);
    context_->terminal_interaction.unobserve(subscriptions_[3]);
    context_->active_language.unobserve(subscriptions_[4]);
  }
  // Both callbacks capture this view, so they go first: an event raised while the engine closes
  // must not reach a half-destroyed widget. The pump works on a reference to the engine and is
  // gone before closing begins.
  engine_->on_redraw = nullptr;
  engine_->on_ui_event = nullptr;
  pump_.reset();
  engine_->begin_closing();
}

void TerminalView::register_actions() {
  // Without `takes` the guard stays empty. With it, the state at the moment of asking decides,
  // such as whether a find bar is open, not the state at registration.
  auto on = [this](ActionId id, std::function<void()> fn, std::function<bool()> takes = {}) {
    ui::ActionGuard guard;
    if (takes) guard = [takes = std::move(takes)](const ui::ActionValue&) { return takes(); };
    ui::on_action(
        this, app::full_name(id), [fn = std::move(fn)](const ui::ActionValue&) { fn(); }, std::move(guard));
  };
  // A find step with the find bar closed, and a page key while a full-screen program
  // holds the alternate screen, belong to the program.
  auto finding = [this] { return find_bar_ != nullptr; };
  auto scrolls = [this] { return engine_->shows_main_screen(); };
  on(ActionId::SendTab, [this] { send_terminal_input(InputBytes{"\t"}); });
  on(ActionId::SendBackTab, [this] { send_terminal_input(InputBytes{"\x1b[Z"}); });
  // With nothing selected, copy_selection returns false and the program gets Ctrl+Insert instead,
  // so the key is not lost.
  on(ActionId::CopyIfSelected, [this] {
    if (!copy_selection()) send_terminal_input(Keystroke{"insert", std::nullopt, Modifiers{.control = true}});
  });
  on(ActionId::CopyTerminal, [this] { copy_selection(); });
  on(ActionId::PasteTerminal, [this] { paste_clipboard(); });
  on(ActionId::SelectAllTerminal, [this] { select_all(); });
  on(ActionId::FindInTerminal, [this] { open_find_bar(); });
  on(
      ActionId::FindNextInTerminal, [this] { step_find_match(true); }, finding);
  on(
      ActionId::FindPreviousInTerminal, [this] { step_find_match(false); }, finding);
  on(ActionId::DismissTerminalFind, [this] { close_find_bar(); });
  on(ActionId::ClearTerminal, [this] { engine_->clear_terminal(); });
  on(
      ActionId::ScrollTerminalPageUp, [this] { scroll_terminal_page(true); }, scrolls);
  on(
      ActionId::ScrollTerminalPageDown, [this] { scroll_terminal_page(false); }, scrolls);
}

void TerminalView::apply_appearance() {
  TerminalLook look = terminal_look(context_);
  GridColors& colors = look.colors;
  if (context_) {
    colors.warning = shared::kit_color(context_->kit, "warning", colors.warning);
    colors.warning_foreground = shared::kit_color(context_->kit, "warning.foreground", colors.warning_foreground);
    if (const auto& bg = context_->active_terminal_background.get()) colors.background_image = bg->image.has_value();
  }
  painter_.set_metrics(measure_terminal_font(look.font, look.mono, devicePixelRatioF()), devicePixelRatioF());
  painter_.set_colors(colors);
  // The row keys stand for content painted in the old font and colours; emptied, they cannot make
  // the next paint take an unchanged row as already done.
  painted_keys_.clear();
  update_geometry();
  update();
}

// --- sessions ---

void TerminalView::reset_terminal_view() {
  composition_.clear();
  if (menu_) menu_->close();
  // close_find_bar takes the keyboard focus even with no bar open, so it is called only when there
  // is one.
  if (find_bar_) close_find_bar();
  hovered_link_.reset();
  selecting_ = false;
  end_mouse_drag();
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  mouse_memory_ = {};
  session_end_answered_ = false;
  // send_paced_chunk checks only that a session is running, so text left here would be typed into
  // the next one.
  paced_.clear();
  paced_timer_.stop();
  cursor_shown_ = true;
  update();
}

void TerminalView::restart_session(bool keep_screen) {
  reset_terminal_view();
  // reset_terminal_view leaves the waiting upload and the open question alone. Both belong to the
  // old session, so they are dropped here, before the engine reconnects.
  zmodem_upload_waits_ = false;
  if (prompt_dialog_) prompt_dialog_->close();
  // The new session starts at the size the view has now, which a frame would send it next;
  // a back tab's at the size of its group's page, which it gets when it comes in front.
  if (const auto fits = fitting_size(size_in_front())) set_terminal_size(*fits);
  engine_->reconnect(keep_screen);
  setFocus();
}

// The dialog is given the window, not the view, and may answer late, so its callback holds a weak
// pointer that turns null once the view is gone. The generation is read when the question is
// asked: asked in generation 3 and answered in generation 4, the answer is dropped.
void TerminalView::ask_in_dialog(const engine_event::Prompt& question) {
  QPointer<TerminalView> weak(this);
  const std::uint64_t id = question.id, generation = engine_->generation();
  prompt_dialog_ = open_connection_question(
      question.prompt,
      [weak, id, generation](QuestionAnswer answer) {
        // An answer for a session that was restarted meanwhile has nobody waiting for it.
        TerminalView* const view = weak.data();
        if (view && view->engine_->generation() == generation) view->answer_transport_prompt(id, std::move(answer));
      },
      window());
}

// The id ties the answer to its question. Generations are not compared here, so a caller that may
// answer late does that first, as ask_in_dialog does.
void TerminalView::answer_transport_prompt(std::uint64_t id, QuestionAnswer answer) {
  (void)engine_->command_handle()->send(command::PromptAnswer{id, std::move(answer)});
}

}  // namespace korvane::terminal
