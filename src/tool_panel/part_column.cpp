#include "tool_panel/part_column.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace korvane::tool_panel {

PartColumn::PartColumn(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {}

bool PartColumn::show_parts(std::vector<Part> parts) {
  // Read before a part leaves the window, which takes the focus from it.
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (focus && !isAncestorOf(focus)) focus = nullptr;
  const QString focused = focus ? focus->objectName() : QString();
  std::map<std::string, Shown> before;
  for (auto& shown : shown_) before.emplace(shown.part.key, std::move(shown));
  shown_.clear();
  std::vector<QWidget*> made;
  for (auto& p : parts) {
    const auto kept = before.find(p.key);
    if (!remake_ && kept != before.end() && kept->second.part.same(kept->second.part.shows, p.shows)) {
      shown_.push_back({std::move(p), kept->second.widget});
      before.erase(kept);
      continue;
    }
    QWidget* widget = p.make();
    made.push_back(widget);
    shown_.push_back({std::move(p), widget});
  }
  remake_ = false;
  // Gone at once from the tree, so that no lookup by name finds the old part; a widget
  // a part made anew hands back again stays.
  for (auto& [key, gone] : before) {
    if (std::ranges::find(made, gone.widget) != made.end()) continue;
    column_->removeWidget(gone.widget);
    gone.widget->hide();
    gone.widget->setParent(nullptr);
    gone.widget->deleteLater();
  }
  while (QLayoutItem* item = column_->takeAt(0)) delete item;
  bool room = false;
  for (const auto& shown : shown_) {
    column_->addWidget(shown.widget, shown.part.stretch);
    room = room || shown.part.stretch > 0;
  }
  if (!room) column_->addStretch(1);
  for (QWidget* widget : made) widget->show();
  place_now();
  // A kept part keeps its focus.
  if (!focus || isAncestorOf(focus)) return true;
  if (focused.isEmpty()) return false;
  if (auto* again = findChild<QWidget*>(focused)) {
    again->setFocus();
    return true;
  }
  return false;
}

// Placed now, as a new tree set into the scroll area would be, not at the next turn of the
// event loop: grown at once to the room its parts need, which the scroll area, as it
// resizes its widget, would give it then.
void PartColumn::place_now() {
  column_->activate();
  int needed = minimumSizeHint().height();
  if (hasHeightForWidth()) needed = std::max(needed, heightForWidth(width()));
  if (needed > height()) resize(width(), needed);
}

std::vector<QWidget*> PartColumn::part_widgets() const {
  std::vector<QWidget*> widgets;
  for (const auto& shown : shown_) widgets.push_back(shown.widget);
  return widgets;
}

}  // namespace korvane::tool_panel
