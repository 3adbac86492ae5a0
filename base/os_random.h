#pragma once

// Random bytes straight from the kernel's generator (getrandom(2)): for ids and markers
// that must not repeat across processes or be guessed from earlier ones, which a
// generator seeded once in the process cannot promise (a forked child repeats it).

#include <cstddef>
#include <cstdint>

namespace korvane::base {

// Fills `size` bytes at `out`, from /dev/urandom where getrandom(2) is refused; false
// when the kernel gives none either way.
bool fill_os_random(void* out, std::size_t size);

// One unsigned value from the kernel's generator; 0 in the case fill_os_random fails.
std::uint64_t os_random_u64();

}  // namespace korvane::base
