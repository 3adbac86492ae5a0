#pragma once

// The payloads of the Kubernetes tool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::app {

// Every gesture of the Kubernetes tool, in this order. Texts and numbers carry the data:
// SelectNamespace holds no text for all namespaces; OpenResource and RunResourceAction
// hold namespace and name, RunResourceAction the operation in `number` and the kind in
// `second`; OperationSucceeded the context and the terminal's number; SetRelationPage
// the group in `number` and the page in `second`.
enum class KubernetesCommandKind : std::uint8_t {
  Refresh,
  SelectContext,
  SelectNamespace,
  SelectKind,
  SelectSection,
  OpenResource,
  RunResourceAction,
  StartOperation,
  SaveYaml,
  CancelEdit,
  ConfirmOperation,
  DismissOperation,
  OperationSucceeded,
  CloseDetails,
  DiscardAndCloseDetails,
  SelectDetailsTab,
  SelectContainer,
  SetLogTail,
  SetLogSince,
  SetPreviousLogs,
  SetLogRegex,
  ReadLogs,
  SetLiveLogs,
  SetLogFollow,
  CopyText,
  RefreshDetails,
  RefreshMetrics,
  ToggleAllProperties,
  OpenRelatedPod,
  OpenRelationNode,
  Back,
  RefreshRelations,
  SetRelationPage,
};
struct KubernetesCommand {
  KubernetesCommandKind kind = KubernetesCommandKind::Refresh;
  std::vector<std::string> texts;
  std::optional<std::int64_t> number;
  std::optional<std::int64_t> second = std::nullopt;
  bool operator==(const KubernetesCommand&) const = default;
};

}  // namespace korvane::app
