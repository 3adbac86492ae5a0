/*
 * Shuts the executor down explicitly, since copies of the shared pointer may outlive this owner.
 */
#include "shared/syntax/parse_threads.h"

#include "base/executor.h"

namespace korvane::syntax {

ParseThreads::ParseThreads() : executor_(std::make_shared<base::Executor>("syntax", 2)) {}

ParseThreads::~ParseThreads() {
  executor_->shutdown();
}

}  // namespace korvane::syntax
