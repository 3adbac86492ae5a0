/*
 * Carries out the actions on hosts, groups, snippets and snippet categories, along with import,
 * export and copying to the clipboard. A handler reads the record id from the action, looks the
 * record up in the store's data and returns quietly when it is not there. Deletions first work out
 * what else is affected, show that in a confirmation and change the store in the callback. The
 * callbacks hold a weak workspace pointer and plain ids, because the store may change and the
 * workspace may close while a dialog is open. After a move, a copy or a group dialog the result is
 * revealed in the host panel.
 */
#include "workspace/handlers/host_handlers.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <set>

#include "host/export.h"
#include "host/group_dialog.h"
#include "host/host_panel.h"
#include "host/host_tree_model.h"
#include "host/import/qt/import_dialog.h"
#include "host/quick_connect_list.h"
#include "host_store/store.h"
#include "hosts/data/moves.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/handlers/snippet_count.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using hosts::HostNodeKind;

// The pointer leads into data.groups and must not be kept across a store update. Several handlers
// use it as a plain test that the group still exists.
const hosts::Group* find_group(const hosts::HostData& data, hosts::Id id) {
  auto it = std::find_if(data.groups.begin(), data.groups.end(), [&](const hosts::Group& g) { return g.id == id; });
  return it == data.groups.end() ? nullptr : &*it;
}

// The plural key depends on the count: in English "host.delete.forwards" becomes
// "host.delete.forwards.one" for 1 and "host.delete.forwards.other" for 2. The count is also
// filled into the text.
QString counted(std::string_view base, std::size_t count) {
  return i18n::localize(i18n::plural_key(base, count), {{"count", std::to_string(count)}});
}

QString host_title(const hosts::Host& host) {
  return QString::fromStdString(host.name.empty() ? host.address : host.name);
}

// The hosts outside `gone` whose jump chain passes through one of `gone`, in store order.
std::vector<const hosts::Host*> jump_users(const hosts::HostData& data, const std::set<hosts::Id>& gone) {
  std::vector<const hosts::Host*> out;
  for (const auto& h : data.hosts) {
    // A host that is being deleted itself is not reported as affected.
    if (gone.contains(h.id)) continue;
    const auto* jump = std::get_if<hosts::RouteJump>(&h.route);
    // A hop without an id stands for a host already deleted and matches nothing. any_of stops at
    // the first match, so a host whose chain passes through two of the deleted hosts is still
    // listed once. Example: if web and db both jump through bastion, gone = {bastion} gives web
    // and db.
    if (jump && std::any_of(jump->chain.begin(), jump->chain.end(),
                            [&](const std::optional<hosts::Id>& hop) { return hop && gone.contains(*hop); }))
      out.push_back(&h);
  }
  return out;
}

std::size_t forwards_through(const hosts::HostData& data, const std::set<hosts::Id>& gone) {
  // count_if returns a signed number, while the count is used as std::size_t in the plural texts.
  return static_cast<std::size_t>(std::count_if(data.forwards.begin(), data.forwards.end(),
                                                [&](const hosts::Forward& f) { return gone.contains(f.host_id); }));
}

std::optional<QString> joined(const QStringList& sentences) {
  // An empty optional tells the confirmation that there is no effect to describe, which differs
  // from passing an empty sentence.
  if (sentences.isEmpty()) return std::nullopt;
  return sentences.join(QLatin1Char(' '));
}

void delete_host(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  // This reference and the host pointer below are used just to build the dialog's texts. The
  // callback must not capture them, as an update made while the dialog is open could leave the
  // pointer dangling.
  const auto& data = w.hosts()->data();
  const hosts::Host* host = data.find_host(id);
  if (!host) return;
  const std::set<hosts::Id> gone{id};
  QStringList effect;
  // A count of zero adds no sentence, so the dialog never speaks of 0 forwards.
  if (auto n = forwards_through(data, gone)) effect << counted("host.delete.forwards", n);
  const auto users = jump_users(data, gone);
  if (!users.empty()) {
    effect << counted("host.delete.jump_users", users.size());
    QStringList names;
    // The names come from the same list as the count above, so the two sentences agree.
    for (const auto* user : users) names << host_title(*user);
    effect << i18n::localize("host.delete.jump_user_names", {{"names", i18n::join_list(names).toStdString()}});
  }
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      host_title(*host), joined(effect),
      [weak, id] {
        // The data reference is fetched anew inside the update, and the host is found again by its
        // id.
        if (auto* const live = weak.data())
          live->hosts()->update([&](hosts::HostData& d) { hosts::delete_host(d, id); });
      },
      &w);
}

