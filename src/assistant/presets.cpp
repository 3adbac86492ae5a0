/*
 * Keeps one table row per model service and answers from it: label, API type, default address, and
 * the service a typed address belongs to. Rows are picked by the numeric value of PresetItem, so
 * table and enum have to agree in order. For services with a family table, suggest_models shortens
 * a list of ids: candidate_of gives an id its family and version, the ids at their family's
 * highest version or without one are kept, and without_dated_copies thins out the tagged copies.
 * The tables are constant, so the calls need no order among themselves.
 */
#include "assistant/presets.h"

#include <algorithm>
#include <array>
#include <span>

#include "assistant/texts.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;

struct PresetRow {
  std::string_view label;  // a fixed name, or the key of a translated one
  bool translated;
  std::optional<ProviderProtocol> protocol;
  std::string_view base_url;
};

// Custom has to stay last: the searches below stop at kPresetCount - 1 to leave it out, and row_of
// falls back to the last row. The fixed size rejects an extra row, but a forgotten one would leave
// an empty row at the end.
constexpr std::array<PresetRow, kPresetCount> kPresets{{
    {"Anthropic", false, ProviderProtocol::Anthropic, "https://api.anthropic.com"},
    {"OpenAI", false, ProviderProtocol::OpenAiResponses, "https://api.openai.com/v1"},
    {"DeepSeek", false, ProviderProtocol::OpenAi, "https://api.deepseek.com/v1"},
    {"assistant.preset.qwen", true, ProviderProtocol::OpenAi, "https://dashscope.aliyuncs.com/compatible-mode/v1"},
    {"Kimi", false, ProviderProtocol::OpenAi, "https://api.moonshot.cn/v1"},
    {"assistant.preset.glm", true, ProviderProtocol::OpenAi, "https://open.bigmodel.cn/api/paas/v4"},
    {"assistant.preset.doubao", true, ProviderProtocol::OpenAi, "https://ark.cn-beijing.volces.com/api/v3"},
    {"assistant.preset.siliconflow", true, ProviderProtocol::OpenAi, "https://api.siliconflow.cn/v1"},
    {"OpenRouter", false, ProviderProtocol::OpenAi, "https://openrouter.ai/api/v1"},
    {"Ollama", false, ProviderProtocol::OpenAi, "http://localhost:11434/v1"},
    {"LM Studio", false, ProviderProtocol::OpenAi, "http://localhost:1234/v1"},
    {"assistant.preset.custom", true, std::nullopt, ""},
}};

const PresetRow& row_of(PresetItem preset) {
  // A value past the table, say 200 cast to the enum, is cut down to 11 and gives the Custom row.
  return kPresets[std::min<std::size_t>(static_cast<std::size_t>(preset), kPresets.size() - 1)];
}

char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower_ascii);
  return out;
}

