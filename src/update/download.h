#pragma once

// The download of one update file with resume, and its check against the manifest's size
// and SHA-256. Bytes received stay in a partial file (the destination + ".part") across
// failed attempts and runs; the next attempt asks for the rest ("Range: bytes=N-") and
// keeps them only when the server answers 206 from exactly there. A full partial file is
// flushed to disk and renamed to the destination. Addresses are tried in order; a full
// disk, another file failure or a cancel ends the download at once. Blocks its thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "update/manifest.h"
#include "update/update_error.h"
#include "update/update_files.h"
#include "update/update_http.h"

namespace korvane::update {

inline constexpr std::size_t kDownloadChunk = 65'536;

// The destination's name, "package" when the address leaves nothing usable: the text
// after its last "/", every character but an ASCII letter, digit, ".", "_" or "-" as "_".
std::string download_file_name(std::string_view first_address);

std::filesystem::path partial_download_path(const std::filesystem::path& destination);

// Told the number of bytes now in the partial file.
using DownloadProgress = std::function<void(std::uint64_t)>;

std::expected<void, UpdateError> download_update_file(const UpdateSource& source,
                                                      std::span<const std::string> addresses, std::uint64_t size,
                                                      const std::filesystem::path& destination,
                                                      const DownloadProgress& progress, const std::atomic<bool>& cancel,
                                                      const UpdateFiles& files = system_update_files());

// The length first (a file of another size is never read), then SHA-256 over the file
// against the asset's digest, trimmed and in either letter case.
std::expected<void, UpdateError> verify_update_file(const std::filesystem::path& file, const Asset& asset);

}  // namespace korvane::update
