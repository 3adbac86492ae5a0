#pragma once

// The model-service dialog: a modal dialog of the window over a ProviderForm, which keeps
// the inputs and the Qt-free form state (assistant/provider_form.h) in step and runs the
// dialog's jobs on the AssistantService. The view is drawn again from the state after
// every change and keeps nothing of its own. The API key stays in its masked input until
// a click reads it into wiped memory; a stored key is read off the window's thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "assistant/provider_form.h"
#include "assistant/service.h"
#include "base/channel.h"
#include "base/secure.h"
#include "hosts/model/records.h"

class QWidget;

namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class Dialog;
class TextInput;
class SearchSelect;
class Select;
}  // namespace korvane::shared

namespace korvane::assistant {

class ProviderForm : public QObject {
 public:
  ProviderForm(std::optional<hosts::Id> editing, std::shared_ptr<host::HostStore> store,
               std::weak_ptr<AssistantService> service, QObject* parent);
  ~ProviderForm() override;

  const ProviderFormState& state() const { return state_; }
  // The view's redraw, called after every change of the state.
  void on_changed(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  shared::TextInput* name_input() const { return name_; }
  shared::TextInput* base_url_input() const { return base_url_; }
  shared::TextInput* key_input() const { return key_; }
  shared::TextInput* context_input() const { return context_; }
  shared::SearchSelect* preset_select() const { return preset_; }
  shared::Select* protocol_select() const { return protocol_; }
  // The row's input, made with the row; null for an id that is gone.
  shared::TextInput* model_input(std::uint64_t id);

  void add_empty_model_row();
  void remove_row(std::uint64_t id);
  void toggle_advanced();
  void test_connection();
  void refresh_models();
  // The confirm action: true when the service was written and the dialog may close.
  bool save(QWidget* window);

 private:
  void changed();
  void start_job(ProviderJob job);
  void send_job(const JobPlan& plan, base::SecretString key);
  void take_result(std::uint64_t token);
  base::SecretString typed_key() const;
  void look_for_stored_key();
  shared::TextInput* refused_input(const SaveRefusal& refusal);

  ProviderFormState state_;
  std::shared_ptr<host::HostStore> store_;
  std::weak_ptr<AssistantService> service_;
  std::function<void()> redraw_;
  shared::TextInput* name_ = nullptr;
  shared::TextInput* base_url_ = nullptr;
  shared::TextInput* key_ = nullptr;
  shared::TextInput* context_ = nullptr;
  shared::SearchSelect* preset_ = nullptr;
  shared::Select* protocol_ = nullptr;
  std::map<std::uint64_t, QPointer<shared::TextInput>> model_inputs_;
  bool syncing_ = false;  // the inputs are being set from the state
  // The one running job: a newer one replaces it, and a result for an older token drops.
  std::uint64_t task_token_ = 0;
  std::variant<std::monostate, base::Receiver<ModelListResult>, base::Receiver<CheckResult>> task_;
  std::shared_ptr<ProviderForm*> self_;  // reset on destruction, so late results drop
  // Whether the edited service has a key in the keychain; none until that is known.
  std::optional<bool> stored_key_;

  friend class ProviderDialogView;
  void sync_inputs();
};

// Opens the dialog in `window` for a new service (no id) or the stored one with `editing`;
// it deletes itself, with its form, when it closes.
shared::Dialog* open_provider_dialog(std::optional<hosts::Id> editing, std::shared_ptr<host::HostStore> store,
                                     std::weak_ptr<AssistantService> service, QWidget* window);

}  // namespace korvane::assistant
