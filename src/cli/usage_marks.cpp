/*
 * Sorts a request into a usage kind and collects such marks until they are taken in one batch.
 * add() and take() share a vector under one mutex, and add() calls the waker once that lock is
 * released.
 */
#include "cli/usage_marks.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace korvane::cli {

std::optional<CliUsageMark> usage_mark_of(const Request& request) {
  using M = CliUsageMark;
  // The spelled-out return type is needed because the branches return both enum values and
  // std::nullopt, while std::visit wants one type for every alternative.
  return std::visit(
      [](const auto& r) -> std::optional<CliUsageMark> {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, request::Exec>) return M::Exec;
        if constexpr (std::is_same_v<T, request::ExecInTerminal>) return M::ExecInTerminal;
        if constexpr (std::is_same_v<T, request::Upload>) return M::Upload;
        if constexpr (std::is_same_v<T, request::Download>) return M::Download;
        if constexpr (std::is_same_v<T, request::Sync>) return M::Sync;
        if constexpr (std::is_same_v<T, request::List> || std::is_same_v<T, request::ShowHost> ||
                      std::is_same_v<T, request::CreateHost> || std::is_same_v<T, request::UpdateHost> ||
                      std::is_same_v<T, request::DeleteHost>)
          return M::Hosts;
        if constexpr (std::is_same_v<T, request::ListCredentials> || std::is_same_v<T, request::ShowCredential> ||
                      std::is_same_v<T, request::CreateCredential> || std::is_same_v<T, request::UpdateCredential> ||
                      std::is_same_v<T, request::DeleteCredential>)
          return M::Credentials;
        // A request type without a branch above still compiles and simply leaves no mark.
        return std::nullopt;
      },
      request);
}

void CliUsageMarks::set_waker(std::function<void()> waker) {
  std::lock_guard hold(mutex_);
  waker_ = std::move(waker);
}

void CliUsageMarks::add(CliUsageMark mark) {
  std::function<void()> wake;
  {
    std::lock_guard hold(mutex_);
    marks_.push_back(mark);
    // Copied so that the call can happen unlocked: a waker that itself called take() would
    // otherwise deadlock on mutex_.
    wake = waker_;
  }
  if (wake) wake();
}

std::vector<CliUsageMark> CliUsageMarks::take() {
  std::lock_guard hold(mutex_);
  return std::exchange(marks_, {});
}

}  // namespace korvane::cli
