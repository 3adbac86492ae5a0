// The OpenSSH config import over a generated file of 10,000 hosts (--hosts=N to change the
// count), with wildcard blocks before and after, an Include and Match all: the whole read,
// and beside it ssh -G resolving 30 of its aliases, one process each. Before timing, the
// reader's answers for those 30 aliases are checked against ssh's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "bench/scratch.h"
#include "host/import/source_reader.h"

namespace {

using namespace korvane;
using bench::must;

int host_count = 10000;
constexpr int kAsked = 30;

std::filesystem::path config_path() {
  return bench::scratch_folder("korvane-import-bench") / "config";
}

void write_config() {
  const auto dir = bench::scratch_folder("korvane-import-bench");
  std::ofstream(dir / "extra.conf") << "Host extra-*\n  User extra\nHost inc-1 inc-2\n  Port 2201\n";
  std::mt19937 random(10000);
  std::ofstream out(config_path());
  out << "Host *.db\n  User dba\nHost web-1*\n  Port 2222\nInclude " << (dir / "extra.conf").string() << "\n";
  for (int i = 0; i < host_count; ++i) {
    if (i % 5 == 0)
      out << "Host n" << i << ".db\n";
    else
      out << "Host web-" << i << "\n";
    out << "  # Korvane group: g" << i % 50 << "\n";
    if (random() % 2) out << "  HostName 10." << i / 65536 << "." << (i / 256) % 256 << "." << i % 256 << "\n";
    if (random() % 3 == 0) out << "  User u" << random() % 9 << "\n";
    if (random() % 4 == 0) out << "  Port " << 1000 + random() % 60000 << "\n";
    if (random() % 9 == 0) out << "  ProxyCommand ssh -W %h:%p jump" << i << "\n";
  }
  out << "Match all\n  IdentityFile ~/.ssh/none\nHost *\n  User fallback\n  ProxyCommand nc %h %p\n";
}

std::string ssh_g(const std::string& alias) {
  const std::string command = "ssh -G -F '" + config_path().string() + "' '" + alias + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  must(pipe != nullptr, "ssh -G");
  std::string out;
  std::array<char, 4096> buf{};
  while (const auto n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
  return out;
}

// hostname, port, user and proxycommand as ssh prints them, the host name lower-cased.
std::string ssh_answer(const std::string& alias) {
  std::istringstream lines(ssh_g(alias));
  std::string host, port, user, proxy;
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "hostname") host = base::unicode_lower(value);
    if (key == "port") port = value;
    if (key == "user") user = value;
    if (key == "proxycommand" && value != "none") proxy = value;
  }
  return host + " " + port + " " + user + " " + proxy;
}

std::vector<host::ImportCandidate> read_all() {
  auto outcome = host::read_import_source(host::ImportSource::SshConfig, config_path(), config_path().parent_path());
  must(std::holds_alternative<host::ImportFound>(outcome), "read");
  return std::move(std::get<host::ImportFound>(outcome).candidates);
}

std::vector<std::string> asked_aliases(const std::vector<host::ImportCandidate>& all) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kAsked; ++i) out.push_back(all[(i * 7919) % all.size()].name);
  return out;
}

void check_answers() {
  const auto all = read_all();
  must(all.size() >= static_cast<std::size_t>(host_count), "every host read");
  for (const auto& alias : asked_aliases(all)) {
    const auto c = std::ranges::find(all, alias, &host::ImportCandidate::name);
    const std::string ours = base::unicode_lower(c->address) + " " + std::to_string(c->port) + " " + c->user + " " +
                             c->proxy_command.value_or("");
    if (ours != ssh_answer(alias)) {
      std::fprintf(stderr, "%s: reader %s, ssh %s\n", alias.c_str(), ours.c_str(), ssh_answer(alias).c_str());
      must(false, "the same answers as ssh -G");
    }
  }
}

void BM_ReadSshConfig(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_all());
  state.counters["hosts"] = host_count;
}
BENCHMARK(BM_ReadSshConfig)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SshG30Aliases(benchmark::State& state) {
  const auto aliases = asked_aliases(read_all());
  for (auto _ : state)
    for (const auto& alias : aliases) benchmark::DoNotOptimize(ssh_g(alias));
}
BENCHMARK(BM_SshG30Aliases)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (auto n = bench::take_option(argc, argv, "--hosts=")) host_count = std::stoi(*n);
  write_config();
  check_answers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench::scratch_folder("korvane-import-bench"));
  return 0;
}
