// Stands where libcurl would: a library of that name that holds none of its functions, for the
// tests that look at the program where libcurl cannot be opened (without_curl.h).

namespace korvane::testsupport {

int curl_stand_in();

int curl_stand_in() {
  return 0;
}

}  // namespace korvane::testsupport
