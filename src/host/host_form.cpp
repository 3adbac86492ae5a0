/*
 * Builds the form for a host, keeps the choices made in it and hands out everything entered as
 * plain values. The constructor makes the inputs, filled from the edited host or with defaults,
 * then connects them, lays them out and renders. From then on a choice goes through a setter that
 * changes the form's state and calls render(), which brings the views into line and makes a
 * section when it is first needed. Inputs exist apart from the sections that show them, so hidden
 * ones keep their text and values() can read them. Keychain reads and the port scan finish later
 * and may render again.
 */
#include "host/host_form.h"

#include <QLineEdit>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "host/group_dialog.h"
#include "host/host_choices.h"
#include "i18n/i18n.h"
#include "serial/ports.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/form_grid.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/note_check.h"
#include "shared/search_select.h"
#include "shared/segmented_control.h"
#include "shared/select.h"
#include "base/executor.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::host {

namespace {

// The result is UTF-8, the counterpart of the QString::fromUtf8 calls that fill the inputs from a
// saved host.
std::string s(const QString& text) {
  return text.toStdString();
}

// The input is made without a parent. The grid or section that shows it becomes its owner, and
// until then the form's destructor is responsible for it.
shared::TextInput* input(std::string_view id, const QString& placeholder, const QString& text = {}) {
  auto* field = new shared::TextInput(id, placeholder);
  field->setText(text);
  // A long value shows from its start, as it is read.
  field->setCursorPosition(0);
  return field;
}

// A delay of 0 leaves the field empty, so its placeholder "0" shows; 5 gives "5".
QString delay_text(std::uint32_t ms) {
  return ms == 0 ? QString() : QString::number(ms);
}

FormProtocol protocol_of(const hosts::Host& h) {
  if (h.is_telnet()) return FormProtocol::Telnet;
  if (h.is_serial()) return FormProtocol::Serial;
  return FormProtocol::Ssh;
}

// Finds out whether something depends on this host staying SSH, and how many. Jump users are
// looked at first and forwards only if there are none, so a host with 2 jump users and 1 forward
// gives JumpUsers with 2.
ProtocolLock protocol_lock_of(const hosts::HostData& data, const hosts::Host& host) {
  if (!host.is_ssh()) return {};
  int users = 0;
  for (const auto& other : data.hosts) {
    if (other.id == host.id) continue;
    const auto* jump = std::get_if<hosts::RouteJump>(&other.route);
    // The chain's entries are optional ids, so an empty one matches no host. The search stops at
    // the first match, which counts each other host once, even if its chain named this one twice.
    if (jump &&
        std::find(jump->chain.begin(), jump->chain.end(), std::optional<hosts::Id>(host.id)) != jump->chain.end())
      ++users;
  }
  if (users > 0) return {ProtocolLock::Reason::JumpUsers, users};
  const auto forwards =
      std::count_if(data.forwards.begin(), data.forwards.end(), [&](const auto& f) { return f.host_id == host.id; });
  if (forwards > 0) return {ProtocolLock::Reason::Forwards, static_cast<int>(forwards)};
  return {};
}

// Decides whether the Advanced box is open from the start. A setting from that box that is not
// asked about here would stay behind a closed toggle when its host is edited, so a new one has to
// be added to this test.
bool has_advanced_setting(const hosts::Host& h) {
  return h.one_time_code.on || !h.login_commands.empty() || h.legacy_algorithms || h.shell_only ||
         h.backspace != hosts::BackspaceMode::Delete || h.line_delay_ms != 0 || h.character_delay_ms != 0 ||
         !h.login_rules.empty();
}

// Any route that is none of the three named kinds counts as direct.
FormRoute route_of(const hosts::Route& r) {
  if (std::holds_alternative<hosts::RouteJump>(r)) return FormRoute::Jump;
  if (std::holds_alternative<hosts::RouteProxy>(r)) return FormRoute::Proxy;
  if (std::holds_alternative<hosts::RouteProxyCommand>(r)) return FormRoute::ProxyCommand;
  return FormRoute::Direct;
}

// Serial comes first: its placeholder is used whether or not the host is temporary.
QString name_placeholder(FormProtocol protocol, bool temporary) {
  if (protocol == FormProtocol::Serial) return i18n::localize("host.dialog.name_placeholder_serial");
  return i18n::localize(temporary ? "host.dialog.temporary_name_placeholder" : "host.dialog.name_placeholder");
}

// One label for each credential, in the order of `list`. The selected index is later used directly
// in that list, so nothing may be skipped or sorted here.
std::vector<QString> credential_items(const std::vector<hosts::Credential>& list,
                                      const std::optional<std::filesystem::path>& keys_folder) {
  std::vector<QString> items;
  for (const auto& c : list) items.push_back(credential_option_label(c, keys_folder));
  return items;
}

// The position of the first match. No match is an empty result and not 0, since 0 is a valid
// choice that the caller may or may not want to fall back on.
template <class T>
std::optional<int> index_of(const std::vector<T>& items, auto pred) {
  auto it = std::find_if(items.begin(), items.end(), pred);
  if (it == items.end()) return std::nullopt;
  return static_cast<int>(it - items.begin());
}

// Where the host's credential stands in `list`; none when it has none or it is not there.
std::optional<int> chosen_credential(const std::vector<hosts::Credential>& list, const hosts::Host& host) {
  if (!host.credential_id) return std::nullopt;
  return index_of(list, [&](const auto& c) { return c.id == *host.credential_id; });
}

}  // namespace

// For example "host-login-rule-send" and 1 give "host-login-rule-send-1". The number is a row's
// lasting key, so the id stays the same when the row moves.
std::string pair_id(std::string_view name, std::uint64_t key) {
  return std::string(name) + "-" + std::to_string(key);
}

