/*
 * Serves the operating system logos and the Docker logo by whole path, from one table that the
 * listing hands out as well.
 */
#include "app/assets/logos.h"

#include <array>

#include "app/assets/resource_bytes.h"

namespace korvane::app::assets {
namespace {

// These are full paths because the set spans two folders, "icons/os/" and "icons/brand/". A new
// logo needs its line here as well as its resource, since an unlisted path is refused before the
// resources are asked.
constexpr std::array<std::string_view, 21> kPaths{
    "icons/os/ubuntu.svg",      "icons/os/debian.svg",      "icons/os/fedora.svg",    "icons/os/redhat.svg",
    "icons/os/centos.svg",      "icons/os/rockylinux.svg",  "icons/os/almalinux.svg", "icons/os/archlinux.svg",
    "icons/os/alpinelinux.svg", "icons/os/opensuse.svg",    "icons/os/gentoo.svg",    "icons/os/kalilinux.svg",
    "icons/os/manjaro.svg",     "icons/os/raspberrypi.svg", "icons/os/linux.svg",     "icons/os/apple.svg",
    "icons/os/windows.svg",     "icons/os/freebsd.svg",     "icons/os/openbsd.svg",   "icons/os/netbsd.svg",
    "icons/brand/docker.svg",
};

}  // namespace

std::optional<std::string_view> load_logo(std::string_view path) {
  return load_listed(logo_paths(), path);
}
std::span<const std::string_view> logo_paths() {
  return kPaths;
}

}  // namespace korvane::app::assets
