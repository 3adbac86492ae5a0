#include "shared/tabs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::shared {
namespace {

class TabName;
void keep_name_ends(TabName* label);

// A tab's name. It gives its row its least width as a hint instead of holding a minimum size,
// so that a title showing only its name can make it narrower still. That width is measured
// in the name's font, again when the font changes.
class TabName : public ElidedLabel {
 public:
  using ElidedLabel::ElidedLabel;
  void set_least_width(int width) {
    least_ = width;
    updateGeometry();
  }
  QSize minimumSizeHint() const override { return {least_, ElidedLabel::minimumSizeHint().height()}; }

 protected:
  void changeEvent(QEvent* event) override {
    ElidedLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) keep_name_ends(this);
  }

 private:
  int least_ = 0;
};

// The name gives way in its middle, down to its first and last three characters around "…":
// tab names often differ only at their end (a terminal's number, a path's last folder), and
// both ends stay in view. The two halves of one character stay together.
void keep_name_ends(TabName* label) {
  const QString& name = label->full_text();
  constexpr qsizetype kKept = 3;
  QString least = name;
  if (name.size() > 2 * kKept + 1) {
    qsizetype head = kKept;
    if (name.at(head - 1).isHighSurrogate()) ++head;
    qsizetype tail = kKept;
    if (name.at(name.size() - tail).isLowSurrogate()) ++tail;
    least = name.left(head) + QChar(0x2026) + name.right(tail);
  }
  const QMargins m = label->contentsMargins();
  const int width = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(least))) + m.left() + m.right();
  label->set_least_width(std::min(width, label->sizeHint().width()));
}

// Lays the title out. Narrower than its least width, as where the strip's edge cuts a tab,
// the title leaves out its marks: the part of a tab in view never shows its marks without its
// name, nor a part of its close button, which could not be clicked. Its name, cut with "…",
// keeps the close button beside it while it still shows a few characters there; narrower
// still, the name alone takes the title's room.
class TitleRow : public QHBoxLayout {
 public:
  explicit TitleRow(QWidget* parent) : QHBoxLayout(parent) {}
  void set_name(TabName* name) { name_ = name; }
  void set_close(QWidget* close) { close_ = close; }
  bool name_only(int width) const { return width < minimumSize().width(); }
  // The width that the name's text, cut with "…" to `room`, draws; no less than its least.
  int name_drawn_width(int room) const {
    return std::clamp(text_width(shown_in(room)), std::min(room, name_->minimumSizeHint().width()), room);
  }
  // The width of the name beside the close button in a title `width` wide that leaves out its
  // marks: what its cut name draws, so that no empty room stands between the two; 0 where the
  // close button does not fit beside the name's first and last characters around "…".
  int name_beside_close(int width) const {
    if (!name_ || !close_ || close_->isHidden()) return 0;
    const int room = width - spacing() - close_->sizeHint().width();
    const QString shown = shown_in(room);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (shown.isEmpty() || (shown != name_->full_text() && (cut <= 0 || cut >= shown.size() - 1))) return 0;
    return std::min(room, text_width(shown));
  }
  // The width that a title `width` wide takes while it leaves out its marks: the rest of it
  // would be empty.
  int width_without_marks(int width) const {
    const int name = name_beside_close(width);
    return name > 0 ? name + spacing() + close_->sizeHint().width() : width;
  }
  void setGeometry(const QRect& rect) override {
    if (!name_only(rect.width())) {
      QHBoxLayout::setGeometry(rect);
      return;
    }
    QLayout::setGeometry(rect);
    const int name = name_beside_close(rect.width());
    for (int i = 0; i < count(); ++i) {
      QWidget* widget = itemAt(i)->widget();
      if (!widget) continue;
      QRect at(rect.topLeft(), QSize(0, 0));
      if (widget == name_) {
        at = name > 0 ? QRect(rect.topLeft(), QSize(name, rect.height())) : rect;
      } else if (widget == close_ && name > 0) {
        const QSize size = close_->sizeHint().boundedTo(rect.size());
        at = QRect(QPoint(rect.left() + name + spacing(), rect.top() + (rect.height() - size.height()) / 2), size);
      }
      widget->setGeometry(at);
    }
  }

