/*
 * Keeps the close guard and the quit state in function-local statics, each created on first use
 * and shared by the whole process.
 */
#include "app/actions/close_guard.h"

#include <QCoreApplication>
#include <optional>

namespace korvane::app {
namespace {

std::optional<CloseGuard>& guard_slot() {
  static std::optional<CloseGuard> guard;
  return guard;
}

}  // namespace

QuitState& quit_state() {
  static QuitState state{[] { QCoreApplication::quit(); }, false};
  return state;
}

void set_close_guard(CloseGuard guard) {
  guard_slot() = std::move(guard);
}
void clear_close_guard() {
  guard_slot().reset();
}
const CloseGuard* close_guard() {
  return guard_slot() ? &*guard_slot() : nullptr;
}

void quit_application() {
  // Set before the routine runs, so code that the routine sets off already sees quit_requested()
  // as true.
  quit_state().requested = true;
  quit_state().routine();
}

bool quit_requested() {
  return quit_state().requested;
}

}  // namespace korvane::app
