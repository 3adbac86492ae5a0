/*
 * Works on paths and names as plain text, without touching a file system. Two small helpers carry
 * most of it: one takes the last path component, the other the lower-cased extension, and the
 * rules for previews, code detection and copy names build on them. Letters fold in ASCII only,
 * while path comparison keeps case.
 */
#include "explorer/file_location.h"

#include <array>
#include <utility>

namespace korvane::explorer {

namespace {

// Bytes outside A to Z stay as they are, so multi-byte UTF-8 sequences come through unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text after the last ".", folded; empty when there is none or it ends the name.
std::string extension_of(std::string_view name) {
  // A leading dot counts as well: ".png" gives "png", while "name." gives an empty text that
  // matches no list entry.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return lower_ascii(name.substr(dot + 1));
}

// Stops trimming at one character so that "/" survives; "/srv/dir/" becomes "/srv/dir" and then
// "dir". The size test below returns the root whole, where cutting after its slash would leave
// nothing.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

}  // namespace

// Rebuilds the path from its parts, dropping empty ones and ".": "/home//u/./a/" becomes
// "/home/u/a". A relative path stays relative, and ".." is kept because behind a symbolic link it
// need not lead back to the part before it.
std::string fold_local_path(std::string_view path) {
  std::string out;
  if (path.starts_with('/')) out = "/";
  std::size_t at = 0;
  // A path ending in "/" makes one more pass with an empty part; after the last part `at` is size
  // + 1, which ends the loop.
  while (at <= path.size()) {
    auto end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    at = end + 1;
  }
  return out;
}

bool same_file(const FileLocation& a, const FileLocation& b) {
  if (a.remote != b.remote) return false;
  if (a.remote) return a.path == b.path;
  return fold_local_path(a.path) == fold_local_path(b.path);
}

std::string location_name(const FileLocation& location) {
  return std::string(last_component(location.path));
}

std::optional<OpenPurpose> preview_purpose(std::string_view name) {
  using F = ImageFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 10> kImages{{{"png", F::Png},
                                                                           {"jpg", F::Jpeg},
                                                                           {"jpeg", F::Jpeg},
                                                                           {"webp", F::Webp},
                                                                           {"gif", F::Gif},
                                                                           {"svg", F::Svg},
                                                                           {"bmp", F::Bmp},
                                                                           {"tif", F::Tiff},
                                                                           {"tiff", F::Tiff},
                                                                           {"ico", F::Ico}}};
  const std::string ext = extension_of(name);
  for (const auto& [e, format] : kImages)
    if (ext == e) return OpenPurpose{OpenPurpose::Kind::Image, format};
  if (ext == "md" || ext == "markdown") return OpenPurpose{OpenPurpose::Kind::Markdown, {}};
  return std::nullopt;
}

// SVG and Markdown have a preview but still open here, so their preview has to be asked for
// through preview_purpose.
OpenPurpose activation_purpose(std::string_view name) {
  auto preview = preview_purpose(name);
  if (preview && preview->kind == OpenPurpose::Kind::Image && preview->format != ImageFormat::Svg) return *preview;
  return OpenPurpose{OpenPurpose::Kind::Open, {}};
}

const char* image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpeg";
    case ImageFormat::Webp: return "webp";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Svg: return "svg";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Ico: return "ico";
  }
  // Reached only by a value outside the enumerators. With no default case above, compilers can
  // warn when a new format is left out.
  return "png";
}

bool runs_code(std::string_view name, std::string_view first_bytes) {
  static constexpr std::array<std::string_view, 32> kCode{
      "exe", "msi", "com", "bat",   "cmd",     "scr",      "ps1", "vbs", "js",  "jse",    "wsf",
      "lnk", "dll", "so",  "dylib", "sh",      "bash",     "zsh", "csh", "ksh", "fish",   "py",
      "pl",  "rb",  "php", "jar",   "desktop", "appimage", "run", "bin", "elf", "command"};
  const std::string ext = extension_of(last_component(name));
  for (std::string_view e : kCode)
    if (ext == e) return true;
  // Versioned libraries: libfoo.so.1.2
  if (lower_ascii(name).find(".so.") != std::string::npos) return true;
  // The literal is split because a hex escape takes every hex digit after it, and "E" is one.
  // Empty first bytes match none of these, so then the name alone decides.
  if (first_bytes.starts_with("\x7f"
                              "ELF") ||
      first_bytes.starts_with("#!") || first_bytes.starts_with("MZ"))
    return true;
  return false;
}

std::string safe_copy_name(std::string_view remote_name) {
  std::string name(last_component(remote_name));
  // A NUL would end the name early wherever it is passed on as a C string.
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  // Checked after the directories are cut off, so "/srv/.." is caught too: it comes down to "..".
  if (name.empty() || name == "." || name == ".." || name == "/") return "file";
  return name;
}

}  // namespace korvane::explorer
