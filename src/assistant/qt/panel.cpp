/*
 * Draws the assistant conversation of the terminal in front and drives its session, tool calls and
 * menus. State is kept under the terminal's key: the chat in chats_, the terminal's view in
 * terminals_, and the scroller with its rows in views_; front_ says which key is drawn. Buttons
 * open a menu or dispatch an action, the methods that carry actions out change the chat, and
 * render() then redraws the page from that state. A session wakes the panel from its own thread,
 * which arms a short timer, and apply_session_events() drains the events on the window's thread.
 * Work that leaves the thread carries a key and a weak pointer, and looks the chat up again when
 * it returns.
 */
#include "assistant/qt/panel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSizePolicy>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "app/actions/action_binding.h"
#include "assistant/model_choice.h"
#include "assistant/protocol.h"
#include "assistant/qt/labels.h"
#include "assistant/qt/message_rows.h"
#include "assistant/qt/runs.h"
#include "assistant/runs/run_texts.h"
#include "base/executor.h"
#include "base/unicode.h"
#include "host_store/store.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/message_scroller.h"
#include "terminal/input.h"
#include "terminal/qt/terminal_view.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::assistant::qt {

using app::ActionId;

// What is on screen for one chat. The scroller is a child of lists_, so dropping this struct does
// not delete it: forget_terminal does that. The count of rows and the scroller's count should
// agree between renders; render_rows rebuilds the list when they differ.
struct AssistantPanel::ChatView {
  shared::MessageScroller* scroller = nullptr;
  std::vector<ChatRow> rows;
  // What the widgets of rows that changed in this render still show, by index, until the
  // scroller updates those it keeps.
  std::unordered_map<int, ChatRow> shown;
};

namespace {

// Pixels, for the history and model menus, whose length depends on the user's data.
constexpr int kMenuHeight = 420;
// The wait between a session's wake and the drain, about one frame at 60 Hz, so that pieces
// streaming in close together cost one render.
constexpr int kStepMs = 16;

// Passes the length along, since a string_view need not end in a null byte.
QString panel_text(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Goes by Unicode white space, so a text of wide or no-break spaces also counts as empty for the
// send button and for sending.
std::string trimmed(const QString& text) {
  return std::string(base::trim_unicode_white(text.toStdString()));
}

// The language named to the session, in English words. The match is exact and the rest falls back:
// "zh-CN" gives "Simplified Chinese", while "zh-TW" gives "English".
std::string answer_language() {
  const std::string_view locale = i18n::current_locale();
  if (locale == "ja") return "Japanese";
  if (locale == "zh-CN") return "Simplified Chinese";
  return "English";
}

// Without menu-scrollable Qt may lay a long menu out in several columns; with it, the items past
// the height limit are reached by scrolling.
void limit_menu(shared::Menu& menu) {
  menu.setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
  menu.setMaximumHeight(kMenuHeight);
}

// Builds a whole page with one message and one button, centred by a stretch above and below. The
// message's element id is the page's id plus "-message", so "assistant-disabled" gives
// "assistant-disabled-message"; translate_fixed_texts finds the label by that id, so the two must
// change together.
QWidget* notice_state(std::string_view id, const char* message_key, std::string_view button_id, const char* button_key,
                      ActionId action, QWidget* parent) {
  auto* w = new QWidget(parent);
  ui::set_element_id(w, id);
  auto* column = new QVBoxLayout(w);
  column->addStretch(1);
  auto* message = new QLabel(i18n::localize(message_key), w);
  ui::set_element_id(message, std::string(id) + "-message");
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignCenter);
  shared::set_text_size(message, "small");
  column->addWidget(message);
  auto* button = new shared::Button(button_id, i18n::localize(button_key), shared::ButtonVariant::Outline, w);
  // The button holds this closure itself, so the closure refers back through a guarded pointer,
  // which reads as null once the button is destroyed.
  QPointer<shared::Button> self(button);
  button->on_click([self, action] {
    if (self) ui::dispatch_action(self, app::action_value(action));
  });
  column->addWidget(button, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return w;
}

// Enter and Ctrl+Enter send, Shift+Enter starts a new line.
class ComposerKeys : public QObject {
 public:
  // The input is the filter's parent, so Qt deletes the filter with it and input_ stays valid for
  // the filter's life.
  explicit ComposerKeys(QWidget* input) : QObject(input), input_(input) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Return is the main key and Enter the one on the keypad. Other keys go on to the editor
    // untouched.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();  // the input's own, before any shortcut of the window
      return true;
    }
    // Tested before sending, so Ctrl+Shift+Enter also starts a new line.
    if (key->modifiers() & Qt::ShiftModifier) {
      static_cast<QPlainTextEdit*>(input_)->insertPlainText(QStringLiteral("\n"));
      return true;
    }
    // The text is read later by send_composer_text, not here. Returning true keeps the editor from
    // adding a line break of its own to the text being sent.
    ui::dispatch_action(input_, app::action_value(ActionId::SendAssistantMessage));
    return true;
  }

 private:
  QWidget* input_;
};

// One to eight lines high; past eight the text scrolls. Its frame and padding are known once
// the kit's sheet has reached it, which a composer made out of sight has not.
void fit_composer(QPlainTextEdit* input) {
  // A QPlainTextEdit's document gives its height in lines, not pixels, and wrapped lines count
  // too. That is why it can be compared with eight and multiplied by the line spacing below.
  const int lines = int(input->document()->size().height());
  input->setVerticalScrollBarPolicy(lines > 8 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // What the box needs besides its text: the frame and padding, measured as the difference between
  // widget and viewport, plus the document's margin at top and bottom.
  const int around = input->height() - input->viewport()->height() + int(input->document()->documentMargin() * 2);
  // With a line spacing of 18 and 16 pixels around, three lines give 3 * 18 + 16 = 70, and twelve
  // lines are held at 8 * 18 + 16 = 160. An empty text still gets one line.
  input->setFixedHeight(std::clamp(lines, 1, 8) * input->fontMetrics().lineSpacing() + around);
}

// Fits the composer again when it is shown, with its padding by then.
class FitComposerOnShow : public QObject {
 public:
  explicit FitComposerOnShow(QPlainTextEdit* input) : QObject(input), input_(input) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Returns false afterwards in every case, so the show event still reaches the input and its
    // other filter.
    if (event->type() == QEvent::Show) fit_composer(input_);
    return false;
  }

 private:
  QPlainTextEdit* input_;
};

}  // namespace