// The order of the steps matters: the handlers and the layout use the inputs, and render() uses
// both. `host` points into the store's data and is used during construction only; the form keeps
// the id instead.
HostForm::HostForm(std::shared_ptr<HostEditorStore> store_in, HostFormStart start, QWidget* parent)
    : QWidget(parent), store(std::move(store_in)) {
  shared::install_kit();
  ui::set_element_id(this, "host-form");
  const hosts::Host* host = start.host ? store->data().find_host(*start.host) : nullptr;
  build_inputs(host, start);
  wire_inputs();
  build_layout(host);
  wire_secret_fields();
  render();
  // select_protocol() starts the scan on a switch to serial; a host that is serial from the start
  // does not pass through there.
  if (protocol == FormProtocol::Serial) scan_serial_ports();
}

// Inputs of a section or box never shown have no parent yet.
HostForm::~HostForm() {
  // The list has to name each input that may wait for a section to be made. The name, address,
  // port and group get their parent in build_layout(), and the SecretFields are made with the form
  // as theirs. An input that has a parent is deleted by it.
  for (QWidget* input : std::initializer_list<QWidget*>{
           username,          credential,         credential_username, jump_picker,     proxy_kind,
           proxy_host,        proxy_port,         proxy_username,      proxy_command,   totp_prompt,
           login_commands,    backspace,          line_delay,          character_delay, telnet_user,
           telnet_credential, telnet_user_prompt, telnet_pass_prompt,  serial_device,   serial_baud,
           serial_data_bits,  serial_parity,      serial_stop_bits,    serial_flow})
    if (input && !input->parent()) delete input;
  // The rules' inputs are held per row and so need a loop of their own; they are without a parent
  // as long as their row has not been built.
  for (auto& row : login_rules)
    for (QWidget* input : {static_cast<QWidget*>(row.expect), static_cast<QWidget*>(row.send)})
      if (input && !input->parent()) delete input;
}

// Top to bottom as the form shows them; the inputs are made in this order, which the focus
// order follows.
void HostForm::build_inputs(const hosts::Host* host, const HostFormStart& start) {
  // Has to come first, as the address inputs already depend on the protocol it sets. Likewise the
  // telnet inputs come after the login ones, which fill the list of password credentials they
  // offer.
  load_state(host, start);
  build_address_inputs(host);
  build_auth_inputs(host);
  build_group_input(host, start);
  build_route_inputs(host);
  build_advanced_inputs(host);
  build_telnet_inputs(host);
  build_serial_inputs(host);
}

void HostForm::load_state(const hosts::Host* host, const HostFormStart& start) {
  // For a new host the members keep their initial values, so nothing is being edited and no
  // protocol is locked.
  if (!host) return;
  editing = host->id;
  open_connections = start.open_connections;
  protocol = protocol_of(*host);
  protocol_lock = protocol_lock_of(store->data(), *host);
  advanced_open = has_advanced_setting(*host);
}

void HostForm::build_address_inputs(const hosts::Host* host) {
  const bool serial_host = host && host->is_serial();
  // Whether the host is temporary is not known yet; set_temporary() replaces the placeholder when
  // it is.
  name = input("host-name", name_placeholder(protocol, false), host ? QString::fromUtf8(host->name) : QString());
  // The address of a serial host is the path of its port. It goes into the serial device input,
  // and this one stays empty.
  address = input("host-address", i18n::localize("host.dialog.address_placeholder"),
                  host && !serial_host ? QString::fromUtf8(host->address) : QString());
  // The placeholder shows the protocol's default and the text holds the value. A new host starts
  // with "22" as text, which select_protocol() recognizes as a default it may change.
  port = input("host-port", protocol == FormProtocol::Telnet ? QStringLiteral("23") : QStringLiteral("22"),
               host ? QString::number(host->port) : QStringLiteral("22"));
}

// SSH: a user with a password, a saved credential (with a user of its own), or neither.
void HostForm::build_auth_inputs(const hosts::Host* host) {
  const hosts::HostData& host_data = store->data();
  const bool ssh_host = host && host->is_ssh();
  // A credential counts before the no-password mark when a host has both; with neither, `auth`
  // keeps its initial value.
  if (host && host->credential_id)
    auth = FormAuth::Credential;
  else if (host && host->no_password)
    auth = FormAuth::NoPassword;
  // A Telnet host's user belongs to the telnet input, and a credential's user to the input below,
  // so in those cases this one starts as "root".
  username = input("host-user", QStringLiteral("root"),
                   ssh_host && !host->credential_id ? QString::fromUtf8(host->username) : QStringLiteral("root"));
  password = new SecretFields(store->secret_store(), {.secret = "host-password"}, {}, this);
  // The entry is looked up by the saved user, address and port, not by what the inputs hold later.
  // Hosts with a credential or without a password have nothing of their own to load.
  if (ssh_host && auth == FormAuth::Password)
    password->load_saved_secrets(keychain::SecretId::password(host->username, host->address, host->port), {});

  // Kept in the form as a list of its own, so an index chosen in the select goes on meaning the
  // same credential while the dialog is open.
  credentials = host_data.credentials;
  // The telnet login offers password credentials alone. This is a second list with its own
  // numbering, so an index into one of them must not be used in the other.
  for (const auto& c : credentials)
    if (c.kind == hosts::CredentialKind::Password) password_credentials.push_back(c);
  credential = new shared::SearchSelect("host-credential", i18n::localize("host.dialog.choose_credential"),
                                        i18n::localize("host.dialog.search_credentials"));
  credential->set_empty_text(i18n::localize("host.dialog.no_credentials"));
  credential->set_items(credential_items(credentials, host_data.keys_folder),
                        ssh_host ? chosen_credential(credentials, *host) : std::nullopt);
  // Filled only when the host has a user of its own beside the credential. If it follows the
  // credential, the field stays empty and the placeholder says where the user comes from.
  credential_username =
      input("host-credential-user", {},
            ssh_host && host->credential_id && !host->username_follows_credential ? QString::fromUtf8(host->username)
                                                                                  : QString());
  // Set after the credentials have been given to the select, as the text depends on which of them
  // is chosen.
  credential_username->setPlaceholderText(user_field_placeholder(selected_credential()));
}

