/*
 * Runs a table of paths through language_of_file_name() and compares the language each one gives.
 */
#include "shared/syntax/file_language.h"

#include <gtest/gtest.h>

#include <string_view>

namespace korvane::syntax {
namespace {

struct Case {
  std::string_view path;
  std::string_view language;
};

TEST(FileLanguage, NamesFoldersAndExtensionsPickTheLanguage) {
  // Near misses stand beside the matches: "makefile.txt" is not a whole-name match, "ngin" is too
  // short for the folder rule, and a path ending in a slash has no file name. Mixed case and
  // backslashes are covered too.
  const Case cases[] = {
      {"/home/me/Makefile", "make"},
      {"GNUmakefile", "make"},
      {"src/build.MK", "make"},
      {"makefile.txt", "text"},
      {"/etc/nginx/sites-enabled/default", "nginx"},
      {"/etc/nginx/conf.d/app.conf", "nginx"},
      {"/etc/nginx/nginx.conf", "nginx"},
      {"/srv/app/app.conf", "text"},
      {"/opt/nginx-1.25/conf/x.conf", "nginx"},
      {"/srv/sites-enabled/default", "text"},
      {"/etc/ngin/sites-enabled/default", "text"},
      {"/etc/nginx/sites-enabled/", "text"},
      {".env", "bash"},
      {"deploy/prod.env", "bash"},
      {"/root/.bashrc", "bash"},
      {"archive.tar.gz", "text"},
      {"name.", "text"},
      {"ui/Component.JSX", "javascript"},
      {"README", "text"},
      {"/etc/systemd/system/x.service", "ini"},
      {"x.timer", "ini"},
      {"/home/me/.gitconfig", "ini"},
      {"app.properties", "properties"},
      {"C:\\work\\Cargo.lock", "toml"},
      {"fix.patch", "diff"},
      {"icon.svg", "xml"},
      {"values.yml", "yaml"},
      {"", "text"},
  };
  // EXPECT lets the remaining paths run after a mismatch, and the printed path tells which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(language_of_file_name(c.path), c.language) << c.path;
}

}  // namespace
}  // namespace korvane::syntax
