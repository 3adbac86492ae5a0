#include "i18n/testing/key_scan.h"

#include "i18n/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "hosts/model/codes.h"
#include "hosts/secrets/host_secrets.h"
#include "hosts/secrets/secret_job.h"
#include "i18n/catalog_data.h"
#include "keychain/secret_id.h"
#include "sync/sync_error.h"

namespace korvane::i18n {
namespace {

namespace fs = std::filesystem;

TEST(KeyScan, RecognisedForms) {
  struct Case {
    std::string_view source;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {R"(auto a = localize("host.panel.title");)", {"host.panel.title"}},
      {R"(localize ( "anything goes", args))", {"anything goes"}},
      {R"(i18n::plural_key("host.count.hosts", n))", {"host.count.hosts"}},
      {R"(translate(current_locale(), "app.tray.quit"))", {"app.tray.quit"}},
      {R"(translate(pick(a, b), "x.y"))", {"x.y"}},
      {R"(has_translation("no_feature.key"))", {"no_feature.key"}},
      // Key-shaped literals of a known feature, wherever they stand.
      {R"(Error{"ssh.error.timeout", detail})", {"ssh.error.timeout"}},
      {R"(const char* k = "common.cancel";)", {"common.cancel"}},
      // Not keys: unknown features, file names, other shapes, built at run time.
      {R"(open("settings.json"); open("hosts.db"); open("window.json"))", {}},
      {R"(x = "example.com"; y = "Host.Panel"; z = "host"; w = "host.import.title." + kind;)", {}},
      {R"(v = "a.b.c.d.e.f"; u = "host..x";)", {}},
      // Comments, raw strings, characters and prefixed literals are skipped.
      {"// localize(\"host.gone\")\n/* \"host.gone\" */ c = '\"'; r = R\"x(\"host.gone\")x\"; s = u8\"host.gone\";",
       {}},
      {"a\n\nlocalize(\"host.panel.title\") /* x\n */ \"app.menu.quit\"", {"host.panel.title", "app.menu.quit"}},
      // The marker exempts the literals of its line, but not a call's argument.
      {"open(\"tools.cfg.v2\");  // not a translation key\nx = \"tools.run\";", {"tools.run"}},
      {"localize(\"host.gone\");  // not a translation key", {"host.gone"}},
      // A string with an escaped quote ends at the real quote.
      {R"(f("a\"b", "docker.tab.images"))", {"docker.tab.images"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (const auto& use : scan_keys(c.source)) keys.push_back(use.key);
    EXPECT_EQ(keys, c.keys) << c.source;
  }
  const auto uses = scan_keys("a\n\nlocalize(\"host.panel.title\") /* x\n */ \"app.menu.quit\"");
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].line, 3);
  EXPECT_FALSE(uses[0].may_be_base);
  EXPECT_EQ(uses[1].line, 4);
  EXPECT_TRUE(uses[1].may_be_base);
}

bool source_file(const fs::path& p) {
  const auto ext = p.extension();
  return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

// Tests name missing keys on purpose. A test is known by its tests, not by its name alone:
// the host dialog's connection test is product code whose file ends in "_test".
bool test_source(const fs::path& p, std::string_view text) {
  const auto stem = p.stem().string();
  if (!stem.ends_with("_test") && !stem.ends_with("_tests")) return false;
  for (const std::string_view mark : {"TEST(", "TEST_F(", "TEST_P(", "<gtest/"})
    if (text.find(mark) != std::string_view::npos) return true;
  return false;
}

bool known(const KeyUse& use) {
  if (catalog_holds("en", use.key)) return true;
  return use.may_be_base && catalog_holds("en", use.key + ".other");
}

// Calls `each` with the path and text of every product source of the checkout.
void for_each_source(const fs::path& root, const std::function<void(const fs::path&, const std::string&)>& each) {
  for (const char* dir : {"src", "base", "hosts", "ssh", "assistant", "sync", "vt", "net", "keys", "keychain"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !source_file(entry.path())) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!test_source(entry.path(), text.view())) each(entry.path(), text.str());
    }
  }
}

