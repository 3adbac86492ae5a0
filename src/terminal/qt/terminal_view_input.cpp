// What the view writes to the program: keystrokes, text (paced when the host asks for
// delays), pastes, drops, and the clipboard's copy of the selection.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "terminal/input.h"
#include "terminal/remote_menu.h"
#include "vt/modes.h"

namespace korvane::terminal {

// Only input that was taken is announced. Broadcast copies go through write_terminal_input, which
// emits nothing, so a copy does not set off another round. The generation marks the session the
// input went to.
bool TerminalView::send_terminal_input(const TerminalInput& input) {
  if (!write_terminal_input(input)) return false;
  emit_event(view_event::Input{input, engine_->generation()});
  return true;
}

// False means nothing was written: no running session, a key held with the platform modifier, or a
// key that has no encoding. after_input is then skipped, so the drag and scroll state stay as they
// were.
bool TerminalView::write_terminal_input(const TerminalInput& input) {
  if (engine_->lifecycle().state != LifecycleState::Running) return false;
  if (auto* bytes = std::get_if<InputBytes>(&input)) {
    write_bytes(bytes->bytes);
  } else if (auto* text = std::get_if<InputText>(&input)) {
    if (options_.line_delay_ms || options_.char_delay_ms)
      start_paced_input(normalize_pasted_text(text->text, options_.line_delay_ms, options_.char_delay_ms));
    else
      paste_text(text->text);
  } else {
    const auto& key = std::get<Keystroke>(input);
    if (key.modifiers.platform) return false;
    // The modes are read for each key because a program can switch them at any time, and the
    // encoding depends on them.
    std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
    auto encoded = encode_keystroke(key, modes, options_.backspace_sends_ctrl_h);
    if (!encoded) return false;
    write_bytes(*encoded);
  }
  after_input();
  return true;
}

void TerminalView::set_typing(std::uint32_t line_delay_ms, std::uint32_t char_delay_ms, bool backspace_sends_ctrl_h) {
  options_.line_delay_ms = line_delay_ms;
  options_.char_delay_ms = char_delay_ms;
  options_.backspace_sends_ctrl_h = backspace_sends_ctrl_h;
}

bool TerminalView::write_bytes(std::string_view bytes) {
  // Direct bytes cancel paced text that is still waiting: a key pressed after 5 of 20 chunks drops
  // the other 15.
  paced_.clear();
  paced_timer_.stop();
  if (!bytes.empty()) {
    engine_->write_input(bytes);
    pump_->hurry();
  }
  return true;
}

void TerminalView::paste_text(const std::string& text) {
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  const bool bracketed = (modes & vt::mode::kBracketedPaste) != 0;
  if (bracketed) return engine_->paste_text(text);
  // A full-screen program that did not ask for bracketed paste never gets ESC from a paste.
  std::string body = text;
  if (modes & vt::mode::kAltScreen) std::erase(body, '\x1b');
  engine_->write_input(encode_paste(body, false));
}

void TerminalView::after_input() {
  // The key itself changes only a cursor its blink had hidden, or a hovered link's underline:
  // the echo brings its own frame, and one painted ahead of it would hold it up.
  const bool hovered = hovered_link_.has_value();
  hovered_link_.reset();
  end_mouse_drag();
  selecting_ = false;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  const bool was_hidden = !cursor_shown_;
  cursor_shown_ = true;
  if (blink_timer_.isActive()) blink_timer_.start();  // a new phase
  // A full update covers the cursor's row as well, so one of the two is enough.
  if (hovered)
    update();
  else if (was_hidden)
    update_cursor_row();
}

void TerminalView::start_paced_input(std::vector<PastedChunk> chunks) {
  // Replaces any text still waiting. Each delay counts from the chunk before: 0, 50 and 50 ms
  // write at about 0, 50 and 100 ms.
  paced_.assign(chunks.begin(), chunks.end());
  paced_timer_.stop();
  if (!paced_.empty()) paced_timer_.start(int(paced_.front().delay_ms));
}

void TerminalView::send_paced_chunk() {
  if (paced_.empty()) return;
  if (engine_->lifecycle().state != LifecycleState::Running) {
    paced_.clear();
    return;
  }
  // Goes to the engine directly, since write_bytes would clear the queue being worked off.
  engine_->write_input(paced_.front().bytes);
  paced_.pop_front();
  if (!paced_.empty()) paced_timer_.start(int(paced_.front().delay_ms));
}

std::expected<void, QString> TerminalView::send_text_to_terminal(std::string_view text, bool run, bool clear_line) {
  const bool pacing = options_.line_delay_ms || options_.char_delay_ms;
  // Pacing is used for text that is run or has no line break; several lines that are only inserted
  // go to the engine's send_command_text even with delays set.
  if (pacing && (run || text.find('\n') == std::string_view::npos)) {
    // Checked before anything is queued, so a refusal leaves paced text already under way alone.
    if (auto ok = engine_->check_command_target(); !ok) return std::unexpected(QString::fromStdString(ok.error()));
    std::vector<PastedChunk> chunks;
    // Ctrl+E, then Ctrl+U: at a readline-style prompt this goes to the end of the line and deletes
    // back to its start, wherever the cursor was. It goes out with no delay, ahead of the text.
    if (clear_line) chunks.push_back({0, "\x05\x15"});
    std::string body(text);
    if (run) body += "\n";
    for (auto& c : normalize_pasted_text(body, options_.line_delay_ms, options_.char_delay_ms)) chunks.push_back(c);
    start_paced_input(std::move(chunks));
  } else if (auto ok = engine_->send_command_text(text, run, clear_line); !ok) {
    return std::unexpected(QString::fromStdString(ok.error()));
  }
  end_mouse_drag();
  selecting_ = false;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  cursor_shown_ = true;
  update();
  return {};
}

bool TerminalView::copy_selection() {
  auto text = engine_->selected_text();
  if (!text || text->empty()) return false;
  QApplication::clipboard()->setText(QString::fromStdString(*text));
  return true;
}

void TerminalView::paste_clipboard() {
  if (engine_->lifecycle().state != LifecycleState::Running) return;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime) return;
  if (mime->hasText() && !mime->text().isEmpty()) {
    send_terminal_input(InputText{mime->text().toStdString()});
  } else if (mime->hasImage()) {
    // An image cannot be typed, so the program gets Ctrl+V and may fetch the picture from the
    // clipboard itself.
    send_terminal_input(Keystroke{"v", std::nullopt, Modifiers{.control = true}});
  }
}

