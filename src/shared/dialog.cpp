#include "shared/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVariant>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/keys_order.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::shared {

DialogFooter::DialogFooter(std::string_view confirm_id, const QString& confirm_label, QWidget* parent)
    : QWidget(parent) {
  install_kit();
  ui::set_element_id(this, "dialog-footer");
  set_block(this, "dialog-footer");
  setAttribute(Qt::WA_StyledBackground);
  const auto& style = kit_style();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(style.px(1.25), style.px(0.75), style.px(1.25), style.px(0.75));
  row->setSpacing(style.px(0.5));
  row->addStretch(1);
  cancel_ = new Button("close", i18n::localize("common.cancel"), ButtonVariant::Outline, this);
  confirm_ = new Button(confirm_id, confirm_label, ButtonVariant::Primary, this);
  row->addWidget(cancel_);
  row->addWidget(confirm_);
}

void DialogFooter::add_button(Button* button) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->insertWidget(row->indexOf(confirm_), button);
  order_keys();
}

void DialogFooter::add_leading_button(Button* button) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->insertWidget(row->indexOf(cancel_), button);
  order_keys();
}

// Qt drops the Tab order set while the footer had no window of its own, so the order is set
// again once the footer is in its dialog.
bool DialogFooter::event(QEvent* event) {
  const bool done = QWidget::event(event);
  if (event->type() == QEvent::ParentChange) order_keys();
  return done;
}

// A button put into the row lands at the end of the window's keys order, behind the
// buttons drawn after it; Tab walks the row as it is drawn.
void DialogFooter::order_keys() {
  QList<QWidget*> drawn;
  for (int i = 0; i < layout()->count(); ++i)
    if (QWidget* w = layout()->itemAt(i)->widget()) drawn.append(w);
  keys_in_row(this, drawn);
}

DialogFooter* build_dialog_footer(std::string_view confirm_id, const QString& confirm_label) {
  return new DialogFooter(confirm_id, confirm_label);
}

namespace {

// The window under an open dialog, dimmed while the dialog is up; it follows the window's
// size, and the dialog stays centred over the window as it moves or changes size.
class DialogScrim : public QWidget {
 public:
  DialogScrim(QWidget* host, Dialog* dialog) : QWidget(host), dialog_(dialog) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 72);"));
    setGeometry(host->rect());
    host->installEventFilter(this);
    show();
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<Dialog> dialog_;
};

// The height the dialog's notices take at its bottom edge; 0 while none shows.
int notices_height(const QWidget* dialog) {
  const auto* room = dialog->findChild<const QWidget*>(QStringLiteral("dialog-notices"), Qt::FindDirectChildrenOnly);
  return room ? room->minimumHeight() : 0;
}

// Below a dialog, the screen keeps this much room for the notices that hang from its footer
// (two of a title and three lines, with their gaps): near the screen's bottom edge they could
// not grow it downwards, and it would be squeezed, or the window manager would push it up
// under the pointer to keep it on the screen.
constexpr double kNoticeRoomRem = 13;

// Below a dialog that grows where it stands, the screen keeps room for the newest notice, or
// while none shows for one of a title and three lines with its gaps: the first notice to come
// then hangs below it, and nothing moves from under the pointer.
constexpr double kNewestNoticeRoomRem = kNoticeRoomRem / 2;

int kept_below(int notices) {
  return std::max(notices, kit_style().px(kNewestNoticeRoomRem));
}

QRect screen_area(const QWidget* widget) {
  const QScreen* screen = widget->screen();
  return screen ? screen->availableGeometry() : QRect();
}

// Where the dialog was last placed, read back when it is to stay there.
constexpr char kPlacedAt[] = "korvane-placed-at";

enum class Placing { Centre, Stay };

