#pragma once

// A font preview's label and the cell metrics of its font: a test checks what a font choice shows.

#include "terminal/qt/font_preview.h"

namespace korvane::terminal {

struct TerminalFontPreviewWatch {
  static const QString& label(const TerminalFontPreview& preview) { return preview.label_; }
  static const TerminalFontMetrics& metrics(const TerminalFontPreview& preview) { return preview.painter_.metrics(); }
};

namespace testing {

inline const QString& label(const TerminalFontPreview& preview) {
  return TerminalFontPreviewWatch::label(preview);
}

inline const TerminalFontMetrics& metrics(const TerminalFontPreview& preview) {
  return TerminalFontPreviewWatch::metrics(preview);
}

}  // namespace testing
}  // namespace korvane::terminal
