// Input of the engine: what typing, pasting and sending commands write to the program.
#include "terminal/direct_input.h"
#include "terminal/engine.h"
#include "terminal/translate.h"

namespace korvane::terminal {

// Takes no account of the lifecycle state; write_input checks that before it calls here, while
// report_focus_change comes here directly. During a transfer nothing is typed through: a 0x03
// anywhere in the bytes becomes one Cancel, and the rest is dropped.
void TerminalEngine::write_raw(std::string_view bytes) {
  if (bytes.empty()) return;
  if (zmodem_busy()) {
    if (bytes.find('\x03') != std::string_view::npos) session_.zmodem.send(zmodem::control::Cancel{});
    return;
  }
  // Serves two cases: the direct writer is handed it along with the bytes, and it takes the whole
  // input when there is no direct writer or write() returns false.
  auto queue = [this](std::string_view rest) { session_.commands.send(command::Input{std::string(rest)}); };
  if (session_.direct && session_.direct->write(bytes, queue)) return;
  queue(bytes);
}

void TerminalEngine::write_input(std::string_view bytes) {
  if (lifecycle_.state != LifecycleState::Running) return;
  {
    // The lock ends with this block, so write_raw runs without holding the terminal.
    auto term = session_.terminal->lock();
    term->scroll_to_bottom();
    // Only a selection that is there: clearing none still asks for a redraw, one more frame
    // ahead of the echo.
    if (term->selection()) term->clear_selection();
  }
  write_raw(bytes);
}

void TerminalEngine::paste_text(std::string_view text) {
  bool bracketed = with_terminal([](vt::Terminal& t) { return (t.mode() & vt::mode::kBracketedPaste) != 0; });
  write_input(encode_paste(text, bracketed));
}

std::expected<void, std::string> TerminalEngine::check_command_target() {
  if (lifecycle_.state != LifecycleState::Running) return std::unexpected(tr("terminal.command.not_connected"));
  if (!shows_main_screen()) return std::unexpected(tr("terminal.command.full_screen"));
  return {};
}

// Unless run is set, text with a line break needs bracketed paste: without it "a\nb" would go out
// with a bare newline, which a shell may take as the end of a command.
std::expected<void, std::string> TerminalEngine::check_command_text(std::string_view text, bool run) {
  if (auto ok = check_command_target(); !ok) return ok;
  std::uint32_t modes = with_terminal([](vt::Terminal& t) { return t.mode(); });
  if (modes & vt::mode::kAltScreen) return std::unexpected(tr("terminal.command.full_screen"));
  const bool bracketed = (modes & vt::mode::kBracketedPaste) != 0;
  if (!run && !bracketed && text.find('\n') != std::string_view::npos)
    return std::unexpected(tr("terminal.command.multiline"));
  return {};
}

// With run and clear_line set, "ls" goes out as \x05\x15ls\r. In the usual shell line editing
// Ctrl-E moves to the end of the line and Ctrl-U then erases back to its start, so both are needed
// when the cursor stands mid-line.
std::expected<void, std::string> TerminalEngine::send_command_text(std::string_view text, bool run, bool clear_line) {
  if (auto ok = check_command_text(text, run); !ok) return ok;
  const bool bracketed = with_terminal([](vt::Terminal& t) { return (t.mode() & vt::mode::kBracketedPaste) != 0; });
  std::string bytes;
  if (clear_line) bytes = "\x05\x15";
  bytes += encode_paste(text, bracketed);
  if (run) bytes.push_back('\r');
  write_input(bytes);
  return {};
}

void TerminalEngine::answer_zmodem_choice(zmodem::control::Chosen chosen) {
  session_.zmodem.send(std::move(chosen));
}

std::expected<void, std::string> TerminalEngine::start_zmodem_upload(std::vector<std::filesystem::path> files) {
  if (zmodem_busy()) return std::unexpected(tr("terminal.zmodem.busy"));
  // Sent ahead of "rz", so that the files are named before the remote program can start asking for
  // them. If the command is refused, an empty PrepareUpload follows, so that no later transfer
  // finds these files.
  session_.zmodem.send(zmodem::control::PrepareUpload{std::move(files)});
  auto sent = send_command_text("rz", true, false);
  if (!sent) session_.zmodem.send(zmodem::control::PrepareUpload{});
  return sent;
}

void TerminalEngine::report_focus_change(bool focused) {
  bool report = false;
  {
    auto term = session_.terminal->lock();
    if (term->is_focused() == focused) return;
    term->set_focused(focused);
    report = (term->mode() & vt::mode::kFocusInOut) != 0;
  }
  focused_ = focused;
  // Goes through write_raw, as write_input would scroll the view and drop the selection on a mere
  // change of focus.
  if (report) write_raw(focus_report(focused));
}

void TerminalEngine::scroll_to_bottom_for_input() {
  if (lifecycle_.state != LifecycleState::Running) return;
  auto term = session_.terminal->lock();
  term->scroll_to_bottom();
  if (term->selection()) term->clear_selection();
}

bool TerminalEngine::shows_main_screen() {
  return with_terminal([](vt::Terminal& t) { return !t.alt_screen_active(); });
}

}  // namespace korvane::terminal
