#include "host/export.h"

#include <QDate>
#include <QFileDialog>
#include <map>
#include <set>

#include "base/atomic_file.h"
#include "host/host_rows.h"
#include "hosts/data/lookups.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"

namespace korvane::host {
namespace {

// One line of a value: a line break or other control character would start a setting
// of its own, so every one becomes a space.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  return out;
}

// A value with white space or quotes is written in double quotes; OpenSSH has no escape
// for a double quote inside them, so one is dropped.
std::string config_value(std::string_view text) {
  std::string line = one_line(text);
  if (line.find_first_of(" \t\"'#") == std::string::npos && !line.empty()) return line;
  std::erase(line, '"');
  return "\"" + line + "\"";
}

// A Host pattern: white space and the pattern characters become "-", and a name taken
// already gets "-2", "-3"...
std::string host_alias(const hosts::Host& host, std::set<std::string>& taken) {
  std::string base = one_line(host.name.empty() ? host.address : host.name);
  for (char& c : base)
    if (c == ' ' || c == '\t' || c == '*' || c == '?' || c == '!' || c == ',' || c == '"' || c == '#') c = '-';
  if (base.empty()) base = "host";
  std::string alias = base;
  for (int n = 2; !taken.insert(alias).second; ++n) alias = base + "-" + std::to_string(n);
  return alias;
}

std::string jump_of(const hosts::HostData& data, const hosts::Host& hop) {
  std::string user = hop.username;
  if (user.empty() && hop.credential_id)
    if (const auto* c = data.find_credential(*hop.credential_id)) user = c->username;
  std::string out = user.empty() ? "" : one_line(user) + "@";
  const bool v6 = hop.address.find(':') != std::string::npos;
  out += v6 ? "[" + hop.address + "]" : hop.address;
  if (hop.port != 22) out += ":" + std::to_string(hop.port);
  return out;
}

void write_host(const hosts::HostData& data, const hosts::Host& host, std::set<std::string>& taken,
                SshConfigExport& out) {
  std::string& t = out.text;
  t += "Host " + host_alias(host, taken) + "\n";
  t += "  HostName " + config_value(host.address) + "\n";
  if (host.port != 22) t += "  Port " + std::to_string(host.port) + "\n";
  const hosts::Credential* credential = host.credential_id ? data.find_credential(*host.credential_id) : nullptr;
  const std::string user = !host.username.empty() ? host.username : credential ? credential->username : "";
  if (!user.empty()) t += "  User " + config_value(user) + "\n";
  if (credential && credential->key_path) t += "  IdentityFile " + config_value(*credential->key_path) + "\n";
  if (const auto* jump = std::get_if<hosts::RouteJump>(&host.route)) {
    std::string hops;
    for (const auto& hop_id : jump->chain) {
      const hosts::Host* hop = hop_id ? data.find_host(*hop_id) : nullptr;
      if (!hop) continue;  // a deleted jump host has nothing to write
      hops += (hops.empty() ? "" : ",") + jump_of(data, *hop);
    }
    if (!hops.empty()) t += "  ProxyJump " + config_value(hops) + "\n";
  } else if (const auto* command = std::get_if<hosts::RouteProxyCommand>(&host.route)) {
    t += "  ProxyCommand " + one_line(command->command) + "\n";
  } else if (const auto* proxy = std::get_if<hosts::RouteProxy>(&host.route)) {
    const std::string address = one_line(proxy->host) + ":" + std::to_string(proxy->port);
    const QString note =
        i18n::localize(proxy->kind == hosts::ProxyKind::Http ? "host.export.proxy.http" : "host.export.proxy.socks5",
                       {{"address", address}});
    t += "  # " + one_line(note.toStdString()) + "\n";
    ++out.proxied;
  }
  t += "\n";
  ++out.written;
}

}  // namespace

SshConfigExport export_ssh_config(const hosts::HostData& data, std::optional<hosts::Id> group, const QString& date) {
  SshConfigExport out;
  out.text = "# " + one_line(i18n::localize("host.export.header.title", {{"date", date.toStdString()}}).toStdString()) +
             "\n# " + one_line(i18n::localize("host.export.header.contents").toStdString()) + "\n\n";
  // The tree's own order, every group open.
  hosts::HostData open;
  open.groups = data.groups;
  for (auto& g : open.groups) g.expanded = true;
  open.hosts = data.hosts;
  std::set<hosts::Id> inside;
  if (group) {
    inside.insert(*group);
    for (hosts::Id id : hosts::group_subtree(data, *group)) inside.insert(id);
  }
  std::set<std::string> taken;
  std::optional<hosts::Id> last_group;
  bool first = true;
  for (const HostRow& row : build_host_rows(open, {})) {
    if (row.node.kind != hosts::HostNodeKind::Host) continue;
    const hosts::Host* host = data.find_host(row.node.id);
    if (group && (!host->group_id || !inside.contains(*host->group_id))) continue;
    if (!host->is_ssh()) {
      ++out.left_out;
      continue;
    }
    if (first || host->group_id != last_group) {
      const std::string path = host->group_id ? hosts::host_group_path(data, *host->group_id) : "";
      if (!path.empty() || !first) out.text += "# Korvane group: " + one_line(path) + "\n";
      last_group = host->group_id;
      first = false;
    }
    write_host(data, *host, taken, out);
  }
  return out;
}

void run_ssh_config_export(const hosts::HostData& data, std::optional<hosts::Id> group, QWidget* window,
                           const std::optional<std::filesystem::path>& folder) {
  auto result = export_ssh_config(data, group, QDate::currentDate().toString(Qt::ISODate));
  if (result.written == 0) {
    shared::push_notification(window, {shared::NotificationKind::Warning, {}, i18n::localize("host.export.nothing")});
    return;
  }
  const QString start = folder ? QString::fromStdString((*folder / "config").string()) : QStringLiteral("config");
  const QString chosen = QFileDialog::getSaveFileName(window, i18n::localize("host.menu.export_ssh_config"), start);
  if (chosen.isEmpty()) return;
  const std::filesystem::path path = chosen.toStdString();
  if (auto written = base::write_file_atomically(path, result.text); !written) {
    shared::push_notification(
        window, {shared::NotificationKind::Error,
                 {},
                 i18n::localize("host.export.failed", {{"path", path.string()}, {"error", written.error().message}})});
    return;
  }
  QStringList lines{
      i18n::localize(i18n::plural_key("host.export.done", result.written), {{"count", std::to_string(result.written)}}),
      i18n::localize("host.export.saved_to", {{"path", path.string()}})};
  if (result.left_out)
    lines << i18n::localize(i18n::plural_key("host.export.left_out", result.left_out),
                            {{"count", std::to_string(result.left_out)}});
  if (result.proxied)
    lines << i18n::localize(i18n::plural_key("host.export.proxied", result.proxied),
                            {{"count", std::to_string(result.proxied)}});
  shared::push_notification(window, {shared::NotificationKind::Success, {}, lines.join(QLatin1Char(' '))});
}

}  // namespace korvane::host
