/*
 * Turns the saved forwards and their run state into the texts that the forwards page shows.
 * visible_forward_rows looks up each forward's host, applies the search and copies title,
 * subtitle, notice and status into a row of its own. detail_line later picks from such a row the
 * one fact worth its second line, and empty_page explains a list without rows. Labels come from
 * the translated texts, so both the rows and what a search finds depend on the language.
 */
#include "forward/rows.h"

#include <algorithm>

#include "base/unicode.h"
#include "forward/errors.h"
#include "hosts/model/endpoint.h"

namespace korvane::forward {
namespace {

constexpr std::string_view kSeparator = " \u00b7 ";

// A host that no longer exists gives an empty name, and its forward is still listed.
std::string host_name_of(const hosts::HostData& data, hosts::Id id) {
  // Saved hosts first, then those of quick connections and links.
  const hosts::Host* host = data.find_any_host(id);
  return host ? host->name : std::string();
}

std::string subtitle_of(const hosts::Forward& forward, const std::string& host_name) {
  std::string out = forward_kind_label(forward.kind);
  out += kSeparator;
  // Only a named forward gets its summary here, because an unnamed one already has it as its
  // title: "Local · 8080 → db.internal:5432 · prod" against "Remote · prod".
  if (!forward.name.empty()) {
    out += hosts::forward_summary(forward);
    out += kSeparator;
  }
  out += host_name;
  return out;
}

}  // namespace

std::string forward_kind_label(hosts::ForwardKind kind) {
  switch (kind) {
    case hosts::ForwardKind::Local: return forward_text("host.forward_kind.local");
    case hosts::ForwardKind::Remote: return forward_text("host.forward_kind.remote");
    case hosts::ForwardKind::Dynamic: return forward_text("host.forward_kind.dynamic");
  }
  // Reached only by a value outside the enum. With no default in the switch, compilers can warn
  // when a new kind has no case.
  return {};
}

std::string forward_draft_error_text(hosts::ForwardDraftError error) {
  switch (error) {
    case hosts::ForwardDraftError::BindHost: return forward_text("host.forward_draft.bind_host");
    case hosts::ForwardDraftError::BindPort: return forward_text("host.forward_draft.bind_port");
    case hosts::ForwardDraftError::TargetHost: return forward_text("host.forward_draft.target_host");
    case hosts::ForwardDraftError::TargetPort: return forward_text("host.forward_draft.target_port");
  }
  return {};
}

// Each field is searched on its own, so a search can't match across the end of one and the start
// of the next. The fields are lower-cased like the search, but only the search is trimmed.
bool forward_matches(const hosts::Forward& forward, std::string_view host_name, std::string_view search) {
  const std::string needle = base::unicode_lower(base::trim_unicode_white(search));
  if (needle.empty()) return true;
  const std::string fields[] = {forward.name, hosts::forward_summary(forward), forward_kind_label(forward.kind),
                                std::string(host_name)};
  return std::ranges::any_of(
      fields, [&](const std::string& field) { return base::unicode_lower(field).find(needle) != std::string::npos; });
}

std::vector<ForwardRowData> visible_forward_rows(const hosts::HostData& data, const ForwardManager& manager,
                                                 std::string_view search) {
  std::vector<ForwardRowData> rows;
  // Rows keep the order of the saved forwards; nothing is sorted.
  for (const auto& forward : data.forwards) {
    const std::string host = host_name_of(data, forward.host_id);
    if (!forward_matches(forward, host, search)) continue;
    ForwardRowData row;
    row.title = hosts::forward_label(forward);
    row.subtitle = subtitle_of(forward, host);
    // The notice is copied, so the row does not depend on the manager's own string afterwards.
    if (const std::string* notice = manager.notice(forward.id)) row.notice = *notice;
    row.status = manager.status(forward.id);
    row.id = forward.id;
    row.kind = forward.kind;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The order decides. Reconnecting and Failed come before any notice, and a notice counts only
// while the forward is connecting or running, so one left from an earlier run is not shown once it
// has stopped.
DetailLine detail_line(const ForwardRowData& row) {
  if (std::holds_alternative<status::Reconnecting>(row.status))
    return {status_text(row.status), DetailTone::Warning, true};
  if (const auto* failed = std::get_if<status::Failed>(&row.status))
    return {failed->reason.shown(), DetailTone::Danger, true};
  const bool live =
      std::holds_alternative<status::Connecting>(row.status) || std::holds_alternative<status::Running>(row.status);
  if (live && row.notice) return {*row.notice, DetailTone::Warning, true};
  return {row.subtitle, DetailTone::Muted, false};
}

// Meant for a page without rows: if forwards exist all the same, the search must have hidden them.
EmptyPage empty_page(const hosts::HostData& data) {
  if (!data.forwards.empty()) return EmptyPage::NoMatches;
  // Only saved hosts count: a quick connection is gone with the run.
  const bool ssh = std::ranges::any_of(data.hosts, [](const hosts::Host& h) { return h.is_ssh(); });
  return ssh ? EmptyPage::NoForwards : EmptyPage::NoSshHosts;
}

}  // namespace korvane::forward
