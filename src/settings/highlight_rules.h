#pragma once

// Compiling the keyword rules for terminal output (RE2: linear time on any output),
// the check that the rules editor shows beside a pattern, and the editor's edits.

#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/compiled_highlight_rules.h"
#include "settings/settings.h"

namespace korvane::settings {

inline constexpr std::size_t kMaxPatternChars = 500;

enum class PatternCheck { Valid, TooLong, TooComplex, Invalid };

PatternCheck check_rule_pattern(std::string_view pattern);
// The translation key of a failed check ("terminal.highlight.too_long", ...); empty
// for a valid pattern.
std::string_view pattern_check_key(PatternCheck check);

std::shared_ptr<const CompiledHighlightRules> compile_highlight_rules(bool enabled,
                                                                      const std::vector<HighlightRule>& rules);
bool highlight_rules_unchanged(const CompiledHighlightRules& compiled, bool enabled,
                               const std::vector<HighlightRule>& rules);

// The rows of the highlight rules editor. Every edit ends with `save` receiving the
// whole list, in row order, invalid patterns included.
class HighlightRulesEditor {
 public:
  struct Row {
    std::uint64_t id;
    HighlightRule rule;
    PatternCheck check;
  };
  using Save = std::function<void(const std::vector<HighlightRule>&)>;

  HighlightRulesEditor(const std::vector<HighlightRule>& rules, Save save);

  const std::vector<Row>& rows() const { return rows_; }
  // Appends an enabled rule with an empty pattern and note, colour 0xE14646; returns its id
  // so that the view can move the focus into its pattern input.
  std::uint64_t add_highlight_rule();
  void remove_highlight_rule(std::uint64_t id);
  void set_rule_enabled(std::uint64_t id, bool enabled);
  void set_rule_notify(std::uint64_t id, bool notify);
  void set_rule_pattern(std::uint64_t id, std::string pattern);
  void set_rule_note(std::uint64_t id, std::string note);
  // A colour from the picker or from the colour input's text once it reads as one: the
  // view updates only the control it did not come from, so neither echoes into the other.
  void set_rule_color(std::uint64_t id, std::uint32_t rgb);
  // Out of its place, then in at the target's former index: a rule moved down lands
  // below the target, one moved up above it. Nothing for an unknown id or the row itself.
  bool move_rule(std::uint64_t dragged, std::uint64_t target);
  // After a change of the store: rebuilds the rows, with new ids, only when the stored
  // rules differ from them, so the editor's own saves keep its inputs (focus, caret).
  bool sync_rows_from_settings(const std::vector<HighlightRule>& stored);
  std::optional<std::size_t> index_of(std::uint64_t id) const;

 private:
  Row make_row(HighlightRule rule);
  Row* find(std::uint64_t id);
  void save() const;

  std::vector<Row> rows_;
  Save save_;
  std::uint64_t next_id_ = 0;
};

class SettingsStore;
// The editor's save: the whole list replaces "rules" through the change path.
HighlightRulesEditor::Save save_highlight_rules(std::weak_ptr<SettingsStore> store);

}  // namespace korvane::settings
