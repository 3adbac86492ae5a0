#include "app/shortcuts/default_key_bindings.h"

#include <gtest/gtest.h>

#include <map>

#include "app/actions/action_binding.h"

namespace korvane::app::shortcuts {
namespace {

TEST(DefaultKeyBindings, CountsPerContext) {
  const auto bindings = default_key_bindings();
  EXPECT_EQ(bindings.size(), 127u);
  std::map<std::string, int> per_list;
  for (const auto& b : bindings) {
    ASSERT_TRUE(b.context.has_value());
    const auto& c = *b.context;
    const auto list = c.outer.empty() ? c.inner : c.outer;
    per_list[list] += 1;
  }
  EXPECT_EQ(per_list["LocalFileList"], 38);
  EXPECT_EQ(per_list["RemoteFileList"], 41);
  EXPECT_EQ(per_list["FindFiles"], 24);  // 22 in its table, Escape and Ctrl+W on the window
  EXPECT_EQ(per_list["Terminal"], 4);
  EXPECT_EQ(per_list["TransferQueue"], 2);
}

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
  extended.extend = true;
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
  const std::vector<std::string> local_table = {"DataTable", "LocalFileList"};
  const std::vector<std::string> remote_table = {"DataTable", "RemoteFileList"};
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
    const auto* b = map.resolve(*ui::parse_keystroke(c.keys), c.chain);
    ASSERT_EQ(b != nullptr, c.expected.has_value());
    if (b) {
      EXPECT_EQ(b->action, *c.expected) << b->action.name();
    }
  }
}

}  // namespace
}  // namespace korvane::app::shortcuts
