#pragma once

// The focus of a control that is disabled while its work runs (a dialog's Test connection):
// disabling it would hand the focus on to the next control (and a scrolling form would scroll
// to that one), so the keys wait on the window meanwhile and come back once the work is done:
// the next Enter or Space goes on from where the user was instead of pressing the neighbour
// (Cancel).

#include <QPointer>
#include <QWidget>
#include <functional>

namespace korvane::shared {

class BusyFocus {
 public:
  // Notes the focus of `window`, runs `go_busy` (which disables the control), then notes
  // where the focus went.
  void hold(QWidget* window, const std::function<void()>& go_busy);
  // Once the control is enabled again: the focus goes back to it, unless the user has moved
  // it meanwhile.
  void give_back();

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> before_;
  QPointer<QWidget> during_;
};

}  // namespace korvane::shared
