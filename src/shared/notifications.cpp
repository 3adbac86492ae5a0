#include "shared/notifications.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

constexpr char kAreaId[] = "notification-area";

const char* kind_name(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::Info: return "info";
    case NotificationKind::Success: return "success";
    case NotificationKind::Warning: return "warning";
    case NotificationKind::Error: return "error";
    case NotificationKind::Plain: return "plain";
  }
  return "info";
}

std::pair<const char*, const char*> kind_icon(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::Info: return {"icons/circle-alert.svg", "info.background"};
    case NotificationKind::Success: return {"icons/circle-check.svg", "success.background"};
    case NotificationKind::Warning: return {"icons/shield-alert.svg", "warning.background"};
    case NotificationKind::Error: return {"icons/octagon-x.svg", "danger.background"};
    case NotificationKind::Plain: return {nullptr, nullptr};
  }
  return {"icons/circle-alert.svg", "info.background"};
}

}  // namespace

Notification form_error_notification(const QString& message) {
  Notification n;
  n.kind = NotificationKind::Error;
  n.message = message;
  n.id = kFormErrorId;
  n.duration = std::chrono::milliseconds(0);
  return n;
}

Toast::Toast(Notification notification, std::function<void(Toast*)> on_close, QWidget* parent)
    : QFrame(parent), notification_(std::move(notification)) {
  install_kit();
  ui::set_element_id(this, "notification");
  set_block(this, "toast");
  setProperty("kitToast", QString::fromLatin1(kind_name(notification_.kind)));
  setAttribute(Qt::WA_StyledBackground);
  const auto& style = kit_style();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(style.px(0.75), style.px(0.625), style.px(0.5), style.px(0.625));
  row->setSpacing(style.px(0.5));
  if (const auto [icon, color] = kind_icon(notification_.kind); icon)
    row->addWidget(new IconView(icon, color, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  if (!notification_.title.isEmpty()) {
    auto* title = plain_label(notification_.title, this);
    ui::set_element_id(title, "notification-title");
    // A title with a long name in it goes on over lines: the toast is narrow and fixed.
    title->setWordWrap(true);
    set_text_size(title, "heading");
    texts->addWidget(title);
  }
  auto* message = plain_label(notification_.message, this);
  ui::set_element_id(message, "notification-message");
  message->setWordWrap(true);
  // A notice that leads somewhere takes the click on its message too; only one that does not
  // lets its text be selected.
  if (!notification_.on_click) message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  set_text_size(message, "small");
  texts->addWidget(message);
  if (notification_.action) {
    auto* button =
        new Button(notification_.action->element_id, notification_.action->label, ButtonVariant::Secondary, this);
    button->set_size(ButtonSize::Small);
    button->on_click([run = notification_.action->on_click] {
      if (run) run();
    });
    texts->addWidget(button, 0, Qt::AlignLeft);
  }
  if (notification_.on_click) setCursor(Qt::PointingHandCursor);
  row->addLayout(texts, 1);
  auto* close = new CloseButton("notification-close", i18n::localize("common.close"), this);
  close->setFocusPolicy(Qt::NoFocus);
  row->addWidget(close, 0, Qt::AlignTop);
  connect(close, &QToolButton::clicked, this, [this, on_close] { on_close(this); });
  if (notification_.duration.count() > 0) {
    expiry_ = new QTimer(this);
    expiry_->setSingleShot(true);
    expiry_->setInterval(notification_.duration);
    connect(expiry_, &QTimer::timeout, this, [this, on_close] { on_close(this); });
    expiry_->start();
  }
  setFixedWidth(style.px(22));
}

// A toast under the pointer waits: its text is being read.
void Toast::enterEvent(QEnterEvent* e) {
  if (expiry_) expiry_->stop();
  QFrame::enterEvent(e);
}

void Toast::mouseReleaseEvent(QMouseEvent* e) {
  if (notification_.on_click && e->button() == Qt::LeftButton) {
    auto run = notification_.on_click;
    run();
    return;
  }
  QFrame::mouseReleaseEvent(e);
}

void Toast::leaveEvent(QEvent* e) {
  if (expiry_) expiry_->start();
  QFrame::leaveEvent(e);
}

namespace {

// A window a notice can be read in: on show, and neither a menu nor a tooltip.
bool readable(const QWidget* w, const QWidget* leaving) {
  if (!w || w == leaving || !w->isVisible() || w->isMinimized()) return false;
  const auto type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// Whether another window than the notice's own already shows its message in a text of its
// own (a dialog that opened to answer it): drawn there, the notice would only say it again.
bool says_already(const QWidget* w, const QWidget* origin, const Notification& notification) {
  const QString message = notification.message.trimmed();
  if (w == origin->window() || message.isEmpty()) return false;
  for (const QLabel* label : w->findChildren<const QLabel*>()) {
    if (label->window() != w || !label->isVisibleTo(w) || label->text().trimmed() != message) continue;
    bool in_toast = false;
    for (const QObject* o = label->parent(); o && o != w && !in_toast; o = o->parent())
      in_toast = dynamic_cast<const Toast*>(o) != nullptr;
    if (!in_toast) return true;
  }
  return false;
}

// The program's dialog the user reads in while it is up: the one with the focus, else the
// modal one over the family; else the nearest window on show from `window` outwards. None
// when none of them shows (`leaving`, going out of sight, does not count). A window that
// already says what the notice says is passed over.
QWidget* reading_window(QWidget* window, const QWidget* leaving, const Notification& notification) {
  QWidget* root = outermost_window(window);
  const auto fits = [&](QWidget* w) { return readable(w, leaving) && !says_already(w, window, notification); };
  const auto of_family = [&](QWidget* w) { return fits(w) && outermost_window(w) == root; };
  if (QWidget* active = QApplication::activeWindow(); active != root && of_family(active)) return active;
  if (QWidget* modal = QApplication::activeModalWidget(); of_family(modal)) return modal;
  for (QWidget* w = window->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (fits(w)) return w;
  return nullptr;
}

// Whether `widget` goes with an ancestor that is deleting its children: the ancestor's list
// then holds empty places, and no window of the family may be walked.
bool torn_down(const QWidget* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (o->children().contains(nullptr)) return true;
  return false;
}

}  // namespace

// The notices of one window family, kept by its outermost window: the areas of its windows,
// as a window's toasts may be drawn over another window of the family, and the order in
// which its notices were raised.
class NotificationArea::Family : public QObject {
 public:
  using QObject::QObject;
  std::vector<NotificationArea*> areas;
  std::uint64_t last_order = 0;
};

NotificationArea::Family* NotificationArea::family_of(QWidget* window) {
  QWidget* root = outermost_window(window);
  for (QObject* child : root->children())
    if (auto* family = dynamic_cast<Family*>(child)) return family;
  return nullptr;
}

// While the family's outermost window is being torn down its list may be gone before this
// area: the area is then a family of its own.
std::vector<NotificationArea*> NotificationArea::family_areas() const {
  if (const auto* family = static_cast<const Family*>(family_.data())) return family->areas;
  return {const_cast<NotificationArea*>(this)};
}

std::uint64_t NotificationArea::next_order() {
  if (auto* family = static_cast<Family*>(family_.data())) return ++family->last_order;
  return shown_.empty() ? 1 : shown_.back()->order_ + 1;
}

// Sees every dialog of the program come on show, while some toast is on show. It looks once
// the dialog is up: only then does it stand modal over its family.
class NotificationArea::ShowWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && w->windowType() == Qt::Dialog && any_shown(w))
      QTimer::singleShot(0, w, [w] { NotificationArea::gather(w); });
    return false;
  }

 private:
  static bool any_shown(QWidget* dialog) {
    const Family* family = family_of(dialog);
    return family && std::any_of(family->areas.begin(), family->areas.end(),
                                 [](const NotificationArea* a) { return !a->shown_.empty(); });
  }
};

NotificationArea::NotificationArea(QWidget* window) : QWidget(window) {
  install_kit();
  ui::set_element_id(this, kAreaId);
  window->installEventFilter(this);
  static QPointer<QObject> show_watcher;
  if (!show_watcher && qApp) {
    show_watcher = new ShowWatcher(qApp);
    qApp->installEventFilter(show_watcher);
  }
  Family* family = family_of(window);
  if (!family) family = new Family(outermost_window(window));
  family->areas.push_back(this);
  family_ = family;
  hide();
}

NotificationArea::~NotificationArea() {
  if (auto* family = static_cast<Family*>(family_.data()))
    family->areas.erase(std::remove(family->areas.begin(), family->areas.end(), this), family->areas.end());
}

void NotificationArea::push(Notification notification) {
  if (notification.id) dismiss(*notification.id);
  // While none of its family shows, it stays in the window it was raised for.
  QWidget* over = reading_window(parentWidget(), nullptr, notification);
  NotificationArea* host = over ? notification_area(over) : this;
  auto* toast = new Toast(std::move(notification), &NotificationArea::close_toast, host);
  toast->origin_ = parentWidget();
  toast->order_ = next_order();
  host->take(toast);
}

void NotificationArea::take(Toast* toast) {
  if (toast->parentWidget() != this) toast->setParent(this);
  const auto at = std::find_if(shown_.begin(), shown_.end(), [&](Toast* t) { return t->order_ > toast->order_; });
  shown_.insert(at, toast);
  toast->show();
  place();
}

void NotificationArea::dismiss(std::string_view id) {
  for (Toast* t : toasts())
    if (t->notification().id && *t->notification().id == id) close_toast(t);
}

std::vector<Toast*> NotificationArea::toasts() const {
  std::vector<Toast*> out;
  for (const NotificationArea* area : family_areas())
    for (Toast* t : area->shown_)
      if (t->origin_ == parentWidget()) out.push_back(t);
  std::sort(out.begin(), out.end(), [](const Toast* a, const Toast* b) { return a->order_ < b->order_; });
  return out;
}

// In the area that draws it then: a toast may have moved since it was made.
void NotificationArea::close_toast(Toast* toast) {
  if (auto* area = dynamic_cast<NotificationArea*>(toast->parentWidget())) area->remove(toast);
}

void NotificationArea::remove(Toast* toast) {
  auto it = std::find(shown_.begin(), shown_.end(), toast);
  if (it == shown_.end()) return;
  shown_.erase(it);
  toast->hide();
  toast->deleteLater();
  place();
}

// A dialog's own notices go with it; those it only showed for its window move to where that
// window's notices are read now. A toast the pointer rested on runs its time again there.
void NotificationArea::hand_over() {
  QWidget* leaving = parentWidget();
  const auto shown = shown_;
  for (Toast* t : shown) {
    QWidget* origin = t->origin_;
    if (!origin || origin == leaving) continue;
    QWidget* over = reading_window(origin, leaving, t->notification());
    if (!over) continue;
    shown_.erase(std::find(shown_.begin(), shown_.end(), t));
    if (t->expiry_ && !t->expiry_->isActive()) t->expiry_->start();
    notification_area(over)->take(t);
  }
  place();
}

// The toasts of the dialog's family that a notice raised now would be drawn over it go there,
// in their order and with their time running on. The dialog's own stay its own.
void NotificationArea::gather(QWidget* dialog) {
  if (!dialog->isVisible() || torn_down(dialog)) return;
  QWidget* root = outermost_window(dialog);
  NotificationArea* target = nullptr;
  const Family* family = family_of(dialog);
  if (!family) return;
  for (NotificationArea* area : std::vector<NotificationArea*>(family->areas)) {
    if (area->parentWidget() == dialog || area->shown_.empty() || torn_down(area->parentWidget())) continue;
    bool moved = false;
    for (Toast* t : std::vector<Toast*>(area->shown_)) {
      QWidget* origin = t->origin_;
      if (!origin || origin == dialog || outermost_window(origin) != root) continue;
      if (reading_window(origin, nullptr, t->notification()) != dialog) continue;
      area->shown_.erase(std::find(area->shown_.begin(), area->shown_.end(), t));
      if (t->expiry_ && !t->expiry_->isActive()) t->expiry_->start();
      if (!target) target = notification_area(dialog);
      target->take(t);
      moved = true;
    }
    if (moved) area->place();
  }
}

namespace {

void fit_height(Toast* t) {
  t->adjustSize();
  // A size hint guesses the width of wrapped lines; the toast's width is fixed, so its
  // height is the one for that width.
  if (t->hasHeightForWidth()) t->resize(t->width(), t->heightForWidth(t->width()));
}

}  // namespace

// A toast with no room waits hidden, its time stopped, so that it is not gone unread; it
// shows with its whole time once the newer ones have gone.
void NotificationArea::set_waiting(Toast* t, bool waiting) {
  t->setVisible(!waiting);
  if (t->expiry_ && waiting)
    t->expiry_->stop();
  else if (t->expiry_ && t->waiting_)
    t->expiry_->start();
  t->waiting_ = waiting;
}

// Stacks the toasts from the top down, newest first, as many as the window has room for
// below its bars (the newest always), and fits the area around them; the older ones wait.
void NotificationArea::place() {
  auto* window = parentWidget();
  if (shown_.empty() || !window) {
    if (window) fit_room(0);
    hide();
    return;
  }
  const auto& style = kit_style();
  const int gap = style.px(0.5);
  const int room = free_height();
  int width = 0;
  int height = 0;
  bool full = false;
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    Toast* t = *it;
    fit_height(t);
    const int below = height + (height ? gap : 0) + t->height();
    full = full || (height > 0 && below > room);
    set_waiting(t, full);
    if (full) continue;
    t->move(0, height + (height ? gap : 0));
    width = std::max(width, t->width());
    height = below;
  }
  const std::optional<int> in_room = fit_room(height);
  const int top = in_room.value_or(ceiling() + gap);
  QRegion toasts;
  for (Toast* t : shown_) {
    if (t->waiting_) continue;
    t->move(width - t->width(), t->y());
    // The area itself takes no clicks, only its toasts do: the gaps between them let a click
    // through to what lies under them.
    toasts += t->geometry();
  }
  // In a dialog's room they line up with its fields' right edge.
  setGeometry(wall() - width - style.px(in_room ? 1.25 : 1), top, width, height);
  setMask(toasts);
  show();
  raise();
}

