#pragma once

// Test support: zip packages written by Python's zipfile, with Unix modes, links and, to
// make a package lie, a patched uncompressed size.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "testsupport/process.h"

namespace korvane::update::testing {

// Entries: name, data, mode, "link" for a symbolic link, "declare" to patch the
// uncompressed size the archive claims (local and central headers alike).
inline constexpr char kMakeZip[] = R"PY(
import json, sys, zipfile, struct
out, entries = sys.argv[1], json.loads(sys.argv[2])
with zipfile.ZipFile(out, "w") as z:
    for e in entries:
        info = zipfile.ZipInfo(e["name"])
        kind = 0o120000 if e.get("link") else (0o040000 if e["name"].endswith("/") else 0o100000)
        info.external_attr = (kind | e.get("mode", 0o644)) << 16
        info.create_system = 3
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, e.get("data", ""))
raw = bytearray(open(out, "rb").read())
for e in entries:
    if "declare" not in e: continue
    name = e["name"].encode()
    for sig, size_at, name_len_at, name_at in ((b"PK\x03\x04", 22, 26, 30), (b"PK\x01\x02", 24, 28, 46)):
        at = raw.find(sig)
        while at >= 0:
            n = struct.unpack_from("<H", raw, at + name_len_at)[0]
            if raw[at + name_at:at + name_at + n] == name: struct.pack_into("<I", raw, at + size_at, e["declare"])
            at = raw.find(sig, at + 4)
open(out, "wb").write(raw)
)PY";

inline void make_zip(const std::filesystem::path& out, const nlohmann::json& entries) {
  const auto r = testsupport::run({"python3", "-c", kMakeZip, out.string(), entries.dump()});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace korvane::update::testing