void delete_group(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& data = w.hosts()->data();
  const hosts::Group* group = find_group(data, id);
  if (!group) return;
  // The subtree holds the groups below this one without the group itself. Its size can therefore
  // be shown as the number of subgroups, and the id is added separately for the search of the
  // hosts.
  const auto below = hosts::group_subtree(data, id);
  std::set<hosts::Id> groups(below.begin(), below.end());
  groups.insert(id);
  // Collected over the whole subtree before anything is counted, since both the forwards and the
  // jump users depend on the full set. Example: a group holds bastion and web, and db outside it
  // jumps through bastion. That gives 2 hosts to delete and 1 jump user, because web goes with the
  // group.
  std::set<hosts::Id> gone;
  for (const auto& h : data.hosts)
    if (h.group_id && groups.contains(*h.group_id)) gone.insert(h.id);
  QStringList items;
  if (!below.empty()) items << counted("host.count.subgroups", below.size());
  if (!gone.empty()) items << counted("host.count.hosts", gone.size());
  QStringList effect;
  // The list is empty for a group with neither subgroups nor hosts, and the contents sentence is
  // then left out.
  if (!items.isEmpty())
    effect << i18n::localize("host.delete_group.contents", {{"items", i18n::join_list(items).toStdString()}});
  if (auto n = forwards_through(data, gone)) effect << counted("host.delete_group.forwards", n);
  if (auto users = jump_users(data, gone); !users.empty())
    effect << counted("host.delete_group.jump_users", users.size());
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      QString::fromStdString(group->name), joined(effect),
      [weak, id] {
        if (auto* const live = weak.data())
          live->hosts()->update([&](hosts::HostData& d) { hosts::delete_group(d, id); });
      },
      &w);
}

// Nothing else is looked up for a snippet, so its confirmation names it without an effect.
void delete_snippet(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& snippets = w.hosts()->data().snippets;
  auto it = std::find_if(snippets.begin(), snippets.end(), [&](const hosts::Snippet& s) { return s.id == id; });
  if (it == snippets.end()) return;
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      QString::fromStdString(it->name), std::nullopt,
      [weak, id] {
        if (auto* const live = weak.data())
          live->hosts()->update([&](hosts::HostData& d) { hosts::delete_snippet(d, id); });
      },
      &w);
}

void delete_snippet_category(Workspace& w, const app::Action& action) {
  const hosts::Id id = stored_record_of(action);
  const auto& data = w.hosts()->data();
  auto it = std::find_if(data.snippet_categories.begin(), data.snippet_categories.end(),
                         [&](const hosts::SnippetCategory& c) { return c.id == id; });
  if (it == data.snippet_categories.end()) return;
  QStringList items;
  if (auto n = count_category_snippets(data, id)) items << counted("workspace.snippets.snippets", n);
  // The size is taken without subtracting one, so the subtree is read as the categories below this
  // one.
  if (auto n = hosts::category_subtree(data, id).size()) items << counted("workspace.snippets.subcategories", n);
  std::optional<QString> effect;
  if (!items.isEmpty())
    effect = i18n::localize("workspace.snippets.delete_category", {{"items", i18n::join_list(items).toStdString()}});
  QPointer<Workspace> weak(&w);
  shared::confirm_delete(
      QString::fromStdString(it->name), effect,
      [weak, id] {
        if (auto* const live = weak.data())
          live->hosts()->update([&](hosts::HostData& d) { hosts::delete_snippet_category(d, id); });
      },
      &w);
}

void reveal(Workspace& w, hosts::HostNode node) {
  // Without a host panel there is nowhere to show the node, and the change in the store stands
  // regardless.
  if (auto* panel = w.host_panel()) panel->reveal(node);
}

void open_group_dialog(Workspace& w, std::variant<host::NewGroupIn, host::RenameGroupOf> mode) {
  QPointer<Workspace> weak(&w);
  // The callback gets the group's id for a new and for a renamed group alike, so both end up
  // revealed.
  host::open_group_dialog(w.hosts(), mode, &w, [weak](hosts::Id id) {
    if (Workspace* const live = weak.data()) reveal(*live, {HostNodeKind::Group, id});
  });
}

