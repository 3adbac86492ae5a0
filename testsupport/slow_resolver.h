#pragma once

// Linked into a test program (as a source, never through the library), this file
// stands in for the C library's getaddrinfo in the whole process: a name of the form
// "<milliseconds>.slow.invalid" is answered with 127.0.0.1 after that many
// milliseconds, as a resolver that waits on an unanswering name server would; the name
// "dual-stack.invalid" is answered at once with ::1 and then 127.0.0.1, as localhost is
// on a machine with both families; every other name goes to the real resolver.

#include <string>

namespace korvane::testsupport {

// The name that the slow resolver answers after `milliseconds`.
std::string slow_name(int milliseconds);

// How many lookups of a slow name have begun in this program: a test waits on it until its
// code waits on the lookup.
int slow_lookups_begun();

// The name that resolves to ::1 and 127.0.0.1, in that order.
inline constexpr const char* kDualStackName = "dual-stack.invalid";

}  // namespace korvane::testsupport
