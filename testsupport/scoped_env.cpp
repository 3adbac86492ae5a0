/*
 * Changes one environment variable on construction and puts back its earlier state on destruction.
 * The environment belongs to the whole process, so objects for the same name must end in reverse
 * order.
 */
#include "testsupport/scoped_env.h"

#include <cstdlib>

namespace korvane::testsupport {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied, since setenv may invalidate the pointer that getenv gave.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace korvane::testsupport