void HostForm::build_group_input(const hosts::Host* host, const HostFormStart& start) {
  // Runs parallel to `group_items`: the first entry of both stands for no group, and each pair
  // after it is added together. values() uses the selected index in this list.
  group_ids.push_back(std::nullopt);
  std::vector<QString> group_items{i18n::localize("host.dialog.no_group")};
  for (const auto& [id, label] : group_choice_items(store->data().groups, std::nullopt, {})) {
    group_ids.push_back(id);
    group_items.push_back(label);
  }
  // The preset group counts for a new host only; an edited one keeps its own, including none.
  const std::optional<hosts::Id> group_id = host ? host->group_id : start.preset_group;
  // A group that is not in the list falls back to index 0, which is no group.
  group = new shared::Select("host-group", std::move(group_items),
                             index_of(group_ids, [&](const auto& g) { return g == group_id; }).value_or(0));
  // Its field spans the form; measuring every group name for a width took a third of
  // the opening with hundreds of groups.
  group->set_width_from_options(false);
}

// The jump hosts' picker, the proxy and the proxy command.
void HostForm::build_route_inputs(const hosts::Host* host) {
  const hosts::RouteProxy* proxy = nullptr;
  if (host) {
    route = route_of(host->route);
    // The form works on its own copy of the chain; adding and removing hops does not touch the
    // saved host.
    if (const auto* jump = std::get_if<hosts::RouteJump>(&host->route)) jumps = jump->chain;
    proxy = std::get_if<hosts::RouteProxy>(&host->route);
  }
  // Made without items, because which hosts it offers depends on the chain and changes with it.
  jump_picker = new shared::SearchSelect("jump-add-trigger", {}, i18n::localize("host.dialog.search_hosts"));
  jump_picker->set_empty_text(i18n::localize("host.dialog.no_matching_hosts"));
  // Index 0 is HTTP and 1 is SOCKS5. The form hands out the index, so the order of the two labels
  // is part of its meaning.
  proxy_kind = new shared::Select("host-proxy-kind",
                                  {i18n::localize("host.proxy_kind.http"), i18n::localize("host.proxy_kind.socks5")},
                                  proxy && proxy->kind == hosts::ProxyKind::Socks5 ? 1 : 0);
  proxy_host = input("host-proxy-host", i18n::localize("host.dialog.proxy_host_placeholder"),
                     proxy ? QString::fromUtf8(proxy->host) : QString());
  proxy_port = input("host-proxy-port", {}, proxy ? QString::number(proxy->port) : QString());
  proxy_username = input("host-proxy-user", i18n::localize("host.dialog.optional"),
                         proxy && proxy->username ? QString::fromUtf8(*proxy->username) : QString());
  proxy_password = new SecretFields(store->secret_store(), {.secret = "host-proxy-password"}, {}, this);
  proxy_password->secret_input()->setPlaceholderText(i18n::localize("host.dialog.optional"));
  // A proxy password's entry is keyed by user, host and port. Without a user there is no entry to
  // look for, and the input stays empty.
  if (proxy && proxy->username)
    proxy_password->load_saved_secrets(keychain::SecretId::proxy(*proxy->username, proxy->host, proxy->port), {});
  const auto* command = host ? std::get_if<hosts::RouteProxyCommand>(&host->route) : nullptr;
  proxy_command = input("host-proxy-command", i18n::localize("host.dialog.proxy_command_placeholder"),
                        command ? QString::fromUtf8(command->command) : QString());
}

// The one-time code, the login commands, the old algorithms, the shell alone, the Backspace
// key and the typing delays.
void HostForm::build_advanced_inputs(const hosts::Host* host) {
  const bool ssh_host = host && host->is_ssh();
  totp_enabled = ssh_host && host->one_time_code.on;
  totp_secret = new SecretFields(store->secret_store(), {.secret = "host-totp-secret"}, {}, this);
  totp_secret->secret_input()->setPlaceholderText(i18n::localize("host.dialog.totp_secret_placeholder"));
  // The secret's entry hangs on the host's public id and not on its address, so it stays the same
  // when the address is edited. The id is remembered so values() can say that a secret was saved,
  // even if its input is still empty.
  if (totp_enabled) {
    saved_totp = keychain::SecretId::totp(host->public_id);
    totp_secret->load_saved_secrets(saved_totp, {});
  }
  totp_prompt =
      input("host-totp-prompt", i18n::localize("host.dialog.totp_prompt_placeholder"),
            totp_enabled && host->one_time_code.prompt ? QString::fromUtf8(*host->one_time_code.prompt) : QString());
  login_commands =
      new shared::TextArea("host-login-commands-input", i18n::localize("host.dialog.login_commands_placeholder"));
  // The commands, like the old algorithms and the shell setting below, are taken from SSH hosts
  // only. Backspace and the delays further down are read for a host of any protocol.
  if (ssh_host) login_commands->setPlainText(QString::fromUtf8(host->login_commands));
  legacy_algorithms = ssh_host && host->legacy_algorithms;
  shell_only = ssh_host && host->shell_only;
  backspace = new shared::Select(
      "host-backspace",
      {i18n::localize("host.dialog.backspace_delete"), i18n::localize("host.dialog.backspace_control_h")},
      host && host->backspace == hosts::BackspaceMode::ControlH ? 1 : 0);
  line_delay = input("host-line-delay", QStringLiteral("0"), host ? delay_text(host->line_delay_ms) : QString());
  character_delay =
      input("host-character-delay", QStringLiteral("0"), host ? delay_text(host->character_delay_ms) : QString());
}