// Centred over the window it belongs to and kept inside it where it fits, with room below it
// on the screen for its notices. Its notices hang below and do not count, so that one coming or
// going moves nothing of the dialog. With `Stay`, a dialog that grew or shrank from its own
// content keeps where it was last placed, so that what the user just clicked (an Advanced
// toggle, a Refresh button) does not move from under the pointer: the notices' room below
// gives way first, their older ones then wait out of sight, and only a dialog that would
// leave the screen's bottom less the room of its newest notice moves up, by the least that
// keeps that room: a notice that hung below the screen's edge would go unread, and one that
// came later would move the dialog.
// Sideways it keeps inside its window either way.
void place_over(Dialog* dialog, const QWidget* host, Placing placing = Placing::Centre) {
  const QRect area = host->geometry();
  QRect frame(QPoint(), QSize(dialog->width(), dialog->own_height()));
  const QVariant placed = dialog->property(kPlacedAt);
  const bool stay = placing == Placing::Stay && placed.isValid();
  const QRect screen = screen_area(host);
  const int newest = newest_notice_room(dialog);
  if (stay)
    frame.moveTopLeft(placed.toPoint());
  else
    frame.moveCenter(area.center());
  frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
  if (stay) {
    if (!screen.isEmpty())
      frame.moveTop(
          std::max(screen.top(), std::min(frame.top(), screen.bottom() - frame.height() - kept_below(newest) + 1)));
  } else {
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
    if (!screen.isEmpty()) {
      frame.moveBottom(std::min(frame.bottom(), screen.bottom() - std::max(newest, kit_style().px(kNoticeRoomRem))));
      frame.moveTop(std::max(frame.top(), screen.top()));
    }
  }
  dialog->setProperty(kPlacedAt, frame.topLeft());
  dialog->move(frame.topLeft());
}

// The window it dims activated (clicked while the dialog stands): the keys go back to the
// dialog, or typing would go nowhere until the dialog is clicked. On the next turn: the
// window may be activated as the dialog itself goes.
void give_keys_back(QObject* context, const QPointer<Dialog>& dialog) {
  QTimer::singleShot(0, context, [dialog] {
    if (Dialog* const d = dialog.data(); d && d->isVisible() && !d->isActiveWindow()) {
      d->raise();
      d->activateWindow();
    }
  });
}

bool DialogScrim::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::WindowActivate && !dialog_.isNull())
    give_keys_back(this, dialog_);
  if (watched != parentWidget() || (event->type() != QEvent::Resize && event->type() != QEvent::Move)) return false;
  setGeometry(parentWidget()->rect());
  if (Dialog* const dialog = dialog_.data(); dialog && dialog->isVisible()) place_over(dialog, parentWidget());
  return false;
}

// Each layout inside the dialog, the deepest first: a section shown or hidden far down is
// then measured at once, not only after the layout requests between have been delivered,
// whose order against a queued fit the dialog cannot know.
void settle_layouts(QWidget* dialog) {
  const auto inner = dialog->findChildren<QWidget*>();
  for (auto it = inner.rbegin(); it != inner.rend(); ++it)
    if (QLayout* layout = (*it)->layout(); layout && (*it)->window() == dialog && (*it)->isVisibleTo(dialog))
      layout->activate();
  if (QLayout* layout = dialog->layout()) layout->activate();
}

}  // namespace

