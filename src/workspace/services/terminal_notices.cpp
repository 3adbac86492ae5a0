/*
 * Decides where a terminal's notice is shown, words it and limits how often it may repeat. The id
 * functions put a tab's kind and key into a tag, and notice_tab reads them back, so the prefixes
 * on both sides must stay the same. Only the throttle keeps state between calls.
 */
#include "workspace/services/terminal_notices.h"

#include <charconv>
#include <utility>

#include "i18n/i18n.h"

namespace korvane::workspace {
namespace {

const char* kind_name(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::Program: return "program";
    case NoticeKind::Bell: return "bell";
    case NoticeKind::Keyword: return "keyword";
  }
  return "program";
}

}  // namespace

NoticeDelivery choose_notice_delivery(NoticeKind kind, bool programs_on, bool bell_on, bool window_active,
                                      bool tab_in_view) {
  // The switches are checked first, so a kind turned off stays silent even when the window is
  // inactive. Keyword has no switch here.
  if (kind == NoticeKind::Program && !programs_on) return NoticeDelivery::Nothing;
  if (kind == NoticeKind::Bell && !bell_on) return NoticeDelivery::Nothing;
  if (!window_active) return NoticeDelivery::System;
  // A bell or a keyword in the tab the user looks at needs no notice; a program's does.
  if (tab_in_view && kind != NoticeKind::Program) return NoticeDelivery::Nothing;
  return NoticeDelivery::InWindow;
}

std::string terminal_notice_id(app::TabKind kind, std::uint64_t key) {
  return std::string(kind == app::TabKind::LocalTerminal ? "terminal:local:" : "terminal:remote:") +
         std::to_string(key);
}

std::string explorer_notice_id(std::uint64_t key, std::string_view notice_key) {
  return "sftp:" + std::to_string(key) + ":" + std::string(notice_key);
}

std::optional<app::TabRef> notice_tab(std::string_view tag) {
  struct Prefix {
    std::string_view text;
    app::TabKind kind;
    bool keyed;  // the tab key is followed by ":" and the notice's own key
  };
  static constexpr Prefix kPrefixes[] = {
      {"terminal:local:", app::TabKind::LocalTerminal, false},
      {"terminal:remote:", app::TabKind::RemoteTerminal, false},
      {"sftp:", app::TabKind::Sftp, true},
  };
  for (const auto& [prefix, kind, keyed] : kPrefixes) {
    if (!tag.starts_with(prefix)) continue;
    std::string_view digits = tag.substr(prefix.size());
    if (keyed) {
      const auto colon = digits.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      // The key ends at the first colon, so "sftp:3:/srv/a.conf" gives 3 and later colons in the
      // notice's own key do not matter.
      digits = digits.substr(0, colon);
    }
    std::uint64_t key = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), key);
    // The digits must be used up to the end: "12x", an empty key or one too large for 64 bits
    // names no tab.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return app::TabRef{kind, key};
  }
  return std::nullopt;
}

NoticeTexts terminal_notice_texts(const TerminalNotice& notice, const QString& tab_label) {
  const std::string tab = tab_label.toStdString();
  NoticeTexts out;
  out.body = QString::fromStdString(notice.body);
  if (notice.kind == NoticeKind::Bell)
    out.title = i18n::localize("workspace.notice.bell", {{"tab", tab}});
  else if (notice.title)
    out.title = i18n::localize("workspace.notice.titled", {{"tab", tab}, {"title", *notice.title}});
  else
    out.title = tab_label;
  return out;
}

std::chrono::seconds NoticeThrottle::interval(NoticeKind kind) {
  return kind == NoticeKind::Program ? std::chrono::seconds(2) : std::chrono::seconds(10);
}

bool NoticeThrottle::admit(const std::string& notice_id, NoticeKind kind, Clock::time_point now) {
  const std::string key = notice_id + ":" + kind_name(kind);
  auto it = times_.find(key);
  if (it != times_.end()) {
    if (it->second > now) return false;
    // Elapsed time is cut to whole seconds: a bell 9.9 s after the last admitted one counts as 9
    // and is refused, one at 10 s passes.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - it->second);
    if (elapsed < interval(kind)) return false;
  }
  // Refused notices leave the stored time alone, so a steady stream still gets one through per
  // interval.
  times_[key] = now;
  return true;
}

}  // namespace korvane::workspace
