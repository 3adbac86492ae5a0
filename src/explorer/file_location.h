#pragma once

// Which file an editor or an outside program works on, and the rules for opening one:
// what a name opens as, which remote files may never go to the default program, and
// the name a local copy takes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::explorer {

// A remote path exactly as the explorer holds it, or a local path.
struct FileLocation {
  bool remote = true;
  std::string path;
  bool operator==(const FileLocation&) const = default;
};

// Local paths compare after "//" and "/./" fold away; nothing else (case, "..") counts.
std::string fold_local_path(std::string_view path);
bool same_file(const FileLocation& a, const FileLocation& b);
// The last component of the path (trailing "/" ignored); the whole path when it has none.
std::string location_name(const FileLocation& location);

enum class ImageFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff, Ico };
// Why a file is opened: a picture or Markdown preview, the editor, or the default open.
struct OpenPurpose {
  enum class Kind : std::uint8_t { Image, Markdown, Edit, Open };
  Kind kind = Kind::Edit;
  ImageFormat format = ImageFormat::Png;  // Image
  bool operator==(const OpenPurpose&) const = default;
  bool editor() const { return kind == Kind::Edit || kind == Kind::Open; }
};

inline constexpr std::uint64_t kTextOpenLimit = 5'242'880;
inline constexpr std::uint64_t kImagePreviewLimit = 20'971'520;

// The preview a name gives by its extension (ASCII letters folded); none for the rest.
std::optional<OpenPurpose> preview_purpose(std::string_view name);
// A double click: pictures other than SVG preview, every other file opens.
OpenPurpose activation_purpose(std::string_view name);
// The image format's name as the image readers know it ("png", "jpeg", "svg"...).
const char* image_format_name(ImageFormat format);

// Remote files whose type runs code (programs, libraries, scripts, desktop entries,
// AppImages, jars, Windows programs): by name, and by the first bytes when known.
bool runs_code(std::string_view name, std::string_view first_bytes = {});
// The name a local copy of `remote_name` takes: never empty, ".", ".." or with a "/".
std::string safe_copy_name(std::string_view remote_name);

}  // namespace korvane::explorer