fs::path source_root() {
  const char* root_env = std::getenv("KORVANE_SOURCE_DIR");
  EXPECT_NE(root_env, nullptr);
  return root_env ? fs::path(root_env) : fs::path();
}

// Every key the program's sources name must be in the English catalog.
TEST(KeyScan, SourcesNameOnlyKnownKeys) {
  const fs::path root = source_root();
  std::ostringstream missing;
  int files = 0;
  for_each_source(root, [&](const fs::path& path, const std::string& text) {
    ++files;
    for (const auto& use : scan_keys(text)) {
      if (!known(use)) missing << fs::relative(path, root).string() << ":" << use.line << ": " << use.key << "\n";
    }
  });
  EXPECT_GT(files, 0);
  EXPECT_EQ(missing.str(), "") << "keys missing from src/i18n/locales/en.json";
}

// Catalog keys that no product code looks up, each with the reason it stays. A change that
// wires one takes it off this list; one whose code went away lists it here or drops it from
// the catalogs.
struct Unlooked {
  std::string_view key;
  std::string_view reason;
};
const std::vector<Unlooked> kUnlooked = {
#include "i18n/unlooked_keys.inc"
};

bool plural_category(std::string_view s) {
  return s == "zero" || s == "one" || s == "two" || s == "few" || s == "many" || s == "other";
}

// A prefix the code completes at run time, with the names it completes it with: a catalog
// key under the prefix counts as looked up only when its rest is one of them.
struct Family {
  std::string prefix;
  std::set<std::string, std::less<>> names;
  std::string_view from;  // where the names come from
};

// Files each key under the longest of `prefixes` it starts with.
void add_keys(std::vector<Family>& out, const std::vector<std::string>& prefixes, const std::vector<std::string>& keys,
              std::string_view from) {
  for (const auto& prefix : prefixes) out.push_back({prefix, {}, from});
  for (const auto& key : keys) {
    Family* best = nullptr;
    for (auto it = out.end() - static_cast<std::ptrdiff_t>(prefixes.size()); it != out.end(); ++it)
      if (key.starts_with(it->prefix) && (!best || it->prefix.size() > best->prefix.size())) best = &*it;
    ASSERT_NE(best, nullptr) << key << " is under none of its family's prefixes";
    best->names.insert(key.substr(best->prefix.size()));
  }
}

std::set<std::string, std::less<>> cross(std::initializer_list<std::string_view> heads,
                                         std::initializer_list<std::string_view> tails) {
  std::set<std::string, std::less<>> out;
  for (const auto head : heads)
    for (const auto tail : tails) out.insert(std::string(head) + "." + std::string(tail));
  return out;
}

