/*
 * Turns stored hosts, credentials and form state into lists, labels and menu items, without
 * keeping any state between calls except the random generator behind new rule ids. Jump hosts pass
 * through three steps: the stored hosts are narrowed to candidates, the candidates to those not
 * yet used as hops, and what remains becomes titles in the same order. The menu builders only add
 * items to the menu they are given; a choice comes back later through the caller's callbacks.
 */
#include "host/host_choices.h"

#include <algorithm>
#include <random>

#include "hosts/model/endpoint.h"
#include "i18n/i18n.h"
#include "shared/menu.h"

namespace korvane::host {

std::vector<JumpHost> collect_jump_candidates(const std::vector<hosts::Host>& hosts, std::optional<hosts::Id> edited) {
  std::vector<JumpHost> out;
  // With no edited host the optional is empty and differs from every id, so all SSH hosts stay in.
  for (const auto& h : hosts)
    if (h.is_ssh() && h.id != edited) out.push_back({h.name, hosts::format_address_port(h.address, h.port), h.id});
  return out;
}

std::vector<JumpHost> jump_host_choices(const std::vector<JumpHost>& candidates,
                                        const std::vector<std::optional<hosts::Id>>& hops) {
  std::vector<JumpHost> out;
  // Candidates 3, 5 and 7 with the hops 5 and empty leave 3 and 7, in their old order.
  for (const auto& c : candidates)
    if (std::find(hops.begin(), hops.end(), std::optional<hosts::Id>(c.id)) == hops.end()) out.push_back(c);
  return out;
}

std::vector<QString> jump_host_titles(const std::vector<JumpHost>& hosts) {
  // Marks stand where the name and the address go, so the lookup never sees user text;
  // each title is put together in UTF-8 and converted once.
  const std::string pattern =
      i18n::localize("host.dialog.jump_host_title", {{"name", "\x01"}, {"address", "\x02"}}).toStdString();
  std::vector<QString> titles;
  titles.reserve(hosts.size());
  std::string title;
  for (const auto& host : hosts) {
    title.clear();
    // Going byte by byte cannot split a character: the marks are ASCII, and no byte of a
    // multi-byte UTF-8 character is. Only the pattern is scanned, so a mark inside a host's name
    // is copied as it stands.
    for (const char c : pattern) {
      if (c == '\x01')
        title += host.name;
      else if (c == '\x02')
        title += host.address;
      else
        title += c;
    }
    titles.push_back(QString::fromStdString(title));
  }
  return titles;
}

QString protocol_label(FormProtocol protocol) {
  switch (protocol) {
    case FormProtocol::Telnet: return i18n::localize("host.protocol.telnet");
    case FormProtocol::Serial: return i18n::localize("host.protocol.serial");
    case FormProtocol::Ssh: break;
  }
  return i18n::localize("host.protocol.ssh");
}

QString credential_option_label(const hosts::Credential& c, const std::optional<std::filesystem::path>& keys_folder) {
  return i18n::localize("host.dialog.credential_option",
                        {{"name", c.name}, {"summary", credential_summary_text(c, keys_folder).toStdString()}});
}

QString user_field_placeholder(const hosts::Credential* c) {
  return c ? QString::fromUtf8(c->username) : i18n::localize("host.dialog.credential_user_placeholder");
}

void build_baud_rate_menu(shared::Menu& menu, std::optional<std::uint32_t> baud,
                          const std::function<void(std::uint32_t)>& choose) {
  // An empty baud, or one outside the list such as 14400, equals no rate and leaves every item
  // unchecked.
  for (std::uint32_t rate : kCommonBaudRates) {
    const std::string text = std::to_string(rate);
    menu.add_check_item("host-serial-rate-" + text, QString::fromUtf8(text), baud == rate,
                        [choose, rate] { choose(rate); });
  }
}

void build_serial_port_menu(shared::Menu& menu, const std::optional<std::vector<std::string>>& ports,
                            const std::string& device, const std::function<void(const std::string&)>& choose,
                            const std::function<void()>& look_again) {
  if (!ports) {
    menu.add_item("host-serial-looking", i18n::localize("host.dialog.looking_for_ports"), {}, false);
  } else if (ports->empty()) {
    menu.add_item("host-serial-no-ports", i18n::localize("host.dialog.no_ports"), {}, false);
  } else {
    for (std::size_t i = 0; i < ports->size(); ++i) {
      const std::string& name = (*ports)[i];
      // The callback holds its own copy of the name, since it can run after the caller's list has
      // been replaced by a new search.
      menu.add_check_item(pair_id("host-serial-port", i), QString::fromUtf8(name), name == device,
                          [choose, name] { choose(name); });
    }
  }
  menu.add_separator_once();
  menu.add_item("host-serial-look-again", i18n::localize("host.dialog.look_for_ports_again"), look_again);
}

hosts::LoginRule new_login_rule() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  // Both bounds are included: 0 to 61 covers the 62 characters and stays off the array's
  // terminating zero.
  std::uniform_int_distribution<std::size_t> pick(0, 61);
  hosts::LoginRule rule;
  for (int i = 0; i < 8; ++i) rule.rule_id.push_back(kAlphabet[pick(random)]);
  return rule;
}

}  // namespace korvane::host