// The telnet login: a user with a password or a saved password credential, the prompts
// they answer, and the login rules.
void HostForm::build_telnet_inputs(const hosts::Host* host) {
  const bool telnet_host = host && host->is_telnet();
  const auto* telnet = host ? std::get_if<hosts::ProtocolTelnet>(&host->protocol) : nullptr;
  // On for a saved Telnet host that has a credential or a password of its own, off when it has
  // neither. A new host starts with it off.
  telnet_auto_login = telnet_host && (host->credential_id || !host->no_password);
  // 0 is a typed user with a password, 1 a saved credential.
  telnet_auth = telnet_host && host->credential_id ? 1 : 0;
  telnet_user = input("host-telnet-user", i18n::localize("host.dialog.optional"),
                      telnet_host && !host->credential_id ? QString::fromUtf8(host->username) : QString());
  telnet_password = new SecretFields(store->secret_store(), {.secret = "host-telnet-password"}, {}, this);
  telnet_password->secret_input()->setPlaceholderText(i18n::localize("host.dialog.telnet_password_placeholder"));
  // With a credential the password is not the host's own, and without automatic login there is
  // none, so just the typed login is looked up.
  if (telnet_auto_login && telnet_auth == 0)
    telnet_password->load_saved_secrets(keychain::SecretId::password(host->username, host->address, host->port), {});
  telnet_credential =
      new shared::SearchSelect("host-telnet-credential", i18n::localize("host.dialog.choose_credential"),
                               i18n::localize("host.dialog.search_credentials"));
  telnet_credential->set_empty_text(i18n::localize("host.dialog.no_password_credentials"));
  telnet_credential->set_items(credential_items(password_credentials, store->data().keys_folder),
                               telnet_host ? chosen_credential(password_credentials, *host) : std::nullopt);
  // The usual prompts are placeholders and not text, so a host without prompts of its own is
  // shown, and handed out again, with empty fields.
  telnet_user_prompt = input("host-telnet-user-prompt", QStringLiteral("login: / Username:"),
                             telnet ? QString::fromUtf8(telnet->user_prompt) : QString());
  telnet_pass_prompt = input("host-telnet-password-prompt", QStringLiteral("Password:"),
                             telnet ? QString::fromUtf8(telnet->pass_prompt) : QString());
  if (telnet_host) {
    // Rows get their keys in the saved order. A hidden rule's text is not part of the rule, so its
    // row is marked as having a kept text, which an empty input must not erase.
    for (const auto& rule : host->login_rules)
      login_rules.push_back(make_login_rule_row(next_login_rule_key++, rule, rule.hidden));
  }
}

void HostForm::build_serial_inputs(const hosts::Host* host) {
  const bool serial_host = host && host->is_serial();
  const auto* serial = host ? std::get_if<hosts::SerialSettings>(&host->protocol) : nullptr;
  // A host of another protocol, or a new one, starts from the default line settings.
  const hosts::SerialSettings line = serial ? *serial : hosts::SerialSettings{};
  serial_device = input("host-serial-device",
                        i18n::localize("host.dialog.serial_device_placeholder", {{"example", "/dev/ttyUSB0"}}),
                        serial_host ? QString::fromUtf8(host->address) : QString());
  // Has to follow input(), which leaves the cursor at the start of the text and so shows the
  // beginning.
  show_path_end(*serial_device);
  serial_baud = input("host-serial-baud", QStringLiteral("115200"), QString::number(line.baud));
  // The labels 5 to 8 have the indexes 0 to 3, so 8 data bits select index 3. The clamp keeps an
  // unusual saved value within the list: 9 would also give 3.
  serial_data_bits =
      new shared::Select("host-serial-data-bits", {"5", "6", "7", "8"}, std::clamp(int(line.data_bits) - 5, 0, 3));
  // The enum's value serves as the index, so these labels have to stand in the order of its
  // members. The flow control below relies on the same.
  serial_parity = new shared::Select(
      "host-serial-parity",
      {i18n::localize("host.parity.none"), i18n::localize("host.parity.odd"), i18n::localize("host.parity.even")},
      static_cast<int>(line.parity));
  // Any value other than 2 is shown as one stop bit.
  serial_stop_bits = new shared::Select("host-serial-stop-bits", {"1", "2"}, line.stop_bits == 2 ? 1 : 0);
  serial_flow = new shared::Select(
      "host-serial-flow", {i18n::localize("host.flow.none"), QStringLiteral("RTS/CTS"), QStringLiteral("XON/XOFF")},
      static_cast<int>(line.flow));
}

// The choices that change more than their own input.
void HostForm::wire_inputs() {
  // Connected after the inputs were filled, since these handlers render views that build_layout()
  // has yet to make. Typing a user changes the login section alone, so the whole form is not
  // rendered for each key.
  connect(credential_username, &QLineEdit::textChanged, this, [this] { render_auth_section(*this); });
  credential->on_change([this](int) {
    credential_username->setPlaceholderText(user_field_placeholder(selected_credential()));
    render();
  });
  // The number passed is a position in the list the picker offers at that moment, not a host id.
  jump_picker->on_change([this](int choice) { add_jump_hop(choice); });
  telnet_credential->on_change([this](int) { render(); });
}

// Used for saved and for new rules. `text_kept` says that the rule's text is in the keychain; a
// hidden rule's send input then starts empty, and the flag travels through values() to tell that
// from a text the user left out.
LoginRuleRow HostForm::make_login_rule_row(std::uint64_t key, const hosts::LoginRule& rule, bool text_kept) {
  LoginRuleRow row;
  row.row_key = key;
  row.rule_id = rule.rule_id;
  row.hidden = rule.hidden;
  row.text_kept = text_kept;
  row.expect = input(pair_id("host-login-rule-expect", key),
                     i18n::localize("host.dialog.login_rule_expect_placeholder"), QString::fromUtf8(rule.expect));
  row.send = input(pair_id("host-login-rule-send", key), i18n::localize("host.dialog.login_rule_send_placeholder"),
                   rule.hidden ? QString() : QString::fromUtf8(rule.send));
  row.send->set_masked(rule.hidden);
  return row;
}

