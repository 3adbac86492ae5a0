#pragma once

// The user's texts of the assistant's command runs, made in the UI language of the moment
// they are called: on the thread and at the time a failure is handled. A failure goes to
// the model in English beside them.

#include <functional>
#include <string>
#include <string_view>

#include "assistant/tools.h"
#include "i18n/lookup.h"
#include "terminal/command_run.h"

namespace korvane::assistant {

// Why a command could not run in the terminal, or did not finish there.
std::string command_run_error_text(const terminal::RunError& error);
// One of the runs' own texts by its key, with its placeholders filled.
std::string run_text(std::string_view key, const i18n::Args& args = {});
// A failure described twice: in English for the model, and in the user's language for the
// card. `describe` makes the text in the calling thread's language.
outcome::Failed run_failure(const std::function<std::string()>& describe);
outcome::Failed run_failure(std::string_view key, const i18n::Args& args = {});

}  // namespace korvane::assistant