 private:
  // The name as it is drawn in `room`, cut with "…".
  QString shown_in(int room) const {
    const QMargins m = name_->contentsMargins();
    return name_->fontMetrics().elidedText(name_->full_text(), Qt::ElideMiddle,
                                           std::max(0, room - m.left() - m.right()));
  }
  // The room that `text` takes in the name, rounded up as the cut measures it in fractions.
  int text_width(const QString& text) const {
    const QMargins m = name_->contentsMargins();
    return int(std::ceil(QFontMetricsF(name_->font()).horizontalAdvance(text))) + m.left() + m.right();
  }

  TabName* name_ = nullptr;
  QWidget* close_ = nullptr;
};

// What stands after a title's name, part by part in its order (the round trip, each button or
// row of them): the parts of its row, or itself without one.
std::vector<QWidget*> parts_of(QWidget* trailing) {
  std::vector<QWidget*> parts;
  if (const QLayout* row = trailing->layout())
    for (int i = 0; i < row->count(); ++i)
      if (QWidget* part = row->itemAt(i)->widget()) parts.push_back(part);
  if (parts.empty()) parts.push_back(trailing);
  return parts;
}

}  // namespace

TabBar::TabBar(std::string_view element_id, QWidget* parent) : QTabBar(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitTabs", true);
  setDrawBase(false);
  setExpanding(false);
  setDocumentMode(true);
  setFocusPolicy(Qt::StrongFocus);
}

int TabBar::add_tab(const QString& text) {
  return addTab(escape_mnemonic(text));
}

void TabBar::changeEvent(QEvent* event) {
  QTabBar::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
    refit_tab_buttons_later(this, refit_queued_);
}

namespace {

void refit_tab_buttons(QTabBar* bar) {
  for (int i = 0; i < bar->count(); ++i) {
    for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
      QWidget* button = bar->tabButton(i, side);
      if (!button) continue;
      const bool hidden = button->isHidden();
      button->resize(button->sizeHint());
      // The bar hides a button it lets go of: one holding the keyboard (a tick box reached
      // by Tab) hands it to the bar meanwhile, not to whatever comes next, and takes it back.
      QWidget* focused = QApplication::focusWidget();
      if (!focused || !(focused == button || button->isAncestorOf(focused))) focused = nullptr;
      if (focused) bar->setFocus(Qt::OtherFocusReason);
      // Set again, the button makes the bar lay its tabs out anew with its new size.
      bar->setTabButton(i, side, nullptr);
      bar->setTabButton(i, side, button);
      if (hidden) button->hide();
      if (focused && !hidden) focused->setFocus(Qt::OtherFocusReason);
    }
  }
}

struct QueuedRefit {
  QPointer<QTabBar> bar;
  bool* queued;  // the bar's own flag, read only while the bar lives
};

std::vector<QueuedRefit>& queued_refits() {
  static std::vector<QueuedRefit> refits;
  return refits;
}

void forget_refit(QTabBar* bar) {
  std::erase_if(queued_refits(), [bar](const QueuedRefit& r) { return !r.bar || r.bar == bar; });
}

}  // namespace

void refit_tab_buttons_later(QTabBar* bar, bool& queued) {
  if (queued) return;
  queued = true;
  queued_refits().push_back({bar, &queued});
  QMetaObject::invokeMethod(
      bar,
      [bar, &queued] {
        forget_refit(bar);
        // Fitted already, when the new style was applied.
        if (!queued) return;
        queued = false;
        refit_tab_buttons(bar);
      },
      Qt::QueuedConnection);
}

