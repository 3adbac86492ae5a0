#pragma once

// The small builders the host editor shares with the other host views: jump candidates,
// credential labels and summaries, the baud-rate and serial-port menus, new login rules.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host_form.h"
#include "host_store/credential_labels.h"
#include "hosts/model/records.h"

namespace korvane::shared {
class Menu;
}

namespace korvane::host {

// Every SSH host but the edited one, in store order.
std::vector<JumpHost> collect_jump_candidates(const std::vector<hosts::Host>& hosts, std::optional<hosts::Id> edited);
// The candidates no hop names yet (an empty hop names nothing).
std::vector<JumpHost> jump_host_choices(const std::vector<JumpHost>& candidates,
                                        const std::vector<std::optional<hosts::Id>>& hops);
// The picker's titles, "name (address)" in the current locale's words; the text is looked
// up once for the whole list.
std::vector<QString> jump_host_titles(const std::vector<JumpHost>& hosts);

QString protocol_label(FormProtocol protocol);
QString credential_option_label(const hosts::Credential& credential,
                                const std::optional<std::filesystem::path>& keys_folder);
QString user_field_placeholder(const hosts::Credential* credential);

// The twelve common rates; the one equal to the baud text carries the check mark.
inline constexpr std::uint32_t kCommonBaudRates[] = {1200,  2400,   4800,   9600,   19200,  38400,
                                                     57600, 115200, 230400, 460800, 921600, 1500000};
void build_baud_rate_menu(shared::Menu& menu, std::optional<std::uint32_t> baud,
                          const std::function<void(std::uint32_t)>& choose);
// The ports found (none while a search runs), the trimmed device text, and what choosing
// a port or "Look again" does.
void build_serial_port_menu(shared::Menu& menu, const std::optional<std::vector<std::string>>& ports,
                            const std::string& device, const std::function<void(const std::string&)>& choose,
                            const std::function<void()>& look_again);

// An empty rule with an id of 8 random characters from A-Z, a-z and 0-9.
hosts::LoginRule new_login_rule();

}  // namespace korvane::host
