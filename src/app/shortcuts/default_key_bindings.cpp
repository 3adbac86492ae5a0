/*
 * Builds the fixed key bindings of the views as one list of keystroke, action and context. Small
 * helpers fill in an explorer command, which is wrapped as the payload of a single action, so the
 * file lists need no action of their own for each key. The two file lists share one routine that
 * takes the side as a parameter, and the find-files view has a shorter set of its own. The
 * terminal's bindings are made apart and then added to the full list. No key may be bound twice in
 * the same context, as the later binding would hide the earlier.
 */
#include "app/shortcuts/default_key_bindings.h"

#include <cassert>
#include <string>

#include "app/actions/action_binding.h"

namespace korvane::app::shortcuts {
namespace {

using A = ActionId;
using K = ExplorerCommandKind;

// Gathers bindings in the order they are added, and the finished list is moved out at the end.
class BindingList {
 public:
  void add(std::string_view keys, ui::ActionValue action, std::string_view context) {
    // Every text here is a constant that is known to read. A refusal is a fault of the
    // build: a debug build stops at it, and a release build leaves the binding out.
    auto binding = ui::make_key_binding(keys, std::move(action), context);
    assert(binding && "a default key binding that does not read");
    // With asserts compiled out this test is what keeps an empty result from being dereferenced.
    if (binding) list.push_back(std::move(*binding));
  }
  // For actions without a payload; those with one come ready-made through the overload above.
  void add(std::string_view keys, ActionId id, std::string_view context) { add(keys, action_value(id), context); }
  std::vector<ui::KeyBinding> list;
};

// Every explorer key dispatches this same action; the handler has to tell the keys apart by the
// command inside.
ui::ActionValue explorer(ExplorerCommand command) {
  return action_value(A::ExplorerShortcut, std::move(command));
}

// Fields not set here keep the defaults of ExplorerCommand; the helpers below fill in the extra
// ones their kind needs.
ExplorerCommand command(K kind, PaneSide side) {
  ExplorerCommand c;
  c.kind = kind;
  c.side = side;
  return c;
}

ExplorerCommand new_entry(PaneSide side, NewEntryKind entry) {
  auto c = command(K::New, side);
  c.entry = entry;
  return c;
}

// With extend set the move is the Shift form of the key, otherwise the plain one.
ExplorerCommand move(PaneSide side, Movement movement, bool extend) {
  auto c = command(K::Move, side);
  c.movement = movement;
  c.extend = extend;
  return c;
}

void add_movement_keys(BindingList& out, PaneSide side, const std::string& table) {
  struct Key {
    const char* keys;
    Movement movement;
  };
  constexpr Key kKeys[] = {{"up", Movement::Up},         {"down", Movement::Down},
                           {"pageup", Movement::PageUp}, {"pagedown", Movement::PageDown},
                           {"home", Movement::Home},     {"end", Movement::End}};
  // Six keys give twelve bindings: "down" moves with extend off and "shift-down" moves the same
  // way with it on.
  for (const auto& key : kKeys) {
    out.add(key.keys, explorer(move(side, key.movement, false)), table);
    out.add(std::string("shift-") + key.keys, explorer(move(side, key.movement, true)), table);
  }
}

// Tab stays inside a list (it goes to the other list, or round the queue's rows and
// buttons), so F6 goes from section to section, as file managers do.
void add_section_keys(BindingList& out, std::string_view context) {
  // The side is Remote wherever the key is pressed, so it does not tell which section had the
  // focus. The direction travels in the movement: Down for the next section, Up for the one
  // before.
  auto next = command(K::NextSection, PaneSide::Remote);
  next.movement = Movement::Down;
  auto back = next;
  back.movement = Movement::Up;
  out.add("f6", explorer(next), context);
  out.add("shift-f6", explorer(back), context);
}

void add_file_list(BindingList& out, std::string_view list, PaneSide side) {
  const bool remote = side == PaneSide::Remote;
  // Names a DataTable inside the given list, for example "LocalFileList > DataTable". Keys bound
  // to the list alone hold in the whole view, while those bound to this context need the table.
  const std::string table = std::string(list) + " > DataTable";
  const auto other = remote ? PaneSide::Local : PaneSide::Remote;
  // This key has an action of its own, with a side as payload instead of an explorer command.
  out.add("ctrl-alt-h", action_value(A::ToggleHiddenFiles, PaneSideChoice{side}), list);
  out.add("ctrl-h", explorer(command(K::HomeFolder, side)), list);
  // In the local list these keys stay unbound, so Ctrl+V finds no binding there.
  if (remote) {
    // Find and paste always act on the remote side; they carry no side of their own.
    out.add("ctrl-f", explorer(command(K::FindFiles, PaneSide::Remote)), list);
    out.add("shift-insert", explorer(command(K::Paste, PaneSide::Remote)), list);
    out.add("ctrl-v", explorer(command(K::Paste, PaneSide::Remote)), list);
  }
  out.add("backspace", explorer(command(K::ParentFolder, side)), list);
  out.add("ctrl-\\", explorer(command(K::RootFolder, side)), list);
  out.add("ctrl-r", explorer(command(K::Refresh, side)), list);
  out.add("alt-left", explorer(command(K::Back, side)), list);
  out.add("alt-right", explorer(command(K::Forward, side)), list);
  out.add("ctrl-d", explorer(command(K::AddBookmark, side)), list);
  out.add("f2", explorer(command(K::Rename, side)), list);
  out.add("f7", explorer(new_entry(side, NewEntryKind::Folder)), list);
  out.add("delete", explorer(command(K::Delete, side)), list);
  out.add("f8", explorer(command(K::Delete, side)), list);
  out.add("f9", explorer(command(K::Properties, side)), list);
  out.add("f4", explorer(command(K::Edit, side)), list);
  out.add("f5", explorer(command(K::Transfer, side)), list);
  out.add("space", explorer(command(K::ToggleMark, side)), list);
  out.add("insert", explorer(command(K::ToggleMark, side)), list);
  out.add("ctrl-a", explorer(command(K::SelectAll, side)), list);
  out.add("ctrl-o", explorer(command(K::OpenFolderOrBookmark, side)), list);
  out.add("enter", explorer(command(K::Open, side)), list);
  add_section_keys(out, list);
  // The side here is the list to go to, not the one the key was pressed in. With just two lists,
  // forward and back lead to the same place, so both keys carry the same command.
  out.add("tab", explorer(command(K::OtherList, other)), table);
  out.add("shift-tab", explorer(command(K::OtherList, other)), table);
  // An empty action is still a binding: it takes the key and does nothing. Leaving the line out
  // would let the key go on to whatever else handles it.
  out.add("left", ui::ActionValue{}, table);
  out.add("right", ui::ActionValue{}, table);
  add_movement_keys(out, side, table);
}

void add_find_files(BindingList& out) {
  const std::string table = "FindFiles > DataTable";
  // Results act on the remote side throughout, so the commands are the same ones the remote list
  // sends. Keys for moving between folders or lists are left out.
  const auto side = PaneSide::Remote;
  out.add("enter", explorer(command(K::Open, side)), table);
  out.add("f4", explorer(command(K::Edit, side)), table);
  out.add("f5", explorer(command(K::Transfer, side)), table);
  out.add("delete", explorer(command(K::Delete, side)), table);
  out.add("f8", explorer(command(K::Delete, side)), table);
  out.add("space", explorer(command(K::ToggleMark, side)), table);
  out.add("insert", explorer(command(K::ToggleMark, side)), table);
  out.add("ctrl-a", explorer(command(K::SelectAll, side)), table);
  out.add("left", ui::ActionValue{}, table);
  out.add("right", ui::ActionValue{}, table);
  add_movement_keys(out, side, table);
}

}  // namespace

std::vector<ui::KeyBinding> terminal_key_bindings() {
  BindingList out;
  out.add("tab", A::SendTab, "Terminal");
  out.add("shift-tab", A::SendBackTab, "Terminal");
  out.add("shift-insert", A::PasteTerminal, "Terminal");
  out.add("ctrl-insert", A::CopyIfSelected, "Terminal");
  // The list is a member of a local object, which return does not move by itself; without
  // std::move the whole vector would be copied.
  return std::move(out.list);
}

std::vector<ui::KeyBinding> default_key_bindings() {
  BindingList out;
  // The two empty braces leave the other fields of the command at their empty values.
  out.add("ctrl-s", action_value(A::KubernetesAction, KubernetesCommand{KubernetesCommandKind::SaveYaml, {}, {}}),
          "KubernetesYaml");
  out.add("ctrl-=", A::ZoomPreviewIn, "ImagePreview");
  out.add("ctrl--", A::ZoomPreviewOut, "ImagePreview");
  out.add("ctrl-0", A::ActualSizePreview, "ImagePreview");
  out.add("ctrl-9", A::FitPreview, "ImagePreview");
  // Bound to the panel, not the tree: the tree lies inside the panel, so Enter pressed in the tree
  // is found here, while the arrow keys belong to the tree alone.
  out.add("enter", A::ConnectSelected, "HostPanel");
  out.add("up", A::SelectPreviousHostRow, "HostTree");
  out.add("down", A::SelectNextHostRow, "HostTree");
  out.add("left", A::CollapseSelectedGroup, "HostTree");
  out.add("right", A::ExpandSelectedGroup, "HostTree");
  out.add("enter", A::ConnectSelected, "RecentHosts");
  out.add("enter", A::ToggleSelectedForward, "ForwardPanel");
  out.add("up", A::SelectPreviousForward, "ForwardPanel");
  out.add("down", A::SelectNextForward, "ForwardPanel");
  out.add("enter", A::EditSelectedCredential, "CredentialPanel");
  out.add("up", A::SelectPreviousCredential, "CredentialPanel");
  out.add("down", A::SelectNextCredential, "CredentialPanel");
  out.add("escape", A::DismissTerminalFind, "TerminalFind");
  out.add("escape", A::CloseFindFiles, "FindFiles");
  // Ctrl+W closes the find-files view just as Escape does.
  out.add("ctrl-w", A::CloseFindFiles, "FindFiles");
  // Taken from the function above instead of being written out again, so the two lists cannot
  // drift apart.
  for (auto& binding : terminal_key_bindings()) out.list.push_back(std::move(binding));
  add_file_list(out, "LocalFileList", PaneSide::Local);
  add_file_list(out, "RemoteFileList", PaneSide::Remote);
  // The transfer queue gets the F6 pair and nothing else from here, so Tab stays unbound in it.
  add_section_keys(out, "TransferQueue");
  add_find_files(out);
  return std::move(out.list);
}

}  // namespace korvane::app::shortcuts
