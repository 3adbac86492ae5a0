#pragma once

// The model-service dialog's state without its widgets: what the inputs say (all but the
// API key, which stays in its masked input until a click reads it), the model rows, the
// preset and API type, the status line, and the rules that act on them: the reactions to
// a picked preset, a typed address and a picked API type, the checks, the context size,
// the texts the view shows, and how a job's result or a save is applied. No Qt; the
// dialog (qt/provider_dialog) keeps its inputs and this state in step.
//
//   auto state = new_provider_form_state(store.data().ai_providers, editing);
//   state.base_url = typed;  select_preset_for_url(state);
//   auto job = plan_provider_job(state, ProviderJob::RefreshModels, typed_key_present);

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assistant/presets.h"
#include "assistant/provider.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

// What the form's inputs say, before and after checking.
struct ProviderDraft {
  std::string name;
  std::string base_url;
  hosts::ProviderProtocol protocol = hosts::ProviderProtocol::OpenAiResponses;
  std::vector<std::string> models;
  std::optional<std::uint64_t> context_window;
  bool operator==(const ProviderDraft&) const = default;
};

// The first check a draft fails, in the order they run.
enum class DraftError : std::uint8_t { Name, BaseUrl, Model };

// Name and address trimmed (the address without trailing "/"), models trimmed without
// empties and repeats; a context size outside 1K to 100M is dropped without failing.
std::expected<ProviderDraft, DraftError> check_ai_provider(ProviderDraft draft);
std::string provider_form_error_text(DraftError error);

struct InvalidContextSize {};
// Blanks, "," and "_" left out; nothing left is automatic (none); "128K", "1.5M" or a
// whole number from 1000 to 100,000,000.
std::expected<std::optional<std::uint64_t>, InvalidContextSize> parse_context_size(std::string_view text);
// "1M", "200K", "1500K" or "128500".
std::string format_context_window(std::uint64_t tokens);

enum class ProviderJob : std::uint8_t { TestConnection, RefreshModels };

namespace form_status {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Running {
  ProviderJob job = ProviderJob::TestConnection;
  bool operator==(const Running&) const = default;
};
struct Passed {
  std::string model;
  bool operator==(const Passed&) const = default;
};
struct Fetched {
  std::uint64_t count = 0;
  std::uint64_t added = 0;
  bool filtered = false;  // the preset has family tables: only their ids were candidates
  std::uint64_t common = 0;
  bool operator==(const Fetched&) const = default;
};
struct Failed {
  ProviderJob job = ProviderJob::TestConnection;
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace form_status

using ProviderFormStatus = std::variant<form_status::Idle, form_status::Running, form_status::Passed,
                                        form_status::Fetched, form_status::Failed>;

struct ModelRow {
  std::uint64_t id = 0;  // stable for the row's life, never reused in one form
  std::string text;
  bool operator==(const ModelRow&) const = default;
};

struct ProviderFormState {
  std::optional<hosts::Id> editing;
  std::string name;
  std::string base_url;
  std::string context;  // the context size input's text
  hosts::ProviderProtocol protocol = hosts::ProviderProtocol::OpenAiResponses;
  PresetItem preset = PresetItem::OpenAi;
  std::vector<ModelRow> model_rows;
  std::uint64_t next_model_id = 0;
  bool advanced_open = false;
  ProviderFormStatus status = form_status::Idle{};
};

// The edited provider's fields (the new-service defaults when there is none with that
// id, `editing` still set), or a new service named after the OpenAI preset.
ProviderFormState new_provider_form_state(const std::vector<hosts::AiProvider>& providers,
                                          std::optional<hosts::Id> editing);

// The protocol select's entries, in ProviderProtocol order.
std::vector<std::string> protocol_labels();

// A preset confirmed in the picker: the name follows it, its API type and address are
// taken (Custom empties the address), the status line goes.
void apply_preset(ProviderFormState& state, PresetItem preset);
// The address input changed: the picker shows the preset of the address.
void select_preset_for_url(ProviderFormState& state);
// An API type picked by its position; other positions change nothing.
void apply_protocol_choice(ProviderFormState& state, int index);

std::uint64_t add_model_row(ProviderFormState& state, std::string text);
void remove_model_row(ProviderFormState& state, std::uint64_t id);
// The rows' trimmed, non-empty texts in row order, repeats kept.
std::vector<std::string> collect_model_names(const ProviderFormState& state);
// Name and address untrimmed, the collected models, no context size.
ProviderDraft read_provider_form(const ProviderFormState& state);

// "Requests go to <url>" for an address that has a scheme and host, else the API path.
std::string endpoint_hint(const ProviderFormState& state);
// The note under the context size, with the size the address gives.
std::string context_note(const ProviderFormState& state);

// The line under a job's control: its text and its tone ("muted", "success", "danger"),
// or none when the status shows nothing there.
struct ResultLine {
  std::string text;
  std::string_view tone;
  bool running = false;
};
std::optional<ResultLine> result_line(const ProviderFormStatus& status, ProviderJob job);
bool job_running(const ProviderFormStatus& status);
bool job_running(const ProviderFormStatus& status, ProviderJob job);

// What a click of Test connection or Refresh models sends, once the form passed its
// checks (else the status is Failed with the check's text and nothing is sent).
struct JobPlan {
  ProviderJob job = ProviderJob::TestConnection;
  std::string base_url;  // trimmed
  std::string model;     // empty for a model list
  // The service whose stored key is read when no key is typed; none without one.
  std::optional<std::string> stored_key_of;
};
// `typed_key` is the key input's trimmed text, only looked at for emptiness and not kept.
// Sets the status (Running, or Failed) and gives the plan when the job may start; none
// while a job runs.
std::optional<JobPlan> plan_provider_job(ProviderFormState& state, const std::vector<hosts::AiProvider>& providers,
                                         ProviderJob job, bool typed_key);
// Whether the key the job ends up with may go to its address; false sets Failed.
bool allow_key_for(ProviderFormState& state, const JobPlan& plan, bool has_key);

// The results a job's apply step can get; nullopt stands for no answer (the service could
// not run it, or its runtime ended first).
using ModelListResult = std::expected<std::vector<std::string>, ProviderError>;
using CheckResult = std::expected<void, ProviderError>;
void apply_fetched_models(ProviderFormState& state, const std::optional<ModelListResult>& result);
void apply_connection_check(ProviderFormState& state, const std::optional<CheckResult>& result);
// The stored key could not be read for the running job.
void apply_key_failure(ProviderFormState& state, ProviderJob job, std::string_view message);

// What a save writes: the cleaned draft with its context size, and whether a key was
// typed (the key itself goes from the input to the store's secret job, not through here).
struct SavePlan {
  std::optional<hosts::Id> editing;
  hosts::AiProviderDraft record;
};
// The input a refusal is about, which the dialog marks; for the models, the first row, which
// the refusal adds when the list has none.
enum class RefusedInput : std::uint8_t { None, Name, Address, Models, Context };
struct SaveRefusal {
  std::string text;
  RefusedInput input = RefusedInput::None;
};
// Checks in the order name, address, models, context size (which opens the advanced
// section when it fails), then that no key would travel in the clear: neither a typed one
// nor the one kept for the edited service (`stored_key`: there is one, or it could not be
// told), which the next message would send to the new address.
std::expected<SavePlan, SaveRefusal> plan_provider_save(ProviderFormState& state, bool typed_key,
                                                        bool stored_key = false);

}  // namespace korvane::assistant
