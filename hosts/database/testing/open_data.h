#pragma once

#include <filesystem>

#include "hosts/data/host_data.h"

namespace korvane::hosts::testing {

// The hosts data of a database file, opened and loaded as at start (a new file is made);
// a failure fails the test and gives data without a database.
HostData open_data(const std::filesystem::path& file);

}  // namespace korvane::hosts::testing