std::vector<Family> families() {
  std::vector<Family> out;
  // From the product's own tables, through the code that builds the keys.
  // Each loop ends at the last case of its enum: a case after it leaves its key unlooked,
  // which shows.
  Family not_saved{"host.store.not_saved.", {}, "hosts::store_operation_name over every operation"};
  for (auto op = 0; op <= static_cast<int>(hosts::StoreOperation::batch); ++op)
    not_saved.names.emplace(hosts::store_operation_name(static_cast<hosts::StoreOperation>(op)));
  out.push_back(std::move(not_saved));
  Family kinds{"cli.kind.", {}, "hosts::credential_kind_code, the kinds the command's server lists"};
  for (auto k = 0; k <= static_cast<int>(hosts::CredentialKind::Agent); ++k)
    kinds.names.emplace(hosts::credential_kind_code(static_cast<hosts::CredentialKind>(k)));
  out.push_back(std::move(kinds));

  std::vector<std::string> secret_keys;
  using SecretKind = keychain::SecretId::Kind;
  for (auto k = 0; k <= static_cast<int>(SecretKind::SyncLogin); ++k) {
    hosts::SecretJob job;
    job.id.kind = static_cast<SecretKind>(k);
    secret_keys.push_back(hosts::secret_job_message_key(job));
    job.value = base::SecretString("x");
    secret_keys.push_back(hosts::secret_job_message_key(job));
  }
  add_keys(out, {"host.store.secret."}, secret_keys, "hosts::secret_job_message_key over every secret kind");

  std::vector<std::string> sync_keys;
  for (auto code = 0; code <= static_cast<int>(sync::SyncErrorCase::compression); ++code) {
    auto error = sync::SyncFormatError::plain(static_cast<sync::SyncErrorCase>(code));
    for (const std::uint64_t number : {1u, 2u}) {
      error.number = number;
      sync_keys.push_back(sync::sync_error_key(error));
    }
    for (const auto problem : {sync::CertificateProblem::untrusted, sync::CertificateProblem::name,
                               sync::CertificateProblem::expired, sync::CertificateProblem::other}) {
      error.certificate = problem;
      sync_keys.push_back(sync::sync_error_key(error));
    }
  }
  add_keys(out, {"sync.error.", "sync.error.store."}, sync_keys, "sync::sync_error_key over every case");

  // Names in no product table these tests may include (the feature code stands above the
  // i18n floor), or in none at all.
  out.push_back({"cli.auth.", {"password", "no_password", "credential"}, "the auth values src/cli/listing.cpp sends"});
  out.push_back({"services.system.",
                 {"initializing", "starting", "running", "degraded", "maintenance", "stopping", "offline"},
                 "the states systemd reports for the whole system"});
  auto controls = cross({"start", "stop", "restart"}, {"done", "failed"});
  controls.merge(cross({"stop", "restart"}, {"title", "description"}));
  out.push_back({"tools.container.", controls,
                 "docker::container_command_verb, with the suffixes of src/workspace/handlers/docker_handlers.cpp "
                 "(starting asks nothing first)"});
  out.push_back({"tools.project.", controls, "as tools.container."});
  out.push_back({"tools.remove.",
                 cross({"container", "image", "volume", "network"}, {"title", "description", "done", "failed"}),
                 "docker::docker_kind_name, with the suffixes of src/workspace/handlers/docker_handlers.cpp"});
  return out;
}

const Family* family_of(const std::vector<Family>& known, std::string_view prefix) {
  const auto at = std::find_if(known.begin(), known.end(), [&](const Family& f) { return f.prefix == prefix; });
  return at == known.end() ? nullptr : &*at;
}

bool takes(const Family& family, std::string_view rest) {
  if (family.names.contains(rest)) return true;
  const auto dot = rest.rfind('.');
  return dot != std::string_view::npos && plural_category(rest.substr(dot + 1)) &&
         family.names.contains(rest.substr(0, dot));
}

// Whether the code looks `key` up: named whole, as a counted text's base, or completed at
// run time from a prefix it names with a name the prefix takes.
bool looked_up(std::string_view key, const std::set<std::string, std::less<>>& named,
               const std::vector<const Family*>& completed) {
  if (named.contains(key)) return true;
  const auto dot = key.rfind('.');
  if (dot != std::string_view::npos && plural_category(key.substr(dot + 1)) && named.contains(key.substr(0, dot)))
    return true;
  return std::any_of(completed.begin(), completed.end(), [&](const Family* f) {
    return key.starts_with(f->prefix) && takes(*f, key.substr(f->prefix.size()));
  });
}

