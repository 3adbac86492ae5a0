#pragma once

// The parts a path bar shows now, in order ("…/" standing for the hidden ones), each with a
// "*" when lit: a test reads the bar as the user sees it.

#include <QToolButton>
#include <QVariant>
#include <string>
#include <vector>

#include "explorer/qt/path_bar.h"

namespace korvane::explorer::qt {

struct PathBarWatch {
  static std::vector<std::string> shown(const PathBar& bar) {
    std::vector<std::string> out;
    const auto add = [&](const QToolButton* b) {
      if (b && !b->isHidden()) out.push_back(b->text().toStdString() + (b->property("lit").toBool() ? "*" : ""));
    };
    for (std::size_t i = 0; i < bar.buttons_.size(); ++i) {
      add(bar.buttons_[i]);
      if (i == 0) add(bar.more_);
    }
    return out;
  }
};

namespace testing {

inline std::vector<std::string> path_bar_parts(const PathBar& bar) {
  return PathBarWatch::shown(bar);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
