/*
 * Writes saved hosts out as an OpenSSH client configuration and saves it to a file the user picks.
 * Hosts are chosen by group, put in order together with the jump hosts they need, given unique
 * aliases, and then written as one Host block each; SshConfigExport gathers the text and the
 * counts on the way. The text is complete before the save dialog opens. The disk write then runs
 * on the shared executor, and its outcome is posted back to the UI thread as a notification.
 */
#include "host/export.h"

#include <QDate>
#include <QPointer>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/atomic_file.h"
#include "base/executor.h"
#include "base/unicode.h"
#include "hosts/data/lookups.h"
#include "hosts/data/moves.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"
#include "i18n/lookup.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "shared/file_chooser.h"

namespace korvane::host {
namespace {

// One line of a value: a line break or other control character would start a setting
// of its own, so every one becomes a space.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
  // negative there, count as below 0x20 and turn into spaces.
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  return out;
}

std::string trimmed_line(std::string_view text) {
  return one_line(base::trim_unicode_white(text));
}

// A value with white space or quotes is written in double quotes; OpenSSH has no escape
// for a double quote inside them, so one is dropped.
std::string config_value(std::string_view text) {
  std::string line = one_line(text);
  if (line.find_first_of(" \t\"'#") == std::string::npos) return line;
  // For example, my "old" key comes out as "my old key", with just the outer quotes.
  std::erase(line, '"');
  return "\"" + line + "\"";
}

// Takes decoded characters, not bytes: 0x80 to 0x9f are controls as code points, but in UTF-8 the
// same values occur as bytes inside ordinary letters.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Replaces the characters `bad` picks by hyphens (one per run when `squeeze`) and trims
// hyphens from both ends.
template <typename Bad>
std::string hyphenated(std::string_view text, Bad bad, bool squeeze) {
  const std::string_view trimmed = base::trim_unicode_white(text);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    // Decoding moves i past the character, which is what advances the loop; a kept character is
    // then copied as its original bytes from start to i.
    const char32_t c = base::next_char_lossy(trimmed, i);
    if (!bad(c)) {
      out.append(trimmed.substr(start, i - start));
    } else if (!squeeze || !out.ends_with('-')) {
      out += '-';
    }
  }
  const auto first = out.find_first_not_of('-');
  // Nothing but hyphens counts as no name at all; callers test for the empty result and fall back
  // to another one.
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

// What may not stand in a Host pattern: white space, controls and the pattern syntax.
std::string host_alias_base(std::string_view text) {
  // An example: "web (eu), #2" becomes "web-(eu)-2", the comma, space and # sharing one hyphen.
  return hyphenated(
      text,
      [](char32_t c) {
        return base::is_unicode_white_space(c) || is_control(c) || std::u32string_view(U"\"!#'*,?\\").contains(c);
      },
      true);
}

// Unlike an alias, each replaced character keeps its own hyphen here: "a: b" becomes "a--b".
std::string file_name_base(std::string_view text) {
  return hyphenated(
      text,
      [](char32_t c) {
        return c <= 0x20 || is_control(c) || base::is_unicode_white_space(c) ||
               std::u32string_view(U"\"*/:<>?\\|").contains(c);
      },
      false);
}

// The group's names, trimmed, joined by "/" as the import splits them.
std::string group_line_path(const hosts::HostData& data, hosts::Id group) {
  std::string out;
  for (const std::string& name : hosts::group_path_names(data, group))
    out += (out.empty() ? "" : "/") + trimmed_line(name);
  return out;
}

// The chosen SSH hosts, then the SSH jump hosts they need, each once, in the order met.
std::vector<const hosts::Host*> hosts_in_export_order(const hosts::HostData& data, const std::vector<hosts::Id>& chosen,
                                                      std::size_t& left_out) {
  // The pointers lead into data, so data must stay unchanged while the list is in use. An id that
  // is no longer found is skipped without being counted; left_out counts chosen hosts that are not
  // SSH.
  std::vector<const hosts::Host*> out;
  std::set<hosts::Id> taken;
  for (hosts::Id id : chosen) {
    const hosts::Host* host = data.find_host(id);
    if (!host) continue;
    if (!host->is_ssh()) {
      ++left_out;
      continue;
    }
    if (taken.insert(id).second) out.push_back(host);
  }
  // Goes by index because the list grows during the loop, which would invalidate iterators. Added
  // hosts are visited in turn, so if A jumps through B and B through C, choosing A alone gives A,
  // B, C. Hosts that jump through each other still end the loop, since taken admits each id once.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto* jump = std::get_if<hosts::RouteJump>(&out[i]->route);
    if (!jump) continue;
    for (const auto& hop_id : jump->chain) {
      const hosts::Host* hop = hop_id ? data.find_host(*hop_id) : nullptr;
      if (hop && hop->is_ssh() && taken.insert(hop->id).second) out.push_back(hop);
    }
  }
  return out;
}

