// What one step of the ZMODEM driver does to the terminal, the connection and the UI.
#include "terminal/parser_thread.h"
#include "terminal/zmodem/texts.h"

namespace korvane::terminal {

void apply_zmodem_output(ParserContext& ctx, zmodem::Output out) {
  for (auto& item : out.items) {
    if (auto* bytes = std::get_if<std::string>(&item)) {
      feed_terminal_output(ctx, *bytes);
      continue;
    }
    // The driver's own lines are not output of the program: not recorded, not scanned.
    auto term = ctx.terminal->lock();
    if (auto deadline = ctx.processor.sync_deadline(); deadline && *deadline <= Clock::now())
      ctx.processor.stop_sync(*term);
    std::string line = zmodem::event_line(std::get<zmodem::Event>(item), std::uint64_t(term->columns()));
    ctx.processor.feed(*term, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    flush_terminal_replies(ctx, *term);
  }
  if (!out.send.empty()) ctx.commands.send(command::RawInput{std::move(out.send)});
  // Set before the UI hears of the chooser: the view takes a clear flag for a wait that
  // has ended.
  ctx.zmodem.busy->store(!ctx.zmodem.driver->idle());
  if (out.choose)
    ctx.poster.post(ui_event::ZmodemChoose{std::uint8_t(out.choose == zmodem::Direction::Download ? 1 : 0)});
}

}  // namespace korvane::terminal
