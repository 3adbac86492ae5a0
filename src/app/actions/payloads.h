/*
 * Gathers the payload structs into one variant, Payload, and gives each alternative a runtime name
 * in PayloadKind. The two are tied by position alone: payload_kind_of casts the variant's index to
 * the enum, and make_action's fallback goes from the number back to the alternative.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/actions/payloads/assistant.h"
#include "app/actions/payloads/docker.h"
#include "app/actions/payloads/editor.h"
#include "app/actions/payloads/explorer.h"
#include "app/actions/payloads/kubernetes.h"
#include "app/actions/payloads/processes.h"
#include "app/actions/payloads/services.h"
#include "app/actions/payloads/tabs.h"
#include "settings/sidebar_tool.h"

namespace korvane::app {

// The payloads that actions carry, each feature's in its own header. Each is a small
// value compared field by field.

struct ToolChoice {
  settings::SidebarTool tool = settings::SidebarTool::Snippets;
  bool operator==(const ToolChoice&) const = default;
};

// The alternatives in this order; PayloadKind names each by its index.
using Payload =
    std::variant<std::monostate, RecordId, OptionalRecordId, TabPosition, CloseTabsPayload, ToolChoice, MoveNode,
                 BroadcastTarget, ExplorerCommand, ExplorerActionPayload, PaneSideChoice, SizeFormatChoice,
                 EditorCommandChoice, EditorActionPayload, ProcessSortChoice, ProcessId, EndProcessPayload,
                 MonitorPartChoice, Text, ServiceControl, CommandToEnter, DockerObject, DockerRemoval, ContainerControl,
                 KubernetesCommand, ModelChoice, ApprovalChoice, RunInChoice, AssistantCallRun, AgentChoice>;

// A new payload must take the same position here and in Payload. Put into the variant alone after
// RecordId, it would move OptionalRecordId from index 2 to 3, where it would read as TabPosition.
enum class PayloadKind : std::uint8_t {
  // Stands for std::monostate at index 0, which a default-constructed Payload also holds.
  None,
  RecordId,
  OptionalRecordId,
  TabPosition,
  CloseTabsPayload,
  ToolChoice,
  MoveNode,
  BroadcastTarget,
  ExplorerCommand,
  ExplorerActionPayload,
  PaneSideChoice,
  SizeFormatChoice,
  EditorCommandChoice,
  EditorActionPayload,
  ProcessSortChoice,
  ProcessId,
  EndProcessPayload,
  MonitorPartChoice,
  Text,
  ServiceControl,
  CommandToEnter,
  DockerObject,
  DockerRemoval,
  ContainerControl,
  KubernetesCommand,
  ModelChoice,
  ApprovalChoice,
  RunInChoice,
  AssistantCallRun,
  AgentChoice,
};

inline PayloadKind payload_kind_of(const Payload& payload) {
  return static_cast<PayloadKind>(payload.index());
}

}  // namespace korvane::app
