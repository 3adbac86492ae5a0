/*
 * Lays out a header row above a text input, and hands what the user does there on to the rest of
 * the program instead of writing to a terminal itself. State comes in through set_compose_target,
 * which stores the target and the key flag and has retranslate show them. Send, interrupt, key
 * sync and close go out as actions, and Enter goes to on_compose_enter. Whoever sends must read
 * text_to_send before calling after_send, which empties the input. Plain Up and Down reach
 * history_step through the event filter, and the host store drives the snippets button and its
 * menu.
 */
#include "workspace/chrome/compose_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "hosts/data/lookups.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/elided_label.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/listeners.h"

namespace korvane::workspace {
namespace {

// Passing nullopt picks the snippets that have no category, since two empty optionals compare
// equal. The pointers reach into data only during the call; the result holds its own ids and
// names.
std::vector<std::pair<hosts::Id, QString>> snippets_in(const hosts::HostData& data, std::optional<hosts::Id> category) {
  std::vector<const hosts::Snippet*> found;
  for (const auto& s : data.snippets)
    if (s.category_id == category) found.push_back(&s);
  // Orders by sort_order, then by name, and full ties keep their stored order: (1, b), (0, z), (1,
  // a) comes out as z, a, b.
  std::ranges::stable_sort(found, [](const hosts::Snippet* a, const hosts::Snippet* b) {
    return std::tie(a->sort_order, a->name) < std::tie(b->sort_order, b->name);
  });
  std::vector<std::pair<hosts::Id, QString>> out;
  for (const auto* s : found) out.emplace_back(s->id, QString::fromStdString(s->name));
  return out;
}

void add_category_groups(const hosts::HostData& data, std::optional<hosts::Id> parent, const QString& path,
                         std::size_t depth, std::vector<SnippetMenuGroup>& out) {
  // A damaged parent chain cannot loop: no tree is deeper than its categories.
  if (depth > data.snippet_categories.size()) return;
  for (const auto& category : hosts::snippet_categories_under(data, parent)) {
    const QString label =
        (path.isEmpty() ? QString() : path + QStringLiteral(" / ")) + QString::fromStdString(category.name);
    // An empty category gets no group, but the recursion below still runs for it. With "Servers"
    // empty and its child "Web" holding a snippet, the one group is "Servers / Web".
    if (auto snippets = snippets_in(data, category.id); !snippets.empty()) out.push_back({label, std::move(snippets)});
    add_category_groups(data, category.id, label, depth + 1, out);
  }
}

// Counts line breaks, which equals the zero-based number of the last line: "a" gives 0 and "a\nb"
// gives 1. history_step compares it with a block number, so it must stay zero-based.
int lines_of(const QString& text) {
  return static_cast<int>(text.count(QLatin1Char('\n')));
}

}  // namespace

QString ComposePaneTarget::label() const {
  if (kind == Kind::Terminal) return name;
  return i18n::localize("workspace.compose.broadcast_target", {{"count", std::to_string(count)}});
}

std::vector<SnippetMenuGroup> compose_snippet_groups(const hosts::HostData& data) {
  std::vector<SnippetMenuGroup> out;
  if (auto loose = snippets_in(data, std::nullopt); !loose.empty()) out.push_back({std::nullopt, std::move(loose)});
  add_category_groups(data, std::nullopt, {}, 0, out);
  return out;
}

// The order matters: build_header needs the column layout in place, and retranslate touches the
// header's widgets as well as input_, so it runs last. A null store is allowed and leaves the
// snippets button disabled.
ComposePane::ComposePane(std::shared_ptr<host::HostStore> hosts, QWidget* parent)
    : QWidget(parent), hosts_(std::move(hosts)) {
  ui::set_element_id(this, "compose-pane");
  setAttribute(Qt::WA_StyledBackground);
  shared::set_block(this, "box");
  auto* column = new QVBoxLayout(this);
  const auto& kit = shared::kit_style();
  column->setContentsMargins(kit.px(0.5), 0, kit.px(0.5), kit.px(0.5));
  column->setSpacing(0);
  build_header();
  input_ = new shared::TextArea("compose-input", {}, this);
  input_->set_mono(true);
  // A few lines at a time: the terminals above keep most of the height.
  input_->setMaximumHeight(input_->fontMetrics().lineSpacing() * 7 + kit.px(1));
  input_->installEventFilter(this);
  column->addWidget(input_, 1);
  setFocusProxy(input_);
  if (hosts_) watch_ = hosts_->observe([this] { refresh_snippets_button(); });
  retranslate();
}

// The store is shared and may outlive the pane, while the callback holds a bare this; without this
// call a later store update would reach a destroyed pane.
ComposePane::~ComposePane() {
  if (hosts_) hosts_->unobserve(watch_);
}

// Needs a QVBoxLayout already installed on the pane, because the last line casts layout() without
// checking. Most texts are left empty here for retranslate to fill in.
void ComposePane::build_header() {
  const auto& kit = shared::kit_style();
  auto* header = new QWidget(this);
  header->setFixedHeight(30);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kit.px(0.375));
  title_group_ = new QWidget(header);
  ui::set_element_id(title_group_, "compose-pane-title");
  // Only the target gives way, down to its cut mark: the centre's least width counts the
  // title and the mark, so that a sidebar dragged wide stops before them.
  title_group_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto* title_row = new QHBoxLayout(title_group_);
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->setSpacing(kit.px(0.375));
  auto* icon = new shared::IconView("icons/square-pen.svg", "muted.foreground", title_group_);
  title_ = shared::plain_label({}, title_group_);
  shared::set_text_size(title_, "small");
  auto* dot = shared::plain_label(QStringLiteral("·"), title_group_);
  shared::set_tone(dot, "muted");
  target_label_ = new shared::ElidedLabel("compose-pane-target", {}, title_group_);
  shared::set_text_size(target_label_, "small");
  shared::set_tone(target_label_, "muted");
  target_label_->installEventFilter(this);
  keep_room_for_cut_mark();
  title_row->addWidget(icon);
  title_row->addWidget(title_);
  title_row->addWidget(dot);
  title_row->addWidget(target_label_, 1);
  row->addWidget(title_group_, 1);

