#pragma once

// What the forwards page lists: one row per forward that passes the search, with its
// title, its second line and its run state, rebuilt from the hosts data and the manager
// at every draw. Free of Qt; the texts are in the calling thread's language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/manager.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"

namespace korvane::forward {

std::string forward_kind_label(hosts::ForwardKind kind);
std::string forward_draft_error_text(hosts::ForwardDraftError error);

// The search: trimmed and lower-cased; empty lets every forward pass, else a substring
// of the name, the summary, the kind's label or the host's name.
bool forward_matches(const hosts::Forward& forward, std::string_view host_name, std::string_view search);

struct ForwardRowData {
  std::string title;
  std::string subtitle;  // kind · summary · host for a named forward, kind · host otherwise
  std::optional<std::string> notice;
  ForwardStatus status;
  hosts::Id id = 0;
  hosts::ForwardKind kind = hosts::ForwardKind::Local;
};

std::vector<ForwardRowData> visible_forward_rows(const hosts::HostData& data, const ForwardManager& manager,
                                                 std::string_view search);

enum class DetailTone : std::uint8_t { Muted, Warning, Danger };
// The row's second line: a failure, a reconnect or a notice before the subtitle; only
// the subtitle is cut to one line.
struct DetailLine {
  std::string text;
  DetailTone tone = DetailTone::Muted;
  bool wraps = false;
};
DetailLine detail_line(const ForwardRowData& row);

// Which of the three empty states the page shows when no row is listed.
enum class EmptyPage : std::uint8_t { NoMatches, NoForwards, NoSshHosts };
EmptyPage empty_page(const hosts::HostData& data);

}  // namespace korvane::forward
