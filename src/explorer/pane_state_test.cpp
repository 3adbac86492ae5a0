/*
 * Checks the status shown for a table without rows and the way a listing becomes rows. The status
 * cases are a table of flag sets, each with its expected answer. The row cases unpack the packed
 * rows and join their names into one string, so a single comparison covers both content and order.
 * The result of listing_rows serves as the reference that ListingRows has to match when the same
 * entries arrive in parts.
 */
#include "explorer/pane_state.h"
#include "explorer/testing/pack_rows.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korvane::explorer {
namespace {

using C = ConnectionState;
using S = ListingStatus;

TEST(PaneState, ListingStatusRule) {
  // The flags below are given by position, in the order LoadFlags declares them: connection,
  // loading, reading_shown, loaded_once, failed, hides_some. Swapping two of the bools there would
  // still compile and quietly change what these cases test.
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
  // A space follows each name, so "/home" gives ".. a ": the "." entry is dropped, and the parent
  // row appears although the entries held none.
  const auto names = [](const std::string& path) {
    ssh::sftp::RemoteEntry dot, a;
    dot.name = ".";
    a.name = "a";
    std::string out;
    for (const auto& row : unpack_rows(listing_rows(path, {dot, a}))) out += row.name + " ";
    return out;
  };
  EXPECT_EQ(names("/"), "a ");
  // A doubled slash is the root as well, so comparing the path with "/" alone would not be enough.
  EXPECT_EQ(names("//"), "a ");
  EXPECT_EQ(names("/home"), ".. a ");
  EXPECT_EQ(names("/home").front(), '.');
}

// A listing that came in parts, with room made for none, fewer, as many or more rows than
// it has: the same rows in the same order as in one piece, parts that hold only "." and ".."
// or nothing at all included.
TEST(PaneState, ListingInPartsMatchesOnePiece) {
  const auto entries = [](std::initializer_list<const char*> names) {
    std::vector<ssh::sftp::RemoteEntry> out;
    for (const char* n : names) {
      ssh::sftp::RemoteEntry e;
      e.name = n;
      out.push_back(std::move(e));
    }
    return out;
  };
  const auto names = [](const PackedRows& rows) {
    std::string out;
    for (const auto& row : unpack_rows(rows)) out += row.name + " ";
    return out;
  };
  for (const std::string path : {"/", "/home"}) {
    const std::string whole = names(listing_rows(path, entries({".", "b", "..", "a", "c", "d", "e"})));
    // The finished listing has five rows at the root and six under "/home", where the parent row
    // counts too. So 5 and 6 are each an exact fit for one path, 0 and 2 are too small for both,
    // and 100 leaves room over.
    for (const std::size_t expected : {0, 2, 5, 6, 100}) {
      ListingRows parts(expected);
      parts.add(entries({".", "b"}));
      parts.add({});
      parts.add(entries({"..", "."}));
      parts.add(entries({"a", "c", "d"}));
      // "e" comes in only here, so a match also shows that finish adds its own entries after the
      // earlier parts.
      const auto rows = parts.finish(path, entries({"e"}));
      EXPECT_EQ(names(rows), whole) << path << ", room for " << expected;
      // What finish gave is gone from the parts: the next listing starts empty.
      EXPECT_EQ(names(parts.finish(path, entries({"z"}))), path == "/" ? "z " : ".. z ")
          << path << ", room for " << expected;
    }
  }
}
}  // namespace
}  // namespace korvane::explorer
