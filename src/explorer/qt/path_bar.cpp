/*
 * Shows a folder's path as a row of buttons that adapts to the width. set_path builds the buttons,
 * fit hides middle parts behind the "…" button, elide_last shortens the last part and light sets
 * the tones. That order matters, because each step works on what the one before left visible.
 * Clicks leave through the optional callbacks on_choose and on_open_directory.
 */
#include "explorer/qt/path_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>

#include "explorer/formats.h"
#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

PathBar::PathBar(bool remote, QWidget* parent) : QWidget(parent), remote_(remote) {
  ui::set_element_id(this, remote ? "remote-path" : "local-path");
  setAccessibleName(i18n::localize(remote ? "explorer.path.remote" : "explorer.path.local"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(6, 2, 6, 2);
  parts_ = new QWidget(this);
  ui::set_element_id(parts_, "path-parts");
  row_ = new QHBoxLayout(parts_);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  outer->addWidget(parts_, 1);
  // The width hint is ignored, so a long path cannot force the pane wider.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QToolButton* PathBar::add_part(const QString& label) {
  auto* b = new QToolButton(parts_);
  b->setText(label);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setFocusPolicy(Qt::TabFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->installEventFilter(this);
  row_->addWidget(b);
  return b;
}

void PathBar::set_path(const std::string& path) {
  auto next = path_ancestors(path, remote_);
  if (next == ancestors_ && (!buttons_.empty() || next.empty())) return;
  ancestors_ = std::move(next);
  hovered_.reset();
  // Deletion is deferred because a click on one of these buttons may be what led here. Deleting
  // the layout items below does not delete the buttons.
  for (auto* b : buttons_) b->deleteLater();
  if (more_) more_->deleteLater();
  buttons_.clear();
  more_ = nullptr;
  while (row_->count()) delete row_->takeAt(0);
  // Both sides are POSIX paths here, this computer's as well as the host's.
  const QString separator = QStringLiteral("/");
  for (std::size_t i = 0; i < ancestors_.size(); ++i) {
    const auto& a = ancestors_[i];
    const QString label = QString::fromUtf8(shown_text(a.label));
    auto* b = add_part(i == 0 ? label : label + separator);
    // The full label is kept apart, since elide_last overwrites the button's text.
    b->setProperty("label", b->text());
    ui::set_element_id(b, "path:" + a.path);
    b->setProperty("path", QString::fromUtf8(a.path));
    b->setToolTip(QString::fromUtf8(shown_text(a.path)));
    const bool last = i + 1 == ancestors_.size();
    // The last part is the folder already shown, so it asks to open a directory instead of
    // navigating. The path is copied because ancestors_ is replaced later.
    connect(b, &QToolButton::clicked, this, [this, last, target = a.path] {
      if (last) {
        if (on_open_directory) on_open_directory();
      } else if (on_choose) {
        on_choose(target);
      }
    });
    buttons_.push_back(b);
    // The "…" stands right after the first part.
    if (i == 0) {
      // Made with the first part, so more_ exists whenever buttons_ is not empty, which fit relies
      // on. Its target is read at the click, as fit changes it.
      more_ = add_part(QStringLiteral("\u2026") + separator);
      ui::set_element_id(more_, "path-more");
      more_->setToolTip(i18n::localize("explorer.path.hidden_parts"));
      connect(more_, &QToolButton::clicked, this, [this] {
        if (on_choose && !more_target_.empty()) on_choose(more_target_);
      });
    }
  }
  row_->addStretch(1);
  fit();
}

void PathBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void PathBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // Clicks on a part never get here: this is the empty strip beside them.
  if (event->button() == Qt::LeftButton && on_open_directory) on_open_directory();
}

void PathBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) light();
}

bool PathBar::eventFilter(QObject* watched, QEvent* event) {
  auto* b = qobject_cast<QToolButton*>(watched);
  if (b && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const std::string path = b == more_ ? more_target_ : b->property("path").toString().toStdString();
    // Leave clears the hover only if it is still this button's, so an Enter on the next part that
    // came first is kept.
    if (event->type() == QEvent::Enter)
      hovered_ = path;
    else if (hovered_ == path)
      hovered_.reset();
    light();
  }
  return QWidget::eventFilter(watched, event);
}

void PathBar::fit() {
  if (buttons_.empty()) return;
  std::vector<float> widths;
  for (auto* b : buttons_) {
    // Full labels go back before measuring, or an earlier elision would make the part seem
    // narrower.
    b->setText(b->property("label").toString());
    widths.push_back(float(b->sizeHint().width()));
  }
  // Before the first layout parts_ may have no width, and the bar's own stands in.
  const int room = parts_->width() > 0 ? parts_->width() : width();
  const std::size_t first_tail = path_bar_first_tail(widths, float(more_->sizeHint().width()), float(room) - 1);
  more_->setVisible(first_tail > 0);
  // The "…" leads to the deepest hidden folder: with first_tail 3, parts 1 and 2 are hidden and it
  // opens ancestors_[2].
  more_target_ = first_tail > 0 ? ancestors_[first_tail - 1].path : std::string();
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setVisible(first_tail == 0 || i == 0 || i >= first_tail);
  elide_last(room - 1);
  light();
}

// What stays too wide after the shortening is taken from the end of the folder shown.
void PathBar::elide_last(int room) {
  auto* last = buttons_.back();
  int others = 0;
  // isHidden() tells what fit chose even while the bar itself is not on screen, when isVisible()
  // would be false for all.
  for (auto* b : buttons_)
    if (b != last && !b->isHidden()) others += b->sizeHint().width();
  if (more_ && !more_->isHidden()) others += more_->sizeHint().width();
  const QString label = last->property("label").toString();
  const int padding = last->sizeHint().width() - last->fontMetrics().horizontalAdvance(label);
  // With room 200, others 150 and padding 10, the text gets 40 pixels.
  const int left = std::max(0, room - others - padding);
  last->setText(last->fontMetrics().elidedText(label, Qt::ElideRight, left));
}

// Lit: the folder shown, and up to the part under the mouse; nothing while the bar is off.
void PathBar::light() {
  std::vector<QToolButton*> shown_parts;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (!buttons_[i]->isHidden()) shown_parts.push_back(buttons_[i]);
    if (i == 0 && more_ && !more_->isHidden()) shown_parts.push_back(more_);
  }
  std::optional<std::size_t> hover;
  for (std::size_t i = 0; hovered_ && i < shown_parts.size() && !hover; ++i) {
    const std::string path =
        shown_parts[i] == more_ ? more_target_ : shown_parts[i]->property("path").toString().toStdString();
    if (path == *hovered_) hover = i;
  }
  for (std::size_t i = 0; i < shown_parts.size(); ++i) {
    // With four parts shown and the mouse on the second, the first, second and fourth are lit.
    const bool lit = isEnabled() && (i + 1 == shown_parts.size() || (hover && i <= *hover));
    // A new button's unset "lit" reads as false, so the kitTone check makes sure it still gets its
    // first tone.
    if (shown_parts[i]->property("lit").toBool() == lit && shown_parts[i]->property("kitTone").isValid()) continue;
    shown_parts[i]->setProperty("lit", lit);
    shared::set_tone(shown_parts[i], lit ? "" : "muted");
  }
}

}  // namespace korvane::explorer::qt
