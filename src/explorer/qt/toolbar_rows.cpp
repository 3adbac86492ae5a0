#include "explorer/qt/toolbar_rows.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <algorithm>

#include "shared/button.h"
#include "shared/menu.h"

namespace korvane::explorer::qt {
namespace {
// Marks a tooltip the row gave a button while it shows its icon alone.
constexpr char kOwnTip[] = "korvane-row-tip";
}  // namespace

void ActionRow::relabel(shared::Button* button, const QString& label) {
  for (auto& [b, text] : labelled_)
    if (b == button) text = label;
  set_compact(compact_);
  fit();
}

QSize ActionRow::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  if (least_ > 0) size.setWidth(std::min(size.width(), least_));
  return size;
}

void ActionRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void ActionRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit();
}

void ActionRow::set_compact(bool compact) {
  compact_ = compact;
  for (auto& [button, label] : labelled_) {
    button->set_label(compact ? QString() : label);
    button->setAccessibleName(label);
    // A button with no tip of its own says what it is once only its icon shows.
    if (compact && (button->toolTip().isEmpty() || button->property(kOwnTip).toBool())) {
      button->setToolTip(label);
      button->setProperty(kOwnTip, true);
    } else if (!compact && button->property(kOwnTip).toBool()) {
      button->setToolTip(QString());
      button->setProperty(kOwnTip, false);
    }
    // A button inside another control (the upload split button): this row's layout keeps
    // that control's size until told, and would measure the label that was there before.
    for (QWidget* holder = button->parentWidget(); holder && holder != this; holder = holder->parentWidget())
      holder->updateGeometry();
  }
  layout()->invalidate();
}

// Measured compact, then labelled again when the labels fit: the least width is the
// compact one, so that the pane holding the row may be narrower than its labels.
void ActionRow::fit() {
  if (fitting_ || labelled_.empty()) return;
  fitting_ = true;
  if (!compact_) set_compact(true);
  const int least = layout()->minimumSize().width();
  set_compact(false);
  if (layout()->sizeHint().width() > width()) set_compact(true);
  if (least != least_) {
    least_ = least;
    updateGeometry();
  }
  fitting_ = false;
}

void NavigationRow::set_wanted(bool wanted) {
  wanted_ = wanted;
  fit();
}

void NavigationRow::set_overflow(shared::IconButton* more, std::vector<QWidget*> controls) {
  more_ = more;
  controls_.clear();
  for (QWidget* widget : controls) controls_.push_back({widget, !widget->isHidden()});
  more_->on_click([this] {
    auto* menu = new shared::Menu("pane-overflow-menu", this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill_menu(*menu);
    menu->popup_below(more_);
  });
  // Enter opens the menu as Space does: the one key a person tries on a "more" button.
  more_->installEventFilter(this);
  more_->hide();
  updateGeometry();
  fit();
}

void NavigationRow::set_offered(QWidget* control, bool offered) {
  for (auto& c : controls_)
    if (c.widget == control && c.offered != offered) {
      c.offered = offered;
      fit();
    }
}

std::vector<shared::IconButton*> NavigationRow::overflowed() const {
  std::vector<shared::IconButton*> out;
  for (const auto& c : controls_)
    if (auto* button = dynamic_cast<shared::IconButton*>(c.widget); button && c.offered && button->isHidden())
      out.push_back(button);
  return out;
}

QSize NavigationRow::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  if (!yielding_ || !more_) return size;
  size.setWidth(std::min(size.width(), need({false, std::vector<bool>(controls_.size(), false), true})));
  return size;
}

void NavigationRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void NavigationRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit();
}

bool NavigationRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == more_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      more_->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool NavigationRow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) fit();
  return handled;
}

namespace {

// The width a box layout leaves a widget at the least, whether or not it is shown now.
int least_width(const QWidget& widget) {
  if (widget.minimumWidth() > 0) return widget.minimumWidth();
  const bool shrinks = widget.sizePolicy().horizontalPolicy() & QSizePolicy::ShrinkFlag;
  const int hinted = shrinks ? widget.minimumSizeHint().width()
                             : std::max(widget.sizeHint().width(), widget.minimumSizeHint().width());
  return std::min(hinted, widget.maximumWidth());
}

}  // namespace

