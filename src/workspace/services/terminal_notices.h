#pragma once

// Whether a terminal's notice (a program's OSC 9 / 777 notification, a bell, a highlight
// rule's hit) becomes a system notification, one inside the window, or nothing; its
// texts; and the throttle that keeps one tab from flooding the user.

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/actions/payloads.h"

namespace korvane::workspace {

enum class NoticeKind : std::uint8_t { Program = 0, Bell = 1, Keyword = 2 };
enum class NoticeDelivery : std::uint8_t { Nothing, InWindow, System };

struct TerminalNotice {
  NoticeKind kind = NoticeKind::Program;
  std::optional<std::string> title;  // a bell has none
  std::string body;
};

NoticeDelivery choose_notice_delivery(NoticeKind kind, bool programs_on, bool bell_on, bool window_active,
                                      bool tab_in_view);

// "terminal:remote:<key>" or "terminal:local:<key>".
std::string terminal_notice_id(app::TabKind kind, std::uint64_t key);
// The tag of an SFTP tab's desktop notice about one matter (`notice_key`, a remote file):
// "sftp:<key>:<notice_key>", so that notices on other matters stand beside it.
std::string explorer_notice_id(std::uint64_t key, std::string_view notice_key);
// The tab a notice's tag names ("terminal:local:1", "terminal:remote:2", "sftp:3:/srv/a.conf").
std::optional<app::TabRef> notice_tab(std::string_view tag);

struct NoticeTexts {
  QString title;
  QString body;
};
NoticeTexts terminal_notice_texts(const TerminalNotice& notice, const QString& tab_label);

// One entry per tab and kind: a notice passes when its kind's interval has gone by since
// the last one that passed. Monotonic time, so a changed wall clock changes nothing.
class NoticeThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static std::chrono::seconds interval(NoticeKind kind);
  bool admit(const std::string& notice_id, NoticeKind kind, Clock::time_point now);

 private:
  std::unordered_map<std::string, Clock::time_point> times_;
};

}  // namespace korvane::workspace
