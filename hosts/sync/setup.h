#pragma once

#include "base/secure.h"

namespace korvane::hosts::sync_worker {

// A sync password to suggest: four groups of five characters from an alphabet without
// look-alikes (no i, l, o, 0 or 1), drawn without bias from the system's generator.
base::SecretString generate_sync_password();

}  // namespace korvane::hosts::sync_worker
