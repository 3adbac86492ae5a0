#pragma once

// The name a closable tab's title shows, as its name label draws it.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace korvane::shared::testing {

inline QString tab_title_name(const QWidget* title) {
  const auto* name = title->findChild<QLabel*>(QStringLiteral("tab-name"));
  return name != nullptr ? name->text() : QString();
}

}  // namespace korvane::shared::testing
