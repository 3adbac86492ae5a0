#include "workspace/dock/tab_group.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QLayout>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QRect>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "shared/tabs.h"
#include "ui/element_id.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

// Reorders its tabs in place; a tab pulled well outside the bar becomes a drag to another
// group. A tab's title is a widget of its own (the tabs carry no text), so the bar's own
// cutting of texts never reaches it: the bar sizes each tab by its title's wishes instead,
// and gives the title the room the tab got. Tabs that do not all fit share the room down
// to their titles' least widths before the bar scrolls, the tabs behind keeping their buttons;
// the front tab keeps its whole title while the room beside the arrows holds it, so it is
// always shown whole.
class DockTabBar : public QTabBar {
 public:
  DockTabBar(DockArea* dock, TabGroup* group) : QTabBar(group), dock_(dock), group_(group) {
    setMovable(true);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setExpanding(false);
    connect(this, &QTabBar::currentChanged, this, [this] {
      // A new front tab is brought into view: the strip follows it again.
      kept_ = nullptr;
      // Not by the mouse: the tab pressed last no longer decides where the strip stands.
      if (!pressing_) pressed_page_ = nullptr;
      // The front tab's least width depends on which tab is in front.
      setElideMode(elideMode());
      fit_titles();
    });
    // The bar moves tabs past the pressed one while the mouse slides along it: the press
    // follows its tab, so that the tab pulled out of the bar is the one the user took.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
      if (pressed_ < 0) return;
      if (pressed_ == from)
        pressed_ = to;
      else if (from < pressed_ && pressed_ <= to)
        --pressed_;
      else if (to <= pressed_ && pressed_ < from)
        ++pressed_;
    });
    // Runs after the bar's own scroll, which these buttons set going first.
    for (QToolButton* arrow : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      connect(arrow, &QAbstractButton::clicked, this, [this, arrow] {
        start_at_a_tab(arrow->arrowType() == Qt::LeftArrow);
        scrolled();
      });
  }

  // The strip's least width with the tab now in front: that tab at its least with its buttons
  // (a remote tab keeps its reconnect), beside the arrows that reach the others.
  int least_width_for_front() const {
    if (count() == 0) return QTabBar::minimumSizeHint().width();
    const int least = least_tab_width_with_trailing(std::max(0, currentIndex()));
    return count() > 1 ? least + arrows_width() : least;
  }
  // Room for the widest least tab beside the scroll arrows: the group never gets so narrow
  // that its front tab cannot be shown.
  QSize minimumSizeHint() const override {
    QSize size = QTabBar::minimumSizeHint();
    if (count() == 0) return size;
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, least_tab_width(i));
    size.setWidth(count() > 1 ? widest + arrows_width() : widest);
    return size;
  }

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    if (const QWidget* title = tabButton(index, QTabBar::LeftSide))
      size.rwidth() += title->sizeHint().width() - title->width();
    return size;
  }
  QSize minimumTabSizeHint(int index) const override {
    QSize size = tabSizeHint(index);
    int least = least_tab_width(index);
    const int room = width() - arrows_width();
    // The front tab stays whole while the room beside the arrows holds it. A tab behind it
    // gives its width from its name first and keeps its buttons (reconnect, the round trip)
    // while that room holds them too.
    if (index == currentIndex())
      least = std::max(least, std::min(size.width(), room));
    else
      least = std::max(least, std::min(least_tab_width_with_trailing(index), room));
    size.setWidth(std::min(size.width(), least));
    return size;
  }
  void tabLayoutChange() override {
    QTabBar::tabLayoutChange();
    fit_titles();
    // The bar brings its front tab into view after laying out its tabs again (a title that
    // changed, a tab added elsewhere): what follows that goes after it.
    if (after_layout_) return;
    after_layout_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          after_layout_ = false;
          keep_scroll();
          keep_pressed();
          fit_titles();
        },
        Qt::QueuedConnection);
  }
  void resizeEvent(QResizeEvent* event) override {
    QTabBar::resizeEvent(event);
    keep_scroll();
    keep_pressed();
    fit_titles();
  }
  // The control beside the bar grows or shrinks: the bar moves under the pointer.
  void moveEvent(QMoveEvent* event) override {
    QTabBar::moveEvent(event);
    keep_pressed();
  }
  void tabInserted(int index) override {
    QTabBar::tabInserted(index);
    pressed_page_ = nullptr;
  }
  void tabRemoved(int index) override {
    QTabBar::tabRemoved(index);
    pressed_page_ = nullptr;
  }
  void leaveEvent(QEvent* event) override {
    QTabBar::leaveEvent(event);
    if (pressed_ < 0) pressed_page_ = nullptr;
  }
  void paintEvent(QPaintEvent* event) override {
    QTabBar::paintEvent(event);
    // The bar marks a back tab that the strip's start cuts with a torn edge, which is all that
    // a piece too narrow for its name would show: the piece is drawn again as a plain tab.
    for (int i = 0; i < count(); ++i) {
      const QRect tab = tabRect(i);
      if (i == currentIndex() || tab.left() >= 0 || tab.right() < 0) continue;
      QStylePainter painter(this);
      painter.setClipRect(QRect(0, 0, tab.right() + 1, height()) & event->rect());
      QStyleOptionTab option;
      initStyleOption(&option, i);
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }
  void changeEvent(QEvent* event) override {
    QTabBar::changeEvent(event);
    // The titles keep the height they were set with, and a larger interface font would cut
    // their names at the bottom.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
      // The tabs take new widths: a place the user left the strip at no longer means what it
      // did, and the strip follows its front tab again.
      kept_ = nullptr;
      shared::refit_tab_buttons_later(this, refit_queued_);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    const int front = currentIndex();
    const int first = count() > 0 ? tabRect(0).left() : 0;
    QTabBar::wheelEvent(event);
    if (count() == 0 || currentIndex() != front || tabRect(0).left() == first) return;
    titles_follow_scroll(pressed_);
    scrolled();
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    // A piece of a tab that shows nothing of it stands for nothing the user can see: the tab
    // behind it is not chosen, menued or dragged from there.
    if (empty_piece_at(at)) {
      ignored_press_ = true;
      event->accept();
      return;
    }
    ignored_press_ = false;
    const int index = tabAt(at);
    const bool left = event->button() == Qt::LeftButton;
    if (left) {
      pressed_ = index;
      press_at_ = at;
      dragging_ = false;
      // The tab pressed grows to its whole title as it comes to the front, and the bar would
      // bring it into view from its edge: another tab would be under the pointer, and the
      // tab dragged would leave it. It stays where the user took it instead.
      pressed_page_ = index >= 0 ? group_->widget(index) : nullptr;
      pressed_x_ = mapToParent(at).x();
      pressed_offset_ = index >= 0 ? at.x() - tabRect(index).left() : 0;
      if (pressed_page_) kept_ = nullptr;
    }
    pressing_ = true;
    QTabBar::mousePressEvent(event);
    pressing_ = false;
    if (!left || index < 0) return;
    keep_pressed();
    fit_titles();
    if (QWidget* page = pressed_page_.data()) dock_->tab_pressed(page);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (std::exchange(ignored_press_, false)) {
      event->accept();
      return;
    }
    pressed_ = -1;
    dragging_ = false;
    QTabBar::mouseReleaseEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (empty_piece_at(event->position().toPoint())) {
      ignored_press_ = true;
      event->accept();
      return;
    }
    QTabBar::mouseDoubleClickEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (ignored_press_) return;
    const QPoint at = event->position().toPoint();
    // The bar draws the tab it moves at the pointer from here on.
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (at - press_at_).manhattanLength() > QApplication::startDragDistance())
      dragging_ = true;
    const int margin = QApplication::startDragDistance() * 3;
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        !rect().adjusted(-margin, -margin, margin, margin).contains(at)) {
      start_drag();
      return;
    }
    QTabBar::mouseMoveEvent(event);
  }

 private:
  void start_drag() {
    QWidget* panel = group_->widget(pressed_);
    const QRect tab = tabRect(pressed_);
    pressed_ = -1;
    if (!panel) return;
    // Ends the bar's own move of the tab before the drag takes over.
    QMouseEvent release(QEvent::MouseButtonRelease, press_at_, mapToGlobal(press_at_), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QTabBar::mouseReleaseEvent(&release);
    auto* mime = new QMimeData;
    mime->setData(kDockTabMime, QByteArray::number(dock_->number_of(panel)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // A back tab's page is pictured by its tab: grabbing the hidden page would lay it out at
    // the size it had when last shown, and its terminal would tell the remote side that size.
    drag->setPixmap(panel->isVisible() ? panel->grab().scaledToWidth(240, Qt::SmoothTransformation) : grab(tab));
    QPointer<DockTabBar> self(this);
    drag->exec(Qt::MoveAction);
    // A drag that dropped nowhere leaves the tab here, its title where the bar's move left it.
    if (self) fit_titles();
  }

  // The tab's width with its title at its least.
  int least_tab_width(int index) const {
    const int whole = tabSizeHint(index).width();
    const QWidget* title = tabButton(index, QTabBar::LeftSide);
    if (!title) return whole;
    return std::min(whole, whole - title->sizeHint().width() + title->minimumSizeHint().width());
  }
  // The tab's width with its title's name at its least and its buttons kept.
  int least_tab_width_with_trailing(int index) const {
    const int whole = tabSizeHint(index).width();
    const auto* title = dynamic_cast<const shared::ClosableTabTitle*>(tabButton(index, QTabBar::LeftSide));
    if (!title) return least_tab_width(index);
    return std::min(whole, whole - title->sizeHint().width() + title->least_width_with_trailing());
  }
  int arrows_width() const { return 2 * style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this); }
  QToolButton* arrow(Qt::ArrowType type) const {
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (button->arrowType() == type) return button;
    return nullptr;
  }
  // Whether `at` lies on a part of a back tab that the strip's start or its arrows cut and
  // that shows nothing of its title: an empty piece, or the empty room the title leaves beside
  // it there, whatever is hidden under it.
  bool empty_piece_at(QPoint at) const {
    const int index = tabAt(at);
    if (index < 0 || index == currentIndex() || index == pressed_) return false;
    const QRect tab = tabRect(index);
    const int end = tabs_end();
    if (tab.left() >= 0 && tab.right() < end) return false;
    const QWidget* title = tabButton(index, QTabBar::LeftSide);
    if (!title) return false;
    const QRect shown = title->geometry() & QRect(0, 0, end, height());
    return !title->isVisible() || shown.width() <= 1 || at.x() < shown.left() || at.x() > shown.right();
  }
  // The first tab that the strip shows whole, or -1.
  int first_whole() const {
    for (int i = 0; i < count(); ++i)
      if (tabRect(i).left() >= 0) return i;
    return -1;
  }

  // The user moved the strip by an arrow or the wheel: it stays there, with the same first
  // tab, until another tab comes to the front. Moved to where its front tab shows whole, it
  // follows that tab again, which a strip that narrows would otherwise push out of view.
  void scrolled() {
    if (restoring_) return;
    pressed_page_ = nullptr;
    const int front = currentIndex();
    const bool front_whole = front >= 0 && tabRect(front).left() >= 0 && tabRect(front).right() < tabs_end();
    const int first = first_whole();
    kept_ = !front_whole && first >= 0 ? group_->widget(first) : nullptr;
    fit_titles();
  }
  // An arrow stops where a tab it brings into view meets the strip's end, or where one starts
  // beside the torn edge the bar keeps at the strip's start: a piece of the tab before it
  // stands there, empty or showing its name alone, unlike the whole tabs beside it. The strip
  // goes on until a whole tab starts it, as far as it goes: onward past that piece, or `back`
  // to that tab.
  void start_at_a_tab(bool back) {
    for (int i = 0; i < count(); ++i) {
      const QRect tab = tabRect(i);
      if (tab.left() >= 0) return;
      if (tab.right() >= 0) {
        scroll_by(back ? tab.left() : tab.right() + 1);
        // The bar's pixel scroll leaves its arrows as they were: each is greyed where nothing
        // lies beyond the strip's edge on its side.
        if (QToolButton* left = arrow(Qt::LeftArrow)) left->setEnabled(tabRect(0).left() < 0);
        if (QToolButton* right = arrow(Qt::RightArrow)) right->setEnabled(tabRect(count() - 1).right() >= tabs_end());
        return;
      }
    }
  }

  // The bar brings its front tab back into view whenever it lays out its tabs again, which a
  // title changing in another tab does: a strip the user moved away from its front tab would
  // jump there under the pointer, as if the greyed arrow that the user clicked had thrown it.
  // The bar's own arrows take it back to where the user left it.
  void keep_scroll() {
    const int kept = kept_ ? group_->indexOf(kept_) : -1;
    if (kept < 0 || first_whole() == kept) return;
    restoring_ = true;
    QToolButton* onward = arrow(Qt::RightArrow);
    QToolButton* back = arrow(Qt::LeftArrow);
    for (int step = 0;
         step < count() && onward && onward->isVisible() && onward->isEnabled() && tabRect(kept).left() > 0; ++step)
      onward->click();
    for (int step = 0; step < count() && back && back->isVisible() && back->isEnabled() && tabRect(kept).left() < 0;
         ++step)
      back->click();
    restoring_ = false;
  }

  // The tab pressed last stays under the point pressed, at the same place in it where the
  // strip can be moved so, and whole in view when it is in front.
  void keep_pressed() {
    if (!pressed_page_ || dragging_ || restoring_ || moving_) return;
    const int index = group_->indexOf(pressed_page_);
    const QRect tab = index >= 0 ? tabRect(index) : QRect();
    if (!tab.isValid()) return;
    const int x = mapFromParent(QPoint(pressed_x_, 0)).x();
    int left = x - std::clamp(pressed_offset_, 0, tab.width() - 1);
    if (index == currentIndex()) left = std::clamp(left, 0, std::max(0, tabs_end() - tab.width()));
    if (left == tab.left()) return;
    moving_ = true;
    scroll_by(tab.left() - left);
    moving_ = false;
  }
  // Moves the tabs `by` pixels towards the strip's start (back for a negative `by`), as far as
  // the strip goes: the bar's own pixel scroll, as a touchpad's.
  void scroll_by(int by) {
    static const auto* pad =
        new QPointingDevice(QStringLiteral("korvane-tab-strip"), 0x6b6f7276, QInputDevice::DeviceType::TouchPad,
                            QPointingDevice::PointerType::Finger,
                            QInputDevice::Capability::Position | QInputDevice::Capability::PixelScroll, 1, 0);
    const QPointF at(1, height() / 2.0);
    QWheelEvent wheel(at, mapToGlobal(at), QPoint(-by, 0), QPoint(-by, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedByApplication, pad);
    QTabBar::wheelEvent(&wheel);
    titles_follow_scroll(dragging_ ? pressed_ : -1);
    fit_titles();
  }
  // The bar's pixel scroll leaves the titles where they were: they follow their tabs, all but
  // `skip` (a tab the bar moves with the pointer).
  void titles_follow_scroll(int skip) {
    for (int i = 0; i < count(); ++i)
      if (QWidget* title = tabButton(i, QTabBar::LeftSide); title && i != skip)
        title->move(left_button_at(i), title->y());
  }

  // Where the tabs end: the arrows stand at the bar's end while they show.
  int tabs_end() const {
    int end = width();
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      if (button->isVisible()) end = std::min(end, button->x());
    return end;
  }

  // Each title takes the width its tab got, less the tab's own edges. A tab that the strip's
  // start or its arrows cut shows its title in the part of it that is in view, which holds
  // the title's cut name and its close button, or its name alone, where it is narrower than
  // the title's least: no mark or button is drawn in part. A part too narrow for a few of the
  // name's characters shows nothing: a lone "…" tells nothing. The tab being dragged goes as
  // the bar moves it.
  void fit_titles() {
    const int end = tabs_end();
    for (int i = 0; i < count(); ++i) {
      QWidget* title = tabButton(i, QTabBar::LeftSide);
      const QRect tab = tabRect(i);
      if (!title || !tab.isValid()) continue;
      const int edges = QTabBar::tabSizeHint(i).width() - title->width();
      const int width = std::clamp(tab.width() - edges, 0, title->sizeHint().width());
      const bool dragged = i == pressed_;
      const int cut = !dragged && tab.left() < 0 ? -tab.left() : 0;
      // The arrows cut the title where they stand over it, not where they cover only the tab's
      // own edge after it: that title still has the room of all it shows.
      const int cut_end = !dragged && tab.right() >= end ? std::max(0, left_button_at(i) + width - end) : 0;
      const int room = width - cut - cut_end;
      int shown = room;
      // A title with less room than its buttons need leaves out those that do not fit whole
      // beside its name, and is no wider than the rest of it: the room it does not take stays
      // at the tab's cut edge, or after its close button, never between its name and that
      // button.
      int spare = 0;
      if (const auto* closable = dynamic_cast<const shared::ClosableTabTitle*>(title))
        spare = std::max(0, shown - closable->width_within(shown));
      shown -= spare;
      // A title keeps a pixel at least: beside an empty one the bar leaves out the room that
      // it keeps around a title, and the tab would narrow when it comes back into view. One
      // that shows nothing keeps it out of view.
      QRect at(title->pos(), QSize(std::max(1, shown), title->height()));
      if (cut > 0) at.moveLeft(left_button_at(i) + std::min(cut, width) + spare);
      if ((cut > 0 || cut_end > 0) && room < least_readable(title)) {
        at = QRect(QPoint(-2, title->y()), QSize(1, title->height()));
      } else if (!dragged && cut == 0 && title->x() < 0) {
        at.moveLeft(left_button_at(i));
      }
      if (at == title->geometry()) continue;
      title->setGeometry(at);
      // Its parts follow at once: a layout still waiting for its pass would leave them as
      // they were, a name and buttons of no size in a tab that has their room.
      if (QLayout* row = title->layout()) row->activate();
    }
  }
  // The least width in which a title's name shows a few characters: its first and last around
  // "…", and one more for the fractions the cut measures. Without a name, none.
  static int least_readable(const QWidget* title) {
    const auto* name = title->findChild<QWidget*>(QStringLiteral("tab-name"));
    const QString text = name ? name->accessibleName() : QString();
    if (text.isEmpty()) return 0;
    const QFontMetrics metrics(name->font());
    return metrics.horizontalAdvance(text.left(1) + QChar(0x2026) + text.right(1)) + metrics.averageCharWidth();
  }
  // Where the bar puts the title of tab `index` while no tab is dragged.
  int left_button_at(int index) const {
    QStyleOptionTab option;
    initStyleOption(&option, index);
    return style()->subElementRect(QStyle::SE_TabBarTabLeftButton, &option, this).left();
  }

  DockArea* dock_;
  TabGroup* group_;
  int pressed_ = -1;
  QPoint press_at_;
  bool dragging_ = false;  // the pressed tab moves with the pointer
  bool pressing_ = false;  // inside the bar's own handling of a press
  bool moving_ = false;
  // The page of the tab pressed last, the point pressed (across, in the group) and how far
  // into the tab: while the pointer stays on the strip, the tab stays under it.
  QPointer<QWidget> pressed_page_;
  int pressed_x_ = 0;
  int pressed_offset_ = 0;
  QPointer<QWidget> kept_;  // the page of the first tab in view, while the user keeps the strip
  bool restoring_ = false;
  bool after_layout_ = false;
  bool refit_queued_ = false;
  bool ignored_press_ = false;  // the press fell on an empty piece: its release goes nowhere
};

QRect zone_rect(DropZone zone, QRect r) {
  switch (zone) {
    case DropZone::Left: return r.adjusted(0, 0, -r.width() / 2, 0);
    case DropZone::Right: return r.adjusted(r.width() / 2, 0, 0, 0);
    case DropZone::Top: return r.adjusted(0, 0, 0, -r.height() / 2);
    case DropZone::Bottom: return r.adjusted(0, r.height() / 2, 0, 0);
    case DropZone::Center: return r;
  }
  return r;
}

}  // namespace

DropZone drop_zone_at(QPoint p, QSize size) {
  const double fx = size.width() > 0 ? double(p.x()) / size.width() : 0.5;
  const double fy = size.height() > 0 ? double(p.y()) / size.height() : 0.5;
  // The nearest edge decides when the point is in an outer quarter.
  const double left = fx, right = 1 - fx, top = fy, bottom = 1 - fy;
  const double nearest = std::min({left, right, top, bottom});
  if (nearest >= 0.25) return DropZone::Center;
  if (nearest == left) return DropZone::Left;
  if (nearest == right) return DropZone::Right;
  if (nearest == top) return DropZone::Top;
  return DropZone::Bottom;
}

TabGroup::TabGroup(DockArea* dock, QWidget* parent) : QTabWidget(parent), dock_(dock) {
  ui::set_element_id(this, "dock-tab-group");
  setTabBar(new DockTabBar(dock, this));
  setDocumentMode(true);
  setAcceptDrops(true);
  // Shows where a dragged tab would land; drawn over the pages, never in the way of the mouse.
  marker_ = new QWidget(this);
  ui::set_element_id(marker_, "dock-drop-marker");
  marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
  marker_->setAutoFillBackground(true);
  QPalette palette = marker_->palette();
  QColor fill = palette.color(QPalette::Highlight);
  fill.setAlpha(70);
  palette.setColor(QPalette::Window, fill);
  marker_->setPalette(palette);
  marker_->hide();
}

int TabGroup::least_strip_width() const {
  if (const auto* bar = dynamic_cast<const DockTabBar*>(tabBar())) return bar->least_width_for_front();
  return tabBar()->minimumSizeHint().width();
}

void TabGroup::keep_corner_room(int width) {
  if (width == corner_room_) return;
  corner_room_ = width;
  updateGeometry();
}

// With or without the control, the group asks for the same room: the splitters stay where
// they are when the control moves to another group, and no terminal beside them changes its
// size. The control stands beside the strip, over pages that may be wider than both.
int TabGroup::wanted_least_width(bool held) const {
  const int whole = QTabWidget::minimumSizeHint().width();
  const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (!stack) return whole;
  const QWidget* corner = cornerWidget(Qt::TopLeftCorner);
  int pages = stack->minimumSizeHint().width();
  const int strip = tabBar()->isHidden() ? 0 : tabBar()->minimumSizeHint().width();
  const int control = corner ? corner->minimumSizeHint().width() : 0;
  // What the tab widget's frame adds around its parts.
  const int frame = whole - std::max(pages, strip + control);
  // The strip always shows its front tab; a page makes do with the room held for it.
  if (held && held_width_) pages = std::min(pages, *held_width_ - frame);
  return frame + std::max(pages, strip + std::max(control, corner_room_));
}

QSize TabGroup::minimumSizeHint() const {
  QSize size = QTabWidget::minimumSizeHint();
  size.setWidth(wanted_least_width(true));
  return size;
}

void TabGroup::hold_width() {
  // A group not yet shown has no room of its own to keep.
  if (!isVisible()) return;
  held_width_ = std::max({held_width_.value_or(0), width(), minimumSizeHint().width()});
}

void TabGroup::release_held_width() {
  if (!held_width_ || width() < wanted_least_width(false)) return;
  held_width_.reset();
  updateGeometry();
}

void TabGroup::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  if (!held_width_) return;
  // Room given to the group is kept: it shrinks no more than to what it was given.
  held_width_ = std::max(*held_width_, width());
  release_held_width();
}