// The fields in one grid, then the notes under it.
void HostForm::build_layout(const hosts::Host* host) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  // Four columns: the address takes three and the port one, which puts them side by side, while
  // the other fields added here span all four.
  auto* grid = new shared::FormGrid(4);
  view.grid = grid;
  column->addWidget(grid);
  build_connection_fields(*grid);
  // The sections of the other protocols are made when first shown (render).
  view.group = grid->add_field(i18n::localize("host.dialog.group"), group, 4);
  view.route = grid->add_field(i18n::localize("host.dialog.route"), build_route_section(*this), 4);
  build_notes_field(*grid, host);
  build_advanced_field(*grid);
  build_form_notes(*column);
}

// The name, the protocol, and the address with its port.
void HostForm::build_connection_fields(shared::FormGrid& grid) {
  view.name = grid.add_field(i18n::localize("host.dialog.name"), name, 4);
  std::vector<shared::SegmentOption> protocols;
  // The segments have to stand in the order of the enum's values, because the selected index is
  // cast to a FormProtocol in select_protocol() and back in render().
  for (auto p : {FormProtocol::Ssh, FormProtocol::Telnet, FormProtocol::Serial})
    protocols.push_back({protocol_label(p)});
  view.protocol_choice = new shared::SegmentedControl("host-protocol", protocols, static_cast<int>(protocol),
                                                      [this](int i) { select_protocol(i); });
  view.protocol = grid.add_field(i18n::localize("host.dialog.protocol"), view.protocol_choice, 4);
  view.address = grid.add_field(i18n::localize("host.dialog.address"), address, 3);
  view.port = grid.add_field(i18n::localize("host.dialog.port"), port, 1);
}

void HostForm::build_notes_field(shared::FormGrid& grid, const hosts::Host* host) {
  auto* notes_box = new QWidget;
  ui::set_element_id(notes_box, "host-notes");
  auto* notes_column = new QVBoxLayout(notes_box);
  notes_column->setContentsMargins(0, 0, 0, 0);
  view.notes = grid.add_field(i18n::localize("host.dialog.notes"), notes_box, 4);
  // Made in its place, because a text area styles its scroll bars as it is made, and moving
  // it to another parent styles them again.
  notes = new shared::TextArea("host-notes-input", {}, notes_box);
  if (host) notes->setPlainText(QString::fromUtf8(host->notes));
  notes_column->addWidget(notes);
  notes->setFixedHeight(shared::kit_style().px(4));
}

// The Advanced toggle; the box it opens is made when it first opens (render).
void HostForm::build_advanced_field(shared::FormGrid& grid) {
  auto* advanced = new QWidget;
  auto* advanced_column = new QVBoxLayout(advanced);
  advanced_column->setContentsMargins(0, 0, 0, 0);
  advanced_column->setSpacing(shared::kit_style().px(0.5));
  view.advanced_toggle =
      new shared::Button("host-advanced", i18n::localize("host.dialog.advanced"), shared::ButtonVariant::Ghost);
  view.advanced_toggle->on_click([this] { toggle_advanced(); });
  advanced_column->addWidget(view.advanced_toggle, 0, Qt::AlignLeft);
  // Remembered so render() can put the box right under its toggle when it is made.
  view.advanced_column = advanced_column;
  view.advanced = grid.add_field({}, advanced, 4);
}

// Under the grid: a temporary host's note, the keychain's, and the one for open connections.
void HostForm::build_form_notes(QVBoxLayout& column) {
  view.temporary_note = shared::note_label(i18n::localize("host.dialog.temporary_note"), "temporary-note");
  // Made without text: render() chooses between the keychain's notes and a read failure each time.
  view.keychain_note = shared::note_label({});
  view.next_connection_note = shared::note_label(i18n::localize("host.dialog.next_connection_note"));
  for (QLabel* note : {view.temporary_note, view.keychain_note, view.next_connection_note}) column.addWidget(note);
  // Takes the height left over, so that in a tall dialog the fields stay together at the top.
  column.addStretch(1);
}

// A change of the keychain's availability changes what the secret inputs allow.
void HostForm::wire_secret_fields() {
  for (SecretFields* fields : {password, proxy_password, totp_secret, telnet_password}) {
    // The whole form is rendered, because the note under the grid depends on the availability as
    // well as the inputs do.
    connect(fields, &SecretFields::availability_changed, this, [this] { render(); });
    // A read that failed is said in the note, as the field alone does not show why it is empty.
    connect(fields, &SecretFields::secrets_loaded, this, [this, fields] {
      // A read that succeeds fills its own input and changes nothing else in the form, so it needs
      // no rendering.
      if (!fields->read_failure(SecretFields::Input::Secret).isEmpty()) render();
    });
  }
}

