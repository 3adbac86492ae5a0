// libFuzzer target for the OpenSSH config reader: the input is a config and, after each NUL
// byte, one more file that an Include may name (inc0, inc1, ...). Beside the candidates'
// promises, the index must give every alias what the walk of every item gives it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "host/import/fuzz/candidate_check.h"
#include "host/import/ssh_config.h"
#include "host/import/testing/map_config_files.h"
#include "host/import/testing/walked_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::host;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (auto nul = input.find('\0'); nul != std::string_view::npos; nul = input.find('\0')) {
    parts.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.push_back(input);
  const std::string text = korvane::base::utf8_lossy(parts[0]);
  std::map<std::string, std::string> files;
  for (std::size_t n = 1; n < parts.size(); ++n) files["/home/u/.ssh/inc" + std::to_string(n - 1)] = parts[n];
  const ImportFolders folders{"/home/u/.ssh", "/home/u"};
  const korvane::host::testing::MapConfigFiles map(std::move(files));
  check_candidates(read_ssh_config(text, folders, map, "me"));
  const auto items = parse_ssh_config(text, folders, map);
  std::vector<AliasEntry> aliases;
  collect_host_aliases(items, aliases);
  const HostSettingsIndex index(items);
  for (std::size_t i = 0; i < aliases.size() && i < 64; ++i) {
    const std::string lower = korvane::base::unicode_lower(aliases[i].alias);
    HostSettings walked;
    bool applies = true;
    korvane::host::testing::resolve_host_settings(items, lower, applies, false, walked);
    FUZZ_CHECK(index.resolve(lower) == walked);
  }
  return 0;
}
