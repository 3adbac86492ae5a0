#pragma once

// The failures of a port forward as the user reads them: one translated sentence per
// problem, made where it is raised, and the rule that says whether a failed
// reconnect attempt may be repeated (by the error's chain of causes, never its text).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/lookup.h"
#include "ssh/error.h"

namespace korvane::forward {

// The text of a "forward.error" key in the calling thread's language, placeholders filled.
std::string forward_text(std::string_view key, const i18n::Args& args = {});

// A forward's failure in every language the program speaks, made once where it is raised,
// so that a switch of language shows the failure it keeps in the new one.
class FailureText {
 public:
  FailureText() = default;
  // `describe` run once per language, each time in that language.
  template <class Describe>
  static FailureText in_every_language(Describe&& describe) {
    FailureText out;
    for (std::size_t i = 0; i < i18n::kLocaleCount; ++i) {
      const i18n::ThreadLocaleOverride language(static_cast<i18n::Locale>(i));
      out.texts_[i] = describe();
    }
    return out;
  }
  // In the calling thread's language.
  const std::string& shown() const { return texts_[static_cast<std::size_t>(i18n::current_locale_value())]; }
  bool operator==(const FailureText&) const = default;

 private:
  std::array<std::string, i18n::kLocaleCount> texts_;
};
// A forward_text failure, in every language.
FailureText forward_failure(std::string_view key, const i18n::Args& args = {});

// The system's message for an errno value, then " (os error N)".
std::string os_error_text(int code);

// Why a connection attempt failed; no error means the server refused the listener of a
// remote forward. The flags are the forward's host-key marks.
std::string describe_connect_failure(const ssh::Error* error, std::string_view bind_host, std::uint16_t bind_port,
                                     bool unknown_key, bool key_changed);

// Why a listening socket could not be opened: an errno value.
std::string describe_bind_failure(int code, std::string_view bind_host, std::uint16_t bind_port);

// Why the server did not open a channel to `target`; no failure means the time limit ran
// out first. Nothing for failures that are not the server's answer (the session gone).
std::optional<std::string> describe_channel_open_failure(const ssh::Error* failure, std::string_view target);

std::string reconnects_used_text(std::uint64_t count);

bool is_retryable_failure(const ssh::Error& error);

}  // namespace korvane::forward
