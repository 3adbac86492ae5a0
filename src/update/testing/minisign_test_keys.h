#pragma once

// Test support: minisign key pairs made for one run (never kept) and feeds signed with
// them by the minisign program itself, prehashed or in the legacy mode.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::update::testing {

class MinisignKeys {
 public:
  // Key pairs named "a", "b", ... in a folder of their own.
  explicit MinisignKeys(std::initializer_list<std::string> names) {
    for (const auto& name : names) {
      const auto r = testsupport::run({"minisign", "-G", "-W", "-f", "-p", pub(name), "-s", sec(name)});
      EXPECT_EQ(r.exit_code, 0) << r.output;
    }
  }

  // The public key's base64 line, as a build is configured with it.
  std::string public_text(const std::string& name) const {
    std::ifstream in(pub(name));
    std::string line;
    std::getline(in, line);  // untrusted comment
    std::getline(in, line);
    return line;
  }

  // The four-line signature of `data` with `comment` as its trusted comment.
  std::string sign(const std::string& name, const std::string& data, const std::string& comment,
                   bool legacy = false) const {
    const auto message = dir_.write("message", data);
    const std::string signature = dir_.path() / "message.minisig";
    std::vector<std::string> argv{"minisign",       "-S", "-s",      sec(name), "-m",
                                  message.string(), "-x", signature, "-t",      comment};
    if (legacy) argv.push_back("-l");
    const auto r = testsupport::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(signature);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The feed envelope around `manifest`, signed by `name`.
  std::string feed(const std::string& name, const std::string& manifest, const std::string& comment,
                   bool legacy = false) const {
    return nlohmann::json{{"manifest", manifest}, {"signature", sign(name, manifest, comment, legacy)}}.dump();
  }

 private:
  std::string pub(const std::string& name) const { return (dir_.path() / (name + ".pub")).string(); }
  std::string sec(const std::string& name) const { return (dir_.path() / (name + ".key")).string(); }

  testsupport::TempDir dir_{"korvane-minisign"};
};

}  // namespace korvane::update::testing
