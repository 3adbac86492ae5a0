#include "shared/notifications.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/select.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// A timed notice's own time covers a line or two; a longer one stands as much longer as its
// further words take to read, about 15 characters a second, up to 15 s more: a five-line
// failure went before it was read.
std::chrono::milliseconds time_to_read(const Notification& n) {
  constexpr qsizetype kCovered = 75;
  const qsizetype more = std::max<qsizetype>(0, n.title.size() + n.message.size() - kCovered);
  return n.duration + std::min(std::chrono::milliseconds(15000), std::chrono::milliseconds(more * 1000 / 15));
}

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

Notification form_error_about(const QString& message, QWidget* field) {
  Notification n;
  n.field = field;
  n.kind = NotificationKind::Error;
  n.message = message;
  n.id = kFormErrorId;
  n.duration = std::chrono::milliseconds(0);
  return n;
}

}  // namespace

Notification form_error_notification(const QString& message, TextInput* field) {
  return form_error_about(message, field);
}

Notification form_error_notification(const QString& message, TextArea* field) {
  return form_error_about(message, field);
}

Notification form_error_notification(const QString& message, Select* field) {
  return form_error_about(message, field);
}

Toast::Toast(Notification notification, QTimer* expiry, std::function<void()> on_close, QWidget* parent)
    : QFrame(parent), notification_(std::move(notification)), expiry_(expiry) {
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
    // A title with a long name in it goes on over lines: the toast is narrow and fixed.
    auto* title = breaking_label(notification_.title, this);
    ui::set_element_id(title, "notification-title");
    set_text_size(title, "heading");
    texts->addWidget(title);
  }
  auto* message = breaking_label(notification_.message, this);
  ui::set_element_id(message, "notification-message");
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
  connect(close, &QToolButton::clicked, this, [on_close = std::move(on_close)] { on_close(); });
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

// Hands `visit` each widget of the window itself, skipping the windows that stand over it;
// `visit` tells whether to look inside the widget too. A widget that is deleting its children
// leaves null entries in its child list, and a window may be read while a part of it is being
// deleted, so null entries are skipped.
template <typename Visit>
void visit_own_widgets(const QWidget* window, Visit visit) {
  std::vector<QObject*> pending(window->children().begin(), window->children().end());
  while (!pending.empty()) {
    QObject* o = pending.back();
    pending.pop_back();
    if (!o || !o->isWidgetType() || static_cast<QWidget*>(o)->isWindow()) continue;
    if (visit(static_cast<QWidget*>(o))) pending.insert(pending.end(), o->children().begin(), o->children().end());
  }
}

