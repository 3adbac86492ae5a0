/*
 * Tests the form's rules on plain state values, with no widgets and no requests. Most tests build
 * a ProviderFormState, by new_provider_form_state or by hand, call one function or a short chain
 * on it, and compare the changed state or the returned plan. Job results are made up and passed
 * straight to the apply functions. Texts are compared in English, so tests that read them or
 * preset names hold a FormEnglish.
 */
#include "assistant/provider_form.h"

#include <gtest/gtest.h>

#include "assistant/protocol.h"
#include "i18n/lookup.h"
#include "testsupport/without_curl.h"
#include "web/curl_library.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;
namespace st = form_status;

// Sets the language for as long as the object lives, so tests keep it in a named local ahead of
// the code that makes texts.
struct FormEnglish {
  i18n::ThreadLocaleOverride locale{i18n::Locale::En};
};

// A saved service whose name differs from its preset's, while its address is DeepSeek's. A test
// can thus tell whether the form took the saved name or one from the preset.
hosts::AiProvider stored(hosts::Id id, std::vector<std::string> models, std::optional<std::int64_t> context = {}) {
  hosts::AiProvider p;
  p.id = id;
  p.public_id = "pub-" + std::to_string(id);
  p.name = "Gateway";
  p.protocol = ProviderProtocol::OpenAi;
  p.base_url = "https://api.deepseek.com/v1";
  p.models = std::move(models);
  p.context_window = context;
  return p;
}

TEST(ProviderForm, NewServiceStartsOnTheOpenAiPreset) {
  FormEnglish en;
  // The list is not empty, so this also shows that a new form takes nothing from services that
  // exist.
  const auto s = new_provider_form_state({stored(1, {"m"})}, std::nullopt);
  EXPECT_EQ(s.name, "OpenAI");
  EXPECT_EQ(s.base_url, preset_base_url(PresetItem::OpenAi));
  EXPECT_EQ(s.protocol, ProviderProtocol::OpenAiResponses);
  EXPECT_EQ(s.preset, PresetItem::OpenAi);
  EXPECT_TRUE(s.model_rows.empty());
  EXPECT_TRUE(s.context.empty());
  EXPECT_FALSE(s.advanced_open);
}

