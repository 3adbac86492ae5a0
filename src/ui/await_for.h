#pragma once

// The one value of a channel for a widget: `done` gets it on the UI loop by one posted
// wake-up (base/posted_wait.h), never after `owner` is gone, and the wait goes with
// `owner`, so nothing is left waiting when the window closes first.
//
//   ui::await_for<Outcome>(this, std::move(result), [this](std::optional<Outcome> o) { ... });

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "base/posted_wait.h"
#include "ui/dispatcher.h"

namespace korvane::ui {

namespace detail {
// The wait as a child of its owner, until it is settled.
template <class T>
class WaitKeeper final : public QObject {
 public:
  explicit WaitKeeper(QObject* owner) : QObject(owner) {}
  std::optional<base::PostedWait<T>> wait;
};
}  // namespace detail

template <class T>
void await_for(QObject* owner, base::Receiver<T> receiver, std::function<void(std::optional<T>)> done) {
  if (!owner) return;
  auto* keeper = new detail::WaitKeeper<T>(owner);
  QPointer<QObject> alive(keeper);
  base::PostedWait<T> wait(std::move(receiver), post_to_ui, [alive, done = std::move(done)](std::optional<T> value) {
    if (!alive) return;
    alive->deleteLater();
    done(std::move(value));
  });
  if (!wait.settled()) keeper->wait = std::move(wait);
}

}  // namespace korvane::ui
