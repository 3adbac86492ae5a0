#pragma once

// For the panel's tests: a listing's outcome for a terminal filed as the running listing
// files it (parsed on the caller's thread, where the panel parses off the UI thread), and
// the filter and refresh state a test checks beside what is drawn.

#include "app/actions/payloads/tabs.h"
#include "netstat/model.h"
#include "netstat/netstat_panel.h"
#include "terminal/remote_exec.h"
#include "tool_panel/panel_target.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::netstat {

struct NetstatPanelWatch {
  static const SocketFilter& filter(const NetstatPanel& panel) { return panel.filter_; }
  static bool refreshing(const NetstatPanel& panel) { return panel.refreshing_; }
  static void file(NetstatPanel& panel, const app::TabRef& tab, const terminal::ExecReplyOutcome& outcome) {
    panel.apply(tool_panel::tab_key(tab), tool_panel::parse_reply(outcome, read_socket_output));
  }
};

namespace testing {

inline void file_result(NetstatPanel& panel, const app::TabRef& tab, const terminal::ExecReplyOutcome& outcome) {
  NetstatPanelWatch::file(panel, tab, outcome);
}

inline const SocketFilter& filter(const NetstatPanel& panel) {
  return NetstatPanelWatch::filter(panel);
}

inline bool refreshing(const NetstatPanel& panel) {
  return NetstatPanelWatch::refreshing(panel);
}

}  // namespace testing
}  // namespace korvane::netstat
