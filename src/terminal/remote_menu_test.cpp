/*
 * Checks the menu builders and the quoting of dropped paths by comparing their results with
 * literal expectations. The builders are pure functions of their arguments, so no engine or saved
 * host is set up. Menu results pass through keys() first, which leaves icon, action and id
 * unchecked.
 */
#include "terminal/remote_menu.h"

#include <gtest/gtest.h>

namespace korvane::terminal {
namespace {

// Folds an item into its label key, with " (off)" added when disabled, so that one vector
// comparison covers presence, order and enabled state.
std::vector<std::string> keys(const std::vector<RemoteMenuItem>& items) {
  std::vector<std::string> k;
  for (auto& i : items) k.push_back(i.label_key + (i.enabled ? "" : " (off)"));
  return k;
}

TEST(RemoteMenu, EntriesFollowTheKindTheHostAndTheSession) {
  EXPECT_EQ(keys(address_menu_items(7, ConnectionKind::Serial, true, false)),
            (std::vector<std::string>{"terminal.remote.copy_id"}));
  EXPECT_EQ(keys(address_menu_items(7, ConnectionKind::Telnet, true, true)),
            (std::vector<std::string>{"terminal.remote.copy_ip", "terminal.remote.copy_id"}));
  EXPECT_EQ(keys(address_menu_items(7, ConnectionKind::Ssh, false, false)),
            (std::vector<std::string>{"terminal.remote.copy_id"}));
  EXPECT_EQ(keys(connection_menu_items(3, ConnectionKind::Telnet, LifecycleState::Exited)),
            (std::vector<std::string>{"terminal.remote.reconnect", "terminal.remote.disconnect (off)"}));
  EXPECT_EQ(keys(connection_menu_items(3, ConnectionKind::Ssh, LifecycleState::Running)),
            (std::vector<std::string>{"terminal.remote.open_sftp", "terminal.remote.reconnect",
                                      "terminal.remote.disconnect"}));
  EXPECT_TRUE(address_is_ip(" [fe80::1] "));
  EXPECT_TRUE(address_is_ip("10.0.0.1"));
  EXPECT_FALSE(address_is_ip("example.org"));
}

TEST(RemoteMenu, DroppedPathsAreOneWordForAPosixShell) {
  // The blank after the word is part of the expected text, so an empty path still types " ". In
  // the line-feed row, bash reads at most two hexadecimal digits after \x, so the "fe" of "feed"
  // stays text.
  struct Case {
    const char* path;
    const char* typed;
  } cases[] = {
      {"/home/a/b_c-1.txt", "/home/a/b_c-1.txt "},         {"/tmp/über/日本", "/tmp/über/日本 "},
      {"/tmp/a b (1).txt", "'/tmp/a b (1).txt' "},         {"/tmp/it's", "'/tmp/it'\\''s' "},
      {"/tmp/$(rm -rf ~)`x`", "'/tmp/$(rm -rf ~)`x`' "},   {"/tmp/back\\slash", "'/tmp/back\\slash' "},
      {"/tmp/line\nfeed's", "$'/tmp/line\\x0afeed\\'s' "}, {"", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_dropped_path(c.path), c.typed) << c.path;
}

}  // namespace
}  // namespace korvane::terminal
