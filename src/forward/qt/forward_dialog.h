#pragma once

// The forward dialog: its form (what the fields hold, how the kind cards and the typing
// change it, the checks and the save through the hosts store) and the dialog that shows
// it with its kind cards, explanation, picture, fields, auto-start box and notes.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host_store/store.h"
#include "hosts/data/store_ops.h"

namespace korvane::shared {
class Checkbox;
class Dialog;
class Select;
class TextInput;
}  // namespace korvane::shared

namespace korvane::forward {

class ForwardForm {
 public:
  ForwardForm(std::optional<hosts::Id> editing, bool running, std::shared_ptr<host::HostStore> store, QWidget* window,
              QWidget* owner);

  // 0, 1, 2: local, remote, dynamic; others are ignored, as is the kind already chosen.
  void select_kind(int index);
  void set_auto_start(bool on);
  // Checks, then writes through the store; false leaves an error notice in the window.
  bool save();

  hosts::ForwardKind kind() const { return kind_; }
  std::uint64_t kind_changes() const { return kind_changes_; }
  bool running() const { return running_; }
  bool auto_start() const { return auto_start_; }
  bool editing() const { return editing_.has_value(); }
  const std::vector<hosts::Id>& host_ids() const { return host_ids_; }
  shared::TextInput* name_input() const { return name_; }
  shared::Select* host_select() const { return host_; }
  shared::TextInput* bind_host_input() const { return bind_host_; }
  shared::TextInput* bind_port_input() const { return bind_port_; }
  shared::TextInput* target_host_input() const { return target_host_; }
  shared::TextInput* target_port_input() const { return target_port_; }
  // Called after every change the view follows: the kind, auto start, an address or port.
  void on_changed(std::function<void()> fn) { changed_ = std::move(fn); }

 private:
  void place_placeholders();
  void fail(const QString& message, shared::TextInput* field);
  void fail(const QString& message, shared::Select* field);
  shared::TextInput* input_of(hosts::ForwardDraftError error) const;
  void changed() {
    if (changed_) changed_();
  }

  std::optional<hosts::Id> editing_;
  std::vector<hosts::Id> host_ids_;
  std::shared_ptr<host::HostStore> store_;
  QPointer<QWidget> window_;
  shared::TextInput* name_;
  shared::Select* host_;
  shared::TextInput* bind_host_;
  shared::TextInput* bind_port_;
  shared::TextInput* target_host_;
  shared::TextInput* target_port_;
  std::uint64_t kind_changes_ = 0;
  bool running_ = false;
  bool auto_start_ = false;
  hosts::ForwardKind kind_ = hosts::ForwardKind::Local;
  std::function<void()> changed_;
};

// Opens the dialog over `window` for a new forward (no id) or to edit one; `running`
// says the edited forward was active as it opened. The dialog deletes itself when closed.
shared::Dialog* open_forward_dialog(std::optional<hosts::Id> editing, bool running,
                                    std::shared_ptr<host::HostStore> store, QWidget* window);

}  // namespace korvane::forward