// Works from the form's state alone and can be called at any time after construction, as often as
// needed. Whoever changes the state has to call it. Sections are brought up to date first, then
// the grid is laid out, and the focus order and the final layout come last, when all views exist.
void HostForm::render() {
  const bool ssh = protocol == FormProtocol::Ssh;
  const bool telnet = protocol == FormProtocol::Telnet;
  const bool serial = protocol == FormProtocol::Serial;

  // Protocol options: locked to the current one while hosts or forwards depend on it.
  QString lock_note;
  if (protocol_lock.locked()) {
    // The plural key picks the wording by the count, so 1 forward and 2 hosts each get a fitting
    // sentence.
    const char* key = protocol_lock.reason == ProtocolLock::Reason::JumpUsers ? "host.dialog.protocol_jump_users"
                                                                              : "host.dialog.protocol_forwards";
    lock_note =
        i18n::localize(i18n::plural_key(key, protocol_lock.count), {{"count", std::to_string(protocol_lock.count)}});
  }
  for (int i = 0; i < 3; ++i) {
    auto* option = view.protocol_choice->option_button(i);
    // The option in use stays enabled and without a tooltip; the note appears on the two that
    // cannot be chosen.
    const bool locked = !lock_note.isEmpty() && i != static_cast<int>(protocol);
    option->setEnabled(!locked);
    option->setToolTip(locked ? lock_note : QString());
  }
  view.protocol_choice->set_selected(static_cast<int>(protocol));
  view.address->setVisible(!serial);
  view.port->setVisible(!serial);
  render_auth_section(*this);
  render_telnet_section(*this);
  render_serial_section(*this);
  view.group->setVisible(!temporary);
  view.route->setVisible(!temporary && !serial);
  // The route section is skipped while it is hidden; its inputs keep their text for when it
  // returns.
  if (!temporary && !serial) render_route_section(*this);
  view.notes->setVisible(!temporary);
  view.advanced->setVisible(!temporary);
  view.advanced_toggle->set_icon(advanced_open ? "icons/chevron-down.svg" : "icons/chevron-right.svg");
  // The box is made when it first opens: most hosts never show it.
  if (advanced_open && !temporary && !view.advanced_box) {
    view.advanced_box = build_advanced_section(*this);
    view.advanced_column->addWidget(view.advanced_box);
    // Tells the end of this function that there are new inputs, which have to be put in their
    // place in the focus order.
    view.fresh = true;
  }
  // Once made, the box is kept and just shown or hidden, so closing it loses nothing that was set
  // in it.
  if (view.advanced_box) {
    view.advanced_box->setVisible(advanced_open);
    if (!temporary) render_advanced_section(*this);
  }
  // After the visibilities were set above, as the grid arranges what is shown.
  view.grid->relayout();

  // True while a password input of the chosen login is in use: the SSH one, or the telnet one with
  // automatic login and a typed user.
  const bool password_shown = (ssh && auth == FormAuth::Password) || (telnet && telnet_auto_login && telnet_auth == 0);
  const char* keychain_key = password->keychain_available() ? "host.dialog.keychain_note"
                             : telnet                       ? "host.dialog.telnet_no_keychain_note"
                                                            : "host.dialog.no_keychain_note";
  QString read_failure;
  // The first failure found is the one shown, in this order, as the note has room for one message.
  for (SecretFields* fields : {password, telnet_password, proxy_password, totp_secret})
    if (read_failure.isEmpty()) read_failure = fields->read_failure(SecretFields::Input::Secret);
  view.temporary_note->setVisible(temporary);
  view.keychain_note->setText(read_failure.isEmpty() ? i18n::localize(keychain_key) : read_failure);
  // A failure is shown even when no password input is, since the one that failed may be the
  // proxy's or the one-time code's. A temporary host has a note of its own instead.
  view.keychain_note->setVisible(!temporary && (password_shown || !read_failure.isEmpty()));
  view.next_connection_note->setVisible(open_connections);
  // Views made later, and login rules that moved, take their place in the focus order.
  if (view.fresh || !login_rules.empty()) view.grid->order_tabs();
  lay_out_now();
}

// Views made while the dialog is shown would be placed at the event loop's next pass; until
// then a click or a key aimed at them lands on whatever stood there before.
void HostForm::lay_out_now() {
  // Cleared on the hidden form too: the focus order has just been set, and a form that is not
  // shown yet is laid out when it appears.
  view.fresh = false;
  if (!isVisible()) return;
  // Each layout that activates may ask its parent to lay out again.
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  fit_scroll_area();
}

// The scroll area around the form sizes it when told, not when the form grows: without
// this, rows added after the area last looked are squeezed to nothing.
void HostForm::fit_scroll_area() {
  // Walks up to the nearest scroll area and stops there. If the form stands in none, nothing
  // happens.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      QEvent request(QEvent::LayoutRequest);
      // Sent and not posted, so the area has sized the form by the time this returns.
      QCoreApplication::sendEvent(area, &request);
      return;
    }
  }
}

bool HostForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Covers growth that does not come from render(), such as a label that wraps to another line.
  // The base class goes first, so the area looks at the form after it has handled the request.
  if (event->type() == QEvent::LayoutRequest) fit_scroll_area();
  return handled;
}

