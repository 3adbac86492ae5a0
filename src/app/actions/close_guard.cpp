#include "app/actions/close_guard.h"

#include <QCoreApplication>
#include <optional>

namespace korvane::app {
namespace {

std::optional<CloseGuard>& guard_slot() {
  static std::optional<CloseGuard> guard;
  return guard;
}

std::function<void()>& quit_slot() {
  static std::function<void()> routine = [] { QCoreApplication::quit(); };
  return routine;
}

bool& quitting() {
  static bool value = false;
  return value;
}

}  // namespace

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
  quitting() = true;
  quit_slot()();
}

bool quit_requested() {
  return quitting();
}
void set_quit_routine(std::function<void()> routine) {
  quit_slot() = std::move(routine);
  quitting() = false;
}

}  // namespace korvane::app
