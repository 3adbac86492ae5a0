#pragma once

// The panel's way to carry out a tool call that may run: on the terminal of its
// conversation, if that view still stands. Called on the UI thread; the call's one result
// goes out on `sender`, now or later from another thread. The view is looked at here only:
// nothing that finishes the call later holds it.
//
//   chat.calls[id].stop = run_assistant_call(id, input, chat.view, chat.run_in,
//                                            chat.terminal_only, remember, sender, services);

#include <QPointer>

#include <string>

#include "assistant/runs/dispatch.h"
#include "terminal/qt/terminal_view.h"

namespace korvane::assistant {

RunStop run_assistant_call(std::string call_id, CallInput input, const QPointer<terminal::TerminalView>& view,
                           RunIn run_in, bool terminal_only, bool remember, base::Sender<SessionRequest> sender,
                           const RunServices& services);

}  // namespace korvane::assistant
