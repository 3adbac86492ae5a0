/*
 * Checks and compiles keyword patterns and holds the editable rows behind the rule list. The
 * editor gives each row an id and a cached check result, and a change passes the complete list to
 * the save callback. save_highlight_rules builds such a callback for the settings store, and
 * sync_rows_from_settings brings stored changes back into the rows. Compiling is separate from
 * editing and works on the stored rules.
 */
#include "settings/highlight_rules.h"

#include <algorithm>

#include "settings/store.h"
#include "base/unicode.h"

namespace korvane::settings {
namespace {

re2::RE2::Options rule_options() {
  re2::RE2::Options options;
  // A pattern that fails to compile is reported through its error code, not written to the log.
  options.set_log_errors(false);
  options.set_max_mem(8 << 20);  // beyond this a pattern counts as too complex
  return options;
}

}  // namespace

PatternCheck check_rule_pattern(std::string_view pattern) {
  // A newly added row has no pattern yet, so empty counts as valid; compile_highlight_rules leaves
  // such a rule without a compiled pattern.
  if (pattern.empty()) return PatternCheck::Valid;
  // Counted in characters, not bytes, and before RE2 has to compile an overlong text.
  if (base::count_chars(pattern) > kMaxPatternChars) return PatternCheck::TooLong;
  re2::RE2 re(re2::StringPiece(pattern.data(), pattern.size()), rule_options());
  if (re.ok()) return PatternCheck::Valid;
  if (re.error_code() == re2::RE2::ErrorPatternTooLarge) return PatternCheck::TooComplex;
  return PatternCheck::Invalid;
}

std::string_view pattern_check_key(PatternCheck check) {
  switch (check) {
    case PatternCheck::Valid: return "";
    case PatternCheck::TooLong: return "terminal.highlight.too_long";
    case PatternCheck::TooComplex: return "terminal.highlight.too_complex";
    case PatternCheck::Invalid: return "terminal.highlight.invalid";
  }
  return "";
}

std::shared_ptr<const CompiledHighlightRules> compile_highlight_rules(bool enabled,
                                                                      const std::vector<HighlightRule>& rules) {
  auto out = std::make_shared<CompiledHighlightRules>();
  out->enabled = enabled;
  // The copy records what was compiled, so highlight_rules_unchanged can compare later settings
  // against it.
  out->rules = rules;
  for (const auto& rule : rules) {
    std::shared_ptr<const re2::RE2> re;
    if (enabled && rule.enabled && !rule.pattern.empty() && base::count_chars(rule.pattern) <= kMaxPatternChars) {
      auto compiled = std::make_shared<re2::RE2>(rule.pattern, rule_options());
      if (compiled->ok()) re = std::move(compiled);
    }
    // A null is pushed for a skipped or failed rule too, so that patterns[i] always belongs to
    // rules[i].
    out->patterns.push_back(std::move(re));
  }
  return out;
}

bool highlight_rules_unchanged(const CompiledHighlightRules& compiled, bool enabled,
                               const std::vector<HighlightRule>& rules) {
  // Each field of a rule counts, so even an edited note makes the compiled set outdated.
  return compiled.enabled == enabled && compiled.rules == rules;
}

HighlightRulesEditor::HighlightRulesEditor(const std::vector<HighlightRule>& rules, Save save)
    : save_(std::move(save)) {
  for (const auto& rule : rules) rows_.push_back(make_row(rule));
}

HighlightRulesEditor::Row HighlightRulesEditor::make_row(HighlightRule rule) {
  // The check must run before the rule is moved into the row.
  PatternCheck check = check_rule_pattern(rule.pattern);
  return Row{++next_id_, std::move(rule), check};
}

// The pointer is good only until rows_ is next changed, so callers use it at once and do not keep
// it.
HighlightRulesEditor::Row* HighlightRulesEditor::find(std::uint64_t id) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == id; });
  return it == rows_.end() ? nullptr : &*it;
}

