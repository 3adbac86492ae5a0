/*
 * Turns the guarded view pointer into a bare engine pointer and passes it on with the call's data,
 * returning the stop handle it gets back.
 */
#include "assistant/qt/runs.h"

#include <utility>

namespace korvane::assistant {

RunStop run_assistant_call(std::string call_id, CallInput input, const QPointer<terminal::TerminalView>& view,
                           RunIn run_in, bool terminal_only, bool remember, base::Sender<SessionRequest> sender,
                           const RunServices& services) {
  terminal::TerminalView* const shown = view.data();
  // A view already destroyed gives a null engine.
  terminal::TerminalEngine* engine = shown ? &shown->engine() : nullptr;
  return run_call_on_terminal(
      engine, {std::move(call_id), std::move(input), run_in, terminal_only, remember, std::move(sender)}, services);
}

}  // namespace korvane::assistant