namespace {

constexpr const char* kToastBar = "kitToastBar";
constexpr const char* kToastRoom = "kitToastRoom";
constexpr const char* kWatched = "kitToastBarWatched";

// A bar or room that comes, goes, moves or grows moves the toasts with it.
void watch(QWidget* w, QObject* watcher) {
  if (w->property(kWatched).toBool()) return;
  w->setProperty(kWatched, true);
  w->installEventFilter(watcher);
}

// The window's shown bars along one edge, in the window's coordinates. A dialog of this
// window is its child too, and its bars are not this window's.
std::vector<QRect> bars_along(QWidget* window, ToastBar edge, QObject* watcher) {
  std::vector<QRect> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QVariant marked = w->property(kToastBar);
    if (!marked.isValid() || w->window() != window) continue;
    watch(w, watcher);
    if (marked.toInt() != static_cast<int>(edge) || !w->isVisibleTo(window)) continue;
    out.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
  }
  return out;
}

// The window's own: a dialog laid into a page as a widget (a preview) keeps its room for
// itself, not for the page's window.
QWidget* room_of(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->property(kToastRoom).toBool()) return w;
  return nullptr;
}

// Bars that touch, or nearly, make one band along the edge; a bar further in is not on it.
constexpr double kBandSlackRem = 0.5;

}  // namespace

