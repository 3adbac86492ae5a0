/*
 * Keeps one process-wide flag for software rendering and switches Qt's interface effects off when
 * it is set.
 */
#include "shared/rendering.h"

#include <QApplication>
#include <QWidget>
#include <atomic>

namespace korvane::shared {
namespace {

// Relaxed access is enough because no other data is published through the flag.
std::atomic<bool> g_software = false;

void force_reduced_motion() {
  for (auto effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                      Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox, Qt::UI_General})
    QApplication::setEffectEnabled(effect, false);
  for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

}  // namespace

bool software_rendering() {
  return g_software.load(std::memory_order_relaxed);
}

// Passing false only stores the flag; effects switched off earlier stay off.
void set_software_rendering(bool software) {
  g_software.store(software, std::memory_order_relaxed);
  if (software) force_reduced_motion();
}

}  // namespace korvane::shared