// A window a notice can be read in: on show, and neither a menu nor a tooltip.
bool readable(const QWidget* w, const QWidget* leaving) {
  if (!w || w == leaving || !w->isVisible() || w->isMinimized()) return false;
  const auto type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

constexpr char kAnswers[] = "kitAnswersNotices";

// Whether another window than the notice's own already shows its message in a text of its
// own, or was marked as opened to answer it: drawn there, the notice would only say it again.
bool says_already(const QWidget* w, const QWidget* origin, const Notification& notification) {
  if (w == origin->window()) return false;
  if (notification.id && w->property(kAnswers).toStringList().contains(QString::fromStdString(*notification.id)))
    return true;
  const QString message = notification.message.trimmed();
  if (message.isEmpty()) return false;
  bool found = false;
  visit_own_widgets(w, [&](const QWidget* child) {
    if (found || dynamic_cast<const NotificationArea*>(child)) return false;
    const auto* label = qobject_cast<const QLabel*>(child);
    found = label && label->isVisibleTo(w) && label->text().trimmed() == message;
    return !found;
  });
  return found;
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

// The input a notice is about, marked while the notice stands. It takes the keys as well:
// the mark of a field below a scrolling form's fold is seen only once the form scrolls to it.
void mark_field(const Notification& notification, bool refused) {
  QWidget* field = notification.field.data();
  if (auto* input = dynamic_cast<TextInput*>(field))
    input->set_invalid(refused);
  else if (auto* area = dynamic_cast<TextArea*>(field))
    area->set_invalid(refused);
  else if (auto* select = dynamic_cast<Select*>(field))
    select->set_invalid(refused);
  if (refused && field && field->isVisible() && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
}

// The window's area when it has one: a window without one has raised no notice.
NotificationArea* existing_area(QWidget* window) {
  for (QObject* child : window->window()->children())
    if (auto* area = dynamic_cast<NotificationArea*>(child)) return area;
  return nullptr;
}

}  // namespace

// The notices of one window family, kept by its outermost window in the order they were
// raised, and which window draws each. A notice's time runs here, so that it keeps running
// when the notice is drawn anew in another window. The family watches its own windows only:
// one that hides, is blocked by a modal dialog or comes on show, and the program's focus
// moving to another window, may change where its notices are read.
class FamilyNotices : public QObject {
 public:
  // A window tells of its end before its children go, its dialogs among them: from then on,
  // nothing is drawn anew.
  explicit FamilyNotices(QWidget* root) : QObject(root) {
    connect(root, &QObject::destroyed, this, [this] { ending_ = true; });
    watch(root);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { redraw_soon(); });
  }

  static FamilyNotices* of(QWidget* window) {
    for (QObject* child : outermost_window(window)->children())
      if (auto* family = dynamic_cast<FamilyNotices*>(child)) return family;
    return nullptr;
  }

  // A window of the family drawing notices or raising them: its going out of sight and its end
  // are seen here.
  void watch(QWidget* window) {
    if (std::find(watched_.begin(), watched_.end(), window) != watched_.end()) return;
    watched_.emplace_back(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
  }

  void raise(QWidget* origin, Notification notification) {
    if (ending_) return;
    auto notice = std::make_unique<Notice>();
    notice->origin = origin;
    notice->order = ++last_order_;
    if (notification.duration.count() > 0) {
      notice->expiry = new QTimer(this);
      notice->expiry->setSingleShot(true);
      notice->expiry->setInterval(time_to_read(notification));
      connect(notice->expiry, &QTimer::timeout, this, [this, order = notice->order] { close(order); });
      notice->expiry->start();
    }
    notice->notification = std::move(notification);
    mark_field(notice->notification, true);
    notices_.push_back(std::move(notice));
    draw(*notices_.back(), nullptr);
  }

  std::vector<Toast*> drawn_for(const QWidget* origin) const {
    std::vector<Toast*> out;
    if (ending_) return out;
    for (const auto& n : notices_)
      if (n->origin == origin && n->drawn) out.push_back(n->drawn);
    return out;
  }

  void close(std::uint64_t order) {
    const auto it = at(order);
    if (it == notices_.end()) return;
    const std::unique_ptr<Notice> n = std::move(*it);
    notices_.erase(it);
    mark_field(n->notification, false);
    // Its time may be what closes it.
    if (n->expiry) n->expiry->deleteLater();
    if (Toast* t = n->drawn)
      if (auto* area = dynamic_cast<NotificationArea*>(t->parentWidget())) area->drop(t, true);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (ending_) return false;
    switch (event->type()) {
      // At once: a notice drawn only in a dialog that closed would be gone from sight meanwhile.
      case QEvent::Hide: redraw(static_cast<QWidget*>(watched)); break;
      // A modal dialog is not on show yet as it blocks its window.
      case QEvent::WindowBlocked:
      case QEvent::WindowUnblocked:
      case QEvent::Show: redraw_soon(); break;
      default: break;
    }
    return false;
  }

 private:
  struct Notice {
    QPointer<QWidget> origin;  // the window it was raised for
    Notification notification;
    std::uint64_t order = 0;
    QTimer* expiry = nullptr;  // none: it stays until it is closed
    QPointer<Toast> drawn;     // its drawing, in the window it is read in
  };

  // Where the notice is read now. A window that goes out of sight keeps its own notices,
  // and they stay with it while it is away.
  static QWidget* reading_place(const Notice& n, const QWidget* leaving) {
    QWidget* own = n.origin->window();
    QWidget* drawn_in = n.drawn ? n.drawn->window() : nullptr;
    if (own == leaving) return drawn_in ? drawn_in : own;
    if (drawn_in == own && !own->isVisible()) return own;
    QWidget* over = reading_window(own, leaving, n.notification);
    return over ? over : own;
  }

  // The notice is drawn in the window it is read in, anew if it stood in another one; one
  // that moves runs its time again if the pointer rested on it.
  void draw(Notice& n, const QWidget* leaving) {
    QWidget* target = reading_place(n, leaving);
    if (n.drawn && n.drawn->window() == target) return;
    const bool moving = n.drawn;
    if (Toast* old = n.drawn) {
      n.drawn = nullptr;
      if (auto* area = dynamic_cast<NotificationArea*>(old->parentWidget())) area->drop(old, old->window() != leaving);
    }
    NotificationArea* area = notification_area(target);
    watch(target);
    auto* toast = new Toast(
        n.notification, n.expiry,
        [family = QPointer<FamilyNotices>(this), order = n.order] {
          if (family) family->close(order);
        },
        area);
    toast->order_ = n.order;
    n.drawn = toast;
    if (moving && n.expiry && !n.expiry->isActive()) n.expiry->start();
    area->take(toast);
  }

  // By their order, looked up anew for each: laying out a window runs code of its own, which
  // may raise or close a notice meanwhile.
  void redraw(const QWidget* leaving) {
    if (ending_) return;
    std::vector<std::uint64_t> orders;
    for (const auto& n : notices_) orders.push_back(n->order);
    for (std::uint64_t order : orders)
      if (Notice* n = find(order); n && n->origin) draw(*n, leaving);
  }

  std::vector<std::unique_ptr<Notice>>::iterator at(std::uint64_t order) {
    return std::find_if(notices_.begin(), notices_.end(), [&](const auto& n) { return n->order == order; });
  }

  Notice* find(std::uint64_t order) {
    const auto it = at(order);
    return it == notices_.end() ? nullptr : it->get();
  }

  // Once on the next turn, however many changes come before it.
  void redraw_soon() {
    if (redraw_pending_ || notices_.empty()) return;
    redraw_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      redraw_pending_ = false;
      redraw(nullptr);
    });
  }

  // A window of the family ends: the notices it raised go with it.
  void forget(const QObject* gone) {
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(), [&](const auto& w) { return !w || w == gone; }),
                   watched_.end());
    if (ending_) return;
    for (auto it = notices_.begin(); it != notices_.end();) {
      const Notice& n = **it;
      if (n.origin && n.origin != gone) {
        ++it;
        continue;
      }
      // Its field, if any, goes with the window that raised it.
      if (n.expiry) n.expiry->deleteLater();
      if (Toast* t = n.drawn)
        if (auto* area = dynamic_cast<NotificationArea*>(t->parentWidget())) area->drop(t, false);
      it = notices_.erase(it);
    }
  }

  std::vector<std::unique_ptr<Notice>> notices_;  // oldest first
  std::vector<QPointer<QWidget>> watched_;
  std::uint64_t last_order_ = 0;
  bool redraw_pending_ = false;
  bool ending_ = false;  // the outermost window is being deleted
};