// Makes a function of the shape backend_.run_call is called with. It starts one tool call of a
// chat and leaves in the call's state a way to stop it, which stop_turn uses. The services are
// moved into the closure and live as long as it does.
std::function<void(AssistantPanel&, std::uint64_t, const std::string&, bool)> terminal_runs(RunServices services) {
  return
      [services = std::move(services)](AssistantPanel& panel, std::uint64_t key, const std::string& id, bool remember) {
        TerminalChat* c = panel.chat(key);
        // A call's result goes back through the session's sender, so without a session there is
        // nobody to answer and the call is not started.
        if (!c || !c->session) return;
        const auto found = c->calls.find(id);
        if (found == c->calls.end()) return;
        CallState& state = found->second;
        // Set before the run starts, as the run may finish within the call below. It also makes
        // run_call refuse a second click, since that accepts calls in the Asking state alone.
        state.status = CallProgress::Running;
        // The field is emptied before the old stop is called, so the earlier run is stopped once
        // even if stopping it leads back here.
        if (auto earlier = std::exchange(state.stop_run, nullptr)) earlier();
        // Shared, so that the stop closure stored below can be copied while its copies act on the
        // same run. The terminal goes in as a QPointer, which turns null if the view is destroyed
        // during the run.
        auto stop = std::make_shared<RunStop>(run_assistant_call(id, state.call.input, QPointer(panel.terminal_of(key)),
                                                                 c->run_in, c->context.terminal_only, remember,
                                                                 c->session->sender(), services));
        // The chat may have gone meanwhile (a read answers at once): look again.
        if (TerminalChat* again = panel.chat(key))
          if (auto kept = again->calls.find(id); kept != again->calls.end())
            kept->second.stop_run = [stop] { stop_run(*stop); };
      };
}

// The order of the body matters: render() uses the widgets that build() makes, and the stores may
// call render() as soon as they are observed. self_ holds the panel's address for work on other
// threads, which keeps a weak pointer to it.
AssistantPanel::AssistantPanel(std::shared_ptr<host::HostStore> hosts,
                               std::shared_ptr<settings::SettingsStore> settings, PanelBackend backend, QWidget* parent)
    : QWidget(parent),
      hosts_(std::move(hosts)),
      settings_(std::move(settings)),
      backend_(std::move(backend)),
      self_(std::make_shared<AssistantPanel*>(this)) {
  ui::set_element_id(this, "assistant-panel");
  // One shot per wake: the timer rests while no session has news.
  step_.setSingleShot(true);
  step_.setInterval(kStepMs);
  connect(&step_, &QTimer::timeout, this, [this] { apply_session_events(); });
  build();
  // A provider added or removed can change which page is shown, and the model's label with it.
  if (hosts_) host_watch_ = hosts_->observe([this] { render(); });
  if (settings_) settings_watch_ = settings_->observe([this] { render(); });
  render();
}

// Clearing the address held in self_ stops posted work even when it has already locked the shared
// pointer. The stores are shared and may outlive the panel, so their observers, which capture
// this, must go. Runs still under way are ended last, chat by chat.
AssistantPanel::~AssistantPanel() {
  *self_ = nullptr;
  if (hosts_) hosts_->unobserve(host_watch_);
  if (settings_) settings_->unobserve(settings_watch_);
  for (auto& [key, chat] : chats_) end_calls(chat);
}

// Makes four pages, of which render() shows one: empty, disabled, no provider, and the
// conversation with its header, message list and composer. Labels left empty here are filled by
// render_composer.
void AssistantPanel::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  states_ = new QStackedWidget(this);
  outer->addWidget(states_);
  empty_ = new QWidget(states_);
  disabled_ = notice_state("assistant-disabled", "assistant.panel.disabled", "assistant-open-settings",
                           "assistant.panel.open_settings", ActionId::OpenAssistantSettings, states_);
  no_provider_ = notice_state("assistant-no-provider", "assistant.panel.no_provider", "assistant-add-provider",
                              "assistant.panel.add_provider", ActionId::NewAiProvider, states_);
  conversation_ = new QWidget(states_);
  for (auto* w : {empty_, disabled_, no_provider_, conversation_}) states_->addWidget(w);

  const auto& s = shared::kit_style();
  auto* column = new QVBoxLayout(conversation_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(conversation_);
  auto* head = new QHBoxLayout(header);
  head->setContentsMargins(s.px(0.75), s.px(0.25), s.px(0.5), s.px(0.25));
  title_ = new QLabel(header);
  ui::set_element_id(title_, "assistant-title");
  shared::set_text_size(title_, "small");
  head->addWidget(title_, 1);
  history_ = new shared::IconButton("assistant-history", "icons/rotate-ccw-clock.svg",
                                    i18n::localize("assistant.panel.history"), header);
  history_->on_click([this] { open_history_menu(); });
  delete_ =
      new shared::IconButton("assistant-delete", "icons/trash.svg", i18n::localize("assistant.panel.delete"), header);
  // Reads the id at the time of the click. render_header sets it for a stored conversation whose
  // chat is idle, so during a turn there is nothing to delete.
  delete_->on_click([this] {
    if (delete_id_) dispatch(app::action_value(ActionId::DeleteAssistantConversation, app::Text{*delete_id_}));
  });
  new_ = new shared::IconButton("assistant-new", "icons/plus.svg", i18n::localize("assistant.panel.new"), header);
  new_->on_click([this] { dispatch(app::action_value(ActionId::NewAssistantConversation)); });
  for (auto* b : {history_, delete_, new_}) head->addWidget(b);
  column->addWidget(header);

  // Holds one scroller per chat, added by view_of. Changing terminals swaps the page and leaves
  // the other chats' row widgets as they are.
  lists_ = new QStackedWidget(conversation_);
  lists_->setContextMenuPolicy(Qt::DefaultContextMenu);
  column->addWidget(lists_, 1);

  auto* composer = new QWidget(conversation_);
  auto* rows = new QVBoxLayout(composer);
  rows->setContentsMargins(s.px(0.75), s.px(0.25), s.px(0.75), s.px(0.5));
  rows->setSpacing(s.px(0.25));
  auto* box = new QFrame(composer);
  ui::set_element_id(box, "assistant-composer");
  shared::set_block(box, "box");
  auto* inside = new QVBoxLayout(box);
  inside->setContentsMargins(s.px(0.25), s.px(0.25), s.px(0.25), s.px(0.25));
  input_ = new shared::TextArea("assistant-input", i18n::localize("assistant.panel.placeholder"), box);
  input_->setFrameShape(QFrame::NoFrame);
  // Qt asks the filter installed last first. The one that fits the height lets its events pass, so
  // key presses still reach ComposerKeys.
  input_->installEventFilter(new ComposerKeys(input_));
  input_->installEventFilter(new FitComposerOnShow(input_));
  // Typing changes the composer's height and whether there is something to send; render() works
  // out both.
  input_->on_change([this](const QString&) { render(); });
  inside->addWidget(input_);
  auto* tools = new QWidget(box);
  ui::set_element_id(tools, "assistant-composer-tools");
  auto* tool_row = new QHBoxLayout(tools);
  tool_row->setContentsMargins(0, 0, 0, 0);
  approval_ = new shared::Button("assistant-approval", QString(), shared::ButtonVariant::Ghost, tools);
  approval_->set_size(shared::ButtonSize::Small);
  approval_->setToolTip(i18n::localize("settings.assistant.approval"));
  approval_->on_click([this] { open_approval_menu(); });
  model_ = new shared::Button("assistant-model", QString(), shared::ButtonVariant::Ghost, tools);
  model_->set_size(shared::ButtonSize::Small);
  model_->on_click([this] { open_model_menu(); });
  // Send and stop share one place in the row: render_composer shows one and hides the other.
  send_ = new shared::IconButton("assistant-send", "icons/arrow-up.svg", i18n::localize("assistant.panel.send"), tools);
  send_->on_click([this] { dispatch(app::action_value(ActionId::SendAssistantMessage)); });
  stop_ = new shared::IconButton("assistant-stop", "icons/square.svg", i18n::localize("assistant.panel.stop"), tools);
  stop_->on_click([this] { dispatch(app::action_value(ActionId::StopAssistant)); });
  tool_row->addWidget(approval_);
  tool_row->addStretch(1);
  for (auto* w : std::initializer_list<QWidget*>{model_, send_, stop_}) tool_row->addWidget(w);
  inside->addWidget(tools);
  rows->addWidget(box);
  auto* status = new QHBoxLayout;
  run_in_ = new shared::Button("assistant-run-in", QString(), shared::ButtonVariant::Ghost, composer);
  run_in_->set_size(shared::ButtonSize::Small);
  run_in_->setToolTip(i18n::localize("settings.assistant.run_in"));
  run_in_->on_click([this] { open_run_in_menu(); });
  // A long usage text ("This model service doesn't report usage" at a large font) is cut
  // with "…" rather than widening the panel, and the terminal beside it, after each turn.
  usage_ = new shared::ElidedLabel("assistant-usage", QString(), composer);
  usage_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  shared::set_text_size(usage_, "xsmall");
  shared::set_tone(usage_, "muted");
  status->addWidget(run_in_);
  status->addStretch(1);
  status->addWidget(usage_);
  rows->addLayout(status);
  column->addWidget(composer);

  // Shift+F10 and the menu key open the list's menu for the row with the focus.
  auto* menu_key =
      new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), lists_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  // Opens just inside the focused widget, or in the middle of the list when the focus is on the
  // list itself and no row can be told from it.
  connect(menu_key, &QShortcut::activated, this, [this] {
    QWidget* focused = QApplication::focusWidget();
    const QPoint at = focused && lists_->isAncestorOf(focused) ? focused->mapToGlobal(QPoint(8, 8))
                                                               : lists_->mapToGlobal(lists_->rect().center());
    open_message_menu(focused, at);
  });
}