Dialog::Dialog(std::string_view element_id, const QString& title, QWidget* parent) : QDialog(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitDialog", true);
  // Drawn inside the window it belongs to, with the kit's own title and close control: no
  // frame, title bar, minimise or maximise of the window manager's.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  setWindowTitle(title);
  const auto& style = kit_style();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The heading holds the close control: the dialog's own notices stand below it.
  auto* heading = new QWidget(this);
  mark_toast_bar(heading, ToastBar::Top);
  auto* header = new QHBoxLayout(heading);
  header->setContentsMargins(style.px(1.25), style.px(1), style.px(0.75), 0);
  // A title that names something long (a file, a host) is cut in its middle, where names that
  // differ only at their end stay apart; the whole of it is the cut title's tooltip.
  title_ = new ElidedLabel("dialog-title", title, this);
  title_->set_elide_mode(Qt::ElideMiddle);
  // Read as a label's text too, whole, though only the cut line is drawn.
  title_->setText(title);
  // As wide as it asks while the dialog may grow, cut only past that.
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  set_text_size(title_, "title");
  header->addWidget(title_, 1);
  auto* close = new CloseButton("dialog-close", i18n::localize("common.close"), this);
  close->setFocusPolicy(Qt::NoFocus);
  connect(close, &QToolButton::clicked, this, [this] { cancel(); });
  header->addWidget(close, 0, Qt::AlignTop);
  outer->addWidget(heading);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(style.px(1.25), style.px(0.5), style.px(1.25), style.px(1.25));
  body_->setSpacing(style.px(0.75));
  outer->addLayout(body_, 1);
  // The dialog's notices stand in a room of their own below everything else, which the dialog
  // grows downwards to hold: over the form they would cover its fields, and a room anywhere
  // above the footer's bottom would move or squeeze what lies under the pointer.
  notices_ = new QWidget(this);
  ui::set_element_id(notices_, "dialog-notices");
  mark_toast_room(notices_);
  outer->addWidget(notices_);
  setMinimumWidth(style.px(26));
}

void Dialog::set_title(const QString& title) {
  setWindowTitle(title);
  title_->set_full_text(title);
  title_->setText(title);
}

void Dialog::set_description(const QString& text) {
  if (!description_) {
    description_ = wrapped_label(QString(), this);
    ui::set_element_id(description_, "dialog-description");
    set_tone(description_, "muted");
    body_->insertWidget(0, description_);
  }
  description_->setText(text);
}

void Dialog::set_title_block(QWidget* block) {
  auto* header = static_cast<QHBoxLayout*>(title_->parentWidget()->layout());
  title_->hide();
  header->insertWidget(header->indexOf(title_) + 1, block, 1);
  block->show();
}

void Dialog::set_content(QWidget* content) {
  if (content_) delete content_;
  content_ = content;
  if (content->parentWidget() != this) content->setParent(this);
  body_->addWidget(content, 1);
}

void Dialog::set_footer(DialogFooter* footer) {
  footer_ = footer;
  footer->setParent(this);
  auto* outer = static_cast<QVBoxLayout*>(layout());
  outer->insertWidget(outer->indexOf(notices_), footer);
  // Enter anywhere in the dialog presses the primary button.
  footer->confirm_button()->setDefault(true);
  connect(footer->cancel_button(), &QPushButton::clicked, this, [this] { cancel(); });
  connect(footer->confirm_button(), &QPushButton::clicked, this, [this] { confirm(); });
}

void Dialog::make_enter_decline() {
  if (!footer_) return;
  enter_declines_ = true;
  Button* confirm = footer_->confirm_button();
  // A dialog's button presses on Enter while it has the focus unless told otherwise.
  confirm->setDefault(false);
  confirm->setAutoDefault(false);
  footer_->cancel_button()->setDefault(true);
  // Outlined, as the Cancel beside it: a secondary fill is the footer's own colour.
  if (confirm->variant() == ButtonVariant::Primary) confirm->set_variant(ButtonVariant::Outline);
  if (isVisible()) footer_->cancel_button()->setFocus(Qt::OtherFocusReason);
}

void Dialog::on_confirm(std::function<bool()> handler) {
  on_confirm_ = std::move(handler);
}
void Dialog::on_cancel(std::function<void()> handler) {
  on_cancel_ = std::move(handler);
}

