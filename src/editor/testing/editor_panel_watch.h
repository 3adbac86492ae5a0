#pragma once

// What an editor is busy with and the stamp of the file it holds: a test waits for a save to end
// and checks what it wrote.

#include <optional>

#include "editor/editor_panel.h"

namespace korvane::editor {

struct EditorPanelWatch {
  static EditorBusy busy(const EditorPanel& panel) { return panel.busy_; }
  static const std::optional<sftp::FileStamp>& stamp(const EditorPanel& panel) { return panel.stamp_; }
};

namespace testing {

inline EditorBusy busy(const EditorPanel& panel) {
  return EditorPanelWatch::busy(panel);
}

inline const std::optional<sftp::FileStamp>& stamp(const EditorPanel& panel) {
  return EditorPanelWatch::stamp(panel);
}

}  // namespace testing
}  // namespace korvane::editor
