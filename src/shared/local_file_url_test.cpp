// Which dropped URLs become paths of this machine.
#include "shared/local_file_url.h"

#include <gtest/gtest.h>

namespace korvane::shared {
namespace {

// Each row pairs a URL with the path it must give, or nullopt for a refusal; percent escapes come
// back decoded and the host is compared without case.
TEST(LocalFileUrl, OnlyAbsoluteFilesOfThisMachine) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
      {"file:///home/u/%C3%A9t%C3%A9", "/home/u/été"},
      {"file://localhost/etc/hosts", "/etc/hosts"},
      {"file://LOCALHOST/etc/hosts", "/etc/hosts"},
      {"file:///", "/"},
      {"file://server/share/x", std::nullopt},
      {"file:relative/x", std::nullopt},
      {"file:", std::nullopt},
      {"http://example.invalid/x", std::nullopt},
      {"sftp://host/etc/passwd", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"/tmp/not-a-url", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = local_file_path(QUrl(QString::fromUtf8(c.url)));
    // The URL is printed on failure, since the loop alone does not tell which row broke.
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.path) << c.url;
  }
  // The refused middle URL leaves no gap, and /b stays before /a, which sorting would swap.
  const QList<QUrl> dropped{QUrl("file:///b"), QUrl("https://x.invalid/"), QUrl("file:///a")};
  EXPECT_EQ(local_file_paths(dropped), (std::vector<std::filesystem::path>{"/b", "/a"}));
}

}  // namespace
}  // namespace korvane::shared