void Dialog::confirm() {
  if (outcome_ != Outcome::Open) return;
  // The window the form reports in outlives a handler that closes the dialog.
  const QPointer<QWidget> window = parentWidget() ? parentWidget() : this;
  const auto reported = form_errors(window);
  if (on_confirm_ && !on_confirm_()) {
    // An error the commit did not raise anew was answered: the form passed its checks this time.
    std::vector<QPointer<Toast>> now;
    if (window) now = form_errors(window);
    const bool stale = !now.empty() && std::all_of(now.begin(), now.end(), [&](const QPointer<Toast>& t) {
      return std::any_of(reported.begin(), reported.end(), [&](const QPointer<Toast>& r) { return r && r == t; });
    });
    if (stale) update_window_notifications(window);
    return;
  }
  finish(Outcome::Confirmed);
}

namespace {

constexpr char kFieldWatched[] = "kitDialogFieldWatched";

}  // namespace

void Dialog::drop_form_error() {
  update_window_notifications(this);
  if (parentWidget()) update_window_notifications(parentWidget());
}

// Only what the user changes counts: a form that fills a field itself has answered nothing.
void Dialog::watch_fields() {
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w->window() != this || w->property(kFieldWatched).toBool()) continue;
    w->setProperty(kFieldWatched, true);
    const auto drop = [this] { drop_form_error(); };
    const auto drop_when_focused = [this, w] {
      if (w->hasFocus()) drop_form_error();
    };
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      connect(line, &QLineEdit::textEdited, this, drop);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
      connect(area, &QPlainTextEdit::textChanged, this, drop_when_focused);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      connect(combo, &QComboBox::activated, this, drop);
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(w)) {
      connect(number, &QDoubleSpinBox::valueChanged, this, drop_when_focused);
    } else if (auto* whole = qobject_cast<QSpinBox*>(w)) {
      connect(whole, &QSpinBox::valueChanged, this, drop_when_focused);
    } else if (auto* check = qobject_cast<QAbstractButton*>(w);
               check && check->isCheckable() && !qobject_cast<QPushButton*>(w) && !qobject_cast<QToolButton*>(w)) {
      // A box or a card the user ticks; a push button, the eye of a password among them, is no field.
      connect(check, &QAbstractButton::clicked, this, drop);
    }
  }
}

void Dialog::set_close_guard(std::function<bool()> may_close) {
  may_close_ = std::move(may_close);
}

void Dialog::cancel() {
  if (outcome_ != Outcome::Open) return;
  if (may_close_ && !may_close_()) return;
  cancel_unguarded();
}

void Dialog::cancel_unguarded() {
  if (outcome_ != Outcome::Open) return;
  if (on_cancel_) on_cancel_();
  finish(Outcome::Cancelled);
}

void Dialog::reject() {
  cancel();
}

void Dialog::finish(Outcome outcome) {
  outcome_ = outcome;
  if (parentWidget()) update_window_notifications(parentWidget());
  QDialog::done(outcome == Outcome::Confirmed ? QDialog::Accepted : QDialog::Rejected);
}

