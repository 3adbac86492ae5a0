#pragma once

// The connection plan and its route belong to net; the plan also carries the fields SSH
// needs to log in.

#include "net/connect_plan.h"

namespace korvane::ssh {

using net::AuthKind;
using net::ConnectPlan;
using net::DirectRoute;
using net::duplicate_connect_plan;
using net::duplicate_route;
using net::JumpHop;
using net::JumpRoute;
using net::OneTimeCode;
using net::ProxyCommandRoute;
using net::ProxyRoute;
using net::ProxySettings;
using net::Route;

}  // namespace korvane::ssh
