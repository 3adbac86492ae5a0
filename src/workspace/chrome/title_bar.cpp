/*
 * Builds the bar's two groups of buttons and redraws them from a state value handed in from
 * outside. A click changes nothing here by itself: it sends an action from the bar, and the bar
 * looks different only once update_state is called with a new state. That state is kept, so a
 * change of language, style or font can redraw the bar without the caller. Height follows the
 * compact flag and the content, and is fitted again on each layout request.
 */
#include "workspace/chrome/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "app/shortcuts/shortcut_support.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::workspace {
namespace {

// The source widget is where the dispatch starts; the click handlers below pass the bar itself,
// not the button pressed.
void dispatch_from(QWidget* source, app::ActionId id) {
  ui::dispatch_action(source, ui::ActionValue(app::make_action(id)));
}

// A press on a button of the right group never starts a drag of the window.
class ButtonRow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A plain QWidget ignores a press, and Qt then offers it to the parent. Accepting it here ends
  // that path for the gaps between the buttons too.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// "Hide sidebar (Ctrl+Shift+B)": the keystroke comes with the text, when one is bound.
QString with_binding(const char* key, app::ActionId id) {
  return app::shortcuts::tooltip_with_binding(i18n::localize(key), app::action_value(id));
}

}  // namespace

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "title-bar");
  shared::mark_toast_bar(this, shared::ToastBar::Top);
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);

  // A plain widget, unlike the right group: a press on its empty parts goes on to the bar.
  auto* left = new QWidget(this);
  left_ = new QHBoxLayout(left);
  left_->setContentsMargins(0, 0, 0, 0);
  auto* name = shared::plain_label(QStringLiteral("Korvane"), left);
  ui::set_element_id(name, "title-bar-name");
  QFont font = name->font();
  font.setWeight(QFont::Medium);
  name->setFont(font);
  left_->addWidget(name);
  auto* group = new QWidget(left);
  ui::set_element_id(group, "sidebar-mode");
  auto* pages = new QHBoxLayout(group);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  // These three arrays run in parallel, and update_state uses the same index for its names and for
  // the value of state.page. Reordering one means reordering them all.
  const char* ids[] = {"show-hosts", "show-forwards", "show-credentials"};
  const char* icons[] = {"icons/server.svg", "icons/arrow-left-right.svg", "icons/key-round.svg"};
  const app::ActionId actions[] = {app::ActionId::ToggleHostList, app::ActionId::ToggleForwardList,
                                   app::ActionId::ToggleCredentialList};
  for (int i = 0; i < 3; ++i) {
    pages_[i] = new shared::IconButton(ids[i], icons[i], {}, group);
    pages_[i]->setCheckable(true);
    // Copied into the handler by value, since the array is gone when the constructor returns.
    const app::ActionId action = actions[i];
    pages_[i]->on_click([this, action] { dispatch_from(this, action); });
    pages->addWidget(pages_[i]);
  }
  left_->addWidget(group);
  local_terminal_ = new shared::Button("new-local-terminal", {}, shared::ButtonVariant::Ghost, left);
  local_terminal_->set_icon("icons/terminal.svg");
  local_terminal_->on_click([this] { dispatch_from(this, app::ActionId::NewLocalTerminal); });
  left_->addWidget(local_terminal_);
  row->addWidget(left);
  row->addStretch(1);

  auto* right = new ButtonRow(this);
  right_ = new QHBoxLayout(right);
  quick_connect_ = new shared::Button("title-quick-connect", {}, shared::ButtonVariant::Ghost, right);
  quick_connect_->set_icon("icons/search.svg");
  quick_connect_->on_click([this] { dispatch_from(this, app::ActionId::QuickConnect); });
  temporary_ = new shared::Button("temporary-connection", {}, shared::ButtonVariant::Ghost, right);
  temporary_->set_icon("icons/zap.svg");
  temporary_->on_click([this] { dispatch_from(this, app::ActionId::NewTemporaryConnection); });
  update_ = new shared::Button("update-available", {}, shared::ButtonVariant::Ghost, right);
  update_->set_icon("icons/circle-arrow-up.svg");
  update_->on_click([this] { dispatch_from(this, app::ActionId::ShowUpdate); });
  theme_ = new shared::IconButton("theme-toggle", "icons/moon.svg", {}, right);
  theme_->on_click([this] { dispatch_from(this, app::ActionId::ToggleTheme); });
  settings_ = new shared::Button("open-settings", {}, shared::ButtonVariant::Ghost, right);
  settings_->set_icon("icons/settings.svg");
  settings_->on_click([this] { dispatch_from(this, app::ActionId::OpenSettings); });
  // The list type is spelled out because the pointers are of two button classes, from which no
  // common type would be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{quick_connect_, temporary_, update_, theme_, settings_})
    right_->addWidget(w);
  row->addWidget(right);
  // Comes last because it touches each button and both group layouts; it also gives the buttons
  // their first texts, created empty above.
  update_state({});
}