std::map<hosts::Id, std::string> aliases_of(const std::vector<const hosts::Host*>& order) {
  std::map<hosts::Id, std::string> out;
  std::set<std::string> used;
  for (const hosts::Host* host : order) {
    std::string base = host_alias_base(host->name);
    // A name made up of replaced characters alone leaves nothing, so the address is tried next,
    // then a fixed word.
    if (base.empty()) base = host_alias_base(host->address);
    if (base.empty()) base = "host";
    std::string alias = base;
    // Aliases must differ, because OpenSSH takes the first value it finds for a setting and a
    // repeated alias would mix two hosts. Hosts named "db", "db-2" and "db" get "db", "db-2" and
    // "db-3": the last one finds the first two taken.
    for (int n = 2; !used.insert(alias).second; ++n) alias = base + "-" + std::to_string(n);
    out[host->id] = alias;
  }
  return out;
}

// The aliases of a jump chain; nothing unless every link is in the file.
std::string proxy_jump(const hosts::RouteJump& jump, const std::map<hosts::Id, std::string>& aliases) {
  std::string out;
  for (const auto& hop_id : jump.chain) {
    const auto it = hop_id ? aliases.find(*hop_id) : aliases.end();
    // One missing link drops the whole chain, as a shortened one would describe a different route.
    if (it == aliases.end()) return {};
    out += (out.empty() ? "" : ",") + it->second;
  }
  return out;
}

std::string proxy_export_note(const hosts::RouteProxy& proxy) {
  const std::string address = proxy.host + ":" + std::to_string(proxy.port);
  return i18n::localize(proxy.kind == hosts::ProxyKind::Socks5 ? "host.export.proxy.socks5" : "host.export.proxy.http",
                        {{"address", address}})
      .toStdString();
}

// OpenSSH expands % sequences in IdentityFile, so a literal percent sign has to be doubled:
// "keys/100%h" is written as "keys/100%%h".
std::string percents_doubled(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

void write_route(const hosts::Host& host, const std::map<hosts::Id, std::string>& aliases, SshConfigExport& out) {
  if (const auto* jump = std::get_if<hosts::RouteJump>(&host.route)) {
    if (const std::string hops = proxy_jump(*jump, aliases); !hops.empty()) out.text += "  ProxyJump " + hops + "\n";
  } else if (const auto* command = std::get_if<hosts::RouteProxyCommand>(&host.route)) {
    // Not quoted and its percent signs left alone: OpenSSH takes the rest of the line as the
    // command and fills in tokens such as %h itself.
    out.text += "  ProxyCommand " + trimmed_line(command->command) + "\n";
  } else if (const auto* proxy = std::get_if<hosts::RouteProxy>(&host.route)) {
    // This route goes in as a comment, and proxied counts it so the closing message can mention
    // it. one_line runs on the finished note, since a line break in it would end the comment and
    // start a setting.
    out.text += "  # " + one_line(proxy_export_note(*proxy)) + "\n";
    ++out.proxied;
  }
}

// Needs an SSH host that has an alias: plan is read without a check, and at() throws for an
// unknown id. hosts_in_export_order and aliases_of provide both.
void write_host(const hosts::HostData& data, const hosts::Host& host, const std::map<hosts::Id, std::string>& aliases,
                SshConfigExport& out) {
  std::string& t = out.text;
  t += "\nHost " + aliases.at(host.id) + "\n";
  if (host.group_id)
    if (const std::string path = group_line_path(data, *host.group_id); !path.empty())
      t += "  # Korvane group: " + path + "\n";
  t += "  HostName " + trimmed_line(host.address) + "\n";
  // 22 is what OpenSSH uses when no port is given.
  if (host.port != 22) t += "  Port " + std::to_string(host.port) + "\n";
  const auto plan = hosts::ssh_target_of(data, host);
  if (!plan->user.empty()) t += "  User " + config_value(plan->user) + "\n";
  if (plan->key_path) t += "  IdentityFile " + config_value(percents_doubled(plan->key_path->string())) + "\n";
  write_route(host, aliases, out);
  // Jump hosts brought in by the chosen ones count too, so this can exceed the number of hosts
  // chosen.
  ++out.written;
}

}  // namespace

// Without a group it returns all hosts, SSH or not; with one, those in it or its subgroups, which
// leaves out hosts that have no group. The order is that of data.hosts.
std::vector<hosts::Id> export_host_ids(const hosts::HostData& data, std::optional<hosts::Id> group) {
  std::set<hosts::Id> inside;
  if (group) {
    inside.insert(*group);
    for (hosts::Id id : hosts::group_subtree(data, *group)) inside.insert(id);
  }
  std::vector<hosts::Id> out;
  for (const hosts::Host& host : data.hosts)
    if (!group || (host.group_id && inside.contains(*host.group_id))) out.push_back(host.id);
  return out;
}

