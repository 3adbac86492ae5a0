/*
 * Picks a terminal's font, fallback family and colour theme from the application context, and
 * works without one.
 */
#include "terminal/qt/terminal_look.h"

#include "shared/qt_theme.h"

namespace korvane::terminal {

TerminalLook terminal_look(const settings::AppContext* context) {
  TerminalLook look;
  if (!context) {
    look.colors.theme = settings::TERMINAL_THEMES[settings::kDefaultLightTheme];
    return look;
  }
  // With no active font set, the look keeps its default-constructed one.
  if (const auto& f = context->active_terminal_font.get()) look.font = *f;
  look.mono = context->kit.mono_font_family;
  look.colors.theme = settings::terminal_theme_in_force(*context);
  return look;
}

}  // namespace korvane::terminal