// A snapshot of all inputs, hidden ones included, with the text as typed. Nothing is checked or
// left out here: the protocol, the login and the route are handed along, so whoever reads the
// values can tell which of them count.
HostFormValues HostForm::values() const {
  HostFormValues v;
  // The text goes together with whether the saved secret has been read. Both are needed: an empty
  // text means a deletion once it was loaded, and no statement at all before that.
  auto secret = [](const SecretFields* f) {
    return SecretValue{f->text(SecretFields::Input::Secret), f->loaded(SecretFields::Input::Secret)};
  };
  v.editing = editing;
  v.temporary = temporary;
  v.protocol = protocol;
  v.name = s(name->text());
  v.address = s(address->text());
  v.port = s(port->text());
  v.auth = auth;
  v.username = s(username->text());
  v.password = secret(password);
  if (const auto* c = selected_credential()) v.credential = *c;
  v.credential_username = s(credential_username->text());
  const auto g = group->selected();
  // No selection, or an index outside the list, gives no group, and so does index 0, whose entry
  // is empty.
  v.group = g && *g >= 0 && static_cast<std::size_t>(*g) < group_ids.size() ? group_ids[*g] : std::nullopt;
  v.route = route;
  v.jumps = jumps;
  v.proxy_kind = proxy_kind->selected();
  v.proxy_host = s(proxy_host->text());
  v.proxy_port = s(proxy_port->text());
  v.proxy_username = s(proxy_username->text());
  v.proxy_password = secret(proxy_password);
  v.proxy_command = s(proxy_command->text());
  v.notes = s(notes->toPlainText());
  v.totp_enabled = totp_enabled;
  v.totp_secret = secret(totp_secret);
  v.totp_prompt = s(totp_prompt->text());
  v.saved_totp = saved_totp.has_value();
  v.login_commands = s(login_commands->toPlainText());
  v.legacy_algorithms = legacy_algorithms;
  v.shell_only = shell_only;
  v.backspace = backspace->selected();
  v.line_delay = s(line_delay->text());
  v.character_delay = s(character_delay->text());
  v.telnet_auto_login = telnet_auto_login;
  v.telnet_auth = telnet_auth;
  v.telnet_user = s(telnet_user->text());
  v.telnet_password = secret(telnet_password);
  if (const auto* c = selected_password_credential()) v.telnet_credential = *c;
  v.telnet_user_prompt = s(telnet_user_prompt->text());
  v.telnet_pass_prompt = s(telnet_pass_prompt->text());
  // Rows are taken in their present order, so moving a rule in the form is all it takes to reorder
  // the saved ones.
  for (const auto& row : login_rules) {
    const QByteArray send = row.send->text().toUtf8();
    v.login_rules.push_back({row.rule_id, s(row.expect->text()),
                             base::SecretString(std::string_view(send.constData(), std::size_t(send.size()))),
                             row.hidden, row.text_kept});
    // Overwrites the bytes of the temporary copy before it is released. It has to stay after the
    // push, which reads the same bytes. The cast is needed as `send` is const.
    base::secure_zero(const_cast<char*>(send.constData()), std::size_t(send.size()));
  }
  v.serial_device = s(serial_device->text());
  v.serial_baud = s(serial_baud->text());
  v.serial_data_bits = serial_data_bits->selected();
  v.serial_parity = serial_parity->selected();
  v.serial_stop_bits = serial_stop_bits->selected();
  v.serial_flow = serial_flow->selected();
  return v;
}

// Empties the four secret fields and the texts of hidden rules. The text of a rule that is not
// hidden is no secret and stays.
void HostForm::clear_secret_inputs() {
  for (SecretFields* fields : {password, telnet_password, proxy_password, totp_secret}) fields->clear_inputs();
  for (auto& row : login_rules)
    if (row.hidden) row.send->clear();
}

// Meant to be called once, after construction; there is no way back. Just the two login passwords
// are switched, since the proxy and the one-time code stand in sections that render() hides for a
// temporary host.
void HostForm::set_temporary() {
  temporary = true;
  password->set_temporary(true);
  telnet_password->set_temporary(true);
  name->setPlaceholderText(name_placeholder(protocol, true));
  render();
}

void HostForm::select_protocol(int index) {
  if (index < 0 || index > 2) return;
  const auto next = static_cast<FormProtocol>(index);
  // The control may already show the option that was clicked. Setting it back to the form's
  // protocol keeps the two in step when the change is refused.
  if (next == protocol || protocol_lock.locked()) {
    view.protocol_choice->set_selected(static_cast<int>(protocol));
    return;
  }
  protocol = next;
  name->setPlaceholderText(name_placeholder(protocol, temporary));
  if (protocol != FormProtocol::Serial) {
    const QString default_port = protocol == FormProtocol::Telnet ? QStringLiteral("23") : QStringLiteral("22");
    port->setPlaceholderText(default_port);
    // The texts "22" and "23" count as untouched defaults and follow the protocol, so 22 becomes
    // 23 on the way to Telnet. Any other port, such as 2222, is kept.
    if (port->text() == QStringLiteral("22") || port->text() == QStringLiteral("23")) port->setText(default_port);
  } else if (!serial_ports) {
    // Only if no list of ports is there yet; going back and forth between protocols does not scan
    // again.
    scan_serial_ports();
  }
  // Set before rendering, as the route section would otherwise have to show a route that the new
  // protocol does not offer.
  if (route == FormRoute::ProxyCommand && protocol != FormProtocol::Ssh) route = FormRoute::Direct;
  render();
}

// The dialog grows with the section into the room below it, as far as the screen has room,
// and its form scrolls past that; it would otherwise keep the section below the fold.
void HostForm::toggle_advanced() {
  advanced_open = !advanced_open;
  render();
  // After render(), so the box counts in the size of the content. In a window that is not a
  // shared::Dialog the form simply keeps its place.
  if (auto* dialog = dynamic_cast<shared::Dialog*>(window())) dialog->fit_to_content();
}

void HostForm::select_auth(int index) {
  // The index is the value of the FormAuth member. Choosing the same login again does nothing,
  // which spares a rendering.
  if (index < 0 || index > 2 || static_cast<FormAuth>(index) == auth) return;
  auth = static_cast<FormAuth>(index);
  render();
}

// The state alone changes; the user and password typed for the telnet login stay in their inputs
// when it is switched off.
void HostForm::set_telnet_auto_login(bool on) {
  telnet_auto_login = on;
  render();
}

void HostForm::select_telnet_auth(int index) {
  if (index < 0 || index >= 2) return;
  telnet_auth = index;
  render();
}

void HostForm::set_totp_enabled(bool on) {
  totp_enabled = on;
  render();
}

void HostForm::set_legacy_algorithms(bool on) {
  legacy_algorithms = on;
  render();
}

void HostForm::set_shell_only(bool on) {
  shell_only = on;
  render();
}

// A route option's position is its index in this list. The proxy command comes last, so positions
// 0 to 2 mean the same in both lists. The lists are static, so the returned reference stays valid
// after the protocol changes.
const std::vector<FormRoute>& HostForm::offered_routes() const {
  static const std::vector<FormRoute> all{FormRoute::Direct, FormRoute::Jump, FormRoute::Proxy,
                                          FormRoute::ProxyCommand};
  static const std::vector<FormRoute> telnet{FormRoute::Direct, FormRoute::Jump, FormRoute::Proxy};
  return protocol == FormProtocol::Ssh ? all : telnet;
}