void TitleBar::update_state(const TitleBarState& state) {
  // Stored before anything else, as apply_kit_sizes and fit_height read the compact flag from the
  // member and not from the argument. On a language change the argument is this very member.
  state_ = state;
  local_terminal_->set_label(i18n::localize("workspace.title_bar.local_terminal"));
  quick_connect_->set_label(i18n::localize("workspace.title_bar.quick_connect"));
  quick_connect_->setToolTip(i18n::localize("workspace.title_bar.quick_connect"));
  temporary_->set_label(i18n::localize("workspace.title_bar.temporary_connection"));
  temporary_->setToolTip(i18n::localize("workspace.title_bar.temporary_connection_tooltip"));
  settings_->set_label(i18n::localize("workspace.title_bar.settings"));
  apply_kit_sizes();
  // With 2 forwards running the text carries the count "2"; with 0 it is the plain name.
  const QString forwards =
      state.running_forwards > 0
          ? i18n::localize("workspace.title_bar.forwards_running", {{"count", std::to_string(state.running_forwards)}})
          : i18n::localize("workspace.title_bar.forwards");
  const QString names[] = {i18n::localize("workspace.title_bar.hosts"), forwards,
                           i18n::localize("workspace.title_bar.credentials")};
  for (int i = 0; i < 3; ++i) {
    // With no page open none is checked. With a page of value 1 the second button is checked and
    // its tooltip offers to hide the sidebar, so the running count is not shown there while that
    // page is open.
    const bool selected = state.page && static_cast<int>(*state.page) == i;
    pages_[i]->setChecked(selected);
    pages_[i]->setToolTip(selected ? with_binding("workspace.title_bar.hide_sidebar", app::ActionId::ToggleHostPanel)
                                   : names[i]);
  }
  local_terminal_->setToolTip(with_binding("workspace.title_bar.new_local_terminal", app::ActionId::NewLocalTerminal));
  settings_->setToolTip(with_binding("workspace.title_bar.open_settings", app::ActionId::OpenSettings));
  update_->setVisible(state.update.has_value());
  // Without an update the hidden button keeps its last text and tone; both are set again before it
  // is next of use.
  if (state.update) {
    update_->set_label(state.update->text);
    shared::set_tone(update_, state.update->warning ? "warning" : "success");
  }
  // The theme the switch leads to: the sun in a dark theme, the moon in a light one.
  theme_->set_icon(state.dark ? "icons/sun.svg" : "icons/moon.svg");
  theme_->setToolTip(i18n::localize(state.dark ? "workspace.title_bar.to_light" : "workspace.title_bar.to_dark"));
  const auto size = state.compact ? shared::ButtonSize::Small : shared::ButtonSize::Medium;
  for (shared::Button* b : {local_terminal_, quick_connect_, temporary_, update_, settings_}) b->set_size(size);
}

// The gaps follow the interface font size and the compact mode, as in a bar made with them.
void TitleBar::apply_kit_sizes() {
  const auto& style = shared::kit_style();
  const bool compact = state_.compact;
  // No margin on the right edge: the right group brings its own.
  layout()->setContentsMargins(style.px(0.75), 0, 0, 0);
  left_->setSpacing(style.px(compact ? 0.5 : 0.75));
  right_->setContentsMargins(style.px(compact ? 0.25 : 0.5), 0, style.px(compact ? 0.25 : 0.5), 0);
  right_->setSpacing(style.px(0.25));
  fit_height();
}

void TitleBar::fit_height() {
  // Compact is 28 whatever the content. Otherwise 36 is the floor: a hint of 30 gives 36, a hint
  // of 41 gives 41, so a larger font is not cut.
  setFixedHeight(state_.compact ? 28 : std::max(36, sizeHint().height()));
}

void TitleBar::changeEvent(QEvent* event) {
  // Texts are looked up only in update_state, so a new language needs the whole pass; a style or
  // font change needs just the sizes.
  if (event->type() == QEvent::LanguageChange) update_state(state_);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) apply_kit_sizes();
  QWidget::changeEvent(event);
}

// Its buttons take their new sizes after the bar's own change: it is as high as they need.
bool TitleBar::event(QEvent* event) {
  // The base class's answer is returned unchanged: fitting the height does not consume the event.
  // Setting the same height again changes nothing, so the requests settle.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) fit_height();
  return handled;
}

}  // namespace korvane::workspace
