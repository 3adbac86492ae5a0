#include "terminal/qt/recording_badge.h"

#include <QEvent>
#include <QScrollBar>

#include "i18n/i18n.h"
#include "terminal/qt/terminal_view.h"

namespace korvane::terminal {
namespace {

constexpr int kMargin = 6;

}  // namespace

RecordingBadge::RecordingBadge(std::string_view element_id, TerminalView* view)
    : shared::Badge(element_id, i18n::localize("terminal.recording.badge"), shared::BadgeVariant::Danger, view),
      view_(view) {
  view->installEventFilter(this);
  hide();
  follow();
}

void RecordingBadge::follow() {
  const auto& path = view_->engine().recording_path();
  if (path == shown_) return;
  shown_ = path;
  if (!path) {
    hide();
    return;
  }
  set_text(i18n::localize("terminal.recording.badge"));
  setToolTip(i18n::localize("terminal.recording.file", {{"path", *path}}));
  place();
  show();
  raise();
}

void RecordingBadge::place() {
  adjustSize();
  int right = view_->width() - kMargin;
  // Keep clear of the view's scrollbar.
  if (auto* bar = view_->findChild<QScrollBar*>(); bar && bar->isVisible()) right -= bar->width();
  move(std::max(0, right - width()), kMargin);
}

bool RecordingBadge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::Resize && isVisible()) place();
    // A repaint follows every start and stop; the badge is changed after it, not inside it.
    if (event->type() == QEvent::Paint && view_->engine().recording_path() != shown_)
      QMetaObject::invokeMethod(
          this, [this] { follow(); }, Qt::QueuedConnection);
  }
  return shared::Badge::eventFilter(watched, event);
}

}  // namespace korvane::terminal
