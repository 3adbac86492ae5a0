/*
 * Gives tests read access to a panel's fields in two layers: static readers that name the fields,
 * and free functions in the testing namespace that forward to them. Each takes a const panel and
 * returns the field as it stands, without starting a reading or waiting for one.
 */
#pragma once

// What a Kubernetes panel shows and reads: its contexts and namespaces, the resources listed, the
// error, whether a reading is under way and how many it started. A test checks a reading's outcome
// beside what is drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kubernetes/panel.h"

namespace korvane::kubernetes {

// Only this struct names the panel's fields, so renaming a field changes one line here and leaves
// the free functions and their callers alone.
struct KubernetesPanelWatch {
  // The readers that return a reference refer into the panel: they hold while it lives and show
  // its later changes. A test that needs the earlier value must copy it.
  static const std::optional<std::string>& context(const KubernetesPanel& panel) { return panel.context_; }
  static const std::vector<std::string>& contexts(const KubernetesPanel& panel) { return panel.contexts_; }
  static const std::optional<std::string>& chosen_namespace(const KubernetesPanel& panel) { return panel.namespace_; }
  static const std::vector<std::string>& namespaces(const KubernetesPanel& panel) { return panel.namespaces_; }
  static const SharedRows& resources(const KubernetesPanel& panel) { return panel.resources_; }
  static const std::optional<std::string>& error(const KubernetesPanel& panel) { return panel.error_; }
  // Returned by value, so a test that waits for a reading to end has to call this again on each
  // check.
  static bool loading(const KubernetesPanel& panel) { return panel.loading_; }
  static ResourceKind kind(const KubernetesPanel& panel) { return panel.kind_; }
  // To see whether the number moved, take it before the action and compare it with a second call
  // afterwards.
  static std::uint64_t generation(const KubernetesPanel& panel) { return panel.generation_; }
};

namespace testing {

inline const std::optional<std::string>& context(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::context(panel);
}

inline const std::vector<std::string>& contexts(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::contexts(panel);
}

inline const std::optional<std::string>& chosen_namespace(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::chosen_namespace(panel);
}

inline const std::vector<std::string>& namespaces(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::namespaces(panel);
}

inline const SharedRows& resources(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::resources(panel);
}

inline const std::optional<std::string>& error(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::error(panel);
}

inline bool loading(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::loading(panel);
}

inline ResourceKind kind(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::kind(panel);
}

inline std::uint64_t generation(const KubernetesPanel& panel) {
  return KubernetesPanelWatch::generation(panel);
}

}  // namespace testing
}  // namespace korvane::kubernetes