std::string normalized_url(std::string_view url) {
  // Blanks go first; a "/" followed by a space would otherwise not be the last character and would
  // stay.
  url = base::trim_unicode_white(url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return lowered(url);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// --- the model families ---

struct Family {
  // Has to be in lower case, since it is compared with lowered ids.
  std::string_view prefix;
  // With false, gpt-5.1 counts as version 5 and stays beside gpt-5; with true, qwen2.5 is newer
  // than qwen2.
  bool minor;  // whether the numbers after the first count
};

constexpr Family kOpenAiFamilies[] = {{"gpt-", false}};
constexpr Family kQwenFamilies[] = {{"qwen", true}};
constexpr Family kDoubaoFamilies[] = {{"doubao-seed-", true}, {"deepseek-v", false}, {"kimi-k", true}, {"glm-", true}};
constexpr Family kSiliconFlowFamilies[] = {{"deepseek-ai/deepseek-v", false},
                                           {"zai-org/glm-", true},
                                           {"moonshotai/kimi-k", true},
                                           {"qwen/qwen", true},
                                           {"minimaxai/minimax-m", false}};
constexpr Family kOpenRouterFamilies[] = {{"openai/gpt-", false},
                                          {"anthropic/claude-opus-", false},
                                          {"anthropic/claude-sonnet-", false},
                                          {"anthropic/claude-haiku-", false},
                                          {"deepseek/deepseek-v", false},
                                          {"google/gemini-", false},
                                          {"x-ai/grok-", false},
                                          {"qwen/qwen", true},
                                          {"moonshotai/kimi-k", true},
                                          {"z-ai/glm-", true},
                                          {"minimax/minimax-m", false},
                                          {"tencent/hy", false}};

std::optional<std::span<const Family>> families_of(PresetItem preset) {
  switch (preset) {
    case PresetItem::OpenAi: return kOpenAiFamilies;
    case PresetItem::Qwen: return kQwenFamilies;
    case PresetItem::Doubao: return kDoubaoFamilies;
    case PresetItem::SiliconFlow: return kSiliconFlowFamilies;
    case PresetItem::OpenRouter: return kOpenRouterFamilies;
    default: return std::nullopt;
  }
}

constexpr std::string_view kSpecialWords[] = {"realtime", "audio", "tts",        "transcribe", "search",
                                              "image",    "embed", "moderation", "rerank",     "cyber"};

using Version = std::vector<std::uint32_t>;

// Tells a version number from digits that belong to a word: in "2.5-72b" the 72 is followed by "b"
// and is no part of the version. `at` may equal the size but not pass it.
bool ends_a_number(std::string_view rest, std::size_t at) {
  return at == rest.size() || std::string_view("-./:_").find(rest[at]) != std::string_view::npos;
}

// The numbers after a family's prefix: a first one of any length that fits 32 bits,
// then ".n" or "-n" of one or two digits each; none when the text starts otherwise.
std::optional<Version> read_version(std::string_view rest, bool minor) {
  if (rest.empty() || !is_digit(rest.front())) return std::nullopt;
  std::size_t at = 0;
  std::uint64_t first = 0;
  while (at < rest.size() && is_digit(rest[at])) {
    first = first * 10 + static_cast<std::uint64_t>(rest[at] - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the number is.
    if (first > 0xFFFFFFFFu) return std::nullopt;
    ++at;
  }
  Version version{static_cast<std::uint32_t>(first)};
  while (at + 1 < rest.size() && (rest[at] == '-' || rest[at] == '.')) {
    std::size_t end = at + 1;
    while (end < rest.size() && is_digit(rest[end])) ++end;
    const std::size_t digits = end - at - 1;
    // Three or more digits are no minor number: "2-0905" gives {2}, while "4.5-air" gives {4, 5}.
    // What was read so far is kept.
    if (digits < 1 || digits > 2 || !ends_a_number(rest, end)) break;
    std::uint32_t n = 0;
    for (std::size_t i = at + 1; i < end; ++i) n = n * 10 + static_cast<std::uint32_t>(rest[i] - '0');
    version.push_back(n);
    at = end;
  }
  if (!minor) version.resize(1);
  return version;
}

// Holds the id's place, not its text, so the result can give back the service's own spelling
// though matching is done in lower case.
struct Candidate {
  std::size_t index;  // in the listed ids
  std::size_t family;
  std::optional<Version> version;
};

std::optional<Candidate> candidate_of(std::span<const Family> families, const std::string& id, std::size_t index) {
  const std::string lower = lowered(id);
  for (auto word : kSpecialWords)
    if (lower.find(word) != std::string::npos) return std::nullopt;
  // The first matching prefix decides, so if one prefix begins with another, the longer one has to
  // stand first in its table.
  for (std::size_t f = 0; f < families.size(); ++f) {
    const auto prefix = families[f].prefix;
    // A name that is just the prefix belongs to the family too, without a version.
    if (!lower.starts_with(prefix)) continue;
    return Candidate{index, f, read_version(std::string_view(lower).substr(prefix.size()), families[f].minor)};
  }
  return std::nullopt;
}

struct Tagged {
  std::string base;  // lower case
  std::string tag;
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_digit);
}

bool is_date_tail(std::string_view tail) {  // "-dddd-dd-dd"
  return tail.size() == 11 && tail[0] == '-' && all_digits(tail.substr(1, 4)) && tail[5] == '-' &&
         all_digits(tail.substr(6, 2)) && tail[8] == '-' && all_digits(tail.substr(9, 2));
}

// A dated or "-latest" copy's base and its tag.
std::optional<Tagged> tag_of(std::string_view id) {
  if (id.ends_with("-latest")) return Tagged{lowered(id.substr(0, id.size() - 7)), "latest"};
  // "kimi-k2-0905" splits into "kimi-k2" and "0905". In "gpt-4o-2024-08-06" the last dash leaves
  // just "06", so the full-date test below takes it.
  if (const auto dash = id.rfind('-'); dash != std::string_view::npos) {
    const auto digits = id.substr(dash + 1);
    if ((digits.size() == 4 || digits.size() == 6 || digits.size() == 8) && all_digits(digits))
      return Tagged{lowered(id.substr(0, dash)), std::string(digits)};
  }
  if (id.size() >= 11 && is_date_tail(id.substr(id.size() - 11)))
    return Tagged{lowered(id.substr(0, id.size() - 11)), std::string(id.substr(id.size() - 10))};
  return std::nullopt;
}

// Drops a copy whose base is listed itself, or that a later copy of the same base replaces.
std::vector<std::string> without_dated_copies(const std::vector<std::string>& kept) {
  std::vector<std::optional<Tagged>> tags;
  std::vector<std::string> lower;
  for (const auto& id : kept) {
    tags.push_back(tag_of(id));
    lower.push_back(lowered(id));
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bool dropped = false;
    // Compares with all of `kept`, also with ids already dropped, so the outcome does not depend
    // on the listed order. An id without a tag skips the loop and stays.
    for (std::size_t j = 0; tags[i] && j < kept.size() && !dropped; ++j) {
      if (j == i) continue;
      // Tags are compared as text, which is why their lengths must match: "2024-11-20" beats
      // "2024-08-06", but "0905" and "20250905" leave each other alone. Of two equal tags neither
      // is greater, so repeated ids both stay.
      if (lower[j] == tags[i]->base)
        dropped = true;
      else if (tags[j] && tags[j]->base == tags[i]->base && tags[j]->tag.size() == tags[i]->tag.size() &&
               tags[j]->tag > tags[i]->tag)
        dropped = true;
    }
    if (!dropped) out.push_back(kept[i]);
  }
  return out;
}

}  // namespace

PresetItem preset_at(int index) {
  return index >= 0 && index < kPresetCount ? static_cast<PresetItem>(index) : PresetItem::Custom;
}

std::vector<PresetItem> all_presets() {
  std::vector<PresetItem> out;
  for (int i = 0; i < kPresetCount; ++i) out.push_back(preset_at(i));
  return out;
}

std::string preset_label(PresetItem preset) {
  const PresetRow& row = row_of(preset);
  return row.translated ? assistant_text(row.label) : std::string(row.label);
}

std::optional<hosts::ProviderProtocol> preset_protocol(PresetItem preset) {
  return row_of(preset).protocol;
}

std::string_view preset_base_url(PresetItem preset) {
  return row_of(preset).base_url;
}

PresetItem preset_of_base_url(std::string_view base_url) {
  const std::string typed = normalized_url(base_url);
  for (int i = 0; i < kPresetCount - 1; ++i)
    if (normalized_url(kPresets[static_cast<std::size_t>(i)].base_url) == typed) return preset_at(i);
  return PresetItem::Custom;
}

std::optional<std::string> followed_preset_name(std::string_view name, PresetItem preset) {
  const std::string_view typed = base::trim_unicode_white(name);
  bool follows = typed.empty();
  // Labels are compared letter for letter, so "openai" counts as a name of the user's own.
  for (int i = 0; i < kPresetCount - 1 && !follows; ++i) follows = typed == preset_label(preset_at(i));
  if (!follows) return std::nullopt;
  return preset == PresetItem::Custom ? std::string() : preset_label(preset);
}

std::optional<std::vector<std::string>> suggest_models(PresetItem preset, const std::vector<std::string>& ids) {
  const auto families = families_of(preset);
  if (!families) return std::nullopt;
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (auto c = candidate_of(*families, ids[i], i)) candidates.push_back(std::move(*c));
  std::vector<std::optional<Version>> newest(families->size());
  // Versions compare number by number, and a shorter one that agrees so far is smaller: {2} < {2,
  // 5} < {3}.
  for (const auto& c : candidates)
    if (c.version && (!newest[c.family] || *newest[c.family] < *c.version)) newest[c.family] = c.version;
  std::vector<std::string> kept;
  // Needs a second pass, since the highest version is known only after the whole list is read. The
  // slot is dereferenced just for a candidate with a version, and the first pass has filled it by
  // then.
  for (const auto& c : candidates)
    if (!c.version || *c.version == *newest[c.family]) kept.push_back(ids[c.index]);
  // Of kimi-k2-0905, kimi-k2 and kimi-k1.5 the first two share version {2} and get here; the dated
  // one then gives way to its base.
  return without_dated_copies(kept);
}

}  // namespace korvane::assistant