NotificationArea::NotificationArea(QWidget* window) : QWidget(window) {
  install_kit();
  ui::set_element_id(this, kAreaId);
  window->installEventFilter(this);
  FamilyNotices* family = FamilyNotices::of(window);
  if (!family) family = new FamilyNotices(outermost_window(window));
  family->watch(window);
  family_ = family;
  hide();
}

FamilyNotices* NotificationArea::family() const {
  return static_cast<FamilyNotices*>(family_.data());
}

void NotificationArea::push(Notification notification) {
  if (notification.id) dismiss(*notification.id);
  if (FamilyNotices* notices = family()) notices->raise(parentWidget(), std::move(notification));
}

void NotificationArea::take(Toast* toast) {
  const auto at = std::find_if(shown_.begin(), shown_.end(), [&](Toast* t) { return t->order_ > toast->order_; });
  shown_.insert(at, toast);
  toast->show();
  place();
}

void NotificationArea::dismiss(std::string_view id) {
  FamilyNotices* notices = family();
  if (!notices) return;
  for (Toast* t : toasts())
    if (t->notification().id && *t->notification().id == id) notices->close(t->order_);
}

std::vector<Toast*> NotificationArea::toasts() const {
  if (const FamilyNotices* notices = family()) return notices->drawn_for(parentWidget());
  return {};
}

