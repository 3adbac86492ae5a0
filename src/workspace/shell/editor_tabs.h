#pragma once

// The workspace's editor tabs: a file opened for editing gets one tab, found again for
// the same file of the same host (or the same local path), focused, closed with a
// question when it holds changes, and the explorer panes that show a saved file's folder
// list it again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "explorer/file_location.h"
#include "sftp/local_text.h"
#include "workspace/chrome/status_bar.h"

namespace korvane::editor {
class EditorPanel;
}

namespace korvane::workspace {

class ExplorerTab;
class Workspace;

// The explorer's opened texts become editor tabs of the workspace.
void follow_editor_opening(Workspace& w, std::uint64_t explorer_key, ExplorerTab& tab);
editor::EditorPanel* editor_panel(const Workspace& w, std::uint64_t key);
// The tab showing the file: a remote file of the explorer's host, or the local path.
editor::EditorPanel* find_editor_tab(const Workspace& w, std::uint64_t explorer_key,
                                     const explorer::FileLocation& location);
void focus_editor_input(Workspace& w, editor::EditorPanel& editor);
void open_editor_tab(Workspace& w, std::uint64_t explorer_key, const explorer::FileLocation& location,
                     std::shared_ptr<const sftp::OpenedLocalText> text);
// A modified tab is brought forward and asks first; any other closes at once.
void close_editor_with_confirmation(Workspace& w, std::uint64_t key);
std::vector<std::uint64_t> editors_of_explorer_tab(const Workspace& w, std::uint64_t explorer_key);
// The explorer went: its editors without changes close; those with changes stay open
// (their text is the user's), and saving them does nothing.
void close_editors_of_explorer(Workspace& w, std::uint64_t explorer_key);
// Closing an SFTP tab (or the terminal of a Files tool) whose editors hold changes, or whose
// copies open in other programs are not uploaded yet, names them and asks first, in the
// same question as its unfinished transfers; the tab and those editors close only when the
// user agrees. Without `ask` only the transfers ask. True when it asked.
bool ask_before_closing_explorer(Workspace& w, std::uint64_t explorer_key, bool ask = true);
// After the explorer went with the user's word: its editors go too, changes and all.
void discard_editors_of_closed_explorer(Workspace& w, std::uint64_t explorer_key);
// How a message names a set of files: "“a”", "“a” and “b”", "3 files including “a”".
std::string describe_file_set(const std::vector<std::string>& names);
// The names of editors with unsaved changes and of copies open in other programs not
// uploaded yet, sorted.
std::vector<std::string> unsaved_files_everywhere(const Workspace& w);
// What the status bar shows for the editor in front.
status::Editor editor_status(const Workspace& w, const editor::EditorPanel& editor);
// The editor whose text holds the window's focus.
editor::EditorPanel* focused_editor(const Workspace& w);

}  // namespace korvane::workspace
