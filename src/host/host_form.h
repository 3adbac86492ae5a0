#pragma once

// The host editor's form: one per host dialog or quick-connect window. Every input,
// select and secret field is made once when the form is built, so text, cursor and focus
// survive whatever the form shows; the views around them (other protocols' sections, the
// route bodies, the advanced box) are made once, when first shown, as most hosts never
// show them. A handler changes the form's state and calls render(), which shows, hides,
// enables and labels the widgets from that state (the sections' render functions, one
// file each).

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/editor_store.h"
#include "host/host_readers.h"
#include "host_store/secret_fields.h"
#include "hosts/model/records.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvane::shared {
class Badge;
class Button;
class Checkbox;
class FormField;
class FormGrid;
class IconButton;
class NoteCheckbox;
class SearchSelect;
class SegmentedControl;
class Select;
class TextArea;
class TextInput;
}  // namespace korvane::shared

namespace korvane::host {

// Why the protocol cannot change: hosts jump through it, or forwards go through it; free
// while `count` is 0.
struct ProtocolLock {
  enum class Reason : std::uint8_t { JumpUsers, Forwards };
  Reason reason = Reason::JumpUsers;
  int count = 0;
  bool locked() const { return count > 0; }
};

// One SSH host the route can jump through.
struct JumpHost {
  std::string name;
  std::string address;  // address:port
  hosts::Id id = 0;
  bool operator==(const JumpHost&) const = default;
};

struct LoginRuleRow {
  std::uint64_t row_key = 0;
  QPointer<shared::TextInput> expect;
  QPointer<shared::TextInput> send;
  std::string rule_id;
  bool hidden = false;
  bool text_kept = false;
  QPointer<QWidget> row;  // the row's widget in the list
};

// What the opener passes in.
struct HostFormStart {
  std::optional<hosts::Id> host;  // the host to edit
  bool open_connections = false;  // the workspace has connections to it
  std::optional<hosts::Id> preset_group;
};

class HostForm : public QWidget {
 public:
  HostForm(std::shared_ptr<HostEditorStore> store, HostFormStart start, QWidget* parent = nullptr);
  ~HostForm() override;

  // Shows the form as its state says. Cheap: only what changed is touched by Qt.
  void render();
  // The inputs as the readers take them.
  HostFormValues values() const;
  // Empties every secret input (after a save).
  void clear_secret_inputs();
  void set_temporary();

 protected:
  bool event(QEvent* event) override;

 public:
  // Handlers.
  void select_protocol(int index);
  void toggle_advanced();
  void select_auth(int index);
  void set_telnet_auto_login(bool on);
  void select_telnet_auth(int index);
  void set_totp_enabled(bool on);
  void set_legacy_algorithms(bool on);
  void set_shell_only(bool on);
  void select_route(int position);
  void add_jump_hop(int choice);
  void remove_jump_hop(std::size_t position);
  void add_login_rule();
  void remove_login_rule(std::uint64_t row_key);
  void move_login_rule_up(std::uint64_t row_key);
  void move_login_rule_down(std::uint64_t row_key);
  void set_login_rule_hidden(std::uint64_t row_key, bool hidden);
  void scan_serial_ports();

  const hosts::Credential* selected_credential() const;
  const hosts::Credential* selected_password_credential() const;
  // The hosts the route can jump through, collected when first asked for (most openings
  // never show the jump list, and a large store makes it long).
  const std::vector<JumpHost>& jump_candidates() const;
  // The jump candidates that are not yet a hop, in candidate order.
  std::vector<JumpHost> jump_host_choices() const;
  const std::vector<FormRoute>& offered_routes() const;

