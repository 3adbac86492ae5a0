// The Docker tool over a listing just under the transport's 1 MiB: a real run's container
// and image lines (bench/docker/run.txt) repeated under unique names, 1,000 containers and
// 1,500 images, parsed into an inventory with every image's users joined; beside it jq
// reading the same lines. The parse must fit in one 16 ms frame and be no slower than jq.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "docker/linux.h"

namespace {

using namespace korvane;
using bench::must;

constexpr int kContainers = 1000;
constexpr int kImages = 1500;

std::string replaced(std::string line, const std::string& from, const std::string& to) {
  for (auto at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
    line.replace(at, from.size(), to);
  return line;
}

std::string hex(int n, std::size_t width) {
  std::ostringstream s;
  s << std::hex << n;
  std::string out = s.str();
  return std::string(width - out.size(), '0') + out;
}

// The run's sections with its first container line and its first image line repeated:
// each container under a name and id of its own running an image of the listing, each
// image under a repository of its own.
std::string listing() {
  std::ifstream in(KORVANE_DOCKER_RUN);
  must(in.good(), "read the run");
  std::string line, section, container, image, rest;
  while (std::getline(in, line)) {
    if (line.starts_with("@@"))
      section = line;
    else if (section == "@@containers" && container.empty())
      container = line;
    else if (section == "@@images" && image.empty())
      image = line;
    if (!(section == "@@containers" || section == "@@images") || line.starts_with("@@")) rest += line + "\n";
  }
  must(!container.empty() && !image.empty(), "the run lists a container and an image");
  std::string containers, images;
  for (int i = 0; i < kContainers; ++i)
    containers += replaced(replaced(container, "shop-web-1", "web-" + std::to_string(i)), "shop/web:1.4",
                           "shop/web" + std::to_string(i % kImages) + ":1.4") +
                  "\n";
  for (int i = 0; i < kImages; ++i)
    images += replaced(replaced(image, "\"shop/web\"", "\"shop/web" + std::to_string(i) + "\""),
                       image.substr(image.find("\"ID\":\"") + 6, 12), hex(i, 12)) +
              "\n";
  std::string out;
  std::istringstream sections(rest);
  while (std::getline(sections, line)) {
    out += line + "\n";
    if (line == "@@containers") out += containers;
    if (line == "@@images") out += images;
  }
  must(out.size() < (std::size_t(1) << 20), "the listing stays under 1 MiB");
  return out;
}

const std::string& text() {
  static const std::string t = listing();
  return t;
}

void ParseAndJoin(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = docker::parse_docker_output(text());
    const auto* inventory = std::get_if<docker::DockerInventory>(&parsed);
    if (!inventory || inventory->containers.size() != kContainers || inventory->images.size() != kImages)
      state.SkipWithError("the listing did not read whole");
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["bytes"] = double(text().size());
}
BENCHMARK(ParseAndJoin)->Unit(benchmark::kMillisecond);

// jq reading the JSON lines of the same listing (its "@@" lines left out), once per run.
void JqOverTheSameLines(benchmark::State& state) {
  const auto folder = bench::scratch_folder("korvane-docker-bench");
  const auto file = folder / "lines.json";
  {
    std::ofstream out(file);
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("{")) out << line << "\n";
  }
  const std::string command = "jq -c . '" + file.string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("jq failed");
}
BENCHMARK(JqOverTheSameLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
