#pragma once

// A tool call's card: a header with the call's summary and status that folds its details
// in and out, and while the call waits for the user its answers: Run, run and don't ask
// again, Insert into terminal (commands only) and Decline.

#include <QWidget>

#include "assistant/rows.h"

namespace korvane::assistant::qt {

QWidget* make_call_card(const CallRow& call, QWidget* parent);

}  // namespace korvane::assistant::qt