// Measured from the widgets' own sizes rather than by showing and hiding them: each change
// of what is shown asks for a new layout, and so for another fit.
int NavigationRow::need(const Shown& shown) const {
  const QMargins margins = layout()->contentsMargins();
  int width = margins.left() + margins.right();
  int counted = 0;
  for (int i = 0; i < layout()->count(); ++i) {
    QWidget* widget = layout()->itemAt(i)->widget();
    if (!widget) continue;
    bool on = !widget->isHidden();
    if (widget == yielding_) on = shown.yielding;
    if (widget == more_) on = shown.more;
    for (std::size_t c = 0; c < controls_.size(); ++c)
      if (controls_[c].widget == widget) on = shown.controls[c];
    if (!on) continue;
    width += least_width(*widget);
    ++counted;
  }
  if (counted > 1) width += layout()->spacing() * (counted - 1);
  return width;
}

// The row's groups stay apart in the menu: a divider between two buttons that went there
// becomes the menu's separator.
void NavigationRow::fill_menu(shared::Menu& menu) const {
  const std::vector<shared::IconButton*> gone = overflowed();
  bool divided = false;
  for (const auto& c : controls_) {
    auto* button = dynamic_cast<shared::IconButton*>(c.widget);
    if (!button) {
      divided = divided || c.offered;
      continue;
    }
    if (std::find(gone.begin(), gone.end(), button) == gone.end()) continue;
    if (divided) menu.add_separator_once();
    divided = false;
    QPointer<shared::IconButton> target(button);
    const auto press = [target] {
      if (target) target->click();
    };
    const std::string id = "overflow-" + button->objectName().toStdString();
    QAction* item = button->isCheckable()
                        ? menu.add_check_item(id, button->accessibleName(), button->isChecked(), press)
                        : menu.add_item(id, button->accessibleName(), press);
    item->setEnabled(button->isEnabled());
    // A toggle's entry shows its tick instead: the kit's menus draw an icon in its place.
    if (!button->isCheckable()) item->setIcon(button->icon());
  }
  // After the buttons, so that the keys that reach each of them stay the same.
  if (yielded() && offer_yielded_) {
    menu.add_separator_once();
    offer_yielded_(menu);
  }
}

// Wanted, but hidden for want of room.
bool NavigationRow::yielded() const {
  return wanted_ && yielding_ && yielding_->isHidden();
}

// The buttons give way first, the last first: the folder list, which may narrow down to its
// least, is the one way to pick a folder from the row. Only where even that least finds no
// room does the list give way too, its choices then offered in the overflow menu (the path
// bar below still shows the folder). Dividers left at the row's end go with the buttons.
void NavigationRow::fit() {
  if (fitting_ || !yielding_ || !more_) return;
  fitting_ = true;
  Shown shown{wanted_, {}, false};
  const auto offer_all = [&] {
    shown.controls.clear();
    for (const auto& c : controls_) shown.controls.push_back(c.offered);
  };
  const auto drop_to_fit = [&] {
    for (std::size_t c = controls_.size(); c-- > 0 && need(shown) > width();) shown.controls[c] = false;
  };
  offer_all();
  // A row not yet laid out has no width of its own to fit, so it shows all it offers.
  if (isVisible() && need(shown) > width()) {
    shown.more = true;
    drop_to_fit();
    if (shown.yielding && need(shown) > width()) {
      shown.yielding = false;
      offer_all();
      drop_to_fit();
    }
    for (std::size_t c = controls_.size(); c-- > 0;) {
      if (!shown.controls[c]) continue;
      if (dynamic_cast<shared::IconButton*>(controls_[c].widget)) break;
      shown.controls[c] = false;
    }
  }
  yielding_->setVisible(shown.yielding);
  for (std::size_t c = 0; c < controls_.size(); ++c) controls_[c].widget->setVisible(shown.controls[c]);
  more_->setVisible(shown.more);
  fitting_ = false;
}

}  // namespace korvane::explorer::qt
