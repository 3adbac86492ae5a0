#pragma once

// What the UI tells the usage analytics: the feature counters, the properties that go
// with the start and activity events, and the messages on the channel to the analytics
// thread. No host name, address, user name, secret, command, path or terminal content is
// ever part of any of them: only the fixed names and counts below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/channel.h"
#include "base/executor.h"

namespace korvane::analytics {

// The feature counters; the value is what a Count message carries, the name what is
// stored and sent. Values are fixed: new counters go at the end.
enum class UsageCounter : std::uint8_t {
  Ssh,
  SshJump,
  SshProxy,
  SshProxyCommand,
  SshCredential,
  SshNoPassword,
  SshTemporary,
  SshExternal,
  Sftp,
  SftpTemporary,
  SftpExternal,
  SftpFind,
  LocalTerminal,
  Serial,
  Telnet,
  ForwardLocal,
  ForwardRemote,
  ForwardDynamic,
  Upload,
  Download,
  ZmodemUpload,
  ZmodemDownload,
  EditorLocal,
  EditorRemote,
  PreviewImage,
  PreviewMarkdown,
  OpenWithDefault,
  ExternalEditor,
  ToolSnippets,
  ToolHistory,
  ToolFiles,
  ToolDocker,
  ToolKubernetes,
  ToolServices,
  ToolProcesses,
  ToolNetstat,
  ToolMonitor,
  ToolGpu,
  ToolTmux,
  ToolProjects,
  ToolAssistant,
  AssistantMessage,
  AssistantCommandBackground,
  AssistantCommandTerminal,
  CommandSnippet,
  CommandHistory,
  Find,
  NoticeProgram,
  NoticeBell,
  NoticeKeyword,
  CliExec,
  CliExecTerminal,
  CliUpload,
  CliDownload,
  CliSync,
  CliHosts,
  CliCredentials,
  HighlightOn,
  HighlightOff,
  ExternalCliOn,
  ExternalCliOff,
  ImportSshConfig,
  ImportKnownHosts,
  ImportTabby,
  ImportXshell,
  ImportMobaxterm,
  ImportSecurecrt,
  ExportSshConfig,
  ProjectTerminal,
};
inline constexpr std::size_t kUsageCounterCount = 69;

std::string_view usage_counter_name(UsageCounter counter);
std::optional<UsageCounter> find_usage_counter(std::string_view name);

// Gathered on the UI thread for the start and activity events.
struct UsageProperties {
  std::string appearance;   // "dark", "light" or "system"
  std::string language;     // "system", "zh-CN", "en" or "ja"
  std::string light_theme;  // a built-in theme's id, never a custom one
  std::string dark_theme;
  std::string update_channel;  // "stable" or "beta"
  std::string file_icons;      // "monochrome" or "color"
  std::string install;         // "setup", "portable" or "other"
  std::uint64_t hosts = 0;     // saved hosts, temporary ones not counted
  std::uint64_t credentials = 0;
  std::uint64_t forwards = 0;
  std::uint64_t snippets = 0;
  bool ui_follows_theme = false;
  bool highlight = false;
  bool external_cli = false;
  bool auto_update = false;
  bool custom_shortcuts = false;
  bool operator==(const UsageProperties&) const = default;
};

struct Started {
  UsageProperties props;
};
struct Active {
  UsageProperties props;
};
struct Count {
  UsageCounter counter;
};
struct SetEnabled {
  bool enabled;
};
using AnalyticsMessage = std::variant<Started, Active, Count, SetEnabled>;

// The UI's end of the analytics thread: the channel and whether the user allows sending.
// Sending never waits (the channel has no bound).
struct AnalyticsHandle {
  // The thread, which ends once the sender below has gone (a send under way first ends
  // within its time limit); the handle's end does not wait for it.
  base::RetiringExecutor thread;
  base::Sender<AnalyticsMessage> sender;
  bool enabled = false;
};

}  // namespace korvane::analytics
