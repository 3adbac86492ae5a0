#pragma once

// A credential-store job of the hosts store that wrote or deleted one secret: on success
// the sync records that entry stands for get a new edit stamp, so the next round
// publishes the change.

#include "hosts/data/host_data.h"
#include "keychain/secret_id.h"

namespace korvane::hosts {

void record_secret_outcome(HostData& data, const keychain::SecretId& entry, bool succeeded);

}  // namespace korvane::hosts