TEST(KeyScan, EveryCatalogKeyIsLookedUpOrListedWithItsReason) {
  const fs::path root = source_root();
  const auto known = families();
  std::set<std::string, std::less<>> named;
  std::vector<const Family*> completed;
  std::set<std::string, std::less<>> scanned_prefixes;
  std::ostringstream nameless;
  for_each_source(root, [&](const fs::path& path, const std::string& text) {
    for (auto& use : scan_keys(text)) named.insert(std::move(use.key));
    for (auto& literal : scan_key_literals(text)) named.insert(std::move(literal));
    for (auto& prefix : scan_key_prefixes(text)) {
      if (const Family* f = family_of(known, prefix)) {
        if (std::find(completed.begin(), completed.end(), f) == completed.end()) completed.push_back(f);
      } else {
        nameless << "  " << fs::relative(path, root).string() << ": " << prefix << "\n";
      }
      scanned_prefixes.insert(std::move(prefix));
    }
  });
  ASSERT_FALSE(named.empty());
  EXPECT_EQ(nameless.str(), "") << "prefixes the code completes at run time with no known names: register its names "
                                   "in families() of src/i18n/key_scan_test.cpp, or name the narrower prefix (or "
                                   "the whole key) at the call site";
  std::ostringstream unused_rows;
  for (const auto& f : known) {
    EXPECT_FALSE(f.names.empty()) << f.prefix;
    if (!scanned_prefixes.contains(f.prefix)) unused_rows << "  " << f.prefix << " (" << f.from << ")\n";
  }
  EXPECT_EQ(unused_rows.str(), "") << "families() lists prefixes that no product code completes: drop their rows";

  std::set<std::string_view> listed;
  for (const auto& u : kUnlooked) {
    EXPECT_FALSE(u.reason.empty()) << u.key;
    listed.insert(u.key);
  }
  std::ostringstream unlooked, stale, gone;
  std::set<std::string_view> in_catalog;
  for (const auto& entry : builtin_entries(Locale::En)) {
    in_catalog.insert(entry.key);
    const bool looked = looked_up(entry.key, named, completed);
    if (!looked && !listed.contains(entry.key)) unlooked << "  " << entry.key << "\n";
    if (looked && listed.contains(entry.key)) stale << "  " << entry.key << "\n";
  }
  for (const auto key : listed)
    if (!in_catalog.contains(key)) gone << "  " << key << "\n";
  EXPECT_EQ(unlooked.str(), "") << "catalog keys that no product code looks up: wire each, or list it with its "
                                   "reason in src/i18n/unlooked_keys.inc";
  EXPECT_EQ(stale.str(), "") << "listed in src/i18n/unlooked_keys.inc, yet looked up: take them off the list";
  EXPECT_EQ(gone.str(), "") << "listed in src/i18n/unlooked_keys.inc, but in no catalog";
}

TEST(KeyScan, KeyLiteralsIncludeThoseShapedLikeFileNames) {
  EXPECT_EQ(scan_key_literals(R"(e{"k8s.command.yaml", f("a b"), u8"host.x", "x.y.z.", "Host.Up"})"),
            (std::vector<std::string>{"k8s.command.yaml"}));
}

TEST(KeyScan, PrefixesTheCodeCompletes) {
  struct Case {
    std::string_view source;
    std::vector<std::string> prefixes;
  };
  const Case cases[] = {
      {R"(f("host.import.title." + kind))", {"host.import.title."}},
      // A feature's name alone is a prefix too: too broad to pass without its names.
      {R"(g("docker.");)", {"docker."}},
      {R"(k = c ? "tools.project." : "tools.container.";)", {"tools.project.", "tools.container."}},
      // The marker exempts whole keys, not the prefixes the code completes.
      {"k = \"sync.error.\";  // not a translation key", {"sync.error."}},
      // Unknown features, whole keys, file names and other shapes are no prefixes.
      {R"(h("nofeature.x."); i("settings.json"); j("host.import.title"); l("settings.json."))", {}},
      {R"(a = "Host.Import."; b = "host..x."; c = "."; d = "host.a.b.c.d.e.";)", {}},
      // Comments, raw strings and prefixed literals are skipped.
      {"// f(\"host.gone.\")\n/* \"host.gone.\" */ r = R\"x(\"host.gone.\")x\"; s = u8\"host.gone.\";", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_key_prefixes(c.source), c.prefixes) << c.source;
}

}  // namespace
}  // namespace korvane::i18n