  // State.
  std::optional<hosts::Id> editing;
  bool temporary = false;
  std::shared_ptr<HostEditorStore> store;
  FormProtocol protocol = FormProtocol::Ssh;
  ProtocolLock protocol_lock;
  bool open_connections = false;
  bool advanced_open = false;
  FormAuth auth = FormAuth::Password;
  std::vector<hosts::Credential> credentials;
  std::vector<hosts::Credential> password_credentials;
  std::vector<std::optional<hosts::Id>> group_ids;  // behind the group select's items
  FormRoute route = FormRoute::Direct;
  std::vector<std::optional<hosts::Id>> jumps;
  bool totp_enabled = false;
  std::optional<keychain::SecretId> saved_totp;
  bool legacy_algorithms = false;
  bool shell_only = false;
  bool telnet_auto_login = false;
  int telnet_auth = 0;
  std::vector<LoginRuleRow> login_rules;
  std::uint64_t next_login_rule_key = 0;
  std::optional<std::vector<std::string>> serial_ports;

  // Inputs, made once.
  shared::TextInput* name = nullptr;
  shared::TextInput* address = nullptr;
  shared::TextInput* port = nullptr;
  shared::TextInput* username = nullptr;
  SecretFields* password = nullptr;
  shared::SearchSelect* credential = nullptr;
  shared::TextInput* credential_username = nullptr;
  shared::Select* group = nullptr;
  shared::SearchSelect* jump_picker = nullptr;
  shared::Select* proxy_kind = nullptr;
  shared::TextInput* proxy_host = nullptr;
  shared::TextInput* proxy_port = nullptr;
  shared::TextInput* proxy_username = nullptr;
  SecretFields* proxy_password = nullptr;
  shared::TextInput* proxy_command = nullptr;
  shared::TextArea* notes = nullptr;
  SecretFields* totp_secret = nullptr;
  shared::TextInput* totp_prompt = nullptr;
  shared::TextArea* login_commands = nullptr;
  shared::Select* backspace = nullptr;
  shared::TextInput* line_delay = nullptr;
  shared::TextInput* character_delay = nullptr;
  shared::TextInput* telnet_user = nullptr;
  SecretFields* telnet_password = nullptr;
  shared::SearchSelect* telnet_credential = nullptr;
  shared::TextInput* telnet_user_prompt = nullptr;
  shared::TextInput* telnet_pass_prompt = nullptr;
  shared::TextInput* serial_device = nullptr;
  shared::TextInput* serial_baud = nullptr;
  shared::Select* serial_data_bits = nullptr;
  shared::Select* serial_parity = nullptr;
  shared::Select* serial_stop_bits = nullptr;
  shared::Select* serial_flow = nullptr;

  // The views of the sections, made once (each section file fills its own).
  struct View {
    shared::FormGrid* grid = nullptr;
    shared::FormField* name = nullptr;
    shared::FormField* protocol = nullptr;
    shared::SegmentedControl* protocol_choice = nullptr;
    shared::FormField* address = nullptr;
    shared::FormField* port = nullptr;
    // SSH authentication
    shared::FormField* auth = nullptr;
    shared::SegmentedControl* auth_choice = nullptr;
    shared::FormField* user = nullptr;
    shared::FormField* password = nullptr;
    shared::FormField* credential_user = nullptr;
    shared::FormField* credential = nullptr;
    // telnet login
    shared::FormField* telnet_auto = nullptr;
    shared::Checkbox* telnet_auto_check = nullptr;
    shared::FormField* telnet_auth = nullptr;
    shared::SegmentedControl* telnet_auth_choice = nullptr;
    shared::FormField* telnet_user = nullptr;
    shared::FormField* telnet_password = nullptr;
    shared::FormField* telnet_credential = nullptr;
    shared::FormField* telnet_prompts = nullptr;
    // serial
    shared::FormField* serial_line = nullptr;
    std::vector<shared::FormField*> serial_selects;
    // general
    shared::FormField* group = nullptr;
    shared::FormField* route = nullptr;
    shared::FormField* notes = nullptr;
    shared::FormField* advanced = nullptr;
    shared::Button* advanced_toggle = nullptr;
    QVBoxLayout* advanced_column = nullptr;
    QWidget* advanced_box = nullptr;  // made when it first opens
    // route
    shared::SegmentedControl* route_choice = nullptr;
    QWidget* route_box = nullptr;
    QWidget* jump_body = nullptr;
    QWidget* proxy_body = nullptr;
    QWidget* command_body = nullptr;
    QWidget* chain = nullptr;
    QWidget* hop_rows = nullptr;
    // The hops (and candidate count) the chain, rows and picker were last built for.
    std::optional<std::pair<std::vector<std::optional<hosts::Id>>, std::size_t>> rendered_hops;
    // advanced
    shared::NoteCheckbox* totp = nullptr;
    QWidget* totp_fields = nullptr;
    QWidget* login_commands = nullptr;
    shared::NoteCheckbox* legacy = nullptr;
    shared::NoteCheckbox* shell_only = nullptr;
    QWidget* rules = nullptr;
    QVBoxLayout* rule_list = nullptr;
    QWidget* rule_list_box = nullptr;
    QLabel* rules_empty = nullptr;
    // notes under the form
    QLabel* temporary_note = nullptr;
    QLabel* keychain_note = nullptr;
    QLabel* next_connection_note = nullptr;
    // A view was made during this render; it is laid out before the render returns.
    bool fresh = false;
  } view;

