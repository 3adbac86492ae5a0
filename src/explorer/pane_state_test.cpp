#include "explorer/pane_state.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

using C = ConnectionState;
using S = ListingStatus;

TEST(PaneState, ListingStatusRule) {
  struct Case {
    const char* what;
    LoadFlags flags;
    S status;
  } cases[] = {
      {"connecting beats everything", {C::Connecting, true, true, true, true, true}, S::Connecting},
      {"first load", {C::Connected, true, false, false, false, false}, S::Reading},
      {"a later load before the delay", {C::Connected, true, false, true, false, true}, S::OnlyHidden},
      {"a later load after the delay", {C::Connected, true, true, true, false, false}, S::Reading},
      {"loaded, nothing hidden", {C::Connected, false, false, true, false, false}, S::Empty},
      {"loaded, all hidden", {C::Connected, false, false, true, false, true}, S::OnlyHidden},
      {"first load failed", {C::Connected, false, false, false, true, false}, S::Unreadable},
      {"connected, nothing asked yet", {C::Connected, false, false, false, false, false}, S::Reading},
      {"never connected", {C::NotConnected, false, false, false, false, false}, S::NotConnected},
  };
  for (const auto& c : cases) EXPECT_EQ(listing_status(c.flags), c.status) << c.what;
}

TEST(PaneState, ParentRowExceptAtTheRoot) {
  const auto names = [](const std::string& path) {
    ssh::sftp::RemoteEntry dot, a;
    dot.name = ".";
    a.name = "a";
    std::string out;
    for (const auto& row : listing_rows(path, {dot, a})) out += row.name + " ";
    return out;
  };
  EXPECT_EQ(names("/"), "a ");
  EXPECT_EQ(names("//"), "a ");
  EXPECT_EQ(names("/home"), ".. a ");
  EXPECT_EQ(names("/home").front(), '.');
}

}  // namespace
}  // namespace korvane::explorer
