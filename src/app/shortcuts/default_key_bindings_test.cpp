/*
 * Checks the default bindings first as a list and then at work. The first test goes through all
 * the bindings and looks for a missing context, an unknown action or a key bound twice in one
 * context. The second loads them into a keymap and resolves keystrokes against chains of nested
 * views, comparing the whole action, payload included.
 */
#include "app/shortcuts/default_key_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/actions/action_binding.h"

namespace korvane::app::shortcuts {
namespace {

// A text that does not read stops a debug build as the list is made.
TEST(DefaultKeyBindings, EachNamesAnActionInOneViewAndNoKeyIsBoundTwiceThere) {
  const auto bindings = default_key_bindings();
  // Holds pairs of context and keystroke. "enter" may occur in many views, but the same pair must
  // not occur twice.
  std::set<std::pair<std::string, std::string>> bound;
  for (const auto& b : bindings) {
    const std::string keys = ui::keystroke_text(b.keystroke);
    // The whole window's keys are the user's to choose.
    ASSERT_TRUE(b.context.has_value()) << keys;
    // Both texts are written back from the parsed values, so two spellings that parse to the same
    // binding count as one.
    const std::string where = ui::context_predicate_text(*b.context);
    SCOPED_TRACE(keys + " in " + where);
    // No action: the key stops in the view and does nothing.
    if (b.action.name() != ui::NoAction::kName) {
      EXPECT_TRUE(find_action(b.action.name()).has_value());
    }
    // The one bound later would hide the other.
    EXPECT_TRUE(bound.emplace(where, keys).second);
  }
  // Whole bindings are compared, so a terminal key that is in the full list with another action or
  // context fails as well.
  for (const auto& own : terminal_key_bindings()) {
    EXPECT_NE(std::find(bindings.begin(), bindings.end(), own), bindings.end()) << ui::keystroke_text(own.keystroke);
  }
}

// Builds its commands apart from the helpers under test, so a mistake there is not copied into the
// expected values.
ExplorerCommand cmd(ExplorerCommandKind kind, PaneSide side) {
  ExplorerCommand c;
  c.kind = kind;
  c.side = side;
  return c;
}

TEST(DefaultKeyBindings, ResolveInTheirViews) {
  ui::Keymap map;
  map.bind(default_key_bindings());
  using K = ExplorerCommandKind;
  const auto explorer = [](ExplorerCommand c) { return action_value(ActionId::ExplorerShortcut, std::move(c)); };
  auto moved = cmd(K::Move, PaneSide::Local);
  moved.movement = Movement::Down;
  auto extended = moved;
  // The Shift form differs from the plain move in this flag alone.
  extended.extend = true;
  // Remote is expected even when F6 is pressed in the local list, since section commands carry
  // that side everywhere.
  auto next_section = cmd(K::NextSection, PaneSide::Remote);
  next_section.movement = Movement::Down;
  auto section_back = next_section;
  section_back.movement = Movement::Up;
  auto new_folder = cmd(K::New, PaneSide::Remote);
  new_folder.entry = NewEntryKind::Folder;
  struct Case {
    const char* keys;
    std::vector<std::string> chain;
    std::optional<ui::ActionValue> expected;  // none: no binding
  };
  // Chains run from the focused view outwards: the table comes first, then the list around it.
  const std::vector<std::string> local_table = {"DataTable", "LocalFileList"};
  const std::vector<std::string> remote_table = {"DataTable", "RemoteFileList"};
  // No expected value and an empty action are different results. Ctrl+V in the local list has no
  // binding at all, while Left in its table has one that does nothing. Tab in the local list
  // expects the remote side, because the command names the list it goes to.
  const Case cases[] = {
      {"ctrl-v", remote_table, explorer(cmd(K::Paste, PaneSide::Remote))},
      {"ctrl-v", local_table, std::nullopt},
      {"tab", local_table, explorer(cmd(K::OtherList, PaneSide::Remote))},
      {"shift-tab", remote_table, explorer(cmd(K::OtherList, PaneSide::Local))},
      {"tab", {"Terminal"}, action_value(ActionId::SendTab)},
      {"f6", local_table, explorer(next_section)},
      {"shift-f6", remote_table, explorer(section_back)},
      {"f6", {"DataTable", "TransferQueue"}, explorer(next_section)},
      {"shift-f6", {"IconButton", "TransferQueue"}, explorer(section_back)},
      {"tab", {"DataTable", "TransferQueue"}, std::nullopt},
      {"left", local_table, ui::ActionValue{}},
      {"left", {"HostTree", "HostPanel"}, action_value(ActionId::CollapseSelectedGroup)},
      {"enter", {"HostTree", "HostPanel"}, action_value(ActionId::ConnectSelected)},
      {"down", local_table, explorer(moved)},
      {"shift-down", local_table, explorer(extended)},
      {"f7", remote_table, explorer(new_folder)},
      {"ctrl-alt-h", local_table, action_value(ActionId::ToggleHiddenFiles, PaneSideChoice{PaneSide::Local})},
      {"escape", {"TerminalFind", "Terminal"}, action_value(ActionId::DismissTerminalFind)},
      {"escape", {"DataTable", "FindFiles"}, action_value(ActionId::CloseFindFiles)},
      {"ctrl-w", {"FindFiles"}, action_value(ActionId::CloseFindFiles)},
      {"enter", {"DataTable", "FindFiles"}, explorer(cmd(K::Open, PaneSide::Remote))},
      {"ctrl-s",
       {"KubernetesYaml"},
       action_value(ActionId::KubernetesAction, KubernetesCommand{KubernetesCommandKind::SaveYaml, {}, {}})},
      {"ctrl-9", {"ImagePreview"}, action_value(ActionId::FitPreview)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " in " + c.chain.front());
    // The keystroke is dereferenced unchecked, so each text in the table has to parse.
    const auto* b = map.resolve(*ui::parse_keystroke(c.keys), c.chain);
    // Both sides must agree on whether there is a binding; past this line a binding implies an
    // expected value, so the dereference below holds.
    ASSERT_EQ(b != nullptr, c.expected.has_value());
    if (b) {
      EXPECT_EQ(b->action, *c.expected) << b->action.name();
    }
  }
}

}  // namespace
}  // namespace korvane::app::shortcuts
