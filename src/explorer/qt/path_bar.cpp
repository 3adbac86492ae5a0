#include "explorer/qt/path_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "explorer/formats.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

namespace {

QToolButton* part_button(const QString& text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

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
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PathBar::set_path(const std::string& path) {
  auto next = path_ancestors(path, remote_);
  if (next == ancestors_ && !buttons_.empty()) return;
  ancestors_ = std::move(next);
  for (auto* b : buttons_) b->deleteLater();
  for (auto* s : separators_)
    if (s) s->deleteLater();
  if (more_) more_->deleteLater();
  buttons_.clear();
  separators_.clear();
  while (row_->count()) delete row_->takeAt(0);

  more_ = part_button(QStringLiteral("…"), parts_);
  ui::set_element_id(more_, "path-more");
  more_->setToolTip(i18n::localize("explorer.path.hidden_parts"));
  connect(more_, &QToolButton::clicked, this, [this] {
    auto* menu = new shared::Menu("path-more-menu", this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i]->isVisible()) break;
      const std::string target = ancestors_[i].path;
      menu->add_item("path-more-item", QString::fromUtf8(shown_text(target)), [this, target] {
        if (on_choose) on_choose(target);
      });
    }
    menu->popup_below(more_);
  });
  row_->addWidget(more_);
  for (std::size_t i = 0; i < ancestors_.size(); ++i) {
    const auto& a = ancestors_[i];
    if (i > 0 && ancestors_[i - 1].path != "/") {
      auto* sep = new QLabel(QStringLiteral("/"), parts_);
      sep->setEnabled(false);
      separators_.push_back(sep);
      row_->addWidget(sep);
    } else {
      separators_.push_back(nullptr);
    }
    auto* b = part_button(QString::fromUtf8(shown_text(a.label)), parts_);
    ui::set_element_id(b, "path-part");
    b->setProperty("path", QString::fromUtf8(a.path));
    b->setToolTip(QString::fromUtf8(shown_text(a.path)));
    const std::string target = a.path;
    connect(b, &QToolButton::clicked, this, [this, target] {
      if (on_choose) on_choose(target);
    });
    buttons_.push_back(b);
    row_->addWidget(b);
  }
  row_->addStretch(1);
  fit();
}

int PathBar::shown_parts() const {
  int n = 0;
  for (auto* b : buttons_)
    if (!b->isHidden()) ++n;
  return n;
}

void PathBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void PathBar::fit() {
  if (buttons_.empty()) return;
  const int room = parts_->width() > 0 ? parts_->width() : width();
  std::vector<int> widths;
  int total = 0;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    int w = buttons_[i]->sizeHint().width();
    if (separators_[i]) w += separators_[i]->sizeHint().width();
    widths.push_back(w);
    total += w;
  }
  // The folder itself always shows; parts go from the root end first.
  std::size_t first = 0;
  const int more = more_->sizeHint().width();
  while (first + 1 < buttons_.size() && total + (first ? more : 0) > room) total -= widths[first++];
  if (first > 0 && total + more > room && first + 1 < buttons_.size()) total -= widths[first++];
  more_->setVisible(first > 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setVisible(i >= first);
    if (separators_[i]) separators_[i]->setVisible(i > first);
  }
}

}  // namespace korvane::explorer::qt