void mark_toast_bar(QWidget* bar, ToastBar edge) {
  bar->setProperty(kToastBar, static_cast<int>(edge));
}

void mark_toast_room(QWidget* room) {
  room->setProperty(kToastRoom, true);
  room->setFixedHeight(0);
}

// Below the bars inside the window; a window with a room for its notices grows to hold them
// all.
int NotificationArea::free_height() {
  QWidget* window = parentWidget();
  if (QWidget* room = room_of(window); room && room->isVisibleTo(window)) return std::numeric_limits<int>::max();
  return window->height() - ceiling() - 2 * kit_style().px(0.5);
}

// The room takes the toasts' height and the window as much again, all in one step, so that
// what stands above the room keeps its size (its place is the window's to keep). The layout
// learns the room's new height before the window's: it would not let the window shrink
// below its old least size.
std::optional<int> NotificationArea::fit_room(int height) {
  QWidget* window = parentWidget();
  QWidget* room = room_of(window);
  if (!room || !room->isVisibleTo(window)) return std::nullopt;
  const int gap = kit_style().px(0.5);
  const int wanted = height > 0 ? height + 2 * gap : 0;
  if (const int before = room->minimumHeight(); before != wanted && !fitting_) {
    fitting_ = true;
    room->setFixedHeight(wanted);
    if (QLayout* layout = window->layout(); layout && window->isWindow()) {
      // Measured first: the layout grows a window smaller than its new least size itself.
      const int target = window->height() - before + wanted;
      layout->activate();
      window->resize(window->width(), target);
    }
    fitting_ = false;
  }
  return window->height() - wanted + gap;
}