void Dialog::hideEvent(QHideEvent* event) {
  if (scrim_) scrim_->deleteLater();
  scrim_ = nullptr;
  QDialog::hideEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    if (!enter_declines_) confirm();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Only a dialog that is a window of its own dims and is placed over its window; one laid
// into a page as a widget (a preview) is neither.
QWidget* Dialog::host_window() const {
  return isWindow() && parentWidget() ? parentWidget()->window() : nullptr;
}

// Placed before it is shown: one moved while it is being shown is drawn where it was sent,
// yet on some X11 window managers the toolkit keeps the place it had, and the dialog's
// popups (a select's list, a menu) open away from it.
void Dialog::setVisible(bool visible) {
  if (QWidget* host = visible && !isVisible() ? host_window() : nullptr) {
    take_back_lent_heights();
    resize(fitted_size());
    room_seen_ = notices_height(this);
    own_height_ = height() - room_seen_;
    place_over(this, host);
  }
  QDialog::setVisible(visible);
}

int Dialog::own_height() const {
  return own_height_ >= 0 ? own_height_ : height() - notices_height(this);
}

int Dialog::tallest_in_place() const {
  const QWidget* host = host_window();
  const QVariant placed = property(kPlacedAt);
  const QRect screen = host ? screen_area(host) : QRect();
  if (!isVisible() || !placed.isValid() || screen.isEmpty()) return QWIDGETSIZE_MAX;
  return screen.bottom() + 1 - kept_below(notices_height(this)) - placed.toPoint().y();
}

namespace {

// The dialog's scrolling forms, the outermost ones: a form inside another scrolls with it.
std::vector<QScrollArea*> outer_scroll_areas(QWidget* dialog) {
  std::vector<QScrollArea*> out;
  for (QScrollArea* area : dialog->findChildren<QScrollArea*>()) {
    if (area->window() != dialog || !area->isVisibleTo(dialog)) continue;
    bool inner = false;
    for (const QWidget* p = area->parentWidget(); p && p != dialog && !inner; p = p->parentWidget())
      inner = qobject_cast<const QScrollArea*>(p) != nullptr;
    if (!inner) out.push_back(area);
  }
  return out;
}

// How much of their height the dialog's scrolling forms can give up, down to their least
// height, without pressing anything together: their content scrolls instead.
int scroll_slack(QWidget* dialog) {
  int slack = 0;
  for (const QScrollArea* area : outer_scroll_areas(dialog)) {
    const int least = std::max(area->minimumHeight(), area->minimumSizeHint().height());
    slack += std::max(0, std::min(area->sizeHint().height(), area->maximumHeight()) - least);
  }
  return slack;
}

}  // namespace

// A notice taller than the room the screen leaves below the dialog, once the dialog has moved
// up to the screen's top: its forms give up what they can scroll of their height, below the
// least their dialog asked of them too, so that the footer and the notice stay on the screen
// and no field is pressed together; they take it back as the notice goes.
void Dialog::make_room_for_newest_notice() {
  const QWidget* host = host_window();
  const QRect screen = host ? screen_area(host) : QRect();
  if (screen.isEmpty()) return;
  const int wanted = own_height_ + given_to_notices_;
  int owed = std::max(0, wanted - (screen.height() - newest_notice_room(this)));
  given_to_notices_ = 0;
  for (QScrollArea* area : outer_scroll_areas(this)) {
    auto lent = std::find_if(lent_.begin(), lent_.end(), [&](const LentHeight& l) { return l.area == area; });
    if (lent == lent_.end()) lent = lent_.insert(lent_.end(), {area, area->minimumHeight(), 0});
    const int full = area->height() + lent->given;
    lent->given = std::min(owed, std::max(0, full - area->minimumSizeHint().height()));
    owed -= lent->given;
    given_to_notices_ += lent->given;
    area->setMinimumHeight(std::min(lent->least, full - lent->given));
  }
  own_height_ = wanted - given_to_notices_;
  if (QLayout* content = layout()) content->activate();
}

// What the forms lent to a notice is theirs again, as the dialog is fitted anew.
void Dialog::take_back_lent_heights() {
  for (const LentHeight& lent : lent_)
    if (lent.area) lent.area->setMinimumHeight(lent.least);
  lent_.clear();
  given_to_notices_ = 0;
}

// The notices' room changes the dialog's height in steps: its layout first takes the room's
// new least height, then the room's own fit adds the rest, and the window system tells of
// each size again later. What stands above the room keeps its height and place throughout;
// once the steps are done the dialog is its own height plus the room, whatever height a
// step read in passing. Any other change of size is the dialog's own.
void Dialog::follow_resize(bool spontaneous) {
  const int room = notices_height(this);
  if (room != room_seen_) {
    const int before = room_seen_;
    room_seen_ = room;
    // A most height the dialog keeps (a share of its window) bounds what stands above the room.
    if (const int most = maximumHeight(); most < QWIDGETSIZE_MAX) setMaximumHeight(most - before + room);
    if (!room_fit_queued_) {
      room_fit_queued_ = true;
      QTimer::singleShot(0, this, [this] {
        room_fit_queued_ = false;
        if (!isVisible()) return;
        make_room_for_newest_notice();
        if (height() != own_height_ + room_seen_) resize(width(), own_height_ + room_seen_);
        // Back where it stood, should the window manager have moved it to keep the room on the screen.
        if (QWidget* host = host_window()) place_over(this, host, Placing::Stay);
      });
    }
    return;
  }
  if (spontaneous || room_fit_queued_) return;
  own_height_ = height() - room;
  if (QWidget* host = host_window()) place_over(this, host, Placing::Stay);
}

// Once now, and again when the change has reached this dialog's own layout: a section shown
// or hidden deep inside is measured only as the layouts between are redone.
void Dialog::fit_to_content() {
  fit_wanted_ = true;
  fit_now();
}

// As wide as the toolkit's own fit makes it (at most two thirds of the screen's width), and
// as tall as its content wants at that width. Capping the height at two thirds of the screen,
// or at the owning window's height, would squeeze the fields while the screen has room. The
// screen caps it. A dialog whose form can scroll also stops short of the room kept below it
// for notices, so that two notices stay readable; one that cannot scroll keeps its height,
// up to the screen's. On show it grows from where it stands, so that what the user clicked
// stays under the pointer: down to the screen's bottom less the room its newest notice takes,
// no taller than it may open, and past that only by what cannot scroll (placing it then moves
// it up by the least that keeps it on the screen). Growing never narrows it nor makes it
// shorter than it is.
QSize Dialog::fitted_size() {
  QLayout* const content = layout();
  if (!content) return size();
  // Before its first showing the kit's sheet has not sized its texts and paddings yet.
  ensurePolished();
  // A scroll area does not tell its layout that its content's height changed (a section
  // opened inside a scrolling form): the layout would keep the height it read before. Told
  // before the layouts settle, so that the dialog's own layout then forgets what each of its
  // inner layouts read too, the body's that holds the form among them.
  for (QScrollArea* area : findChildren<QScrollArea*>())
    if (area->window() == this) area->updateGeometry();
  settle_layouts(this);
  const int room = notices_height(this);
  // The screen of the window it stands over: before its first showing its own is the first one.
  const QWidget* host = host_window();
  const QRect screen = screen_area(host ? host : this);
  int wide = std::max(sizeHint().width(), minimumWidth());
  if (!screen.isEmpty()) wide = std::max(minimumWidth(), std::min(wide, screen.width() * 2 / 3));
  const QVariant placed = property(kPlacedAt);
  const bool shown = isVisible() && host && placed.isValid();
  if (shown) wide = std::max(wide, width());
  int own = (content->hasHeightForWidth() ? content->totalHeightForWidth(wide) : sizeHint().height()) - room;
  if (!screen.isEmpty()) {
    int below = screen.height() - kit_style().px(kNoticeRoomRem);
    if (shown) below = std::max(std::min(below, tallest_in_place()), own_height());
    own = std::min(own, std::max(below, own - scroll_slack(this)));
    own = std::min(own, screen.height());
  }
  return {wide, own + room};
}

void Dialog::fit_now() {
  if (!layout()) return;
  take_back_lent_heights();
  resize(fitted_size());
  const int room = notices_height(this);
  own_height_ = height() - room;
  room_seen_ = room;
  if (isVisible()) {
    make_room_for_newest_notice();
    if (height() != own_height_ + room) resize(width(), own_height_ + room);
  }
  if (QWidget* host = host_window(); host && isVisible()) place_over(this, host, Placing::Stay);
}

void Dialog::grow_keeping_footer(int was) {
  QLayout* const content = layout();
  if (!content) return;
  // Showing what grew may already have grown the dialog downwards: that counts too.
  const int before = was >= 0 ? was : height();
  settle_layouts(this);
  const int wanted =
      std::max(height(), content->hasHeightForWidth() ? content->totalHeightForWidth(width()) : sizeHint().height());
  const int grown = wanted - before;
  if (grown <= 0) return;
  QWidget* const host = host_window();
  const QVariant placed = property(kPlacedAt);
  const bool shown = host && isVisible() && placed.isValid();
  if (shown) {
    // Its top goes up by what it grows: placing it again after the resize keeps that place.
    QPoint top = placed.toPoint();
    const QRect screen = screen_area(host);
    top.setY(screen.isEmpty() ? top.y() - grown : std::max(screen.top(), top.y() - grown));
    setProperty(kPlacedAt, top);
  }
  resize(width(), wanted);
  own_height_ = height() - notices_height(this);
  room_seen_ = notices_height(this);
  if (shown) place_over(this, host, Placing::Stay);
}

bool Dialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // A field shown later (a section opened) is laid out first.
  if (event->type() == QEvent::LayoutRequest) watch_fields();
  if (event->type() == QEvent::LayoutRequest && fit_wanted_) {
    fit_wanted_ = false;
    fit_now();
  }
  if (event->type() == QEvent::Resize && isVisible()) follow_resize(event->spontaneous());
  return handled;
}

void Dialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (QWidget* host = host_window(); host && !scrim_) scrim_ = new DialogScrim(host, this);
  watch_fields();
  // The first field takes the keys; a prompt without fields starts on its primary button.
  if (content_) {
    for (auto* w : content_->findChildren<QWidget*>()) {
      if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(this)) {
        w->setFocus(Qt::TabFocusReason);
        return;
      }
    }
  }
  if (footer_) (enter_declines_ ? footer_->cancel_button() : footer_->confirm_button())->setFocus(Qt::TabFocusReason);
}

Dialog* open_confirm_dialog(const QString& title, const std::optional<QString>& description,
                            const QString& confirm_label, std::function<void()> on_confirm, QWidget* parent) {
  auto* dialog = new Dialog("confirm-dialog", title, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (description && !description->isEmpty()) dialog->set_description(*description);
  auto* footer = build_dialog_footer("confirm", confirm_label);
  footer->confirm_button()->set_variant(ButtonVariant::Danger);
  dialog->set_footer(footer);
  dialog->on_confirm([run = std::move(on_confirm)] {
    if (run) run();
    return true;
  });
  dialog->open();
  return dialog;
}

Dialog* confirm_delete(const QString& name, const std::optional<QString>& effect, std::function<void()> on_confirm,
                       QWidget* parent) {
  const QByteArray utf8 = name.toUtf8();
  const QString title = i18n::localize("common.delete_title", {{"name", std::string_view(utf8.data(), utf8.size())}});
  return open_confirm_dialog(title, effect, i18n::localize("common.delete"), std::move(on_confirm), parent);
}

Dialog* open_rename_tab_dialog(const QString& current_name, const QString& default_title,
                               std::function<void(const QString&)> on_rename, QWidget* parent) {
  auto* dialog = new Dialog("rename-tab-dialog", i18n::localize("shared.rename_tab.title"), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kit_style().px(0.375));
  auto* label = plain_label(i18n::localize("shared.rename_tab.name"), content);
  set_text_size(label, "small");
  auto* input = new TextInput("rename-tab-input", default_title, content);
  input->setText(current_name);
  input->selectAll();
  label->setBuddy(input);
  const QByteArray title = default_title.toUtf8();
  auto* hint = plain_label(
      i18n::localize("shared.rename_tab.default", {{"title", std::string_view(title.data(), title.size())}}), content);
  set_text_size(hint, "xsmall");
  set_tone(hint, "muted");
  hint->setWordWrap(true);
  column->addWidget(label);
  column->addWidget(input);
  column->addWidget(hint);
  dialog->set_content(content);
  dialog->set_footer(build_dialog_footer("commit", i18n::localize("common.save")));
  dialog->on_confirm([input, run = std::move(on_rename)] {
    if (run) run(input->text().trimmed());
    return true;
  });
  dialog->open();
  return dialog;
}

}  // namespace korvane::shared