// The order in which Tab walks the panel, built anew at each key press because rows come and go.
// Hidden or disabled buttons are left out, so of send and stop one at most is a stop.
std::vector<QWidget*> AssistantPanel::tab_stops() const {
  std::vector<QWidget*> out;
  const auto add = [&](QWidget* w) {
    if (w && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) out.push_back(w);
  };
  for (QWidget* w : std::initializer_list<QWidget*>{history_, delete_, new_}) add(w);
  // The cast also covers a list with no page yet, where currentWidget() is null.
  if (auto* scroller = dynamic_cast<shared::MessageScroller*>(lists_->currentWidget()))
    for (QWidget* w : scroller->tab_stops()) out.push_back(w);
  for (QWidget* w : std::initializer_list<QWidget*>{input_, approval_, model_, send_, stop_, run_in_}) add(w);
  return out;
}

// Past either end, the next widget of the window's own chain outside the panel.
bool AssistantPanel::leave_by_tab(QWidget* edge, bool next) {
  QWidget* w = edge;
  // The chain is a ring, so the walk ends when it is back at the edge it began from.
  while ((w = next ? w->nextInFocusChain() : w->previousInFocusChain()) && w != edge) {
    // The panel's own widgets are passed over, or Tab would land on a row again in the order of
    // making instead of leaving.
    const bool outside = w != this && !isAncestorOf(w) && w->window() == window();
    if (outside && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Nothing else in the window takes the focus, so Qt's own order decides, which may come back
  // into the panel.
  return QWidget::focusNextPrevChild(next);
}

// The rows are made as they scroll near, so the window's chain has them in the order
// made, after the composer: Tab walks the header, the rows in their order, the composer.
bool AssistantPanel::focusNextPrevChild(bool next) {
  // The other pages have a single button and no rows made late, so Qt's order serves them.
  if (states_->currentWidget() != conversation_) return QWidget::focusNextPrevChild(next);
  const auto stops = tab_stops();
  const auto at = std::ranges::find(stops, QApplication::focusWidget());
  // The focus is on something outside the list of stops, so there is no position to step from.
  if (at == stops.end()) return QWidget::focusNextPrevChild(next);
  // A signed difference, so stepping back from the first stop gives -1 and not a huge index. With
  // nine stops, Tab on index 8 gives 9, which is past the end and leaves the panel.
  const auto target = (at - stops.begin()) + (next ? 1 : -1);
  if (target < 0 || target >= std::ssize(stops)) return leave_by_tab(next ? stops.back() : stops.front(), next);
  QWidget* chosen = stops[static_cast<std::size_t>(target)];
  chosen->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // A focused row may lie partly out of view, so the scroller is asked to bring it in.
  if (auto* scroller = dynamic_cast<shared::MessageScroller*>(lists_->currentWidget())) scroller->reveal(chosen);
  return true;
}

void AssistantPanel::dispatch(const ui::ActionValue& action) {
  ui::dispatch_action(this, action);
}

// The pointer holds until the chat is erased. Code that posts work or calls the backend keeps the
// key and asks again.
TerminalChat* AssistantPanel::chat(std::uint64_t key) {
  auto found = chats_.find(key);
  return found == chats_.end() ? nullptr : &found->second;
}

// Null with no terminal in front, and also when one is in front whose chat was not made because
// the panel was hidden; callers must handle both.
TerminalChat* AssistantPanel::front_chat() {
  return front_ ? chat(front_->context.key) : nullptr;
}

const hosts::Host* AssistantPanel::host_of(const ChatContext& context) const {
  return hosts_ ? hosts_->find_host(context.host_id) : nullptr;
}

// The settings' approval and run-in are copied when the chat is made, so a later change of the
// settings leaves this chat's own choices alone.
TerminalChat AssistantPanel::fresh_chat(const ChatContext& context) const {
  ChatDefaults defaults;
  if (settings_) {
    const auto snapshot = settings::settings_snapshot(*settings_);
    defaults.approval = conversation_mode(snapshot->assistant.approval);
    defaults.run_in = conversation_run_in(snapshot->assistant.run_in);
  }
  return new_terminal_chat(context, defaults);
}

void AssistantPanel::set_front_terminal(std::optional<FrontTerminal> front, bool visible) {
  visible_ = visible;
  // A chat is made the first time its terminal is in front with the panel visible. Terminals used
  // with the panel closed cost nothing.
  if (front && visible && !chats_.contains(front->context.key))
    chats_.emplace(front->context.key, fresh_chat(front->context));
  if (front)
    if (auto* c = chat(front->context.key)) {
      // Refreshed at each call, also for a chat that exists, since what is known of the terminal
      // may have changed since the chat was made.
      c->context = front->context;
      terminals_[front->context.key] = front->view;
    }
  // Moved last, because the lines above still read it.
  front_ = std::move(front);
  render();
}

// Null for a key without a view; callers check before they use it.
terminal::TerminalView* AssistantPanel::terminal_of(std::uint64_t key) const {
  const auto found = terminals_.find(key);
  return found == terminals_.end() ? nullptr : found->second.data();
}

// Chats are of SSH terminals only; a local terminal's tab numbers its own kind, and its
// closing must not take the chat of the SSH terminal with the same number.
void AssistantPanel::forget(const app::TabRef& tab) {
  if (tab.kind == app::TabKind::RemoteTerminal) forget_terminal(tab.id);
}

// Calls are ended before the chat is erased, because their stop functions live in it. If this
// terminal is still in front, render() finds no chat for it and shows no conversation.
void AssistantPanel::forget_terminal(std::uint64_t key) {
  auto found = chats_.find(key);
  if (found == chats_.end()) return;
  end_calls(found->second);
  chats_.erase(found);
  terminals_.erase(key);
  if (auto view = views_.find(key); view != views_.end()) {
    // Deleted later, as this may run during an event of one of its own rows. Until then its
    // callbacks look for the key in views_, find nothing and give a blank row.
    view->second->scroller->deleteLater();
    views_.erase(view);
  }
  render();
}

// Drops the sessions and the runs but keeps the chats, their rows and their conversations. It does
// not redraw.
void AssistantPanel::end_sessions() {
  for (auto& [key, chat] : chats_) {
    end_calls(chat);
    chat.session.reset();
    chat.session_open = false;
    chat.busy = false;
  }
}

// The provider and model the next session would use: the chat's own choice first, then the
// settings' default through resolve_model_choice. The pair is a copy, so it stays valid when the
// store's list changes.
std::optional<std::pair<hosts::AiProvider, std::string>> AssistantPanel::effective_model(
    const TerminalChat& chat) const {
  if (!hosts_) return std::nullopt;
  const auto& providers = hosts_->data().ai_providers;
  if (chat.provider) {
    const auto found = std::ranges::find(providers, *chat.provider, &hosts::AiProvider::public_id);
    // A chosen provider that has been removed falls through to the settings. One that is still
    // there but has no models gives none, instead of quietly moving the chat to another service.
    if (found != providers.end()) {
      if (found->models.empty()) return std::nullopt;
      // A model no longer listed gives way to the provider's first: a chat set to "b" with a list
      // of "a" and "c" uses "a".
      const bool listed = chat.model && std::ranges::find(found->models, *chat.model) != found->models.end();
      return std::pair{*found, listed ? *chat.model : found->models.front()};
    }
  }
  std::optional<std::string> provider, model;
  if (settings_) {
    const auto snapshot = settings::settings_snapshot(*settings_);
    provider = snapshot->assistant.provider;
    model = snapshot->assistant.model;
  }
  const auto choice = resolve_model_choice(providers, provider, model);
  if (!choice) return std::nullopt;
  return std::pair{*choice->provider, choice->model};
}

// --- sending and sessions ---

bool AssistantPanel::send_message(const std::string& text) {
  // False means the message was not taken, and send_composer_text then leaves the text in the box.
  // Settings that are absent count as the assistant being off.
  const bool enabled = settings_ && settings::settings_snapshot(*settings_)->assistant.enabled;
  TerminalChat* c = front_chat();
  if (!enabled || !c) return false;
  UserRequest request{.text = text, .os = os_name(c->context.os), .terminal_only = c->context.terminal_only};
  if (const auto* host = host_of(c->context)) request.user = host->username;
  // The folder is the one the shell is in at the moment of sending, and is left out when the
  // terminal does not know it.
  if (auto* view = terminal_of(c->context.key))
    if (const auto& where = view->engine().shell_location()) request.cwd = where->path;
  // Copied for the closures below, which may run after the chat has been erased.
  const std::uint64_t key = c->context.key;
  // Decides what the message needs. Starting a session is the one outcome with more to do here.
  const SendPath path = accept_message(*c, std::move(request));
  if (path == SendPath::Refused) return false;
  if (backend_.message_sent) backend_.message_sent();
  if (path == SendPath::StartSession) {
    const auto model = effective_model(*c);
    if (!model) {
      // Accepting the message marked the chat as working and kept the message pending. Both are
      // undone, or the composer would go on showing stop for a turn that cannot begin.
      c->busy = false;
      c->pending.reset();
      c->notice = notice::Failure{assistant_text("assistant.panel.no_provider")};
    } else {
      // From here until start_session the chat has no session, yet stop must be offered:
      // render_composer shows it by this flag, and stop_turn uses it to drop the message.
      c->reading_key = true;
      std::weak_ptr<AssistantPanel*> weak = self_;
      auto secrets = hosts_ ? hosts_->secret_store() : nullptr;
      const std::string provider = model->first.public_id;
      // The keychain may block: the read runs off the window's thread.
      base::Executor::shared().post([weak, secrets, provider, key] {
        // Begins as a successful read without a key, which is what a panel with no secret store
        // passes on.
        std::expected<std::optional<base::SecretString>, std::string> read = std::optional<base::SecretString>();
        if (secrets) read = secrets->get(keychain::SecretId::ai_key(provider));
        // Back on the window's thread, the one that clears self_, so testing the panel's address
        // and using it cannot be interrupted by the destructor.
        ui::post_to_ui([weak, key, read = std::move(read)]() mutable {
          if (auto held = weak.lock(); held && *held) (*held)->start_session(key, std::move(read));
        });
      });
    }
  }
  render();
  return true;
}

void AssistantPanel::start_session(std::uint64_t key,
                                   std::expected<std::optional<base::SecretString>, std::string> key_read) {
  // The terminal may have been closed while the key was being read.
  TerminalChat* c = chat(key);
  if (!c) return;
  // The single way out on failure: the chat stops working, the message is dropped and the reason
  // appears in the conversation. It returns nothing, so that callers can write return fail(...).
  const auto fail = [&](std::string text) {
    c->busy = c->reading_key = false;
    c->pending.reset();
    c->notice = notice::Failure{std::move(text)};
    render();
  };
  if (!key_read) return fail(assistant_key_error_text(key_read.error()));
  if (!backend_.store || !backend_.start_session)
    return fail(backend_.unavailable_text.empty() ? assistant_text("assistant.service.unavailable")
                                                  : backend_.unavailable_text);
  const auto model = effective_model(*c);
  if (!model) return fail(assistant_text("assistant.panel.no_provider"));
  // A service whose address was changed to plain http elsewhere (by sync, say) is not
  // used with its key until the address is mended.
  if (*key_read && !(**key_read).empty() && key_travels_in_clear(model->first.base_url))
    return fail(assistant_text("assistant.panel.key_in_clear", {{"name", model->first.name}}));
  c->reading_key = false;
  // The starting point is a new conversation. It is replaced by the stored id when this chat has a
  // conversation that the store still holds; one deleted meanwhile is begun anew.
  ConversationRef conversation = NewConversation{c->context.host_label, std::nullopt};
  if (c->conversation) {
    auto stored = backend_.store->load_conversation(c->conversation->public_id);
    // A failed read must not fork the conversation into a new one without a word.
    if (!stored) return fail(assistant_text("assistant.error.store", {{"error", stored.error().text()}}));
    if (*stored) conversation = c->conversation->public_id;
  }
  // A host that is not saved leaves the id unset, and the conversation is known by its label
  // alone.
  if (std::holds_alternative<NewConversation>(conversation))
    if (const auto* host = host_of(c->context))
      std::get<NewConversation>(conversation).host_public_id = host->public_id;
  // The model is fixed for the session's life, which is why use_model drops the session. The
  // approval given here can still change through SetApproval. A terminal_only chat tells the
  // session that background runs are not allowed.
  SessionSettings session{.provider = model->first,
                          .model = model->second,
                          .key = key_read->value_or(base::SecretString()),
                          .conversation = std::move(conversation),
                          .language = answer_language(),
                          .approval = c->approval,
                          .background_allowed = !c->context.terminal_only};
  auto started = backend_.start_session(std::move(session));
  if (!started)
    return fail(backend_.unavailable_text.empty() ? assistant_text("assistant.service.unavailable")
                                                  : backend_.unavailable_text);
  c->session.emplace(std::move(*started));
  c->session_open = true;
  c->session_has_message = false;
  watch_session(*c);
  // Empty if stop was pressed while the key was being read: the session then opens without sending
  // anything.
  if (c->pending) {
    c->session_has_message = c->session->send(request::Message{std::move(*c->pending)});
    c->pending.reset();
  }
  // Events that came before the wake was set would have woken nobody; this step picks them up.
  arm_step();
  render();
}

// Called once the session is stored in the chat. The weak pointer lets a wake that comes after the
// panel is gone pass without effect.
void AssistantPanel::watch_session(TerminalChat& c) {
  std::weak_ptr<AssistantPanel*> weak = self_;
  // Runs on the session's thread: it only posts the arming of the step.
  c.session->events().set_wake([weak] {
    // A QTimer may be started only from the thread it belongs to, so the wake is posted there
    // first.
    ui::post_to_ui([weak] {
      if (auto held = weak.lock(); held && *held) (*held)->arm_step();
    });
  });
}

void AssistantPanel::arm_step() {
  // Starting an active timer would begin its wait again, and a stream with a wake every 10 ms
  // would then push the 16 ms step back for as long as it lasted.
  if (!step_.isActive()) step_.start();
}

void AssistantPanel::apply_session_events() {
  bool changed = false;
  std::vector<std::uint64_t> keys;
  // The keys are copied first, because running a call below can add or erase chats, which would
  // upset a walk over the map itself.
  for (const auto& [key, c] : chats_) keys.push_back(key);
  for (const auto key : keys) {
    // Looked up in each round for the same reason: an earlier round may have removed this chat.
    TerminalChat* c = chat(key);
    if (!c || !c->session) continue;
    auto step = drain_session(*c, backend_.store.get());
    changed = changed || step.changed;
    // Calls that may run without asking. They go with remember false, as nobody has just answered
    // for them. The chat's pointer is not used after this point.
    for (const auto& id : step.run_now)
      if (backend_.run_call) backend_.run_call(*this, key, id, false);
  }
  // One render for the events of all chats, and none when the drain changed nothing.
  if (changed) render();
}

// --- the turn-wide actions ---

void AssistantPanel::send_composer_text() {
  const std::string text = trimmed(input_->toPlainText());
  if (text.empty()) return;
  // The text is cleared once it has been accepted, so a refused message can be sent again.
  if (send_message(text)) input_->clear();
}

bool AssistantPanel::continue_turn() {
  // Takes the same path as a typed message, with the same refusals, and leaves alone what is in
  // the composer.
  return send_message(assistant_text("assistant.panel.continue_message"));
}

void AssistantPanel::stop_turn() {
  TerminalChat* c = front_chat();
  if (!c) return;
  // The session hears of the stop before the runs are ended, so it already knows when their
  // results arrive.
  if (c->session) c->session->send(request::Stop{});
  for (auto& [id, state] : c->calls) {
    if (auto stop = std::exchange(state.stop_run, nullptr)) stop();
    // A call still waiting for an answer is closed, after which run_call and decline_call ignore
    // its buttons.
    if (state.status == CallProgress::Asking) state.status = CallProgress::Cancelled;
  }
  // There is no session to tell yet. Dropping the message is enough: start_session will find
  // nothing pending.
  if (c->reading_key) c->pending.reset();
  render();
}

// --- conversations ---

void AssistantPanel::replace_chat(std::uint64_t key, TerminalChat fresh) {
  // Puts another chat under the same key, with the terminal and the scroller kept. The callers
  // redraw.
  auto found = chats_.find(key);
  if (found == chats_.end()) return;
  // Before the old chat is overwritten, as its stop functions go with it.
  end_calls(found->second);
  found->second = std::move(fresh);
  if (auto view = views_.find(key); view != views_.end()) {
    // Rows and scroller are emptied together, so the next render_rows sees equal counts and adds
    // the new rows.
    view->second->rows.clear();
    view->second->scroller->reset(0);
  }
}

void AssistantPanel::new_conversation() {
  TerminalChat* c = front_chat();
  if (!c) return;
  // The model chosen for this terminal carries over to the new conversation; approval and run-in
  // go back to the settings' defaults.
  TerminalChat fresh = fresh_chat(c->context);
  fresh.provider = c->provider;
  fresh.model = c->model;
  replace_chat(c->context.key, std::move(fresh));
  render();
}

void AssistantPanel::open_conversation(const std::string& public_id) {
  if (!front_ || !backend_.store) return;
  // The store is read in full before the chat is touched, so a failed read or a conversation
  // deleted elsewhere leaves the present one on screen.
  auto conversation = backend_.store->load_conversation(public_id);
  if (!conversation || !*conversation) return;
  auto messages = backend_.store->load_conversation_messages(public_id);
  auto usage = backend_.store->conversation_usage_totals(public_id);
  if (!messages || !usage) return;
  TerminalChat* c = front_chat();
  if (!c) return;
  TerminalChat fresh = fresh_chat(c->context);
  fill_from_store(fresh, std::move(**conversation), std::move(*messages), *usage);
  replace_chat(c->context.key, std::move(fresh));
  render();
}

void AssistantPanel::forget_conversations(const std::optional<std::string>& public_id) {
  // Without an id every chat is replaced, also one that has nothing stored yet. With an id, just
  // those that show that conversation.
  std::vector<std::uint64_t> keys;
  for (const auto& [key, c] : chats_)
    if (!public_id || (c.conversation && c.conversation->public_id == *public_id)) keys.push_back(key);
  for (const auto key : keys) replace_chat(key, fresh_chat(chats_.at(key).context));
  render();
}

// --- the chat's choices ---

void AssistantPanel::use_model(const std::string& provider, const std::string& model) {
  // Ignored during a turn, which would lose the session it runs on; render_composer disables the
  // button for the same span.
  if (TerminalChat* c = front_chat(); c && !c->busy) {
    c->provider = provider;
    c->model = model;
    // The next message starts a session with the new model. The chat keeps its conversation, so
    // start_session goes on with it.
    c->session.reset();
    c->session_open = false;
  }
  render();
}

// The choice goes to one of three places: an open session is told; with no session but a stored
// conversation, the store is written directly; with neither, it waits in the chat until
// start_session passes it on.
void AssistantPanel::apply_approval_choice(ApprovalMode mode) {
  if (TerminalChat* c = front_chat()) {
    c->approval = mode;
    if (c->session)
      c->session->send(request::SetApproval{mode});
    else if (c->conversation && backend_.store)
      (void)backend_.store->set_conversation_approval(c->conversation->public_id, mode);
  }
  render();
}

void AssistantPanel::set_chat_run_in(RunIn where) {
  if (!front_) return;
  if (TerminalChat* c = front_chat()) {
    // Read at the start of each run, so it applies to the next call and does not move one already
    // running.
    c->run_in = where;
    c->run_in_chosen = true;
    save_chat_run_in(*c, backend_.store.get());
  }
  render();
}

void AssistantPanel::toggle_call_details(const std::string& id) {
  if (TerminalChat* c = front_chat())
    if (!c->expanded.erase(id)) c->expanded.insert(id);
  render();
}

// --- a call's answers ---

void AssistantPanel::run_call(const std::string& id, bool remember) {
  TerminalChat* c = front_chat();
  if (!c) return;
  const auto found = c->calls.find(id);
  // Only a call that is still asking can be run, so a double click or an answer after stop does
  // nothing.
  if (found == c->calls.end() || found->second.status != CallProgress::Asking) return;
  // Worked out before the first run, which changes the call's state and may even remove the chat.
  // After this, just the key is used.
  const std::vector<std::string> covered = remember ? calls_covered_by(*c, id) : std::vector<std::string>{};
  const std::uint64_t key = c->context.key;
  const auto run = [&](const std::string& call, bool with_rule) {
    if (backend_.run_call) backend_.run_call(*this, key, call, with_rule);
  };
  run(id, remember);
  // The answer "remember" belongs to the call it was given for. The others it covers run without
  // it, so the rule is not made again for each.
  for (const auto& other : covered) run(other, false);
  render();
}

void AssistantPanel::decline_call(const std::string& id) {
  TerminalChat* c = front_chat();
  if (!c) return;
  const auto found = c->calls.find(id);
  if (found == c->calls.end() || found->second.status != CallProgress::Asking) return;
  // The state changes even without a session, so the card stops asking; with one, the model is
  // told that the user declined.
  found->second.status = CallProgress::Denied;
  if (c->session) c->session->send(request::CallResult{id, outcome::Declined{}, false});
  render();
}

void AssistantPanel::insert_call_into_terminal(const std::string& id) {
  TerminalChat* c = front_chat();
  if (!c) return;
  const auto found = c->calls.find(id);
  if (found == c->calls.end() || found->second.status != CallProgress::Asking) return;
  // Only a command can be typed into a terminal. For the other kinds of call get_if gives null and
  // nothing happens.
  const auto* run = std::get_if<call::RunCommand>(&found->second.call.input);
  terminal::TerminalView* view = terminal_of(c->context.key);
  if (!run || !view) return;
  // Typed, not run: a line break would run it and control bytes would act on the shell.
  const bool clear_line = c->context.os != hosts::OsKind::Windows;
  const std::string typed = terminal::typed_command_text(run->command);
  const auto written = view->send_text_to_terminal(typed, false, clear_line);
  CallOutcome result = outcome::Inserted{run->command};
  if (!written) {
    // The model reads the refusal in English, the card in the view's words; nothing was typed,
    // so asking again types nothing either.
    const std::string shown = written.error().toStdString();
    result = run_failure([&] {
      auto again = view->engine().check_command_text(typed, false);
      return again ? shown : again.error();
    });
  }
  // Set whether or not the typing worked, so the call can no longer be answered. The result sent
  // below tells the two apart.
  found->second.status = CallProgress::Running;
  if (c->session) c->session->send(request::CallResult{id, std::move(result), false});
  render();
}

// Covers the texts set once when the widgets were made. Labels that depend on the chat, such as
// the model or the approval, are written again by the render() that follows.
void AssistantPanel::translate_fixed_texts() {
  const std::pair<const char*, const char*> notices[] = {
      {"assistant-disabled-message", "assistant.panel.disabled"},
      {"assistant-open-settings", "assistant.panel.open_settings"},
      {"assistant-no-provider-message", "assistant.panel.no_provider"},
      {"assistant-add-provider", "assistant.panel.add_provider"}};
  for (const auto& [id, key] : notices) {
    // The table mixes labels and buttons, and the type found under an id decides how its text is
    // set.
    if (auto* button = ui::find_element<shared::Button>(this, id))
      button->set_label(i18n::localize(key));
    else if (auto* label = ui::find_element<QLabel>(this, id))
      label->setText(i18n::localize(key));
  }
  history_->set_tooltip(i18n::localize("assistant.panel.history"));
  delete_->set_tooltip(i18n::localize("assistant.panel.delete"));
  new_->set_tooltip(i18n::localize("assistant.panel.new"));
  send_->set_tooltip(i18n::localize("assistant.panel.send"));
  stop_->set_tooltip(i18n::localize("assistant.panel.stop"));
  approval_->setToolTip(i18n::localize("settings.assistant.approval"));
  run_in_->setToolTip(i18n::localize("settings.assistant.run_in"));
  input_->setPlaceholderText(i18n::localize("assistant.panel.placeholder"));
  for (auto& [key, view] : views_) {
    view->scroller->set_jump_label(i18n::localize("assistant.panel.jump"));
    // The rows carry texts of their own (approvals, Thinking…), so they are made again.
    view->scroller->reset(int(view->rows.size()));
  }
}

void AssistantPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // An event that comes before build() has made the header finds no history_ and is left alone,
  // since the texts would be set through null pointers.
  if (event->type() != QEvent::LanguageChange || !history_) return;
  translate_fixed_texts();
  render();
}

// --- drawing ---

AssistantPanel::ChatView& AssistantPanel::view_of(std::uint64_t key) {
  // Makes the view the first time a chat is drawn. The callbacks capture the key and not the slot,
  // because the slot can be erased while the scroller still waits to be deleted.
  auto& slot = views_[key];
  if (!slot) {
    slot = std::make_unique<ChatView>();
    slot->scroller = new shared::MessageScroller("assistant-messages-" + std::to_string(key), lists_);
    const int side = shared::kit_style().px(0.75);
    slot->scroller->set_side_margin(side);
    slot->scroller->set_jump_label(i18n::localize("assistant.panel.jump"));
    slot->scroller->set_row_maker([this, key](int index, QWidget* parent) { return make_row(key, index, parent); });
    slot->scroller->set_row_updater([this, key](int index, QWidget* widget) { return update_row(key, index, widget); });
    slot->scroller->on_menu([this](QWidget* under, const QPoint& global) { open_message_menu(under, global); });
    lists_->addWidget(slot->scroller);
  }
  return *slot;
}

QWidget* AssistantPanel::make_row(std::uint64_t key, int index, QWidget* parent) {
  const auto found = views_.find(key);
  // The scroller needs a widget in any case, so an unknown key or index gets a blank one.
  if (found == views_.end() || index < 0 || index >= int(found->second->rows.size())) return new QWidget(parent);
  return make_chat_row(found->second->rows[std::size_t(index)], parent);
}

bool AssistantPanel::update_row(std::uint64_t key, int index, QWidget* widget) {
  const auto found = views_.find(key);
  if (found == views_.end() || index < 0 || index >= int(found->second->rows.size())) return false;
  // Taken out of the map, so an old state is used for one update. Without one the result is false,
  // and the row is made again.
  auto shown = found->second->shown.extract(index);
  return shown && update_chat_row(widget, shown.mapped(), found->second->rows[std::size_t(index)]);
}

void AssistantPanel::render_rows(std::uint64_t key, TerminalChat& c) {
  ChatView& view = view_of(key);
  std::vector<ChatRow> now = build_chat_rows(c);
  // The new rows must be in place before the scroller is told of changes, since make_row and
  // update_row read them from the view.
  std::vector<ChatRow> before = std::move(view.rows);
  view.rows = std::move(now);
  auto* scroller = view.scroller;
  // The rows both lists have. Going from 5 to 6, rows 0 to 4 are compared and set_count adds the
  // sixth; going from 6 to 4, it drops the last two.
  const int shared_count = int(std::min(before.size(), view.rows.size()));
  if (scroller->count() != int(before.size())) {
    scroller->reset(int(view.rows.size()));
  } else {
    // Rows that stayed equal keep their widgets; a growing answer grows in place, once the
    // scroller knows it keeps it in reach. The changes are laid out once, after all of them.
    view.shown.clear();
    scroller->batch([&] {
      for (int i = 0; i < shared_count; ++i) {
        const auto& was = before[std::size_t(i)];
        const auto& is = view.rows[std::size_t(i)];
        if (was == is) continue;
        QWidget* widget = scroller->row(i);
        if (!widget && looks_the_same(was, is)) continue;  // its measured height holds
        if (widget) {
          // A copy, because the update may come after the comparison, and it needs the old row to
          // tell what has grown.
          view.shown.try_emplace(i, was);
          scroller->update_later(i);
        } else {
          // No widget, and it would look different now, so the height measured earlier cannot be
          // relied on.
          scroller->replace(i);
        }
      }
      scroller->set_count(int(view.rows.size()));
    });
  }
  lists_->setCurrentWidget(scroller);
}

void AssistantPanel::render_header(TerminalChat& c) {
  title_->setText(c.conversation && !c.conversation->title.empty() ? panel_text(c.conversation->title)
                                                                   : i18n::localize("assistant.panel.new_title"));
  // The history lists a saved host's conversations: a temporary host (quick connect, a
  // link) has none to list. A chat with a conversation has one stored. Otherwise the store
  // is read each time: a conversation another window stored counts too. Not while one is
  // open: its session writes a long answer to the store as the turn ends, and the window
  // would wait for it.
  const auto* host = hosts_ ? hosts_->data().find_host(c.context.host_id) : nullptr;
  bool history_any = host && backend_.store && c.conversation.has_value();
  if (host && backend_.store && !history_any)
    if (auto listed = backend_.store->list_conversations(host->public_id)) history_any = !listed->empty();
  history_->setEnabled(history_any);
  // Absent while a turn runs, so a conversation cannot be deleted from here while its session
  // still writes to it.
  delete_id_ = c.conversation && c.idle() ? std::optional(c.conversation->public_id) : std::nullopt;
  delete_->setEnabled(delete_id_.has_value());
}

void AssistantPanel::render_composer(TerminalChat& c) {
  // Two phases of the same turn for the user: reading the key, then the session at work.
  const bool working = c.reading_key || c.busy;
  send_->setVisible(!working);
  stop_->setVisible(working);
  send_->setEnabled(!trimmed(input_->toPlainText()).empty());
  const auto model = effective_model(c);
  model_->set_label(model ? panel_text(model->second) : i18n::localize("assistant.panel.no_provider_short"));
  model_->setToolTip(
      model ? i18n::localize("assistant.model_of", {{"provider", model->first.name}, {"model", model->second}})
            : QString());
  model_->setEnabled(!c.busy);
  approval_->set_icon(approval_mode_icon(c.approval));
  approval_->set_label(approval_mode_label(c.approval));
  // A terminal_only chat has no background to choose.
  run_in_->setVisible(!c.context.terminal_only);
  run_in_->set_label(run_in_label(c.run_in));
  const auto& u = c.usage;
  // With 1200 in, 300 out, 500 read from the cache and none written, the label shows 2000 tokens;
  // the tooltip gives the parts.
  const auto total = std::uint64_t(u.input + u.output + u.cache_read + u.cache_write);
  // Usage counts as unknown while nothing at all was reported. If some turns gave numbers, their
  // sum is shown.
  const QString usage = c.usage_missing && total == 0
                            ? i18n::localize("assistant.panel.usage_unknown")
                            : i18n::localize("assistant.panel.usage", {{"tokens", format_token_count(total)}});
  usage_->setText(usage);
  usage_->set_full_text(usage);
  const std::string in = format_token_count(std::uint64_t(u.input)), out = format_token_count(std::uint64_t(u.output)),
                    read = format_token_count(std::uint64_t(u.cache_read)),
                    write = format_token_count(std::uint64_t(u.cache_write));
  i18n::Args args{{"input", in}, {"output", out}, {"cache_read", read}, {"cache_write", write}};
  std::string context, window;
  if (c.context_usage) {
    context = format_token_count(c.context_usage->first);
    window = format_token_count(c.context_usage->second);
    args.push_back({"context", context});
    args.push_back({"window", window});
  }
  usage_->setToolTip(
      i18n::localize(c.context_usage ? "assistant.panel.usage_detail_context" : "assistant.panel.usage_detail", args));
  input_->setPlaceholderText(i18n::localize("assistant.panel.placeholder"));
  // Comes at the end of each render of the composer, so the box follows the text as it is typed or
  // cleared.
  fit_composer(input_);
}

void AssistantPanel::render() {
  const bool enabled = settings_ && settings::settings_snapshot(*settings_)->assistant.enabled;
  TerminalChat* c = front_chat();
  // The tests below are in order of what the user must mend first: the assistant turned off hides
  // a missing provider. A terminal in front without a chat keeps the empty page.
  QWidget* shown = empty_;
  if (front_) {
    if (!enabled)
      shown = disabled_;
    else if (!hosts_ || hosts_->data().ai_providers.empty())
      shown = no_provider_;
    else if (c)
      shown = conversation_;
  }
  states_->setCurrentWidget(shown);
  // The conversation page is chosen only with a chat in hand, so c is not null from here on.
  if (shown != conversation_) return;
  ui::set_element_id(conversation_, "assistant-" + std::to_string(c->context.key));
  render_header(*c);
  render_rows(c->context.key, *c);
  render_composer(*c);
}

// --- menus ---

void AssistantPanel::open_history_menu() {
  TerminalChat* c = front_chat();
  if (!c || !backend_.store || !hosts_) return;
  const auto* host = hosts_->data().find_host(c->context.host_id);
  if (!host) return;
  // Read again on opening, as the list may have changed since the header was drawn.
  auto listed = backend_.store->list_conversations(host->public_id);
  if (!listed) return;
  history_->setEnabled(!listed->empty());
  auto* menu = new shared::Menu("assistant-history-menu", this);
  // A menu is made anew for each opening, so it must delete itself on closing or they would pile
  // up under the panel.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  limit_menu(*menu);
  QPointer<AssistantPanel> self(this);
  for (const auto& conversation : *listed) {
    const QString title =
        conversation.title.empty() ? i18n::localize("assistant.panel.untitled") : panel_text(conversation.title);
    // The closure needs its own copy, because the list is gone by the time an item is chosen.
    const std::string id = conversation.public_id;
    menu->add_item("assistant-conversation-" + id, title, [self, id] {
      if (self) self->dispatch(app::action_value(ActionId::OpenAssistantConversation, app::Text{id}));
    });
  }
  menu->popup_below(history_);
}

void AssistantPanel::open_model_menu() {
  TerminalChat* c = front_chat();
  if (!c) return;
  auto* menu = new shared::Menu("assistant-model-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  limit_menu(*menu);
  std::optional<ModelPair> current;
  // The model in effect, not the chat's stored choice, so the mark is right also when the
  // settings' default is in use.
  if (const auto model = effective_model(*c)) current = ModelPair{model->first.public_id, model->second};
  build_model_menu_items(
      *menu, list_provider_models(hosts_->data().ai_providers), current,
      [](const ModelPair& pair) {
        return app::action_value(ActionId::UseAiModel, app::ModelChoice{pair.provider, pair.model});
      },
      this);
  menu->add_separator_once();
  QPointer<AssistantPanel> self(this);
  menu->add_item("assistant-model-add", i18n::localize("assistant.panel.add_provider"), [self] {
    if (self) self->dispatch(app::action_value(ActionId::NewAiProvider));
  });
  menu->popup_below(model_);
}

void AssistantPanel::open_approval_menu() {
  TerminalChat* c = front_chat();
  if (!c) return;
  auto* menu = new shared::Menu("assistant-approval-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->add_heading(i18n::localize("assistant.panel.approval_title"));
  QPointer<AssistantPanel> self(this);
  for (const auto mode : {ApprovalMode::Ask, ApprovalMode::ApproveForMe, ApprovalMode::FullAccess}) {
    // Never asking is the risky choice: its icon, label and line are in the danger colour.
    const shared::MenuRow row{.icon = std::string(approval_mode_icon(mode)),
                              .label = approval_mode_label(mode),
                              .description = approval_mode_description(mode),
                              .tone = mode == ApprovalMode::FullAccess ? "danger" : ""};
    // The mark shows this chat's mode, which may differ from the settings' default.
    menu->add_row_item("assistant-approval-" + std::string(name_of(mode)), row, mode == c->approval, [self, mode] {
      if (self)
        self->dispatch(app::action_value(ActionId::SetConversationApproval, app::ApprovalChoice{action_mode(mode)}));
    });
  }
  menu->popup_below(approval_);
}

void AssistantPanel::open_run_in_menu() {
  TerminalChat* c = front_chat();
  if (!c) return;
  auto* menu = new shared::Menu("assistant-run-in-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<AssistantPanel> self(this);
  for (const auto where : {RunIn::Background, RunIn::Terminal}) {
    // Actions have a RunIn of their own, so the chat's value is translated before it goes into
    // one.
    const auto value = where == RunIn::Terminal ? app::RunIn::Terminal : app::RunIn::Background;
    menu->add_check_item("assistant-run-in-" + std::string(name_of(where)), run_in_label(where), where == c->run_in,
                         [self, value] {
                           if (self)
                             self->dispatch(app::action_value(ActionId::SetConversationRunIn, app::RunInChoice{value}));
                         });
  }
  menu->popup_below(run_in_);
}

void AssistantPanel::open_message_menu(QWidget* under, const QPoint& global) {
  TerminalChat* c = front_chat();
  if (!c) return;
  ChatView& view = view_of(c->context.key);
  // The row under the pointer (or with the focus) is the menu's target.
  std::optional<std::pair<bool, std::string>> target;
  QString selection;
  // Walks all rows, even after the target is found, since the selected text may be in another row
  // than the one under the pointer.
  for (int i = 0; i < view.scroller->count(); ++i) {
    QWidget* row = view.scroller->row(i);
    // Rows far from view have no widget, and so neither a selection nor a place for the pointer.
    if (!row) continue;
    if (selection.isEmpty()) selection = selected_text_in(row);
    if (under && (row == under || row->isAncestorOf(under)) && i < int(view.rows.size()))
      target = row_copy_target(view.rows, std::size_t(i));
  }
  // A selection of white space alone becomes empty, and so counts as none.
  selection = panel_text(base::trim_unicode_white(selection.toStdString()));
  if (!target && selection.isEmpty()) return;
  auto* menu = new shared::Menu("assistant-message-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<AssistantPanel> self(this);
  // popup() returns while the menu is still open, so each item owns the text it will copy.
  const auto copy = [self](std::string text) {
    return [self, text = std::move(text)] {
      if (self) self->dispatch(app::action_value(ActionId::CopyAssistantText, app::Text{text}));
    };
  };
  // Stays in the menu without a selection, but disabled, so the entries keep their places.
  auto* first = menu->add_item("assistant-menu-copy", i18n::localize("assistant.menu.copy"),
                               copy(selection.toStdString()), !selection.isEmpty());
  first->setIcon(shared::kit_icon("icons/copy.svg"));
  if (target) {
    auto* whole =
        menu->add_item(target->first ? "assistant-menu-copy-command" : "assistant-menu-copy-message",
                       i18n::localize(target->first ? "assistant.menu.copy_command" : "assistant.menu.copy_message"),
                       copy(target->second));
    whole->setIcon(shared::kit_icon("icons/clipboard-copy.svg"));
  }
  menu->popup(global);
}

}  // namespace korvane::assistant::qt
