/*
 * Builds a complete update in a temporary folder and serves it over HTTPS on loopback. The
 * constructor lays down the old copy, zips the new one and signs a manifest describing that zip;
 * `build` then yields updater settings with the matching key, certificate and address. An updater
 * given them needs this object alive, since the server and its files go with it.
 */
#pragma once

// Test support: a signed update feed served on loopback, and the updater set up to read it.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/digest.h"
#include "https/testing/https_test_server.h"
#include "testsupport/temp_dir.h"
#include "update/testing/lighttpd_test_server.h"
#include "update/testing/minisign_test_keys.h"
#include "update/portable_installer.h"
#include "update/qt/updater.h"
#include "update/testing/file_tree.h"
#include "update/testing/zip_test_package.h"

namespace korvane::workspace {

// A signed feed on loopback offering 0.2.0 to a portable copy at 0.1.22 under `data`.
struct LoopbackFeed {
  // Declared before `lighttpd`, so it is destroyed after it: the server stops before its folder is
  // removed.
  testsupport::TempDir server{"korvane-updates-server"};
  update::testing::MinisignKeys keys{{"release"}};
  std::unique_ptr<update::testing::Lighttpd> lighttpd;
  std::filesystem::path root;

  explicit LoopbackFeed(const std::filesystem::path& data) : root(data / "copy") {
    // The certificate names the IP address, and must exist before the server starts with it.
    https::testing::make_certificates(server.path(), "server", "IP:127.0.0.1");
    lighttpd = std::make_unique<update::testing::Lighttpd>(server.path(), server.path(), "server");
    std::filesystem::create_directories(root);
    std::ofstream(root / "korvane") << "#!/bin/sh\necho old\n";
    std::filesystem::permissions(root / "korvane", std::filesystem::perms(0755));
    const std::filesystem::path zip_file = server.path() / "korvane-0.2.0.zip";
    update::testing::make_zip(
        zip_file, nlohmann::json::array({{{"name", "korvane"}, {"data", "#!/bin/sh\necho new\n"}, {"mode", 0755}}}));
    // Hash and size come from the finished zip's bytes, so the manifest matches what is served.
    const std::string zip = update::testing::read_all(zip_file);
    const nlohmann::json asset = {
        {"urls", {lighttpd->url("/korvane-0.2.0.zip")}}, {"sha256", base::sha256_hex(zip)}, {"size", zip.size()}};
    const nlohmann::json manifest = {{"schema", 1},
                                     {"channel", "stable"},
                                     {"version", "0.2.0"},
                                     {"published_at", "2026-12-20T10:00:00Z"},
                                     {"assets", {{update::update_platform_key(true), asset}}}};
    // The name answers `feed_template` in `build`: channel "stable" gives /stable.json.
    std::ofstream(server.path() / "stable.json")
        << keys.feed("release", manifest.dump(), "korvane-manifest stable 0.2.0");
  }

  update::UpdaterBuild build(const std::filesystem::path& updates_dir) const {
    update::UpdaterBuild b;
    // A named string, because `texts` holds only a view of it.
    const std::string key = keys.public_text("release");
    const std::string_view texts[] = {key};
    b.trusted_keys = update::trusted_feed_keys(texts);
    b.updates_dir = updates_dir;
    update::UpdateSource source;
    source.feed_template = lighttpd->url("/{channel}.json");
    source.time_limit = std::chrono::seconds(5);
    source.use_system_proxy = false;
    source.ca_file = server.path() / "ca.pem";
    b.source = std::make_shared<const update::UpdateSource>(source);
    b.installer = std::make_shared<update::PortableInstaller>(root);
    // Older than the offer: 0.1.22 against 0.2.0 is decided by the minor number, 1 < 2, before 22
    // counts.
    b.version = update::parse_semver("0.1.22").value();
    b.platform_key = update::update_platform_key(true);
    b.rollout_value = 0.5;
    b.release_build = true;
    return b;
  }
};

}  // namespace korvane::workspace