void TabGroup::tabRemoved(int index) {
  QTabWidget::tabRemoved(index);
  release_held_width();
}

QRect TabGroup::pages_rect() const {
  // The pages sit in the tab widget's stack, below the strip and whatever stands beside it.
  const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (!stack || !tabBar()->isVisible()) return rect();
  return QRect(0, stack->y(), width(), height() - stack->y());
}

DropPlace TabGroup::drop_place_at(QPoint point) const {
  const QRect pages = pages_rect();
  if (point.y() >= pages.top()) return DropPlace{std::nullopt, drop_zone_at(point - pages.topLeft(), pages.size())};
  // On the strip: before the first tab whose middle is right of the point, so that the room
  // after the tabs takes it last and the control before them first.
  const QTabBar* bar = tabBar();
  const int x = bar->mapFrom(this, point).x();
  int index = 0;
  while (index < bar->count() && bar->tabRect(index).center().x() < x) ++index;
  return DropPlace{index, DropZone::Center};
}

void TabGroup::show_marker(std::optional<DropPlace> place) {
  if (!place) {
    marker_->hide();
    return;
  }
  marker_->setGeometry(zone_rect(place->zone, pages_rect()));
  marker_->raise();
  marker_->show();
}

void TabGroup::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(kDockTabMime)) return;
  event->acceptProposedAction();
}

void TabGroup::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(kDockTabMime)) return;
  show_marker(drop_place_at(event->position().toPoint()));
  event->acceptProposedAction();
}

void TabGroup::dragLeaveEvent(QDragLeaveEvent*) {
  show_marker(std::nullopt);
}

void TabGroup::dropEvent(QDropEvent* event) {
  show_marker(std::nullopt);
  QWidget* panel = dock_->panel_by_number(event->mimeData()->data(kDockTabMime).toULongLong());
  if (!panel) return;
  const DropPlace place = drop_place_at(event->position().toPoint());
  if (place.strip_index) {
    event->acceptProposedAction();
    dock_->place_panel(panel, this, *place.strip_index);
    return;
  }
  // Dropping a group's only tab on its own middle changes nothing.
  if (place.zone == DropZone::Center && dock_->group_of(panel) == this) return;
  event->acceptProposedAction();
  dock_->move_panel(panel, this, place.zone);
}

}  // namespace korvane::workspace
