/*
 * Chains opening to loading and moves the connection into the loader. ADD_FAILURE is not fatal, so
 * after either step fails the calling test runs on with the value of empty_hosts_data().
 */
#include "hosts/database/testing/open_data.h"

#include <gtest/gtest.h>

#include <utility>

#include "hosts/database/load.h"
#include "hosts/database/open.h"

namespace korvane::hosts::testing {

HostData open_data(const std::filesystem::path& file) {
  auto db = open_hosts_database(file.string());
  if (!db) {
    ADD_FAILURE() << "the hosts database did not open: " << file;
    return empty_hosts_data();
  }
  auto loaded = load_hosts_data(std::move(*db));
  if (!loaded) {
    ADD_FAILURE() << "the hosts database did not load: " << file;
    return empty_hosts_data();
  }
  return std::move(*loaded);
}

}  // namespace korvane::hosts::testing
