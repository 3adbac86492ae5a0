#pragma once

// One editor tab: a file of a host (opened by an explorer over its SFTP connection) or
// of this computer, in the kit's code editor, written back in the encoding and line
// endings it came in, after a check that nobody changed the file since it was read.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/actions/payloads.h"
#include "explorer/file_location.h"
#include "hosts/model/records.h"
#include "sftp/edit_replies.h"
#include "sftp/local_file_system.h"

class QLabel;

namespace korvane::base {
class Executor;
}
namespace korvane::explorer::qt {
class ExplorerPanel;
}
namespace korvane::shared {
class Badge;
class Button;
class CodeEditor;
class ElidedLabel;
class Menu;
}  // namespace korvane::shared

namespace korvane::editor {

enum class EditorEvent : std::uint8_t { Focused, Closed, Changed, Saved, CloseRequested };
enum class EditorBusy : std::uint8_t { Idle, Saving, Reloading };

// Where the file lives: an explorer's connection (the explorer may go first), or this
// computer's files.
struct EditorSource {
  QPointer<explorer::qt::ExplorerPanel> explorer;
  hosts::Host host;                // a copy, as the explorer had it
  std::uint64_t explorer_key = 0;  // the explorer's tab id
  std::shared_ptr<const sftp::LocalFileSystem> local_files;
};

struct EditorSetup {
  explorer::FileLocation location;
  std::shared_ptr<const sftp::OpenedLocalText> loaded;
  std::uint64_t editor_id = 0;
  EditorSource source;
  // Where a large file parses for its colours: the window's syntax threads.
  std::shared_ptr<base::Executor> parse_workers;
};

class EditorPanel : public QWidget {
 public:
  explicit EditorPanel(EditorSetup setup, QWidget* parent = nullptr);
  ~EditorPanel() override;

  std::uint64_t editor_id() const { return id_; }
  const explorer::FileLocation& location() const { return location_; }
  const EditorSource& source() const { return source_; }
  bool modified() const { return modified_; }
  const ssh::sftp::TextFormat& format() const { return format_; }
  int caret_line() const { return caret_line_; }
  int caret_column() const { return caret_column_; }
  shared::CodeEditor* text_view() const { return text_; }
  // The path label's text: "host:/path" for a remote file, the local path.
  QString path_text() const;

  // Runs one command (Close is the workspace's).
  void run_command(app::EditorCommand command, bool close_after = false);
  // Whether the window's focus is in the text.
  bool text_focused() const;
  void focus_text();
  // "Save changes to …?" with Cancel, Discard changes and Save.
  void open_close_confirmation();
  // The tab header's menu: Save, Reload, Copy path, then the shared close items.
  void fill_menu(shared::Menu& menu);

  std::function<void(EditorEvent)> on_event;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend struct EditorPanelWatch;  // the tests' look at what it is busy with (testing/)
  void start_save(bool overwrite);
  void finish_save(QString snapshot, sftp::WriteReply outcome);
  void start_reload();
  void finish_reload(sftp::TextReply reply);
  void recompute_modified();
  void track_caret();
  void refresh();
  // The toolbar's and the text's words in the language now shown.
  void retranslate();
  void emit_event(EditorEvent event);
  void dispatch(app::EditorCommand command, bool close_after = false);
  void notify_error(const QString& title, const QString& message);
  QString name() const;

  std::uint64_t id_;
  explorer::FileLocation location_;
  EditorSource source_;
  std::optional<sftp::FileStamp> stamp_;
  ssh::sftp::TextFormat format_;
  QString saved_text_;
  bool modified_ = false;
  bool close_after_save_ = false;
  EditorBusy busy_ = EditorBusy::Idle;
  int caret_line_ = 0;
  int caret_column_ = 0;
  // Grows at each save or reload: a late answer of an older one, or of a tab that went,
  // is dropped.
  std::shared_ptr<std::uint64_t> task_;

  shared::CodeEditor* text_ = nullptr;
  shared::ElidedLabel* path_ = nullptr;
  shared::Badge* state_ = nullptr;
  shared::Button* reload_ = nullptr;
  shared::Button* save_ = nullptr;
};

// "Ln 3, Col 7" for a caret counted from 0.
QString editor_cursor_status(int line, int column);
// Indentation for a new tab: (tab size, hard tabs) from the language and the first
// 2,000 lines.
std::pair<int, bool> detect_indentation(std::string_view language, std::string_view text);

}  // namespace korvane::editor
