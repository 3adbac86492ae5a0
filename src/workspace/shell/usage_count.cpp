/*
 * Hands usage counts to the workspace's `UsageEvents`, single features directly and a connection
 * as the list of counters derived from its host.
 */
#include "workspace/shell/usage_count.h"

#include "host_store/store.h"
#include "workspace/services/connection_usage.h"
#include "workspace/services/usage_events.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

void count_usage(const Workspace& workspace, analytics::UsageCounter counter) {
  if (UsageEvents* usage = workspace.usage_events()) usage->feature(counter);
}

void count_usage(const Workspace& workspace, std::string_view name) {
  if (UsageEvents* usage = workspace.usage_events()) (void)usage->feature(name);
}

void count_connection_usage(const Workspace& workspace, hosts::Id host, bool sftp) {
  UsageEvents* const usage = workspace.usage_events();
  // Checked before the host's features are worked out, so nothing is computed while sending is
  // off; the hosts pointer is dereferenced below.
  if (!usage || !usage->sending() || !workspace.hosts()) return;
  for (const auto counter : connection_usage_features(workspace.hosts()->data(), host, sftp)) usage->feature(counter);
}

}  // namespace korvane::workspace
