#include "assistant/texts.h"

namespace korvane::assistant {
namespace {

std::string_view error_key(ProviderErrorKind kind) {
  switch (kind) {
    case ProviderErrorKind::KeyRejected: return "assistant.error.key_rejected";
    case ProviderErrorKind::NotFound: return "assistant.error.not_found";
    case ProviderErrorKind::Quota: return "assistant.error.quota";
    case ProviderErrorKind::RateLimited: return "assistant.error.rate_limited";
    case ProviderErrorKind::Overloaded: return "assistant.error.overloaded";
    case ProviderErrorKind::Context: return "assistant.error.context";
    case ProviderErrorKind::BadRequest: return "assistant.error.bad_request";
    case ProviderErrorKind::Server: return "assistant.error.server";
    case ProviderErrorKind::Network: return "assistant.error.network";
    case ProviderErrorKind::Timeout: return "assistant.error.timeout";
    case ProviderErrorKind::Protocol: return "assistant.error.protocol";
  }
  return "assistant.error.key_rejected";
}

}  // namespace

std::string assistant_text(std::string_view key, const i18n::Args& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, args);
}

std::string assistant_count_text(std::string_view base, std::uint64_t count, const i18n::Args& args) {
  const std::string key = i18n::plural_key_in(i18n::locale_name(i18n::current_locale_value()), base, count);
  return assistant_text(key, args);
}

std::string describe_assistant_error(const ProviderError& error) {
  const std::string what = assistant_text(error_key(error.kind));
  if (!error.detail) return what;
  return assistant_text("assistant.error.with_detail", {{"what", what}, {"detail", *error.detail}});
}

std::string assistant_key_error_text(std::string_view message) {
  return assistant_text("assistant.error.key_unreadable", {{"error", message}});
}

}  // namespace korvane::assistant
