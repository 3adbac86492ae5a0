#include "ui/keymap/action_dispatch.h"

#include <QApplication>
#include <QObject>
#include <QWidget>
#include <map>
#include <string>

namespace korvane::ui {
namespace {

struct Listener {
  ActionHandler run;
  ActionGuard takes;  // none: takes every action
};

// Held as a direct child of the view, so the listeners go with it.
class ActionListeners final : public QObject {
 public:
  explicit ActionListeners(QObject* view) : QObject(view) { setObjectName(kName); }
  static constexpr char kName[] = "korvane-action-listeners";
  std::map<std::string, Listener, std::less<>> handlers;
};

ActionListeners* listeners_of(const QObject* view) {
  // A plain QObject subclass: found by its name, told apart by its type.
  return dynamic_cast<ActionListeners*>(view->findChild<QObject*>(ActionListeners::kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

std::map<std::string, ActionHandler, std::less<>>& AppActions::handlers() {
  static std::map<std::string, ActionHandler, std::less<>> table;
  return table;
}

void AppActions::set(std::string_view name, ActionHandler handler) {
  handlers().insert_or_assign(std::string(name), std::move(handler));
}

const ActionHandler* AppActions::find(std::string_view name) {
  auto it = handlers().find(name);
  return it == handlers().end() ? nullptr : &it->second;
}

const ActionHandler* find_action_handler(const QWidget* focused, std::string_view name, const ActionValue* action) {
  for (auto* w = focused; w; w = w->parentWidget()) {
    if (auto* set = listeners_of(w)) {
      auto it = set->handlers.find(name);
      if (it == set->handlers.end()) continue;
      const Listener& listener = it->second;
      if (action && listener.takes && !listener.takes(*action)) continue;
      return &listener.run;
    }
  }
  return AppActions::find(name);
}

void on_action(QObject* view, std::string_view name, ActionHandler handler, ActionGuard takes) {
  auto* set = listeners_of(view);
  if (!set) set = new ActionListeners(view);
  set->handlers.insert_or_assign(std::string(name), Listener{std::move(handler), std::move(takes)});
}

void on_app_action(std::string_view name, ActionHandler handler) {
  AppActions::set(name, std::move(handler));
}

bool dispatch_action(QWidget* focused, const ActionValue& action) {
  const auto* handler = find_action_handler(focused, action.name(), &action);
  if (!handler) return false;
  // Work on a copy, because the handler may replace listeners, or close its own view, while
  // it runs.
  auto run = *handler;
  run(action);
  return true;
}

bool has_taker(const QWidget* focused, const ActionValue& action) {
  return find_action_handler(focused, action.name(), &action) != nullptr;
}

bool dispatch_to_focus(const ActionValue& action) {
  QWidget* start = QApplication::focusWidget();
  if (!start) start = QApplication::activeWindow();
  return dispatch_action(start, action);
}

}  // namespace korvane::ui