SshConfigExport export_ssh_config(const hosts::HostData& data, std::optional<hosts::Id> group, const QString& date) {
  SshConfigExport out;
  out.text = "# " + one_line(i18n::localize("host.export.header.title", {{"date", date.toStdString()}}).toStdString()) +
             "\n# " + one_line(i18n::localize("host.export.header.contents").toStdString()) + "\n";
  const auto order = hosts_in_export_order(data, export_host_ids(data, group), out.left_out);
  // Aliases are settled for the whole list before any block is written, because a ProxyJump line
  // can name a host whose block comes later.
  const auto aliases = aliases_of(order);
  for (const hosts::Host* host : order) write_host(data, *host, aliases, out);
  return out;
}

std::string export_file_name(const hosts::HostData& data, std::optional<hosts::Id> group) {
  const hosts::Group* found = nullptr;
  if (group)
    for (const hosts::Group& g : data.groups)
      if (g.id == *group) found = &g;
  // A group that is not found, or whose name leaves nothing usable, falls back to
  // "korvane-hosts.conf"; a group "Web: EU" gives "korvane-Web--EU.conf".
  std::string base = found ? file_name_base(found->name) : "";
  return "korvane-" + (base.empty() ? std::string("hosts") : base) + ".conf";
}

ExportDone export_done_texts(const SshConfigExport& result, const std::filesystem::path& path) {
  auto counted = [](std::string_view base, std::size_t count) {
    return i18n::localize(i18n::plural_key(base, count), {{"count", std::to_string(count)}}).toStdString();
  };
  std::vector<std::string> lines{i18n::localize("host.export.saved_to", {{"path", path.string()}}).toStdString()};
  // The lines about left-out and proxied hosts appear just when their counts are not zero.
  if (result.left_out) lines.push_back(counted("host.export.left_out", result.left_out));
  if (result.proxied) lines.push_back(counted("host.export.proxied", result.proxied));
  return {QString::fromStdString(counted("host.export.done", result.written)),
          QString::fromStdString(i18n::join_with_spaces(lines).value_or(""))};
}

// Returns before the file is written. saved runs on the UI thread, after a successful write and
// while the window still exists.
void save_ssh_config_export(SshConfigExport result, std::filesystem::path path, QWidget* window,
                            std::function<void()> saved) {
  // The disk may be slow or a network mount: the UI thread only hears the outcome.
  base::Executor::shared().post([result = std::move(result), path = std::move(path), window = QPointer<QWidget>(window),
                                 saved = std::move(saved)]() mutable {
    auto written = base::write_file_atomically(path, result.text);
    std::optional<std::string> failure;
    if (!written) failure = written.error().reason;
    ui::post_to_ui([result = std::move(result), path = std::move(path), window, saved = std::move(saved),
                    failure = std::move(failure)] {
      // The QPointer is null once the window is gone. The file has been written or has failed by
      // then, but no notice is shown and saved is not called.
      if (!window) return;
      if (failure) {
        shared::push_notification(
            window, {shared::NotificationKind::Error,
                     {},
                     i18n::localize("host.export.failed", {{"path", path.string()}, {"error", *failure}})});
        return;
      }
      ExportDone done = export_done_texts(result, path);
      shared::push_notification(window, {shared::NotificationKind::Success, done.title, done.message});
      if (saved) saved();
    });
  });
}

void run_ssh_config_export(const hosts::HostData& data, std::optional<hosts::Id> group, QWidget* window,
                           const std::filesystem::path& folder, std::function<void()> saved) {
  auto result = export_ssh_config(data, group, QDate::currentDate().toString(Qt::ISODate));
  // Also the case when the group holds hosts but none of them is SSH; the user is told before
  // being asked for a file.
  if (result.written == 0) {
    shared::push_notification(window, {shared::NotificationKind::Warning, {}, i18n::localize("host.export.nothing")});
    return;
  }
  const QString start = QString::fromStdString((folder / export_file_name(data, group)).string());
  const QString chosen = shared::choose_save_file(window, i18n::localize("host.menu.export_ssh_config"), start);
  // An empty path means the dialog was cancelled: nothing is written and no notice appears.
  if (chosen.isEmpty()) return;
  // From here on just result is used, not data, so the file holds the hosts as they were before
  // the dialog opened.
  save_ssh_config_export(std::move(result), chosen.toStdString(), window, std::move(saved));
}

}  // namespace korvane::host