void TerminalView::handle_dropped_paths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // While an upload waits, dropped paths are taken as its answer and are not typed, even if none
  // of them names a regular file.
  if (zmodem_upload_waits_) {
    if (options_.dropped_files_to_owner) return emit_event(view_event::FilesDropped{paths});
    // Counted like files picked in the chooser once the upload took them.
    if (auto files = zmodem_files_of(paths); !files.empty() && upload_zmodem_files(std::move(files)))
      emit_event(view_event::ZmodemChosen{false});
    return;
  }
  setFocus();
  std::string text;
  for (const auto& path : paths) text += quote_dropped_path(path);
  send_terminal_input(InputText{text});
}

bool TerminalView::scroll_terminal_page(bool up) {
  if (!engine_->shows_main_screen()) return false;
  // Scrolling moves the text from under the pointer, so the hovered link no longer holds.
  hovered_link_.reset();
  engine_->scroll_page(up);
  return true;
}

void TerminalView::select_all() {
  // A drag still under way would go on changing the selection made here.
  end_mouse_drag();
  selecting_ = false;
  engine_->select_all();
  selection_made();
}

void TerminalView::send_break() {
  if (engine_->lifecycle().state == LifecycleState::Running) engine_->command_handle()->send(command::Break{});
}

}  // namespace korvane::terminal
