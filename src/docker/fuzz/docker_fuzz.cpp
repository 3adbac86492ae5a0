// libFuzzer target for the Docker panel's readers: any bytes (invalid UTF-8 replaced) as
// the listing, each kind's inspect answer, a container's logs and a command's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "docker/details.h"
#include "docker/linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  (void)docker::parse_docker_output(text);
  const docker::QueryResult result = docker::QueryOutput{text};
  for (const auto kind :
       {docker::DockerObjectKind::Image, docker::DockerObjectKind::Volume, docker::DockerObjectKind::Network}) {
    docker::DockerObjectRow row;
    row.kind = kind;
    (void)docker::read_object_inspect(row, result);
  }
  if (const auto inspect = docker::read_container_inspect(result);
      const auto* container = std::get_if<docker::ContainerInspect>(&inspect))
    (void)docker::container_sections(*container);
  (void)docker::read_container_logs(result);
  (void)docker::describe_docker_error(text);
  return 0;
}