void NotificationArea::drop(Toast* toast, bool fit_now) {
  auto it = std::find(shown_.begin(), shown_.end(), toast);
  if (it == shown_.end()) return;
  shown_.erase(it);
  toast->hide();
  toast->deleteLater();
  if (fit_now)
    place();
  else
    QTimer::singleShot(0, this, [this] { place(); });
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
    if (window) fit_room(0, 0);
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
  const std::optional<int> in_room = fit_room(height, shown_.back()->height());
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
constexpr const char* kToastNewest = "kitToastNewest";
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
  visit_own_widgets(window, [&](QWidget* w) {
    const QVariant marked = w->property(kToastBar);
    if (!marked.isValid()) return true;
    watch(w, watcher);
    if (marked.toInt() == static_cast<int>(edge) && w->isVisibleTo(window))
      out.emplace_back(w->mapTo(window, QPoint(0, 0)), w->size());
    return true;
  });
  return out;
}

// The window's own: a dialog laid into a page as a widget (a preview) keeps its room for
// itself, not for the page's window.
QWidget* room_of(const QWidget* window) {
  for (QObject* child : window->children())
    if (child && child->isWidgetType() && child->property(kToastRoom).toBool()) return static_cast<QWidget*>(child);
  return nullptr;
}

// Bars that touch, or nearly, make one band along the edge; a bar further in is not on it.
constexpr double kBandSlackRem = 0.5;

}  // namespace

void mark_toast_bar(QWidget* bar, ToastBar edge) {
  bar->setProperty(kToastBar, static_cast<int>(edge));
}

int newest_notice_room(const QWidget* window) {
  const QWidget* room = room_of(window);
  return room && room->isVisibleTo(window) ? room->property(kToastNewest).toInt() : 0;
}

void mark_toast_room(QWidget* room) {
  room->setProperty(kToastRoom, true);
  room->setFixedHeight(0);
}

// Below the bars inside the window; a window with a room for its notices grows downwards to
// hold them as far as the screen goes: past its bottom edge the window manager would push the
// window up under the pointer, so the older notices wait there too.
int NotificationArea::free_height() {
  QWidget* window = parentWidget();
  const int gaps = 2 * kit_style().px(0.5);
  if (QWidget* room = room_of(window); room && room->isVisibleTo(window)) {
    const QScreen* screen = window->isWindow() ? window->screen() : nullptr;
    if (!screen) return std::numeric_limits<int>::max();
    const int room_top = window->mapToGlobal(QPoint(0, window->height() - room->minimumHeight())).y();
    return screen->availableGeometry().bottom() + 1 - room_top - gaps;
  }
  return window->height() - ceiling() - gaps;
}

// The room takes the toasts' height and the window as much again, all in one step, so that
// what stands above the room keeps its size (its place is the window's to keep). The layout
// learns the room's new height before the window's: it would not let the window shrink
// below its old least size.
std::optional<int> NotificationArea::fit_room(int height, int newest) {
  QWidget* window = parentWidget();
  QWidget* room = room_of(window);
  if (!room || !room->isVisibleTo(window)) return std::nullopt;
  const int gap = kit_style().px(0.5);
  room->setProperty(kToastNewest, newest > 0 ? newest + 2 * gap : 0);
  const int wanted = height > 0 ? height + 2 * gap : 0;
  if (const int before = room->minimumHeight(); before != wanted && !fitting_) {
    fitting_ = true;
    room->setFixedHeight(wanted);
    if (QLayout* layout = window->layout(); layout && window->isWindow()) {
      // Measured first: the layout grows a window smaller than its new least size itself.
      const int target = window->height() - before + wanted;
      // A room that shrinks leaves the window taller than its content for a moment: a scrolled
      // form would give up what it had scrolled, and its fields would move.
      std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
      for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
        if (area->window() == window)
          scrolled.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
      layout->activate();
      window->resize(window->width(), target);
      for (const auto& [bar, value] : scrolled)
        if (bar) bar->setValue(value);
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

void mark_answering(QWidget* dialog, std::string_view id) {
  QStringList answered = dialog->property(kAnswers).toStringList();
  answered << QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
  dialog->setProperty(kAnswers, answered);
}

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

std::vector<QPointer<Toast>> form_errors(QWidget* window) {
  std::vector<QPointer<Toast>> out;
  if (NotificationArea* area = existing_area(window))
    for (Toast* t : area->toasts())
      if (t->notification().id && *t->notification().id == kFormErrorId) out.emplace_back(t);
  return out;
}

}  // namespace korvane::shared
