#pragma once

// The "Recording" badge over the top right corner of a terminal view, shown while the
// view's engine records its output; its tooltip names the file. It follows the engine on
// each repaint of the view, which every start and stop of a recording asks for.

#include <QObject>
#include <string>

#include "shared/badge.h"

namespace korvane::terminal {

class TerminalView;

class RecordingBadge : public shared::Badge {
 public:
  RecordingBadge(std::string_view element_id, TerminalView* view);

  // Shows or hides the badge for the engine's recording path.
  void follow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  TerminalView* view_;
  std::optional<std::string> shown_;
};

}  // namespace korvane::terminal