// Takes a position among the offered routes, not an enum value. Position 3 is the proxy command
// under SSH and out of range under Telnet, where the call is ignored.
void HostForm::select_route(int position) {
  const auto& offered = offered_routes();
  if (position < 0 || static_cast<std::size_t>(position) >= offered.size() || offered[position] == route) return;
  route = offered[position];
  render();
}

const std::vector<JumpHost>& HostForm::jump_candidates() const {
  // Collected on first use and then kept, so hosts added to the store while the form is open are
  // not among the candidates. The edited host's id is passed along.
  if (!jump_candidates_) jump_candidates_ = collect_jump_candidates(store->data().hosts, editing);
  return *jump_candidates_;
}

// Worked out anew at each call, because the choices depend on the chain as it is now.
std::vector<JumpHost> HostForm::jump_host_choices() const {
  return host::jump_host_choices(jump_candidates(), jumps);
}

void HostForm::add_jump_hop(int choice) {
  // The picker's index refers to the choices before this hop is added, so the list is taken first
  // and the id read from it before the chain grows.
  const auto choices = jump_host_choices();
  if (choice >= 0 && static_cast<std::size_t>(choice) < choices.size()) {
    const hosts::Id id = choices[choice].id;
    // A host already in the chain is not added a second time.
    if (std::find(jumps.begin(), jumps.end(), std::optional<hosts::Id>(id)) == jumps.end()) jumps.push_back(id);
  }
  render();
}

// The position counts hops in the chain from 0, and those behind the removed one move up by one. A
// position past the end is ignored.
void HostForm::remove_jump_hop(std::size_t position) {
  if (position >= jumps.size()) return;
  jumps.erase(jumps.begin() + static_cast<std::ptrdiff_t>(position));
  render();
}

void HostForm::add_login_rule() {
  // The counter only goes up, so a key is not used again within a form: after rows 0 and 1,
  // removing 1 and adding another gives key 2. Element ids built from it therefore do not clash.
  const std::uint64_t key = next_login_rule_key++;
  login_rules.push_back(make_login_rule_row(key, new_login_rule(), false));
  render();
  // After render(), since the input has to be in the form before it can take the focus.
  if (auto* expect = login_rules.back().expect.data()) expect->setFocus(Qt::OtherFocusReason);
}

void HostForm::remove_login_rule(std::uint64_t row_key) {
  // The row's widget is deleted later and not at once, as the request can come from a button
  // inside it that is still handling its click. Its entry goes right away, so render() no longer
  // knows it.
  for (auto& row : login_rules)
    if (row.row_key == row_key && row.row) row.row->deleteLater();
  std::erase_if(login_rules, [&](const LoginRuleRow& row) { return row.row_key == row_key; });
  render();
}

// The rows are swapped whole, with their inputs and keys: moving key 1 up turns the order 0, 1
// into 1, 0. An unknown key, or the row already at the top, changes nothing.
void HostForm::move_login_rule_up(std::uint64_t row_key) {
  auto it = std::find_if(login_rules.begin(), login_rules.end(), [&](const auto& r) { return r.row_key == row_key; });
  if (it == login_rules.end() || it == login_rules.begin()) return;
  std::iter_swap(it, it - 1);
  render();
}

void HostForm::move_login_rule_down(std::uint64_t row_key) {
  auto it = std::find_if(login_rules.begin(), login_rules.end(), [&](const auto& r) { return r.row_key == row_key; });
  // The test for the end has to come first, as an unknown key gives end(), which must not be
  // advanced.
  if (it == login_rules.end() || it + 1 == login_rules.end()) return;
  std::iter_swap(it, it + 1);
  render();
}

// Changes how the text is shown and how it will be saved; what was typed stays in the input.
void HostForm::set_login_rule_hidden(std::uint64_t row_key, bool hidden) {
  auto it = std::find_if(login_rules.begin(), login_rules.end(), [&](const auto& r) { return r.row_key == row_key; });
  if (it == login_rules.end()) return;
  it->hidden = hidden;
  it->send->set_masked(hidden);
  render();
}

void HostForm::scan_serial_ports() {
  // An empty optional means that no list is there yet, which is different from a scan that found
  // no ports and leaves an empty list.
  serial_ports.reset();
  // Each scan gets a number of its own, so the answer of an earlier one that arrives late can be
  // recognized and dropped.
  const std::uint64_t token = ++scan_token_;
  // The dialog may be closed while the ports are being listed, so the tasks hold a pointer that
  // turns null and not the form itself.
  QPointer<HostForm> weak(this);
  // Listing the ports is left to the executor so the dialog does not wait for it. The task only
  // passes `weak` on; the form is looked at back in the UI callback.
  base::Executor::shared().post([weak, token] {
    auto ports = std::make_shared<std::vector<std::string>>(serial::list_serial_ports());
    ui::post_to_ui([weak, token, ports] {
      HostForm* const self = weak.data();
      // Both questions are asked in the UI callback, right before the form is used: whether it
      // still exists, and whether this is the latest scan.
      if (!self || self->scan_token_ != token) return;
      self->serial_ports = std::move(*ports);
      self->render();
    });
  });
  // Renders at once, without a list, so the section does not go on showing the old ports until the
  // scan answers.
  render();
}

// Points into the form's own list and is null when nothing is chosen, so callers test it and copy
// what they want to keep, as values() does.
const hosts::Credential* HostForm::selected_credential() const {
  const auto i = credential->selected();
  return i && static_cast<std::size_t>(*i) < credentials.size() ? &credentials[*i] : nullptr;
}

// The index belongs to the telnet select, which was filled from the password credentials, so it is
// looked up in that list and not in the full one.
const hosts::Credential* HostForm::selected_password_credential() const {
  const auto i = telnet_credential->selected();
  return i && static_cast<std::size_t>(*i) < password_credentials.size() ? &password_credentials[*i] : nullptr;
}

}  // namespace korvane::host