 private:
  // The constructor's steps: the inputs, what their choices do, the layout around them,
  // and the secret fields' signals.
  void build_inputs(const hosts::Host* host, const HostFormStart& start);
  void load_state(const hosts::Host* host, const HostFormStart& start);
  void build_address_inputs(const hosts::Host* host);
  void build_auth_inputs(const hosts::Host* host);
  void build_group_input(const hosts::Host* host, const HostFormStart& start);
  void build_route_inputs(const hosts::Host* host);
  void build_advanced_inputs(const hosts::Host* host);
  void build_telnet_inputs(const hosts::Host* host);
  void build_serial_inputs(const hosts::Host* host);
  void wire_inputs();
  void build_layout(const hosts::Host* host);
  void build_connection_fields(shared::FormGrid& grid);
  void build_notes_field(shared::FormGrid& grid, const hosts::Host* host);
  void build_advanced_field(shared::FormGrid& grid);
  void build_form_notes(QVBoxLayout& column);
  void wire_secret_fields();
  void lay_out_now();
  void fit_scroll_area();
  LoginRuleRow make_login_rule_row(std::uint64_t key, const hosts::LoginRule& rule, bool text_kept);
  std::uint64_t scan_token_ = 0;
  mutable std::optional<std::vector<JumpHost>> jump_candidates_;
};

// The sections: each builds its widgets into the form once, and renders them. The
// protocol sections build themselves at their first render that shows them.
void build_auth_section(HostForm& form);
void render_auth_section(HostForm& form);
void build_telnet_section(HostForm& form);
void render_telnet_section(HostForm& form);
void build_serial_section(HostForm& form);
void render_serial_section(HostForm& form);
// A port's path that does not fit shows its end, where ports of one adapter differ.
void show_path_end(QLineEdit& field);
QWidget* build_route_section(HostForm& form);
void render_route_section(HostForm& form);
QWidget* build_advanced_section(HostForm& form);
void render_advanced_section(HostForm& form);
// A login rule row's widget, and the rows' state (enabled buttons, masks) at each render.
QWidget* build_login_rule_row(HostForm& form, LoginRuleRow& row);
void render_login_rules(HostForm& form);
// The line under a credential choice: what the chosen one logs in with (as `user` when
// given), the hint when no credential exists at all, else nothing.
void render_credential_field(HostForm& form, shared::FormField* field, const hosts::Credential* chosen,
                             const std::string& user, const char* summary_id, const char* hint_key, bool none_exist);

// Pair ids: the name and the row's key or position.
std::string pair_id(std::string_view name, std::uint64_t key);

}  // namespace korvane::host
