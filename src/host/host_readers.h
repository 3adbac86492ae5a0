#pragma once

// What the host editor's save and its quick connect read from the form, as plain values:
// the form takes a snapshot of its inputs (`HostFormValues`) and these readers turn it
// into a host draft with the changes of its saved secrets, or the first message to show.
// The rules themselves are the hosts library's (address check, login commands, the draft
// check) and the kit's port reader; nothing here writes anything.

#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "host_store/secret_fields.h"
#include "hosts/model/host_drafts.h"
#include "hosts/model/records.h"

namespace korvane::host {

enum class FormProtocol : std::uint8_t { Ssh = 0, Telnet = 1, Serial = 2 };
enum class FormAuth : std::uint8_t { Password = 0, Credential = 1, NoPassword = 2 };
enum class FormRoute : std::uint8_t { Direct = 0, Jump = 1, Proxy = 2, ProxyCommand = 3 };

// Which text input of the form a check's message refers to, so that the dialog can mark it.
enum class FormInput : std::uint8_t {
  None,
  Address,
  Port,
  ProxyHost,
  ProxyPort,
  ProxyUsername,
  ProxyCommand,
  TotpSecret,
  SerialDevice,
  SerialBaud,
  LineDelay,
  CharacterDelay,
};

// A message of the form's checks: a catalog key, its placeholders and the input it is about.
struct FormMessage {
  std::string key;
  std::vector<std::pair<std::string, std::string>> args;
  FormInput input = FormInput::None;
  bool operator==(const FormMessage&) const = default;
};
// The message's text in the current language.
QString form_message_text(const FormMessage& message);

// A secret input as the save sees it.
struct SecretValue {
  base::SecretString text;
  bool loaded = false;
  SecretChange change() const { return secret_change_of(text, loaded); }
};

struct LoginRuleValues {
  std::string rule_id;
  std::string expect;
  base::SecretString send;  // a hidden row's text is a password
  bool hidden = false;
  bool text_kept = false;
};

// Every input of the form that a save or a quick connect reads.
struct HostFormValues {
  std::optional<hosts::Id> editing;
  bool temporary = false;
  FormProtocol protocol = FormProtocol::Ssh;
  std::string name, address, port;

  FormAuth auth = FormAuth::Password;
  std::string username;
  SecretValue password;
  std::optional<hosts::Credential> credential;  // the chosen one
  std::string credential_username;

  std::optional<hosts::Id> group;
  FormRoute route = FormRoute::Direct;
  std::vector<std::optional<hosts::Id>> jumps;
  std::optional<int> proxy_kind;
  std::string proxy_host, proxy_port, proxy_username;
  SecretValue proxy_password;
  std::string proxy_command;
  std::string notes;

  bool totp_enabled = false;
  SecretValue totp_secret;
  std::string totp_prompt;
  bool saved_totp = false;

  std::string login_commands;
  bool legacy_algorithms = false, shell_only = false;
  std::optional<int> backspace;
  std::string line_delay, character_delay;

  bool telnet_auto_login = false;
  int telnet_auth = 0;
  std::string telnet_user;
  SecretValue telnet_password;
  std::optional<hosts::Credential> telnet_credential;
  std::string telnet_user_prompt, telnet_pass_prompt;
  std::vector<LoginRuleValues> login_rules;

  std::string serial_device, serial_baud;
  std::optional<int> serial_data_bits, serial_parity, serial_stop_bits, serial_flow;
};

// An optional "+" and decimal digits, white space around allowed, at most 4294967295.
std::optional<std::uint32_t> parse_whole_u32(std::string_view text);
// Empty is 0; otherwise a whole number not above `max`.
std::optional<std::uint32_t> read_delay_input(std::string_view text, std::uint32_t max);

// The address and port of an SSH or telnet form; an address hosts/ refuses has a message
// of its own, so nothing is saved that a peer or proxy line could be fooled by.
struct HostAddress {
  std::string address;
  std::uint16_t port = 22;
};
std::expected<HostAddress, FormMessage> read_host_address(const HostFormValues& form);
std::expected<hosts::Route, FormMessage> read_route(const HostFormValues& form);

struct OneTimeCodeRead {
  hosts::OneTimeCode setting;
  std::optional<base::SecretString> secret;  // set; none: keep or nothing to change
};
std::expected<OneTimeCodeRead, FormMessage> read_totp_fields(const HostFormValues& form);
hosts::BackspaceMode read_backspace(const HostFormValues& form);

// A change of one saved secret with the entry it applies to.
struct EntryChange {
  keychain::SecretId entry;
  SecretChange change;
};
// The proxy password's change, for a proxy route with a user; none when it is keep.
std::optional<EntryChange> read_proxy_password_change(const SecretValue& field, const hosts::Route& route);

// A draft ready for the store, and what it asks of the saved secrets.
struct HostSave {
  hosts::HostInput draft;
  std::optional<EntryChange> password;
  std::optional<EntryChange> proxy_password;
  std::optional<base::SecretString> totp_secret;
  std::vector<std::pair<std::string, base::SecretString>> rule_secrets;  // rule id, text
};

// The checks of the save in their order; the first failure is the only one given.
// `open_advanced` is set when a delay failed, so that its input shows.
std::expected<HostSave, FormMessage> read_host_save(const HostFormValues& form, bool* open_advanced = nullptr);

// The text of a draft error of the hosts library.
FormMessage describe_host_draft_error(hosts::HostDraftError error);

}  // namespace korvane::host
