/*
 * Builds forms from made-up entries, edits them through the calls a dialog would use, and checks
 * what the form shows and what apply hands on. Expected bits are written in octal, three bits to a
 * digit, to be read like the text of the octal field. The differing bits have no public getter, so
 * they are read through the testing helper.
 */
#include "explorer/permission_form.h"
#include "explorer/testing/permission_form_watch.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

FileEntry entry(std::string name, EntryKind kind, std::optional<std::uint32_t> permissions) {
  FileEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.permissions = permissions;
  return e;
}

const auto kFile = EntryKind::File;

TEST(PermissionForm, OneFileShowsItsBitsAndAnUntouchedApplySendsNothing) {
  PermissionForm form({entry("a", kFile, 0644)}, true);
  EXPECT_EQ(form.bits(), 0644u);
  EXPECT_EQ(form.octal_text(), "644");
  EXPECT_FALSE(form.shows_mixed_note());
  EXPECT_EQ(form.apply(), std::nullopt);
  // A box clicked on and off again is still written, with its current value.
  form.toggle(0100, true);
  form.toggle(0100, false);
  ASSERT_TRUE(form.apply());
  // The bit was off at first and ends off, so it is sent as one to clear, not one to set.
  EXPECT_EQ(form.apply()->mode, 0u);
  EXPECT_EQ(form.apply()->mask, 0100u);
}

TEST(PermissionForm, DifferingItemsChangeOnlyTheTouchedBits) {
  // These two share 0600 and differ in 0044, the bits that keep the octal text empty until both
  // are touched.
  const std::vector<FileEntry> two = {entry("a", kFile, 0644), entry("b", kFile, 0600)};
  // Mode holds the touched bits that end on, mask the touched bits that end off. Typing 755
  // touches all nine, so the mask is 0777 without 0755, which is 0022; ticking owner execute
  // touches 0100 alone and leaves the note showing.
  struct Case {
    const char* what;
    void (*edit)(PermissionForm&);
    std::string octal;
    bool note;
    std::uint32_t mode, mask;
  } cases[] = {
      {"owner execute", [](PermissionForm& f) { f.toggle(0100, true); }, "", true, 0100, 0},
      {"both differing reads", [](PermissionForm& f) { f.toggle(0040, true), f.toggle(0004, true); }, "644", false,
       0044, 0},
      {"a typed value", [](PermissionForm& f) { f.type_octal("755"); }, "755", false, 0755, 0022},
      {"two digits change nothing", [](PermissionForm& f) { f.type_octal("75"), f.toggle(0200, true); }, "", true, 0200,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because touched bits stay touched for the life of a form.
    PermissionForm form(two, true);
    EXPECT_EQ(form.bits(), 0600u);
    EXPECT_EQ(testing::mixed(form), 0044u);
    EXPECT_EQ(form.octal_text(), "");
    c.edit(form);
    EXPECT_EQ(form.octal_text(), c.octal);
    EXPECT_EQ(form.shows_mixed_note(), c.note);
    auto change = form.apply();
    // Stops the test here if there is no change, since the lines below dereference it.
    ASSERT_TRUE(change);
    EXPECT_EQ(change->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(change->mode, c.mode);
    EXPECT_EQ(change->mask, c.mask);
    EXPECT_FALSE(change->recursive);
  }
}

TEST(PermissionForm, FoldersLinksAndSidesWithoutPermissions) {
  // A folder with only "recursive" ticked makes folders searchable and changes no bit.
  PermissionForm folder({entry("d", EntryKind::Folder, 0750)}, true);
  EXPECT_TRUE(folder.has_folder());
  EXPECT_EQ(folder.apply(), std::nullopt);
  folder.set_recursive(true);
  EXPECT_EQ(folder.apply(), (PermissionChange{{"d"}, 0, 0, true, true}));
  // Without the searchable option and with no bit touched, recursion alone has nothing to send.
  folder.set_dir_x(false);
  EXPECT_EQ(folder.apply(), std::nullopt);

  // Links are neither named nor counted.
  PermissionForm with_link({entry("l", EntryKind::Link, 0777), entry("f", kFile, 0600)}, true);
  EXPECT_EQ(with_link.names(), (std::vector<std::string>{"f"}));
  EXPECT_EQ(with_link.bits(), 0600u);
  EXPECT_EQ(testing::mixed(with_link), 0u);

  for (PermissionForm form :
       {PermissionForm({entry("l", EntryKind::Link, 0777)}, true), PermissionForm({entry("f", kFile, 0644)}, false)}) {
    EXPECT_FALSE(form.supported());
    // Neither entry was counted: the link is skipped, and the file's bits are ignored where
    // permissions cannot be set. The starting 0777 therefore remains.
    EXPECT_EQ(form.bits(), 0777u);
    // The toggle does mark a bit as touched, but apply gives nothing for an unsupported form
    // whatever was touched.
    form.toggle(0002, false);
    EXPECT_EQ(form.apply(), std::nullopt);
  }
}

TEST(PermissionForm, OctalFieldTakesUpToThreeOctalDigits) {
  // Shorter texts pass because the field must allow a value that is still being typed; type_octal
  // itself waits for three digits.
  for (const char* ok : {"", "7", "75", "755", "000"}) EXPECT_TRUE(acceptable_octal(ok)) << ok;
  // "7555" fails by its length, the others by a character outside 0 to 7.
  for (const char* refused : {"8", "79", "7555", "a", "-1"}) EXPECT_FALSE(acceptable_octal(refused)) << refused;
}

}  // namespace
}  // namespace korvane::explorer