// The copied text goes on the clipboard and a notice says what was copied.
void copy_and_tell(Workspace& w, const std::string& text, const QString& notice) {
  QApplication::clipboard()->setText(QString::fromStdString(text));
  shared::Notification n;
  n.kind = shared::NotificationKind::Success;
  n.message = notice;
  // Address and id copies share this one notice id.
  n.id = "host-copied";
  shared::push_notification(w.window(), std::move(n));
}

std::filesystem::path downloads_folder(const Workspace& w) {
  // Without a local file service the root folder serves as the starting folder.
  return w.services().local_files ? w.services().local_files->downloads_folder() : std::filesystem::path("/");
}

}  // namespace

namespace {

// Counted once the file is written, when the workspace is still there to count it.
std::function<void()> export_recorded(Workspace& w) {
  return [self = QPointer<Workspace>(&w)] {
    if (Workspace* const live = self.data()) count_usage(*live, analytics::UsageCounter::ExportSshConfig);
  };
}

analytics::UsageCounter import_counter(host::ImportSource source) {
  // The switch has no default, so a compiler can warn when a new source is not handled. SecureCRT
  // leaves through break to the final return, which also gives the function a value on every path.
  switch (source) {
    case host::ImportSource::SshConfig: return analytics::UsageCounter::ImportSshConfig;
    case host::ImportSource::KnownHosts: return analytics::UsageCounter::ImportKnownHosts;
    case host::ImportSource::Tabby: return analytics::UsageCounter::ImportTabby;
    case host::ImportSource::Xshell: return analytics::UsageCounter::ImportXshell;
    case host::ImportSource::MobaXterm: return analytics::UsageCounter::ImportMobaxterm;
    case host::ImportSource::SecureCrt: break;
  }
  return analytics::UsageCounter::ImportSecurecrt;
}

void show_import_outcome(Workspace& w, const host::qt::ImportOutcome& outcome) {
  // An import that added no hosts is neither counted nor announced.
  if (outcome.hosts == 0) return;
  // Counted before the check for problems, so an import that brought in some hosts despite
  // problems is still counted.
  count_usage(w, import_counter(outcome.source));
  // Each problem was said on its own; a success notice would hide them.
  if (outcome.had_problems) return;
  shared::Notification n;
  n.kind = shared::NotificationKind::Success;
  const QString done = counted("host.import.done", outcome.hosts);
  // With 3 hosts and 0 credentials the host count is the message itself. With 3 hosts and 2
  // credentials it moves up to the title, and the message tells of the 2 new credentials.
  if (outcome.credentials == 0) {
    n.message = done;
  } else {
    n.title = done;
    n.message = counted("host.import.new_credentials", outcome.credentials);
  }
  shared::push_notification(w.window(), std::move(n));
}

void open_host_import(Workspace& w, host::ImportSource source) {
  // The outcome arrives after this function has returned, so the callback checks that the
  // workspace is still there.
  QPointer<Workspace> self(&w);
  host::qt::open_import_dialog(
      source, w.providers().ssh->context().ssh_folder, w.hosts(),
      [self](const host::qt::ImportOutcome& outcome) {
        if (self) show_import_outcome(*self, outcome);
      },
      &w);
}

}  // namespace