void refit_queued_tab_buttons() {
  const std::vector<QueuedRefit> refits = std::exchange(queued_refits(), {});
  for (const QueuedRefit& refit : refits) {
    if (!refit.bar || !*refit.queued) continue;
    *refit.queued = false;
    refit_tab_buttons(refit.bar);
  }
}

Tabs::Tabs(std::string_view element_id, QWidget* parent) : QTabWidget(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitTabs", true);
  setTabBar(new TabBar(std::string(element_id) + "-bar", this));
  setDocumentMode(true);
}

int Tabs::add_page(QWidget* page, const QString& title) {
  return addTab(page, escape_mnemonic(title));
}

ClosableTabTitle::ClosableTabTitle(std::string_view element_id, const QString& name, QWidget* parent)
    : QWidget(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  auto* row = new TitleRow(this);
  size_row();
  // Given less room than it asks for, the title gives it from the name, which is cut with
  // "…"; the marks and buttons keep their size.
  auto* label = new TabName("tab-name", name, this);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  label->set_elide_mode(Qt::ElideMiddle);
  name_ = label;
  row->addWidget(name_, 1);
  row->set_name(label);
  keep_name_ends(label);
  modified_ = plain_label(QStringLiteral("\u25CF"), this);
  modified_->setObjectName(QStringLiteral("tab-modified"));
  set_text_size(modified_, "xsmall");
  set_tone(modified_, "muted");
  set_plain_tooltip(modified_, i18n::localize("shared.tab.unsaved"));
  modified_->hide();
  row->addWidget(modified_);
}

void ClosableTabTitle::set_leading(QWidget* leading) {
  delete leading_;
  leading_ = leading;
  leading->setParent(this);
  static_cast<QHBoxLayout*>(layout())->insertWidget(0, leading);
}

void ClosableTabTitle::set_trailing(QWidget* trailing) {
  delete trailing_;
  trailing_ = trailing;
  if (!trailing) return;
  trailing->setParent(this);
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->insertWidget(row->indexOf(name_) + 1, trailing);
  fit_trailing();
}

// The width the trailing part takes in the row, spacing included; 0 without one.
int ClosableTabTitle::trailing_room() const {
  return trailing_ ? trailing_room(parts_of(trailing_).size()) : 0;
}

// The width that the first `count` parts after the name take in the row, spacing included, at
// the widths they ask for whether they show or not; 0 for none.
int ClosableTabTitle::trailing_room(std::size_t count) const {
  if (!trailing_ || count == 0) return 0;
  const std::vector<QWidget*> parts = parts_of(trailing_);
  const QLayout* row = trailing_->layout();
  int width = layout()->spacing();
  if (row && parts.front() != trailing_) {
    const QMargins margins = row->contentsMargins();
    width += margins.left() + margins.right() + std::max(0, row->spacing()) * int(count - 1);
  }
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) width += parts[i]->sizeHint().width();
  return width;
}

// How many of the parts after the name, from the first, fit whole in `room` beside it.
std::size_t ClosableTabTitle::trailing_parts_within(int room) const {
  if (!trailing_) return 0;
  const std::size_t all = parts_of(trailing_).size();
  std::size_t count = 0;
  while (count < all && trailing_room(count + 1) <= room) ++count;
  return count;
}

QSize ClosableTabTitle::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  if (trailing_ && !trailing_->isHidden()) size.rwidth() -= trailing_->minimumSizeHint().width() + layout()->spacing();
  size.setHeight(row_height(true));
  return size;
}

QSize ClosableTabTitle::sizeHint() const {
  QSize size = QWidget::sizeHint();
  // What stands after the name counts whole, the parts of it left out for want of room too.
  if (trailing_)
    size.rwidth() +=
        trailing_room() - (trailing_->isHidden() ? 0 : trailing_->sizeHint().width() + layout()->spacing());
  size.setHeight(row_height(false));
  return size;
}

