#pragma once

// Linked into a test program (as a source, never through the library), this file
// stands in for the C library's getaddrinfo in the whole process: a name of the form
// "<milliseconds>.slow.invalid" is answered with 127.0.0.1 after that many
// milliseconds, as a resolver that waits on an unanswering name server would; every
// other name goes to the real resolver.

#include <string>

namespace korvane::testsupport {

// The name that the slow resolver answers after `milliseconds`.
std::string slow_name(int milliseconds);

}  // namespace korvane::testsupport
