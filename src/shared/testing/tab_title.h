#pragma once

// The whole name a closable tab's title holds, and the part of it that is drawn.

#include <QString>
#include <QWidget>

#include "shared/elided_label.h"

namespace korvane::shared::testing {

inline QString tab_title_name(const QWidget* title) {
  const auto* name = title->findChild<ElidedLabel*>(QStringLiteral("tab-name"));
  return name != nullptr ? name->full_text() : QString();
}

// What the name label draws now: the name, cut with "…" to the label's width.
inline QString tab_title_shown_name(const QWidget* title) {
  const auto* name = title->findChild<ElidedLabel*>(QStringLiteral("tab-name"));
  return name != nullptr ? name->shown_text() : QString();
}

}  // namespace korvane::shared::testing