void add_host_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::RevealHost] = [](Workspace& w, const app::Action& a) {
    // A host that is not saved, such as one from a temporary connection, has no row to show, so
    // the sidebar page stays as it is.
    if (!w.hosts()->is_saved_host(stored_record_of(a))) return;
    w.chrome().show_sidebar_page(SidebarPage::Hosts);
    reveal(w, {HostNodeKind::Host, stored_record_of(a)});
  };
  out[ActionId::QuickConnect] = [](Workspace& w, const app::Action&) {
    QPointer<Workspace> weak(&w);
    host::open_quick_connect_list(w.hosts(), w.window(), [weak](hosts::Id id) {
      if (weak) weak->open_terminal_tab(id);
    });
  };
  out[ActionId::DuplicateHost] = [](Workspace& w, const app::Action& a) {
    const hosts::Host* host = w.hosts()->data().find_host(stored_record_of(a));
    if (!host) return;
    const std::string name = i18n::localize("host.store.copy_name", {{"name", host->name}}).toStdString();
    // The id is copied out before the update. Duplicating adds a host to the list that the pointer
    // leads into, so the pointer may not be used afterwards.
    const hosts::Id id = host->id;
    auto copy = w.hosts()->update([&](hosts::HostData& d) { return hosts::duplicate_host(d, id, name); });
    // The update passes on what duplicate_host returns, and an empty result reveals nothing.
    if (copy) reveal(w, {HostNodeKind::Host, *copy});
  };
  out[ActionId::MoveHostNode] = [](Workspace& w, const app::Action& a) {
    const auto* move = std::get_if<app::MoveNode>(&a.payload);
    if (!move) return;
    // A row that is not of the group kind is taken as a host.
    const hosts::HostNode node{move->row.kind == host::kGroupRowKind ? HostNodeKind::Group : HostNodeKind::Host,
                               static_cast<hosts::Id>(move->row.id)};
    const bool moved = w.hosts()->update(
        [&](hosts::HostData& d) { return hosts::move_host_node(d, node, host::host_drop_of(move->place)); });
    // A move the store did not make leaves the panel's selection alone.
    if (moved) reveal(w, node);
  };
  out[ActionId::DeleteHost] = delete_host;
  out[ActionId::NewGroup] = [](Workspace& w, const app::Action&) { open_group_dialog(w, host::NewGroupIn{}); };
  out[ActionId::NewChildGroup] = [](Workspace& w, const app::Action& a) {
    // The group is checked first, so an id left over from a deleted group opens no dialog.
    if (find_group(w.hosts()->data(), stored_record_of(a))) open_group_dialog(w, host::NewGroupIn{stored_record_of(a)});
  };
  out[ActionId::RenameGroup] = [](Workspace& w, const app::Action& a) {
    if (find_group(w.hosts()->data(), stored_record_of(a)))
      open_group_dialog(w, host::RenameGroupOf{stored_record_of(a)});
  };
  out[ActionId::DeleteGroup] = delete_group;
  out[ActionId::ExpandAllGroups] = [](Workspace& w, const app::Action&) {
    // One update covers all groups, so the change is made in a single step.
    w.hosts()->update([](hosts::HostData& d) { hosts::set_all_groups_expanded(d, true); });
  };
  out[ActionId::CollapseAllGroups] = [](Workspace& w, const app::Action&) {
    w.hosts()->update([](hosts::HostData& d) { hosts::set_all_groups_expanded(d, false); });
  };
  // The six imports differ just in their source. The loop below gives each handler its own copy of
  // the source, since this table is gone once the function returns.
  const std::pair<ActionId, host::ImportSource> imports[] = {
      {ActionId::ImportSshConfig, host::ImportSource::SshConfig},
      {ActionId::ImportKnownHosts, host::ImportSource::KnownHosts},
      {ActionId::ImportTabby, host::ImportSource::Tabby},
      {ActionId::ImportXshell, host::ImportSource::Xshell},
      {ActionId::ImportMobaXterm, host::ImportSource::MobaXterm},
      {ActionId::ImportSecureCrt, host::ImportSource::SecureCrt}};
  for (const auto& [id, source] : imports)
    out[id] = [source](Workspace& w, const app::Action&) { open_host_import(w, source); };
  out[ActionId::ExportSshConfig] = [](Workspace& w, const app::Action&) {
    // No group id is given here, which asks for the export without a limit to one group; the next
    // handler passes its group's id.
    host::run_ssh_config_export(w.hosts()->data(), std::nullopt, &w, downloads_folder(w), export_recorded(w));
  };
  out[ActionId::ExportGroupSshConfig] = [](Workspace& w, const app::Action& a) {
    if (find_group(w.hosts()->data(), stored_record_of(a)))
      host::run_ssh_config_export(w.hosts()->data(), stored_record_of(a), &w, downloads_folder(w), export_recorded(w));
  };
  out[ActionId::CopyHostAddress] = [](Workspace& w, const app::Action& a) {
    if (const hosts::Host* host = w.hosts()->find_host(stored_record_of(a)))
      copy_and_tell(w, host->address, i18n::localize("workspace.copied", {{"text", host->address}}));
  };
  out[ActionId::CopyHostId] = [](Workspace& w, const app::Action& a) {
    if (const hosts::Host* host = w.hosts()->find_host(stored_record_of(a)))
      copy_and_tell(w, host->public_id, i18n::localize("workspace.copied_id", {{"id", host->public_id}}));
  };
  out[ActionId::DeleteSnippet] = delete_snippet;
  out[ActionId::DeleteSnippetCategory] = delete_snippet_category;
}

}  // namespace korvane::workspace
