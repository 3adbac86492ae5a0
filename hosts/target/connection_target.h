#pragma once

// What a connection to a host needs, built from the host record and the records it
// refers to (its credential, its jump hosts).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/model/records.h"
#include "hosts/target/serial_target.h"
#include "hosts/target/telnet_target.h"
#include "net/connect_plan.h"

namespace korvane::hosts {

using ConnectionTarget = std::variant<net::ConnectPlan, TelnetTarget, SerialTarget>;

// The SSH plan of a host with its credential and jump chain resolved; none for a host
// that is not an SSH host.
std::optional<net::ConnectPlan> ssh_target_of(const HostData& data, const Host& host);

// The target by the host's protocol.
ConnectionTarget connection_target_of(const HostData& data, const Host& host);

// The secrets a connection with this target would read: the login's, the proxy's and
// those of the hops, in the plan's order.
std::vector<keychain::SecretId> target_secret_keys(const ConnectionTarget& target);

// One entry per hidden login rule of a telnet host, in order.
std::vector<keychain::SecretId> login_rule_secret_keys(const Host& host);

}  // namespace korvane::hosts