int NotificationArea::ceiling() {
  const auto bars = bars_along(parentWidget(), ToastBar::Top, this);
  const int slack = kit_style().px(kBandSlackRem);
  int top = 0;
  for (bool grew = true; grew;) {
    grew = false;
    for (const QRect& bar : bars) {
      if (bar.top() > top + slack || bar.bottom() < top) continue;
      top = bar.bottom() + 1;
      grew = true;
    }
  }
  return top;
}

int NotificationArea::wall() {
  const auto bars = bars_along(parentWidget(), ToastBar::Right, this);
  const int slack = kit_style().px(kBandSlackRem);
  int right = parentWidget()->width();
  for (bool grew = true; grew;) {
    grew = false;
    for (const QRect& bar : bars) {
      if (bar.right() + 1 < right - slack || bar.left() >= right) continue;
      right = bar.left();
      grew = true;
    }
  }
  return right;
}

bool NotificationArea::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == parentWidget() && (type == QEvent::Resize || type == QEvent::LayoutRequest)) place();
  // A dialog that hides as part of its family's end takes its toasts with it.
  if (watched == parentWidget() && type == QEvent::Hide && !shown_.empty() && !torn_down(parentWidget())) hand_over();
  // A marked bar's change, while toasts show. Placed on the next turn, once: a bar's events
  // come in bursts as its window lays out, and while the window is torn down.
  if (watched != parentWidget() && !shown_.empty() && !place_pending_ &&
      (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize)) {
    place_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      place_pending_ = false;
      place();
    });
  }
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
    // Widgets added later must not cover the toasts.
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) raise();
    });
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// The window's area when it has one: a window without one has raised no notice.
NotificationArea* existing_area(QWidget* window) {
  for (QObject* child : window->window()->children())
    if (auto* area = dynamic_cast<NotificationArea*>(child)) return area;
  return nullptr;
}

}  // namespace

NotificationArea* notification_area(QWidget* window) {
  if (NotificationArea* area = existing_area(window)) return area;
  return new NotificationArea(window->window());
}

QWidget* outermost_window(QWidget* widget) {
  QWidget* window = widget->window();
  while (QWidget* parent = window->parentWidget()) window = parent->window();
  return window;
}

void push_notification(QWidget* window, Notification notification) {
  notification_area(window)->push(std::move(notification));
}

// Every notice of the window was raised through its area: with none, there is nothing to take
// away, and none is made only to find that out.
void dismiss_notification(QWidget* window, std::string_view id) {
  if (NotificationArea* area = existing_area(window)) area->dismiss(id);
}

void update_window_notifications(QWidget* window) {
  dismiss_notification(window, kFormErrorId);
}

}  // namespace korvane::shared
