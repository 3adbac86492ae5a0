#pragma once

// The payloads of the editor's tabs.

#include <cstdint>

namespace korvane::app {

enum class EditorCommand : std::uint8_t {
  Save,
  Find,
  Replace,
  GoToLine,
  Undo,
  Redo,
  Overwrite,  // save without the change check; `close_after` closes the tab once saved
  Reload,
  ReloadConfirmed,
  SaveAndClose,
  Close,
  CopyPath
};
struct EditorCommandChoice {
  EditorCommand command = EditorCommand::Save;
  bool operator==(const EditorCommandChoice&) const = default;
};

struct EditorActionPayload {
  std::uint64_t tab = 0;
  EditorCommand command = EditorCommand::Save;
  bool close_after = false;  // Overwrite
  bool operator==(const EditorActionPayload&) const = default;
};

}  // namespace korvane::app