TEST(ProviderForm, EditingCopiesTheServiceAndAGoneOneGivesDefaults) {
  FormEnglish en;
  // The saved 200'000 has to come back as the text "200K" and open the advanced section.
  const auto s = new_provider_form_state({stored(7, {"a", "b"}, 200'000)}, 7);
  EXPECT_EQ(s.name, "Gateway");
  EXPECT_EQ(s.preset, PresetItem::DeepSeek);
  // Row ids start at 0, and the counter then stands at 2 for the next row.
  EXPECT_EQ(s.model_rows, (std::vector<ModelRow>{{0, "a"}, {1, "b"}}));
  EXPECT_EQ(s.next_model_id, 2u);
  EXPECT_EQ(s.context, "200K");
  EXPECT_TRUE(s.advanced_open);
  // The id stays set although no service has it, while the fields fall back to the defaults.
  const auto gone = new_provider_form_state({}, 7);
  EXPECT_EQ(gone.editing, 7u);
  EXPECT_EQ(gone.name, "OpenAI");
}

TEST(ProviderForm, PresetsAndTypedAddressesMoveNameTypeAndPicker) {
  FormEnglish en;
  auto s = new_provider_form_state({}, std::nullopt);
  // Starts from a finished check, so the Idle status below can only come from apply_preset.
  s.status = st::Passed{"x"};
  apply_preset(s, PresetItem::DeepSeek);
  EXPECT_EQ(s.name, "DeepSeek");
  EXPECT_EQ(s.protocol, ProviderProtocol::OpenAi);
  EXPECT_EQ(s.base_url, preset_base_url(PresetItem::DeepSeek));
  EXPECT_EQ(s.status, ProviderFormStatus(st::Idle{}));
  // The address input reports the preset's address too: nothing more changes.
  select_preset_for_url(s);
  EXPECT_EQ(s.preset, PresetItem::DeepSeek);

  // Custom brings no API type, so the one from DeepSeek stays while name and address are emptied.
  apply_preset(s, PresetItem::Custom);
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.base_url, "");
  EXPECT_EQ(s.protocol, ProviderProtocol::OpenAi);

  // Typing Kimi's address: the picker and the empty name follow, the API type stays.
  s.protocol = ProviderProtocol::Anthropic;
  // The slash at the end shows that the preset is found without an exact match of the address.
  s.base_url = std::string(preset_base_url(PresetItem::Kimi)) + "/";
  select_preset_for_url(s);
  EXPECT_EQ(s.preset, PresetItem::Kimi);
  EXPECT_EQ(s.name, "Kimi");
  EXPECT_EQ(s.protocol, ProviderProtocol::Anthropic);

  // Another path is Custom and leaves the name; a name of one's own stays under any preset.
  s.base_url += "beta";
  // The address now ends in "/beta", which belongs to no preset. The name "Kimi" must survive the
  // switch to Custom.
  select_preset_for_url(s);
  EXPECT_EQ(s.preset, PresetItem::Custom);
  EXPECT_EQ(s.name, "Kimi");
  // "Mine" is no preset's name, so apply_preset has to leave it while still taking the API type.
  s.name = "Mine";
  apply_preset(s, PresetItem::Anthropic);
  EXPECT_EQ(s.name, "Mine");
  EXPECT_EQ(s.protocol, ProviderProtocol::Anthropic);

  // Position 2 is the third label. The pick changes the API type but not the preset.
  apply_protocol_choice(s, 2);
  EXPECT_EQ(s.protocol, ProviderProtocol::OpenAiResponses);
  EXPECT_EQ(s.preset, PresetItem::Anthropic);
}

// Row "b" has id 1 and is removed. The next row gets 3, not the free 1 and not 2, the number of
// rows left.
TEST(ProviderForm, RowIdsAreNeverReused) {
  ProviderFormState s;
  add_model_row(s, "a");
  const auto b = add_model_row(s, "b");
  add_model_row(s, "c");
  remove_model_row(s, b);
  EXPECT_EQ(add_model_row(s, ""), 3u);
  EXPECT_EQ(s.model_rows, (std::vector<ModelRow>{{0, "a"}, {2, "c"}, {3, ""}}));
}

TEST(CheckAiProvider, ChecksInOrderAndCleans) {
  const struct {
    ProviderDraft draft;
    std::optional<DraftError> error;
  } failing[] = {
      {{"  ", "ftp://x", ProviderProtocol::OpenAi, {}, {}}, DraftError::Name},
      {{"n", "example.com", ProviderProtocol::OpenAi, {"m"}, {}}, DraftError::BaseUrl},
      {{"n", "ftp://example.com", ProviderProtocol::OpenAi, {"m"}, {}}, DraftError::BaseUrl},
      {{"n", "https:///", ProviderProtocol::OpenAi, {"m"}, {}}, DraftError::BaseUrl},
      {{"n", "https://x", ProviderProtocol::OpenAi, {" ", ""}, {}}, DraftError::Model},
  };
  for (const auto& c : failing) {
    const auto got = check_ai_provider(c.draft);
    ASSERT_FALSE(got) << c.draft.base_url;
    EXPECT_EQ(got.error(), *c.error) << c.draft.base_url;
  }
  const auto ok =
      check_ai_provider({" n ", " HTTPS://Host/v1// ", ProviderProtocol::Anthropic, {"m", " m ", "", "m", "k"}, 999});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (ProviderDraft{"n", "HTTPS://Host/v1", ProviderProtocol::Anthropic, {"m", "k"}, std::nullopt}));
}

TEST(ContextSize, ParsesTheDocumentedForms) {
  // An empty size here means that the text is accepted as automatic, not that it is refused.
  // "1e3K" is 1000 times 1000, and the last entry starts with a wide ideographic space, which
  // counts as a blank.
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> size;
  } valid[] = {{"128K", 128'000},   {"128 k", 128'000}, {"128,000", 128'000},  {"1_000_000", 1'000'000},
               {"0.5M", 500'000},   {"1.5K", 1500},     {"100M", 100'000'000}, {"+2000", 2000},
               {"1e3K", 1'000'000}, {"", std::nullopt}, {"   ", std::nullopt}, {"\u3000128K", 128'000}};
  for (const auto& c : valid) {
    // `got` says whether the text was accepted, and `*got` is the optional size inside it, which
    // may be empty.
    const auto got = parse_context_size(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.size) << c.text;
  }
  // "999" and "100000001" lie one outside the limits, and "0.5K" is only 500. "1e3" lacks the
  // suffix that allows an exponent, "K" has no number, and the last text is too long for 64 bits.
  for (std::string_view text : {"999", "100000001", "0.5K", "-1K", "128000.0", "K", "infK", "nanM", "12Q", "+", "-",
                                "0x10K", "1e3", "99999999999999999999999"})
    EXPECT_FALSE(parse_context_size(text)) << text;
}

// 1'500'000 is no whole number of millions, so it is written in thousands; 128'500 is not even
// whole in thousands and stays as plain digits.
TEST(ContextSize, FormatsInWholeThousandsOrMillions) {
  EXPECT_EQ(format_context_window(200'000), "200K");
  EXPECT_EQ(format_context_window(1'000'000), "1M");
  EXPECT_EQ(format_context_window(1'500'000), "1500K");
  EXPECT_EQ(format_context_window(128'500), "128500");
}

// This machine only: plain http on a private network crosses a wire that others may read.
TEST(KeyTravelsInClear, PlainHttpToAnyOtherMachine) {
  const struct {
    std::string_view url;
    bool in_clear;
  } cases[] = {
      {"https://api.example.com/v1", false},
      {"HTTPS://[2001:db8::1]/v1", false},
      {"http://api.example.com/v1", true},
      {"HTTP://203.0.113.9:8080", true},
      {"api.example.com/v1", true},  // taken as http
      {"http://localhost:11434/v1", false},
      {"http://127.0.0.1:1234", false},
      {"http://127.0.0.2:1234", false},
      {"http://[::1]:8000", false},
      {"http://10.1.2.3", true},
      {"http://172.16.0.1", true},
      {"http://192.168.1.20/v1", true},
      {"http://169.254.1.1", true},
      {"http://[fd12::1]/v1", true},
      {"http://[fe80::1]", true},
      {"http://box.local:8080", true},
      {"http://user@evil.example/@127.0.0.1", true},
      {"http://evil.example#@127.0.0.1", true},
      {"http://127.0.0.1.evil.example/v1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(key_travels_in_clear(c.url), c.in_clear) << c.url;
}

// Where libcurl cannot be opened no request goes out at all: an https service with a key is
// not refused as plain http, and its requests then say that libcurl is missing.
TEST(ProviderJobs, WithoutLibcurlAKeyedHttpsServiceIsNotCalledPlainHttp) {
  // The checks below run only when without_curl() holds; otherwise the helper's result is the
  // result of the test.
  if (!testsupport::without_curl()) return testsupport::expect_passes_without_curl();
  ASSERT_FALSE(web::open_curl()) << "an https address with a key passes with libcurl too";
  FormEnglish en;
  auto s = new_provider_form_state({}, std::nullopt);
  s.name = "local";
  s.base_url = "https://127.0.0.1:1/v1";
  s.model_rows = {{0, "m"}};
  EXPECT_TRUE(plan_provider_job(s, {}, ProviderJob::TestConnection, true)) << "Test";
  // The first plan left the status at Running, which would refuse the second one whatever its
  // address.
  s.status = st::Idle{};
  EXPECT_TRUE(plan_provider_job(s, {}, ProviderJob::RefreshModels, true)) << "Refresh models";
  EXPECT_TRUE(plan_provider_save(s, true)) << "Create";
}

TEST(ProviderJobs, ChecksStartAndGuard) {
  FormEnglish en;
  const std::vector<hosts::AiProvider> providers{stored(3, {"m"})};
  auto s = new_provider_form_state(providers, 3);
  s.name = "";
  // The rows are written by hand, so next_model_id is set to match them. The blank first row makes
  // sure that the model is the first filled one, not simply the first.
  s.model_rows = {{0, "  "}, {1, " second "}};
  s.next_model_id = 2;
  // Test connection checks the name; Refresh models only the address.
  EXPECT_FALSE(plan_provider_job(s, providers, ProviderJob::TestConnection, false));
  EXPECT_EQ(s.status, ProviderFormStatus(st::Failed{ProviderJob::TestConnection, "Enter a name"}));
  // The name is still empty and the status is Failed; neither stops a refresh, since only Running
  // blocks a job.
  auto refresh = plan_provider_job(s, providers, ProviderJob::RefreshModels, false);
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->model, "");
  EXPECT_EQ(refresh->stored_key_of, "pub-3");
  EXPECT_TRUE(job_running(s.status, ProviderJob::RefreshModels));
  // A second click while a job runs is ignored.
  EXPECT_FALSE(plan_provider_job(s, providers, ProviderJob::TestConnection, true));
  // The refused click must also leave the status with the first job, not turn it into a failure.
  EXPECT_TRUE(job_running(s.status, ProviderJob::RefreshModels));

  // Ends the refresh by hand, as no result is applied here, so the next plan can start.
  s.status = st::Idle{};
  s.name = "n";
  auto test = plan_provider_job(s, providers, ProviderJob::TestConnection, true);
  ASSERT_TRUE(test);
  EXPECT_EQ(test->model, "second");
  EXPECT_EQ(test->stored_key_of, std::nullopt) << "a typed key is used as typed";

  // A service deleted meanwhile sends no stored key.
  s.status = st::Idle{};
  // The same state with an empty service list: the plan is still made, only without a key to read.
  EXPECT_EQ(plan_provider_job(s, {}, ProviderJob::TestConnection, false)->stored_key_of, std::nullopt);
}

TEST(ProviderJobs, AKeyIsNotSentInTheClear) {
  FormEnglish en;
  const std::string refusal =
      "This address uses plain http, which would send the API key unencrypted. Use https://, "
      "or a service on this computer";
  auto s = new_provider_form_state({}, std::nullopt);
  s.base_url = "http://models.example.com/v1";
  s.model_rows = {{0, "m"}};
  // The true stands for a typed key. The address passes the normal checks, so the refusal comes
  // from the key rule alone.
  EXPECT_FALSE(plan_provider_job(s, {}, ProviderJob::RefreshModels, true));
  const auto* failed = std::get_if<st::Failed>(&s.status);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, refusal);
  // Without a key nothing secret travels.
  auto plan = plan_provider_job(s, {}, ProviderJob::RefreshModels, false);
  ASSERT_TRUE(plan);
  // Without a key the answer is true even for plain http, and the status stays Running. The call
  // after it gets a key and has to refuse.
  EXPECT_TRUE(allow_key_for(s, *plan, false));
  EXPECT_FALSE(allow_key_for(s, *plan, true)) << "a stored key read for the job";
  // A save does not look at the job status, so the failure left by the call above plays no part in
  // this refusal.
  EXPECT_FALSE(plan_provider_save(s, true));
  EXPECT_TRUE(plan_provider_save(s, false)) << "a new service has no stored key";

  // An edited service keeps its key when the key input stays empty: moving it to plain
  // http would send that key in the clear with the next message.
  const std::vector<hosts::AiProvider> providers{stored(4, {"m"})};
  auto edited = new_provider_form_state(providers, 4);
  edited.base_url = "http://api.example.test/v1";
  // No key is typed, but one is stored for the edited service. That alone has to refuse the move
  // to plain http.
  const auto refused = plan_provider_save(edited, false, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, refusal);
  EXPECT_TRUE(plan_provider_save(edited, false, false)) << "a service without a key";
  edited.base_url = "http://127.0.0.1:8080/v1";
  EXPECT_TRUE(plan_provider_save(edited, false, true)) << "this machine";
}

TEST(ApplyFetchedModels, AddsTheMissingCandidatesAfterTheRows) {
  FormEnglish en;
  ProviderFormState s;
  s.preset = PresetItem::OpenAi;
  s.model_rows = {{0, ""}, {1, "GPT-5"}};
  s.next_model_id = 2;
  // Three of the four ids are candidates; "gpt-4.1" is left out. "GPT-5" already has a row, and
  // "gpt-5" counts as new because the comparison minds case, so two rows are added. The blank
  // first row stays where it is and is not filled.
  apply_fetched_models(s, ModelListResult(std::vector<std::string>{"gpt-4.1", "gpt-5", "gpt-5-mini", "GPT-5"}));
  EXPECT_EQ(s.model_rows, (std::vector<ModelRow>{{0, ""}, {1, "GPT-5"}, {2, "gpt-5"}, {3, "gpt-5-mini"}}));
  EXPECT_EQ(s.status, ProviderFormStatus(st::Fetched{4, 2, true, 3}));
  EXPECT_EQ(result_line(s.status, ProviderJob::RefreshModels)->text,
            "The service lists 4 models. Only the newest of common families are added; of 3, 2 new");
  EXPECT_FALSE(result_line(s.status, ProviderJob::TestConnection));

  // This preset does not filter, so both ids are candidates. "gpt-5" is in the rows since the
  // first call, which leaves one to add, and its row gets the next id, 4.
  s.preset = PresetItem::DeepSeek;
  apply_fetched_models(s, ModelListResult(std::vector<std::string>{"gpt-5", "deepseek-chat"}));
  EXPECT_EQ(s.model_rows.back(), (ModelRow{4, "deepseek-chat"}));
  EXPECT_EQ(s.status, ProviderFormStatus(st::Fetched{2, 1, false, 0}));
}

TEST(ApplyFetchedModels, FailuresHaveTheirOwnTexts) {
  FormEnglish en;
  ProviderFormState s;
  // The first case is no answer at all, the others are answers with an error. NotFound has a text
  // of its own that leaves out the detail "gone", while the rejected key's text ends with its
  // detail.
  const struct {
    std::optional<ModelListResult> result;
    std::string text;
  } cases[] = {
      {std::nullopt, "AI assistant isn’t available now"},
      {ModelListResult(std::unexpected(ProviderError{ProviderErrorKind::NotFound, "gone", 404, {}})),
       "This service doesn’t list its models. Type the ones you use"},
      {ModelListResult(std::unexpected(ProviderError{ProviderErrorKind::KeyRejected, "bad key", 401, {}})),
       "The API key was rejected. Check that it’s right and allowed to use this model (bad key)"},
      {ModelListResult(std::unexpected(ProviderError{ProviderErrorKind::Timeout, {}, {}, {}})),
       "The model service took too long to answer"},
  };
  for (const auto& c : cases) {
    // All cases share one state, since each call replaces the whole status.
    apply_fetched_models(s, c.result);
    EXPECT_EQ(s.status, ProviderFormStatus(st::Failed{ProviderJob::RefreshModels, c.text}));
  }
}

TEST(ResultLines, FetchedTexts) {
  FormEnglish en;
  // The fields are count, added, filtered and common. The second case is both empty and filtered,
  // and the text for an empty list must win. The third has ids but no candidates. The first shows
  // the singular form.
  const struct {
    st::Fetched fetched;
    std::string text;
  } cases[] = {
      {{1, 1, false, 0}, "The service lists 1 model. 1 added"},
      {{0, 0, true, 0}, "The service lists no models. Type the ones you use"},
      {{30, 0, true, 0}, "The service lists 30 models, none of a common family. Type the ones you use"},
  };
  for (const auto& c : cases) {
    const auto line = result_line(c.fetched, ProviderJob::RefreshModels);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, c.text);
    EXPECT_EQ(line->tone, "success");
  }
  const auto running = result_line(st::Running{ProviderJob::TestConnection}, ProviderJob::TestConnection);
  ASSERT_TRUE(running);
  EXPECT_TRUE(running->running);
  EXPECT_EQ(running->text, "Testing…");
  // The same status gives no line under the other job's control.
  EXPECT_FALSE(result_line(st::Running{ProviderJob::TestConnection}, ProviderJob::RefreshModels));
}

TEST(ProviderSave, RefusesAnInvalidContextSizeAndOpensAdvanced) {
  FormEnglish en;
  auto s = new_provider_form_state({}, std::nullopt);
  // The form needs a model here: models are checked before the context size, so without one the
  // refusal would be about the models.
  s.model_rows = {{0, "gpt-5"}};
  s.context = "12Q";
  const auto refused = plan_provider_save(s, false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(s.advanced_open);
  EXPECT_EQ(refused.error().text,
            "Enter a context size from 1K to 100M, such as 128K or 1M, or leave it empty to go "
            "by the address");
  // Corrects only the size in the same state, so the refusal must not have spoiled anything else
  // in the form.
  s.context = "1M";
  const auto plan = plan_provider_save(s, false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->record.context_window, 1'000'000);
  EXPECT_EQ(plan->record.base_url, "https://api.openai.com/v1");
  // An emptied input is a valid choice and saves the service without a size of its own.
  s.context = "";
  EXPECT_EQ(plan_provider_save(s, false)->record.context_window, std::nullopt);
}

TEST(EndpointHint, NeedsASchemeAndAHost) {
  FormEnglish en;
  ProviderFormState s;
  s.protocol = ProviderProtocol::OpenAi;
  // Each address misses a different condition: no "://", a scheme other than http or https,
  // nothing after the "://", and nothing but blanks.
  for (std::string_view url : {"example.com/v1", "ftp://example.com", "https://", "  "}) {
    s.base_url = std::string(url);
    EXPECT_EQ(endpoint_hint(s),
              "Requests go to the address followed by /v1/chat/completions, without its /v1 when the address "
              "already has a version such as /v1 or /v4")
        << url;
  }
  // The blanks around the address are dropped, but its scheme is shown in capitals as typed. The
  // hint accepts it because the comparison ignores case.
  s.base_url = " HTTPS://example.com ";
  EXPECT_EQ(endpoint_hint(s), "Requests go to HTTPS://example.com/v1/chat/completions");
  // Only the API type changes, so the new path in the hint has to come from it.
  s.protocol = ProviderProtocol::Anthropic;
  EXPECT_EQ(endpoint_hint(s), "Requests go to HTTPS://example.com/v1/messages");
}

}  // namespace
}  // namespace korvane::assistant
