#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "testsupport/temp_dir.h"
#include "testsupport/without_curl.h"
#include "web/curl_library.h"

namespace {

bool curl_is_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libcurl.so") != std::string::npos) return true;
  return false;
}

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The library comes with the first call, not with the program; and every kind of option
// and information reaches it as the kind it is.
TEST(CurlLibrary, OpensWithTheFirstCallAndHandsOnEveryKindOfArgument) {
  EXPECT_FALSE(curl_is_mapped());
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  EXPECT_TRUE(curl_is_mapped());

  korvane::testsupport::TempDir dir("korvane-curl-library");
  const auto file = dir.write("hundred", std::string(100, 'k'));
  const std::string url = "file://" + file.string();

  struct Case {
    const char* what;
    long no_body;     // a long
    curl_off_t from;  // a curl_off_t
    CURLcode outcome;
    std::string::size_type kept;  // through a function and a pointer
  };
  const Case cases[] = {
      {"the whole file", 0, 0, CURLE_OK, 100},
      {"no body", 1, 0, CURLE_OK, 0},
      {"from byte 40", 0, 40, CURLE_OK, 60},
  };
  for (const Case& c : cases) {
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    std::string kept;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &kept);
    curl_easy_setopt(easy, CURLOPT_NOBODY, c.no_body);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, c.from);
    EXPECT_EQ(curl_easy_perform(easy), c.outcome) << c.what;
    EXPECT_EQ(kept.size(), c.kept) << c.what;
    curl_off_t downloaded = -1;
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded), CURLE_OK) << c.what;
    EXPECT_EQ(downloaded, static_cast<curl_off_t>(c.kept)) << c.what;
    curl_easy_cleanup(easy);
  }

  CURLM* multi = curl_multi_init();
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L), CURLM_OK);
  EXPECT_EQ(curl_multi_setopt(multi, static_cast<CURLMoption>(CURLOPTTYPE_LONG + 9999), 1L), CURLM_UNKNOWN_OPTION);
  curl_multi_cleanup(multi);
  EXPECT_STREQ(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "Maximum file size exceeded");
}

// Where libcurl cannot be opened the program still starts: every call fails as libcurl's own
// would, makes nothing, and says why.
TEST(CurlLibrary, WhereItCannotBeOpenedEveryCallFailsAndSaysWhy) {
  if (!korvane::testsupport::without_curl()) return korvane::testsupport::expect_passes_without_curl();
  EXPECT_FALSE(korvane::web::open_curl());
  EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_easy_init(), nullptr);
  EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_URL, "https://127.0.0.1/"), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_easy_perform(nullptr), CURLE_FAILED_INIT);
  EXPECT_EQ(curl_url(), nullptr);
  EXPECT_EQ(curl_multi_init(), nullptr);
  EXPECT_EQ(curl_slist_append(nullptr, "Accept: */*"), nullptr);
  EXPECT_STREQ(curl_easy_strerror(CURLE_FAILED_INIT), "libcurl could not be loaded");
  EXPECT_STREQ(curl_url_strerror(CURLUE_OUT_OF_MEMORY), "libcurl could not be loaded");
  curl_easy_cleanup(nullptr);
  // The library of that name that lacked the functions was let go again.
  EXPECT_FALSE(curl_is_mapped());
}

}  // namespace
