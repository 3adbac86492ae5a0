/*
 * Turns what the model-service form holds into checked drafts, job plans and save records, and
 * turns job results back into form state. Edits change a ProviderFormState through small
 * functions. A click then goes through plan_provider_job or plan_provider_save, which both run
 * check_ai_provider on a draft read from that state. A started job sets the status to Running, and
 * this blocks further jobs until allow_key_for or one of the apply functions replaces it with an
 * outcome. result_line reads that one status for both job controls. A save neither reads nor sets
 * the status and reports its refusals through its return value.
 */
#include "assistant/provider_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "assistant/endpoint.h"
#include "assistant/protocol.h"
#include "assistant/texts.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;

// Both limits are allowed values themselves. parse_context_size refuses a size outside them, while
// check_ai_provider only drops it.
constexpr std::uint64_t kSmallestContext = 1000;
constexpr std::uint64_t kLargestContext = 100'000'000;

std::string trimmed_copy(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

// Only A to Z change, whatever the locale, so the bytes of non-ASCII characters pass through as
// they are.
std::string lower_ascii_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The address's scheme (lower case) and what follows "://"; none without "://".
struct SplitUrl {
  std::string scheme;
  // Points into the text given to split_scheme, so that text must outlive this value; the scheme
  // is a copy of its own.
  std::string_view rest;
};
std::optional<SplitUrl> split_scheme(std::string_view url) {
  const auto at = url.find("://");
  if (at == std::string_view::npos) return std::nullopt;
  return SplitUrl{lower_ascii_copy(url.substr(0, at)), url.substr(at + 3)};
}

bool is_web_scheme(const SplitUrl& url) {
  return url.scheme == "http" || url.scheme == "https";
}

// Empty text is not a number, hence the extra test: all_of alone is true for an empty range.
bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point.
bool reads_as_decimal(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // Moves `at` past a run of digits and returns how many there were, possibly 0.
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  // Digits on both sides of the point are counted together, so "5." and ".5" pass with 1 each,
  // while "." and "inf" stop at 0.
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // An exponent needs digits of its own: "1e" and "1e+" are refused.
    if (digits() == 0) return false;
  }
  // Anything left over refuses the text, as in "0x10", where reading stops at the "x".
  return at == text.size();
}

// Reads a decimal and multiplies it by the suffix's scale, rounded to whole tokens: "1.5" with 1e3
// gives 1500. Values that do not fit are clamped to 0 or the largest integer, and
// parse_context_size then refuses both by its range check.
std::optional<std::uint64_t> scaled_size(std::string_view number, double scale) {
  // Has to come before from_chars, which would also read "inf" and "nan". It also ensures that the
  // text is not empty when front() is called below.
  if (!reads_as_decimal(number)) return std::nullopt;
  if (number.front() == '+') number.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number outside the range of double is not stopped here; it goes on and ends up outside the
  // range parse_context_size allows.
  if (error == std::errc::invalid_argument || end != number.data() + number.size()) return std::nullopt;
  // Rounding comes before any range check, so "0.9996K" is 999.6, becomes 1000 and is accepted.
  const double product = std::round(value * scale);
  if (!std::isfinite(product))
    return product > 0 ? std::optional(std::numeric_limits<std::uint64_t>::max()) : std::optional<std::uint64_t>(0);
  // A negative double must not reach the cast below, whose result would be undefined. "-1K"
  // therefore becomes 0, which is under the smallest size.
  if (product <= 0) return 0;
  // The constant is 2 to the 64th, the first value too large for the result type; casting it would
  // be undefined.
  if (product >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(product);
}

// Reads a size without a suffix. It takes digits only, after at most one plus sign, so "1e3" and
// "128000.0" are refused here although "1e3K" is accepted by scaled_size. A number over 64 bits is
// refused as well, through from_chars' error.
std::optional<std::uint64_t> whole_size(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_ascii_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string without_blanks_and_separators(std::string_view text) {
  std::string out;
  // The loop has no step of its own because next_char_lossy moves `i` past the character it reads.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    const char32_t c = base::next_char_lossy(text, i);
    if (c == ',' || c == '_' || base::is_unicode_white_space(c)) continue;
    // Copies the original bytes instead of encoding `c` again, so malformed input stays malformed
    // and is refused later as no number.
    out.append(text.substr(from, i - from));
  }
  return out;
}

// Picks the text for a finished fetch. An empty list is tested first, so it gets its own text even
// when the preset filters. An unfiltered list reports what was added; a filtered one also names
// how many ids were candidates. The last text leaves out the added count, since without candidates
// nothing can have been added.
std::string fill_fetched(const form_status::Fetched& f) {
  const std::string count = std::to_string(f.count);
  const std::string added = std::to_string(f.added);
  const std::string common = std::to_string(f.common);
  if (f.count == 0) return assistant_text("assistant.dialog.fetched_none");
  if (!f.filtered)
    return assistant_count_text("assistant.dialog.fetched", f.count, {{"count", count}, {"added", added}});
  if (f.common > 0)
    return assistant_count_text("assistant.dialog.fetched_common", f.count,
                                {{"count", count}, {"common", common}, {"added", added}});
  return assistant_count_text("assistant.dialog.fetched_no_common", f.count, {{"count", count}});
}

std::string plain_http_text() {
  return assistant_text("assistant.dialog.error.plain_http");
}

}  // namespace