void HighlightRulesEditor::save() const {
  std::vector<HighlightRule> rules;
  rules.reserve(rows_.size());
  // Rows with a failed check are saved as well; the check result itself stays in the editor.
  for (const auto& row : rows_) rules.push_back(row.rule);
  save_(rules);
}

std::uint64_t HighlightRulesEditor::add_highlight_rule() {
  rows_.push_back(make_row(HighlightRule{true, "", "", kDefaultRuleColor, false}));
  save();
  return rows_.back().id;
}

void HighlightRulesEditor::remove_highlight_rule(std::uint64_t id) {
  // An unknown id removes nothing, but the list is still saved.
  std::erase_if(rows_, [&](const Row& r) { return r.id == id; });
  save();
}

void HighlightRulesEditor::set_rule_enabled(std::uint64_t id, bool enabled) {
  Row* row = find(id);
  // The row may be gone by the time a control reports its change; then nothing is changed or
  // saved.
  if (!row) return;
  row->rule.enabled = enabled;
  row->check = check_rule_pattern(row->rule.pattern);
  save();
}

void HighlightRulesEditor::set_rule_notify(std::uint64_t id, bool notify) {
  Row* row = find(id);
  if (!row) return;
  row->rule.notify = notify;
  row->check = check_rule_pattern(row->rule.pattern);
  save();
}

void HighlightRulesEditor::set_rule_pattern(std::uint64_t id, std::string pattern) {
  Row* row = find(id);
  if (!row) return;
  row->rule.pattern = std::move(pattern);
  row->check = check_rule_pattern(row->rule.pattern);
  save();
}

void HighlightRulesEditor::set_rule_note(std::uint64_t id, std::string note) {
  Row* row = find(id);
  if (!row) return;
  // The note plays no part in the pattern check, so the cached result stays valid.
  row->rule.note = std::move(note);
  save();
}

void HighlightRulesEditor::set_rule_color(std::uint64_t id, std::uint32_t rgb) {
  Row* row = find(id);
  if (!row) return;
  // Drops bits above the color: 0xFF123456 is stored as 0x123456.
  row->rule.color = rgb & 0xFFFFFF;
  row->check = check_rule_pattern(row->rule.pattern);
  save();
}

std::optional<std::size_t> HighlightRulesEditor::index_of(std::uint64_t id) const {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == id; });
  if (it == rows_.end()) return std::nullopt;
  return std::size_t(it - rows_.begin());
}

bool HighlightRulesEditor::move_rule(std::uint64_t dragged, std::uint64_t target) {
  const auto from = index_of(dragged);
  const auto to = index_of(target);
  if (!from || !to || *from == *to) return false;
  Row moved = std::move(rows_[*from]);
  rows_.erase(rows_.begin() + std::ptrdiff_t(*from));
  // The target's index is taken before the removal. With A B C D, dragging A onto C gives B C A D,
  // and dragging D onto B gives A D B C: a row moved down lands after the target, one moved up
  // lands before it.
  rows_.insert(rows_.begin() + std::ptrdiff_t(std::min(*to, rows_.size())), std::move(moved));
  save();
  return true;
}

bool HighlightRulesEditor::sync_rows_from_settings(const std::vector<HighlightRule>& stored) {
  // The editor's own saves come back equal and leave the rows and their ids alone. A real
  // difference rebuilds all rows with new ids, so ids held from before no longer find a row.
  const bool same = std::equal(stored.begin(), stored.end(), rows_.begin(), rows_.end(),
                               [](const HighlightRule& rule, const Row& row) { return rule == row.rule; });
  if (same) return false;
  rows_.clear();
  for (const auto& rule : stored) rows_.push_back(make_row(rule));
  return true;
}

HighlightRulesEditor::Save save_highlight_rules(std::weak_ptr<SettingsStore> store) {
  return [store = std::move(store)](const std::vector<HighlightRule>& rules) {
    // The weak pointer lets the callback outlive the store without keeping it alive; once the
    // store is gone, saving does nothing.
    if (auto s = store.lock()) {
      update_settings(*s, [&](AppSettings& a) { a.terminal_highlight.rules = rules; });
    }
  };
}

}  // namespace korvane::settings