// What stands after the name takes the height that the rest of the row gives it: a title
// measured while its buttons show is as high as one measured while they do not, and the
// strips of all tabs stand as high as each other.
int ClosableTabTitle::row_height(bool least) const {
  const QLayout* row = layout();
  int height = 0;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* item = row->itemAt(i);
    if (item->widget() == trailing_ || item->isEmpty()) continue;
    height = std::max(height, least ? item->minimumSize().height() : item->sizeHint().height());
  }
  const QMargins margins = row->contentsMargins();
  return height + margins.top() + margins.bottom();
}

void ClosableTabTitle::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_trailing();
}

int ClosableTabTitle::least_width_with_trailing() const {
  return minimumSizeHint().width() + trailing_room();
}

int ClosableTabTitle::width_without_trailing() const {
  return sizeHint().width() - trailing_room();
}

int ClosableTabTitle::width_within(int room) const {
  const auto* row = static_cast<const TitleRow*>(layout());
  const int least = minimumSizeHint().width();
  if (room < least) return row->width_without_marks(room);
  const int bare = width_without_trailing();
  if (room >= least_width_with_trailing()) return room;
  if (room > bare) return bare + trailing_room(trailing_parts_within(room - bare));
  // The name is cut beside its marks: the title is as wide as what its cut text draws.
  const int rest = least - name_->minimumSizeHint().width();
  return rest + row->name_drawn_width(room - rest);
}

void ClosableTabTitle::fit_trailing() {
  if (!trailing_) return;
  const std::vector<QWidget*> parts = parts_of(trailing_);
  const int bare = width_without_trailing();
  std::size_t shown = 0;
  if (width() >= least_width_with_trailing())
    shown = parts.size();
  else if (width() > bare)
    shown = trailing_parts_within(width() - bare);
  bool changed = false;
  const auto show = [&changed](QWidget* part, bool on) {
    if (part->isHidden() != on) return;
    part->setVisible(on);
    changed = true;
  };
  if (parts.front() != trailing_)
    for (std::size_t i = 0; i < parts.size(); ++i) show(parts[i], i < shown);
  show(trailing_, shown > 0);
  // A text that keeps room for a wider one (the round trip's badge) gives that room, as much
  // as the name needs, to a name that would be cut: the blank beside a short figure would
  // show nothing. Buttons keep their size.
  int short_of = shown > 0 ? bare + trailing_room(shown) - width() : 0;
  for (QWidget* part : parts) {
    if (part == trailing_ || !qobject_cast<QLabel*>(part)) continue;
    const int wish = part->sizeHint().width();
    const int given = std::clamp(short_of, 0, std::max(0, wish - part->minimumSizeHint().width()));
    short_of -= given;
    const int most = given > 0 ? wish - given : QWIDGETSIZE_MAX;
    if (part->maximumWidth() == most) continue;
    part->setMaximumWidth(most);
    changed = true;
  }
  if (!changed) return;
  // Laid out now, not at the event loop's next pass: the title is never drawn or measured with
  // its name and buttons of no size between the two.
  if (QLayout* parts_row = trailing_->layout()) parts_row->activate();
  if (QLayout* row = layout()) {
    row->invalidate();
    row->activate();
  }
}

QWidget* tab_trailing(QWidget* latency, const std::vector<QWidget*>& buttons, QWidget* parent) {
  if (!latency && buttons.empty()) return nullptr;
  auto* trailing = new QWidget(parent);
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kit_style().px(0.375));
  if (latency) row->addWidget(latency);
  for (QWidget* widget : buttons) {
    QList<QAbstractButton*> found = widget->findChildren<QAbstractButton*>();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) found.push_back(button);
    for (QAbstractButton* button : found) {
      button->setFocusPolicy(Qt::NoFocus);
      // No padding or least height either: the tab row keeps the height of its titles, and a
      // button taller than the row would be cut at its bottom.
      button->setStyleSheet(QStringLiteral(
          "QToolButton { padding: 0px; } QPushButton { padding-top: 0px; padding-bottom: 0px; min-height: 0px; }"));
    }
    row->addWidget(widget);
  }
  return trailing;
}

