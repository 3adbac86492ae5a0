#pragma once

// The details view's edits, restarts and deletes: each prepared on the background executor,
// confirmed in a dialog naming context, resource and effect under a fresh token, and run over
// the terminal's connection. A late result (the view reloaded or moved on, a newer request
// or a changed draft) is dropped; while one is prepared or runs the view takes no command.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "app/actions/payloads.h"
#include "kubernetes/mutation.h"

class QLabel;

namespace korvane::shared {
class Button;
}

namespace korvane::kubernetes {

class KubernetesDetails;

// What waits for the user's answer in the confirmation dialog.
struct PendingConfirmation {
  std::string token;  // a random UUID, hyphenated lower case
  std::string command;
  std::optional<std::string> draft;  // the editor text a save was prepared from
  std::uint64_t generation = 0;
  MutationKind kind = MutationKind::Save;
};

// "Deployment shop/web", "Node worker-1".
std::string resource_label(const ResourceRef& ref);
// The dialog's title, confirm label and effect keys for a change of `resource`.
struct ConfirmationTexts {
  std::string_view title;
  std::string_view confirm;
  std::string_view effect;
};
ConfirmationTexts confirmation_texts(MutationKind kind, ResourceKind resource);

class MutationFlow {
 public:
  explicit MutationFlow(KubernetesDetails* view);

  // The header's Edit YAML, Restart and Delete; the YAML tab's Save changes… and Cancel.
  QWidget* action_bar() const { return action_bar_; }
  QWidget* editor_bar() const { return editor_bar_; }
  QLabel* message_label() const { return message_; }

  // Whether the view must ignore `kind` now: everything while busy, all but Back after the
  // resource was removed, refresh and navigation while the editor is open.
  bool blocks(app::KubernetesCommandKind kind) const;
  // StartOperation, SaveYaml, CancelEdit, ConfirmOperation, DismissOperation; false for a
  // command that is not one of these.
  bool apply(const app::KubernetesCommand& command);
  // The panel's row menu asked for `kind` before the resource was read.
  void request_when_loaded(MutationKind kind);
  void resource_loaded();
  // The view shows another resource or reads this one again.
  void reset();
  void set_terminal_number(std::uint64_t number) { terminal_number_ = number; }

  bool busy() const { return busy_; }
  bool editing() const { return editing_; }
  const std::optional<MutationKind>& removed() const { return removed_; }
  std::optional<std::string> unsaved_name() const;

  void render();

 private:
  friend struct MutationFlowWatch;  // the tests' look at the question it asks (testing/)
  bool guard(bool editor_open) const;
  void request_action(MutationKind kind);
  void open_editor();
  void request_mutation(MutationKind kind);
  void show_confirmation(PreparedMutation prepared, std::optional<std::string> draft, std::uint64_t generation,
                         MutationKind kind);
  void confirm(const std::string& token);
  void finish(std::expected<std::string, std::string> result, MutationKind kind, std::uint64_t generation);
  void close_editor();
  void hold_editor(bool held);
  std::string editor_text() const;
  void dispatch(app::KubernetesCommand command) const;

  KubernetesDetails* view_;
  bool busy_ = false;
  bool editing_ = false;
  bool editor_held_ = false;     // disabled while a save is prepared or runs
  bool refocus_editor_ = false;  // it had the focus when it was held
  std::string baseline_;         // the text the editor opened with
  std::optional<MutationKind> removed_;
  std::optional<MutationKind> when_loaded_;
  std::optional<std::string> message_text_;
  std::optional<PendingConfirmation> pending_;
  std::optional<std::uint64_t> terminal_number_;
  QWidget* action_bar_;
  shared::Button* edit_;
  shared::Button* restart_;
  shared::Button* delete_;
  QWidget* editor_bar_;
  shared::Button* save_;
  shared::Button* cancel_;
  QLabel* message_;
};

}  // namespace korvane::kubernetes