  // Adds the button to the row at once, so the order of the calls below is the order from left to
  // right.
  auto small = [&](shared::Button* b) {
    b->set_size(shared::ButtonSize::Small);
    row->addWidget(b);
    return b;
  };
  snippets_ = small(new shared::Button("compose-snippets", {}, shared::ButtonVariant::Ghost, header));
  snippets_->set_icon("icons/code-xml.svg");
  // The menu is built anew on each click, so it lists the store's snippets as they are at that
  // moment.
  snippets_->on_click([this] {
    if (auto* menu = build_snippets_menu()) menu->popup_below(snippets_);
  });
  keys_tip_ = new QWidget(header);
  ui::set_element_id(keys_tip_, "broadcast-keys-tip");
  auto* tip_row = new QHBoxLayout(keys_tip_);
  tip_row->setContentsMargins(0, 0, 0, 0);
  keys_ = new shared::Switch("broadcast-keys", {}, keys_tip_);
  // The switch shows the workspace's flag; a click asks the workspace to flip it.
  connect(keys_, &QAbstractButton::clicked, this, [this] {
    // Qt has already flipped the switch when clicked arrives, so this puts it back. If sync_keys_
    // is false, the click checks it, this line unchecks it, and it turns on once
    // set_compose_target brings true. setChecked does not emit clicked, so this cannot loop.
    keys_->setChecked(sync_keys_);
    dispatch(app::ActionId::ToggleBroadcastKeys);
  });
  tip_row->addWidget(keys_);
  row->addWidget(keys_tip_);
  keys_tip_->hide();
  interrupt_ =
      small(new shared::Button("compose-interrupt", QStringLiteral("Ctrl+C"), shared::ButtonVariant::Ghost, header));
  interrupt_->on_click([this] { dispatch(app::ActionId::SendComposeInterrupt); });
  send_ = small(new shared::Button("compose-send", {}, shared::ButtonVariant::Primary, header));
  send_->set_icon("icons/send.svg");
  send_->on_click([this] { dispatch(app::ActionId::SendCompose); });
  close_ = new shared::IconButton("compose-close", "icons/close.svg", {}, header);
  close_->connect(close_, &QToolButton::clicked, this, [this] {
    // The target is read at the click, not when the button is made, so one button ends a broadcast
    // or closes the pane as the pane stands then.
    dispatch(target_.kind == ComposePaneTarget::Kind::Checked ? app::ActionId::ToggleTerminalBroadcast
                                                              : app::ActionId::ToggleComposePane);
  });
  row->addWidget(close_);
  static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

// Serves both a new language and a new target, so it must be safe to repeat. Recording locale_ is
// what stops paintEvent from scheduling another pass.
void ComposePane::retranslate() {
  locale_ = std::string(i18n::current_locale());
  const bool checked = target_.kind == ComposePaneTarget::Kind::Checked;
  shared::set_plain_text(title_, i18n::localize("workspace.compose.title"));
  target_label_->set_full_text(target_.label());
  title_group_->setAccessibleName(title_->text() + QStringLiteral(" · ") + target_.label());
  snippets_->set_label(i18n::localize("workspace.compose.snippets"));
  keys_->set_label(i18n::localize("workspace.compose.keys"));
  keys_->setChecked(sync_keys_);
  shared::set_plain_tooltip(keys_tip_, i18n::localize("workspace.compose.keys_tooltip"));
  keys_tip_->setVisible(checked);
  shared::set_plain_tooltip(interrupt_, i18n::localize("workspace.compose.interrupt"));
  send_->set_label(i18n::localize(checked ? "workspace.compose.send_all" : "workspace.compose.send"));
  shared::set_plain_tooltip(send_, i18n::localize("workspace.compose.send_tooltip"));
  const QString close = i18n::localize(checked ? "workspace.broadcast.end" : "workspace.compose.close");
  shared::set_plain_tooltip(close_, close);
  close_->setAccessibleName(close);
  input_->setPlaceholderText(i18n::localize("workspace.compose.placeholder"));
  refresh_snippets_button();
}

// Categories without snippets count as nothing to show, because the test uses the same groups as
// the menu. It runs on store changes and from retranslate.
void ComposePane::refresh_snippets_button() {
  const bool any = hosts_ && !compose_snippet_groups(hosts_->data()).empty();
  snippets_->setEnabled(any);
  shared::set_plain_tooltip(
      snippets_, i18n::localize(any ? "workspace.compose.snippets_tooltip" : "workspace.compose.no_snippets"));
}

// Returns null when there is no store or nothing to list, so callers must check. The menu deletes
// itself on closing and must not be kept after that.
shared::Menu* ComposePane::build_snippets_menu() {
  if (!hosts_) return nullptr;
  const auto groups = compose_snippet_groups(hosts_->data());
  if (groups.empty()) return nullptr;
  auto* menu = new shared::Menu("compose-snippets-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMaximumHeight(420);
  for (const auto& group : groups) {
    menu->add_separator_once();
    if (group.label) menu->add_heading(*group.label);
    for (const auto& [id, name] : group.snippets)
      menu->add_item("compose-snippet-" + std::to_string(id), name, [this, id] {
        ui::dispatch_action(
            this, app::action_value(app::ActionId::SendComposeSnippet, app::RecordId{static_cast<std::uint64_t>(id)}));
      });
  }
  return menu;
}

void ComposePane::set_compose_target(const ComposePaneTarget& target, bool sync_keys) {
  // Repeated calls with the same state cost no relabelling. The members must be set before
  // retranslate, which reads them.
  if (target == target_ && sync_keys == sync_keys_) return;
  target_ = target;
  sync_keys_ = sync_keys;
  retranslate();
}

// Replaces the whole history, including the position of a walk in progress.
void ComposePane::load_history(const std::filesystem::path& data_dir) {
  history_ = load_compose_history(data_dir);
}

// Strips line breaks at the end only; spaces and leading breaks stay. "ls\n\n" becomes "ls", and
// an input of nothing but breaks gives an empty string.
std::string ComposePane::text_to_send() const {
  std::string text = input_->toPlainText().toStdString();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void ComposePane::after_send(std::string_view sent) {
  record_compose_command(history_, sent);
  input_->clear();
}

bool ComposePane::history_step(bool up) {
  QTextCursor cursor = input_->textCursor();
  if (cursor.hasSelection()) return false;
  const QString text = input_->toPlainText();
  const int line = cursor.blockNumber();
  if (up ? line != 0 : line != lines_of(text)) return false;
  // Refusing Up at 0 also keeps the unsigned subtraction below from wrapping round.
  if (up ? history_.position == 0 : history_.position >= history_.commands.size()) return false;
  const std::size_t to = up ? history_.position - 1 : history_.position + 1;
  // The current text goes along so that an unsent draft can come back when the walk returns to the
  // end.
  const QString shown = QString::fromStdString(history_move_to(history_, to, text.toStdString()));
  input_->setPlainText(shown);
  // The end of the first line going up, so that the next Up goes on at once; the end of
  // the text going down.
  QTextCursor at(input_->document());
  if (up) {
    // A block's length includes its separator, hence the minus one: for "two\nlines" it is 0 + 4 -
    // 1 = 3, just after "two".
    at.setPosition(input_->document()->firstBlock().position() + input_->document()->firstBlock().length() - 1);
  } else {
    at.movePosition(QTextCursor::End);
  }
  input_->setTextCursor(at);
  return true;
}

void ComposePane::keep_room_for_cut_mark() {
  const int mark = target_label_->fontMetrics().horizontalAdvance(QStringLiteral("…"));
  const QMargins m = target_label_->contentsMargins();
  target_label_->setMinimumWidth(mark + m.left() + m.right() + 1);
}

// Returning true keeps a key from the input; false lets the input handle it as usual. Events of
// the target label are only observed.
bool ComposePane::eventFilter(QObject* watched, QEvent* event) {
  // The label's font comes with its style: the mark's width follows it.
  if (watched == target_label_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Polish))
    keep_room_for_cut_mark();
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Dropping the keypad flag makes the number pad's arrows and Enter act like the main ones.
    // Other modifiers still count, so Shift+Up goes on to the input.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods == Qt::NoModifier)
      return history_step(key->key() == Qt::Key_Up);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Tested before Ctrl, so Ctrl+Shift+Enter is left to the input too.
      if (mods & Qt::ShiftModifier) return false;  // a new line
      on_compose_enter(this, {bool(mods & Qt::ControlModifier), false});
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ComposePane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void ComposePane::paintEvent(QPaintEvent* event) {
  // A change of language repaints the window without telling its widgets.
  if (locale_ != i18n::current_locale())
    QTimer::singleShot(0, this, [this] {
      // Several paints can queue several timers before the first one fires; this second check
      // turns the later ones into no-ops. Waiting for the event loop keeps the texts from changing
      // in the middle of a paint.
      if (locale_ != i18n::current_locale()) retranslate();
    });
  QWidget::paintEvent(event);
}

// For actions without a payload; the snippet entries build their own value because they carry a
// record id.
void ComposePane::dispatch(app::ActionId id) {
  ui::dispatch_action(this, app::action_value(id));
}

}  // namespace korvane::workspace