void ClosableTabTitle::set_name(const QString& name) {
  auto* label = static_cast<TabName*>(name_);
  if (label->full_text() == name) return;
  label->set_full_text(name);
  keep_name_ends(label);
  // A tab bar measures a tab's title when it is set: set again, the tab takes the new width.
  auto* bar = qobject_cast<QTabBar*>(parentWidget());
  for (int i = 0; bar && i < bar->count(); ++i) {
    if (bar->tabButton(i, QTabBar::LeftSide) != this) continue;
    bar->setTabButton(i, QTabBar::LeftSide, nullptr);
    bar->setTabButton(i, QTabBar::LeftSide, this);
    break;
  }
}

void ClosableTabTitle::set_status(std::optional<TabStatus> status) {
  status_ = status;
  size_row();
  update();
}

// The row's room around its parts, in the kit's sizes in force.
void ClosableTabTitle::size_row() {
  const auto& style = kit_style();
  const int dot = status_ ? style.px(0.5) + style.px(0.375) : 0;
  layout()->setContentsMargins(style.px(0.25) + dot, 0, 0, 0);
  layout()->setSpacing(style.px(0.375));
}

void ClosableTabTitle::set_modified(bool modified) {
  modified_->setVisible(modified);
}

void ClosableTabTitle::set_close_button(std::string_view element_id, std::function<void()> on_close) {
  if (!close_) {
    close_ = new CloseButton(element_id, i18n::localize("common.close"), this);
    close_->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(close_);
    static_cast<TitleRow*>(layout())->set_close(close_);
  }
  ui::set_element_id(close_, element_id);
  close_->disconnect(this);
  connect(close_, &QToolButton::clicked, this, [run = std::move(on_close)] {
    if (run) run();
  });
}

void ClosableTabTitle::set_menu_builder(std::function<void(Menu&)> builder) {
  menu_builder_ = std::move(builder);
}

void ClosableTabTitle::contextMenuEvent(QContextMenuEvent* event) {
  if (!menu_builder_) return QWidget::contextMenuEvent(event);
  auto* menu = new Menu("tab-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu_builder_(*menu);
  menu->popup(event->globalPos());
  event->accept();
}

bool ClosableTabTitle::event(QEvent* event) {
  if (event->type() == QEvent::StyleChange) size_row();
  // A name cut to fit is read whole in the tooltip; the buttons inside keep their own.
  if (event->type() == QEvent::ToolTip) {
    const auto* label = static_cast<ElidedLabel*>(name_);
    if (label->shown_text() != label->full_text()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plain_tooltip(label->full_text()), this);
      return true;
    }
  }
  return QWidget::event(event);
}

void ClosableTabTitle::paintEvent(QPaintEvent*) {
  // The dot is a mark too: a title showing its name alone leaves it out.
  if (!status_ || static_cast<TitleRow*>(layout())->name_only(width())) return;
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const char* key = *status_ == TabStatus::Connected    ? "success.background"
                    : *status_ == TabStatus::Connecting ? "warning.background"
                                                        : "muted.foreground";
  const int d = style.px(0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(style.color(key));
  painter.drawEllipse(QRect(style.px(0.25), (height() - d) / 2, d, d));
}

std::optional<TabPlace> tab_place_of(const QWidget* page) {
  // A tab widget's pages sit in its stack, one level below it.
  const QWidget* stack = page ? page->parentWidget() : nullptr;
  const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
  const int index = tabs ? tabs->indexOf(const_cast<QWidget*>(page)) : -1;
  if (index < 0) return std::nullopt;
  return TabPlace{index, tabs->count()};
}

}  // namespace korvane::shared