// Works on its own copy of the draft and stops at the first failure, in the order name, address,
// models. On success the name is not empty, the address is http or https with something after
// "://", and there is at least one model. Callers rely on that last point when they take
// models.front().
std::expected<ProviderDraft, DraftError> check_ai_provider(ProviderDraft draft) {
  draft.name = trimmed_copy(draft.name);
  if (draft.name.empty()) return std::unexpected(DraftError::Name);
  std::string_view url = base::trim_unicode_white(draft.base_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  const auto split = split_scheme(url);
  if (!split || !is_web_scheme(*split) || split->rest.empty()) return std::unexpected(DraftError::BaseUrl);
  // `url` and `split->rest` point into draft.base_url, so the assignment comes after their last
  // use and goes through a new string.
  draft.base_url = std::string(url);
  std::vector<std::string> models;
  for (const auto& m : draft.models) {
    std::string model = trimmed_copy(m);
    // The first of several equal names stays, which keeps the order of the rows: "m", " m ", "",
    // "m", "k" becomes "m", "k". Names that differ only in case are different models.
    if (!model.empty() && std::ranges::find(models, model) == models.end()) models.push_back(std::move(model));
  }
  if (models.empty()) return std::unexpected(DraftError::Model);
  draft.models = std::move(models);
  if (draft.context_window && (*draft.context_window < kSmallestContext || *draft.context_window > kLargestContext))
    draft.context_window.reset();
  return draft;
}

std::string provider_form_error_text(DraftError error) {
  switch (error) {
    case DraftError::Name: return assistant_text("assistant.dialog.error.name");
    case DraftError::BaseUrl: return assistant_text("assistant.dialog.error.base_url");
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case DraftError::Model: break;
  }
  return assistant_text("assistant.dialog.error.model");
}

// The outer result says whether the text is acceptable, the inner optional whether it names a
// size. Callers must test both before they use the number.
std::expected<std::optional<std::uint64_t>, InvalidContextSize> parse_context_size(std::string_view text) {
  const std::string packed = without_blanks_and_separators(text);
  // This is a success without a size, not a refusal.
  if (packed.empty()) return std::nullopt;
  const std::string_view all(packed);
  const char last = all.back();
  // The last character picks the reader. A lone "K" leaves an empty number, which scaled_size
  // refuses.
  std::optional<std::uint64_t> size;
  if (last == 'K' || last == 'k')
    size = scaled_size(all.substr(0, all.size() - 1), 1e3);
  else if (last == 'M' || last == 'm')
    size = scaled_size(all.substr(0, all.size() - 1), 1e6);
  else
    size = whole_size(all);
  if (!size || *size < kSmallestContext || *size > kLargestContext) return std::unexpected(InvalidContextSize{});
  return size;
}

// Millions are tried first, since 1,000,000 would otherwise come out as "1000K". 1,500,000 is no
// whole million and becomes "1500K". Sizes in the allowed range are read back to the same number
// by parse_context_size.
std::string format_context_window(std::uint64_t tokens) {
  if (tokens >= 1'000'000 && tokens % 1'000'000 == 0) return std::to_string(tokens / 1'000'000) + "M";
  if (tokens >= 1000 && tokens % 1000 == 0) return std::to_string(tokens / 1000) + "K";
  return std::to_string(tokens);
}

// Fills in the OpenAI defaults first and overwrites them only when the edited service is found, so
// a missing one leaves a complete form.
ProviderFormState new_provider_form_state(const std::vector<hosts::AiProvider>& providers,
                                          std::optional<hosts::Id> editing) {
  ProviderFormState s;
  s.editing = editing;
  s.name = preset_label(PresetItem::OpenAi);
  s.base_url = std::string(preset_base_url(PresetItem::OpenAi));
  s.protocol = ProviderProtocol::OpenAiResponses;
  const auto found = editing ? std::ranges::find(providers, *editing, &hosts::AiProvider::id) : providers.end();
  if (found != providers.end()) {
    s.name = found->name;
    s.base_url = found->base_url;
    s.protocol = found->protocol;
    for (const auto& model : found->models) add_model_row(s, model);
    // The stored value is signed. Testing for a positive one before the cast keeps a negative
    // number from turning into a huge size.
    if (found->context_window && *found->context_window > 0) {
      s.context = format_context_window(static_cast<std::uint64_t>(*found->context_window));
      // Opens the section so that the filled-in size can be seen.
      s.advanced_open = true;
    }
  }
  // The preset is worked out from the address that was finally chosen, so it has to come after the
  // copy above.
  s.preset = preset_of_base_url(s.base_url);
  return s;
}

// apply_protocol_choice casts the position in this list to the enum. A new or moved entry has to
// match the enum, and the limit there has to follow.
std::vector<std::string> protocol_labels() {
  return {"Anthropic", "OpenAI", "OpenAI Responses"};
}

// Custom has no protocol, so it keeps the current API type and only empties the address. A name
// changes only when followed_preset_name returns one.
void apply_preset(ProviderFormState& state, PresetItem preset) {
  if (auto name = followed_preset_name(state.name, preset)) state.name = std::move(*name);
  if (const auto protocol = preset_protocol(preset)) {
    state.protocol = *protocol;
    state.base_url = std::string(preset_base_url(preset));
  } else {
    state.base_url.clear();
  }
  state.preset = preset;
  state.status = form_status::Idle{};
}

// Leaves the address, API type and status alone. When the address already belongs to the shown
// preset nothing happens, so calling this after apply_preset has filled in the address is
// harmless.
void select_preset_for_url(ProviderFormState& state) {
  const PresetItem found = preset_of_base_url(state.base_url);
  if (found == state.preset) return;
  // An address that matches no preset keeps the name, so editing a known address by hand does not
  // wipe it.
  if (found != PresetItem::Custom)
    if (auto name = followed_preset_name(state.name, found)) state.name = std::move(*name);
  state.preset = found;
}

void apply_protocol_choice(ProviderFormState& state, int index) {
  // Keeps positions such as -1 away from the cast; 2 is the last of the three labels.
  if (index < 0 || index > 2) return;
  state.protocol = static_cast<ProviderProtocol>(index);
  state.status = form_status::Idle{};
}

std::uint64_t add_model_row(ProviderFormState& state, std::string text) {
  // The id comes from a counter that removal never lowers, not from the row count, so a removed
  // row's id does not come back.
  const std::uint64_t id = state.next_model_id++;
  state.model_rows.push_back({id, std::move(text)});
  return id;
}

// An id that no row has changes nothing.
void remove_model_row(ProviderFormState& state, std::uint64_t id) {
  std::erase_if(state.model_rows, [id](const ModelRow& row) { return row.id == id; });
}

std::vector<std::string> collect_model_names(const ProviderFormState& state) {
  std::vector<std::string> out;
  for (const auto& row : state.model_rows)
    if (auto name = trimmed_copy(row.text); !name.empty()) out.push_back(std::move(name));
  return out;
}

// The context size is left out because its input is text that may be invalid; plan_provider_save
// parses it separately and can refuse it.
ProviderDraft read_provider_form(const ProviderFormState& state) {
  return {state.name, state.base_url, state.protocol, collect_model_names(state), std::nullopt};
}

std::string endpoint_hint(const ProviderFormState& state) {
  const std::string_view url = base::trim_unicode_white(state.base_url);
  const std::string path(api_path(state.protocol));
  const auto split = split_scheme(url);
  // Only an http or https address with something after "://" is shown in full, so a half-typed one
  // gets the path text.
  if (split && is_web_scheme(*split) && !split->rest.empty())
    return assistant_text("assistant.dialog.endpoint", {{"url", join_endpoint_url(url, path)}});
  return assistant_text("assistant.dialog.endpoint_path", {{"path", path}});
}

// The estimate comes from the address and API type alone; a size typed into the form does not
// change it.
std::string context_note(const ProviderFormState& state) {
  ProviderEndpoint endpoint;
  endpoint.base_url = trimmed_copy(state.base_url);
  endpoint.protocol = state.protocol;
  const std::string estimate = format_context_window(default_context_window(endpoint));
  return assistant_text("assistant.dialog.context_note", {{"estimate", estimate}});
}

bool job_running(const ProviderFormStatus& status) {
  return std::holds_alternative<form_status::Running>(status);
}

bool job_running(const ProviderFormStatus& status, ProviderJob job) {
  const auto* running = std::get_if<form_status::Running>(&status);
  return running && running->job == job;
}

// Called once for each job control with the same status. Running and Failed carry their job and
// are compared with it, while Passed and Fetched each belong to one job only. Idle matches nothing
// and gives no line. The tones are string literals, so the views in the result stay valid.
std::optional<ResultLine> result_line(const ProviderFormStatus& status, ProviderJob job) {
  if (const auto* running = std::get_if<form_status::Running>(&status)) {
    if (running->job != job) return std::nullopt;
    return ResultLine{
        assistant_text(job == ProviderJob::TestConnection ? "assistant.dialog.checking" : "assistant.dialog.fetching"),
        "muted", true};
  }
  if (const auto* passed = std::get_if<form_status::Passed>(&status)) {
    if (job != ProviderJob::TestConnection) return std::nullopt;
    return ResultLine{assistant_text("assistant.dialog.check_passed", {{"model", passed->model}}), "success", false};
  }
  if (const auto* fetched = std::get_if<form_status::Fetched>(&status)) {
    if (job != ProviderJob::RefreshModels) return std::nullopt;
    return ResultLine{fill_fetched(*fetched), "success", false};
  }
  if (const auto* failed = std::get_if<form_status::Failed>(&status)) {
    if (failed->job != job) return std::nullopt;
    return ResultLine{failed->message, "danger", false};
  }
  return std::nullopt;
}

// Each refusal leaves Failed with this job, so its text shows under the control that was clicked.
// Running is set last, once nothing can refuse any more.
std::optional<JobPlan> plan_provider_job(ProviderFormState& state, const std::vector<hosts::AiProvider>& providers,
                                         ProviderJob job, bool typed_key) {
  // Returns without touching the status, which still belongs to the job under way.
  if (job_running(state.status)) return std::nullopt;
  ProviderDraft draft = read_provider_form(state);
  if (job == ProviderJob::RefreshModels) {
    // A model list needs only an address. The placeholders get the name and models past the shared
    // check, so only the address can fail.
    draft.name = "-";
    draft.models = {"-"};
  }
  auto checked = check_ai_provider(std::move(draft));
  if (!checked) {
    state.status = form_status::Failed{job, provider_form_error_text(checked.error())};
    return std::nullopt;
  }
  // The address is the trimmed input, not the checked copy, so trailing slashes stay in it.
  // front() is valid because the check refuses a draft without models.
  JobPlan plan{job, trimmed_copy(state.base_url), job == ProviderJob::TestConnection ? checked->models.front() : "",
               std::nullopt};
  // Covers only a typed key. A stored one has not been read yet, so allow_key_for tests it later.
  if (typed_key && key_travels_in_clear(plan.base_url)) {
    state.status = form_status::Failed{job, plain_http_text()};
    return std::nullopt;
  }
  // A typed key takes precedence over the stored one. If the edited service is no longer in the
  // list, the job still starts, without a stored key.
  if (!typed_key && state.editing) {
    const auto found = std::ranges::find(providers, *state.editing, &hosts::AiProvider::id);
    if (found != providers.end()) plan.stored_key_of = found->public_id;
  }
  state.status = form_status::Running{job};
  return plan;
}

// Call it after plan_provider_job, once it is known whether there is a key. A refusal replaces
// Running with Failed, which lets the next job start.
bool allow_key_for(ProviderFormState& state, const JobPlan& plan, bool has_key) {
  if (!has_key || !key_travels_in_clear(plan.base_url)) return true;
  state.status = form_status::Failed{plan.job, plain_http_text()};
  return false;
}

// Unwraps in steps: no optional means no answer, an error inside means the service failed, and
// only then is there a list. Rows are added only in the last case, and existing rows are never
// changed or removed.
void apply_fetched_models(ProviderFormState& state, const std::optional<ModelListResult>& result) {
  constexpr auto job = ProviderJob::RefreshModels;
  if (!result) {
    state.status = form_status::Failed{job, assistant_text("assistant.service.unavailable")};
    return;
  }
  if (!*result) {
    state.status = form_status::Failed{job, result->error().kind == ProviderErrorKind::NotFound
                                                ? assistant_text("assistant.dialog.no_model_list")
                                                : describe_assistant_error(result->error())};
    return;
  }
  const auto& ids = **result;
  const auto kept = suggest_models(state.preset, ids);
  // Without a selection from suggest_models all ids are candidates. The reference avoids a copy,
  // and both lists live until the function ends.
  const auto& candidates = kept ? *kept : ids;
  auto present = collect_model_names(state);
  std::uint64_t added = 0;
  for (const auto& id : candidates) {
    if (std::ranges::find(present, id) != present.end()) continue;
    add_model_row(state, id);
    // Remembering the new id keeps one that the service lists twice from getting two rows. The
    // comparison is exact, so a "GPT-5" row does not hold back "gpt-5".
    present.push_back(id);
    ++added;
  }
  state.status = form_status::Fetched{ids.size(), added, kept.has_value(), kept ? kept->size() : 0};
}

void apply_connection_check(ProviderFormState& state, const std::optional<CheckResult>& result) {
  constexpr auto job = ProviderJob::TestConnection;
  if (!result) {
    state.status = form_status::Failed{job, assistant_text("assistant.service.unavailable")};
  } else if (!*result) {
    state.status = form_status::Failed{job, describe_assistant_error(result->error())};
  } else {
    // The rows are read again instead of taken from the plan. They may have changed while the job
    // ran, hence the guard against an empty list.
    const auto names = collect_model_names(state);
    state.status = form_status::Passed{names.empty() ? std::string() : names.front()};
  }
}

void apply_key_failure(ProviderFormState& state, ProviderJob job, std::string_view message) {
  state.status = form_status::Failed{job, assistant_key_error_text(message)};
}

// Changes the state only on some refusals: it may add an empty model row or open the advanced
// section. The key rule comes last, so it works on an address that has passed its check.
std::expected<SavePlan, SaveRefusal> plan_provider_save(ProviderFormState& state, bool typed_key, bool stored_key) {
  auto checked = check_ai_provider(read_provider_form(state));
  if (!checked) {
    const DraftError error = checked.error();
    const RefusedInput input = error == DraftError::Name      ? RefusedInput::Name
                               : error == DraftError::BaseUrl ? RefusedInput::Address
                                                              : RefusedInput::Models;
    // A row to type the first model into, where the mark can be seen.
    if (input == RefusedInput::Models && state.model_rows.empty()) add_model_row(state, "");
    return std::unexpected(SaveRefusal{provider_form_error_text(error), input});
  }
  const auto size = parse_context_size(state.context);
  if (!size) {
    state.advanced_open = true;
    return std::unexpected(SaveRefusal{assistant_text("assistant.dialog.error.context_window"), RefusedInput::Context});
  }
  // A stored key counts only when an existing service is edited, as a new one has none to keep.
  // This reads the checked address, so it must stay above the move into the record.
  if ((typed_key || (stored_key && state.editing)) && key_travels_in_clear(checked->base_url))
    return std::unexpected(SaveRefusal{plain_http_text(), RefusedInput::Address});
  hosts::AiProviderDraft record;
  record.name = std::move(checked->name);
  record.protocol = checked->protocol;
  record.base_url = std::move(checked->base_url);
  record.models = std::move(checked->models);
  // The outer value was tested above; this tests for a size. At most 100,000,000 gets here, so the
  // cast to a signed number cannot overflow.
  if (*size) record.context_window = static_cast<std::int64_t>(**size);
  return SavePlan{state.editing, std::move(record)};
}

}  // namespace korvane::assistant
