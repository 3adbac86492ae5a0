/*
 * Holds the built-in terminal themes and turns them into colours. A theme id is looked up in the
 * static table, with a fallback that suits the light or dark appearance, and a palette index is
 * then resolved against the chosen theme: the first sixteen come from the theme, the rest are
 * computed and the same for all themes. The remaining functions convert between packed RGB and
 * HSLA, where hue, saturation and lightness are fractions from 0 to 1.
 */
#include "settings/terminal_themes.h"

#include "settings/app_theme.h"

#include <algorithm>
#include <cmath>

namespace korvane::settings {

// Entries are filled by position: id, display name, sixteen ANSI colours, foreground, background,
// cursor, selection, dark flag. The four single colours share one type, so swapping two of them
// still compiles. Order matters as well: kDefaultLightTheme (0) and kDefaultDarkTheme (10) index
// this array, so inserting or moving an entry ahead of either default means changing its constant
// too.
const std::array<TerminalTheme, 20> TERMINAL_THEMES = {{
    {"korvane-light",
     "Korvane Light",
     {0x171717, 0xDC2626, 0x15803D, 0xA16207, 0x2563EB, 0xC026D3, 0x0E7490, 0xA3A3A3, 0x737373, 0xEF4444, 0x16A34A,
      0xD97706, 0x3B82F6, 0xD946EF, 0x0891B2, 0xD4D4D4},
     0x0A0A0A,
     0xFFFFFF,
     0x171717,
     0xCCE2FE,
     false},
    {"solarized-light",
     "Solarized Light",
     {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5, 0x002B36, 0xCB4B16, 0x586E75,
      0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3},
     0x657B83,
     0xFDF6E3,
     0x657B83,
     0xEEE8D5,
     false},
    {"tokyo-day",
     "Tokyo Day",
     {0xB4B5B9, 0xF52A65, 0x587539, 0x8C6C3E, 0x2E7DE9, 0x9854F1, 0x007197, 0x6172B0, 0xA1A6C5, 0xFF4774, 0x5C8524,
      0xA27629, 0x358AFF, 0xA463FF, 0x007EA8, 0x3760BF},
     0x3760BF,
     0xE1E2E7,
     0x3760BF,
     0xB7C1E3,
     false},
    {"catppuccin-latte",
     "Catppuccin Latte",
     {0x5C5F77, 0xD20F39, 0x40A02B, 0xDF8E1D, 0x1E66F5, 0xEA76CB, 0x179299, 0xACB0BE, 0x6C6F85, 0xD20F39, 0x40A02B,
      0xDF8E1D, 0x1E66F5, 0xEA76CB, 0x179299, 0xBCC0CC},
     0x4C4F69,
     0xEFF1F5,
     0xDC8A78,
     0xD8DAE1,
     false},
    {"flexoki-light",
     "Flexoki Light",
     {0x100F0F, 0xAF3029, 0x66800B, 0xAD8301, 0x205EA6, 0xA02F6F, 0x24837B, 0x6F6E69, 0xB7B5AC, 0xD14D41, 0x879A39,
      0xD0A215, 0x4385BE, 0xCE5D97, 0x3AA99F, 0xCECDC3},
     0x100F0F,
     0xFFFCF0,
     0x100F0F,
     0xCECDC3,
     false},
    {"one-half-light",
     "One Half Light",
     {0x383A42, 0xE45649, 0x50A14F, 0xC18401, 0x0184BC, 0xA626A4, 0x0997B3, 0xFAFAFA, 0x4F525E, 0xE06C75, 0x98C379,
      0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xFFFFFF},
     0x383A42,
     0xFAFAFA,
     0xBFCEFF,
     0xBFCEFF,
     false},
    {"gruvbox-light",
     "Gruvbox Light",
     {0xFBF1C7, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0x7C6F64, 0x928374, 0x9D0006, 0x79740E,
      0xB57614, 0x076678, 0x8F3F71, 0x427B58, 0x3C3836},
     0x3C3836,
     0xFBF1C7,
     0x3C3836,
     0xBDAE93,
     false},
    {"kanagawa-lotus",
     "Kanagawa Lotus",
     {0x1F1F28, 0xC84053, 0x6F894E, 0x77713F, 0x4D699B, 0xB35B79, 0x597B75, 0x545464, 0x8A8980, 0xD7474B, 0x6E915F,
      0x836F4A, 0x6693BF, 0x624C83, 0x5E857A, 0x43436C},
     0x545464,
     0xF2ECBC,
     0x43436C,
     0xC9CBD1,
     false},
    {"rose-pine-dawn",
     "Rosé Pine Dawn",
     {0xF2E9E1, 0xB4637A, 0x286983, 0xEA9D34, 0x56949F, 0x907AA9, 0xD7827E, 0x575279, 0x9893A5, 0xB4637A, 0x286983,
      0xEA9D34, 0x56949F, 0x907AA9, 0xD7827E, 0x575279},
     0x575279,
     0xFAF4ED,
     0x575279,
     0xDFDAD9,
     false},
    {"everforest-light",
     "Everforest Light",
     {0x5C6A72, 0xF85552, 0x8DA101, 0xDFA000, 0x3A94C5, 0xDF69BA, 0x35A77C, 0xE6E2CC, 0x5C6A72, 0xF85552, 0x8DA101,
      0xDFA000, 0x3A94C5, 0xDF69BA, 0x35A77C, 0xE6E2CC},
     0x5C6A72,
     0xFDF6E3,
     0x5C6A72,
     0xEAEDC8,
     false},
    {"korvane-dark",
     "Korvane Dark",
     {0x3B3B3D, 0xF87171, 0x4ADE80, 0xFACC15, 0x60A5FA, 0xE879F9, 0x22D3EE, 0xD4D4D4, 0x737373, 0xFCA5A5, 0x86EFAC,
      0xFDE047, 0x93C5FD, 0xF0ABFC, 0x67E8F9, 0xFAFAFA},
     0xE0E0E4,
     0x1E1E1F,
     0xE0E0E4,
     0x1E2C56,
     true},
    {"solarized-dark",
     "Solarized Dark",
     {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5, 0x002B36, 0xCB4B16, 0x586E75,
      0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3},
     0x839496,
     0x002B36,
     0x839496,
     0x073642,
     true},
    {"tokyo-night",
     "Tokyo Night",
     {0x15161E, 0xF7768E, 0x9ECE6A, 0xE0AF68, 0x7AA2F7, 0xBB9AF7, 0x7DCFFF, 0xA9B1D6, 0x414868, 0xFF899D, 0x9FE044,
      0xFABA4A, 0x8DB0FF, 0xC7A9FF, 0xA4DAFF, 0xC0CAF5},
     0xC0CAF5,
     0x1A1B26,
     0xC0CAF5,
     0x283457,
     true},
    {"catppuccin-mocha",
     "Catppuccin Mocha",
     {0x45475A, 0xF38BA8, 0xA6E3A1, 0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xA6ADC8, 0x585B70, 0xF38BA8, 0xA6E3A1,
      0xF9E2AF, 0x89B4FA, 0xF5C2E7, 0x94E2D5, 0xBAC2DE},
     0xCDD6F4,
     0x1E1E2E,
     0xF5E0DC,
     0x353749,
     true},
    {"flexoki-dark",
     "Flexoki Dark",
     {0x100F0F, 0xD14D41, 0x879A39, 0xD0A215, 0x4385BE, 0xCE5D97, 0x3AA99F, 0x878580, 0x575653, 0xAF3029, 0x66800B,
      0xAD8301, 0x205EA6, 0xA02F6F, 0x24837B, 0xCECDC3},
     0xCECDC3,
     0x100F0F,
     0xCECDC3,
     0x403E3C,
     true},
    {"one-half-dark",
     "One Half Dark",
     {0x282C34, 0xE06C75, 0x98C379, 0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xDCDFE4, 0x5A6374, 0xE06C75, 0x98C379,
      0xE5C07B, 0x61AFEF, 0xC678DD, 0x56B6C2, 0xDCDFE4},
     0xDCDFE4,
     0x282C34,
     0xA3B3CC,
     0x474E5D,
     true},
    {"gruvbox-dark",
     "Gruvbox Dark",
     {0x282828, 0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A, 0xA89984, 0x928374, 0xFB4934, 0xB8BB26,
      0xFABD2F, 0x83A598, 0xD3869B, 0x8EC07C, 0xEBDBB2},
     0xEBDBB2,
     0x282828,
     0xEBDBB2,
     0x665C54,
     true},
    {"kanagawa-wave",
     "Kanagawa Wave",
     {0x16161D, 0xC34043, 0x76946A, 0xC0A36E, 0x7E9CD8, 0x957FB8, 0x6A9589, 0xC8C093, 0x727169, 0xE82424, 0x98BB6C,
      0xE6C384, 0x7FB4CA, 0x938AA9, 0x7AA89F, 0xDCD7BA},
     0xDCD7BA,
     0x1F1F28,
     0xC8C093,
     0x2D4F67,
     true},
    {"dracula",
     "Dracula",
     {0x21222C, 0xFF5555, 0x50FA7B, 0xF1FA8C, 0xBD93F9, 0xFF79C6, 0x8BE9FD, 0xF8F8F2, 0x6272A4, 0xFF6E6E, 0x69FF94,
      0xFFFFA5, 0xD6ACFF, 0xFF92DF, 0xA4FFFF, 0xFFFFFF},
     0xF8F8F2,
     0x282A36,
     0xF8F8F2,
     0x44475A,
     true},
    {"nord",
     "Nord",
     {0x3B4252, 0xBF616A, 0xA3BE8C, 0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x88C0D0, 0xE5E9F0, 0x4C566A, 0xBF616A, 0xA3BE8C,
      0xEBCB8B, 0x81A1C1, 0xB48EAD, 0x8FBCBB, 0xECEFF4},
     0xD8DEE9,
     0x2E3440,
     0xD8DEE9,
     0x4C566A,
     true},
}};

// The result points into the static table, so callers may keep it and must not free it.
const TerminalTheme* find_terminal_theme(std::string_view id) {
  for (const auto& theme : TERMINAL_THEMES) {
    if (theme.id == id) return &theme;
  }
  return nullptr;
}

const TerminalTheme& resolve_terminal_theme(std::string_view id, bool dark) {
  const TerminalTheme* found = find_terminal_theme(id);
  // An id that exists but has the other appearance is treated like an unknown one: "dracula" with
  // dark false gives "korvane-light". The function therefore has a theme to return for every id,
  // the empty one included.
  if (found && found->dark == dark) return *found;
  return TERMINAL_THEMES[dark ? kDefaultDarkTheme : kDefaultLightTheme];
}

std::uint32_t terminal_palette_rgb(const TerminalTheme& theme, std::uint8_t index) {
  if (index < 16) return theme.ansi[index];
  if (index < 232) {
    // Indices 16 to 231 form a 6×6×6 colour cube with red as the slowest digit and blue as the
    // fastest. Index 208 gives i = 192, digits 5, 2, 0, levels 255, 135, 0, and so 0xFF8700.
    int i = index - 16;
    // The six levels are 0, 95, 135, 175, 215 and 255. Zero is a case of its own because the
    // formula would give 55 for it.
    auto level = [](int l) { return static_cast<std::uint32_t>(l == 0 ? 0 : 55 + 40 * l); };
    return (level(i / 36) << 16) | (level((i % 36) / 6) << 8) | level(i % 6);
  }
  // Only 232 to 255 get here, a ramp of 24 greys from 8 (0x080808) to 238 (0xEEEEEE). An 8-bit
  // index cannot run past its end.
  auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
  return (grey << 16) | (grey << 8) | grey;
}

Hsla terminal_palette_color(const TerminalTheme& theme, std::uint8_t index) {
  return rgb_to_hsla(terminal_palette_rgb(theme, index));
}

// The masks drop anything above the low 24 bits, so a top byte is not read as alpha; the result is
// fully opaque.
Hsla rgb_to_hsla(std::uint32_t rgb) {
  float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>(rgb & 0xFF) / 255.0f;
  return rgba_to_hsla(r, g, b, 1.0f);
}

// Expects channels from 0 to 1. Lightness is the midpoint of the largest and smallest channel,
// saturation and hue come from their distance, and alpha passes through unchanged.
Hsla rgba_to_hsla(float r, float g, float b, float a) {
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  float l = (max + min) * 0.5f;
  float s = 0.0f;
  // Pure black and pure white would divide by zero here, so they keep saturation 0.
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  float h = 0.0f;
  // Equal channels have no hue and would also divide by zero; greys keep hue 0.
  if (d != 0.0f) {
    if (r == max) {
      // fmod keeps the sign of its first argument, so reds that lean to blue come out negative and
      // are moved up one turn. For r = 1, g = 0, b = 0.5 this is -0.5, then 5.5, and a hue of
      // about 0.917.
      float m = std::fmod((g - b) / d, 6.0f);
      if (m < 0) m += 6.0f;
      h = m / 6.0f;
    } else if (g == max) {
      // Green starts two sixths round the circle and blue four sixths: pure green gives 0.333,
      // pure blue 0.667.
      h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
      h = ((r - g) / d + 4.0f) / 6.0f;
    }
  }
  return Hsla{h, s, l, a};
}

// Alpha is dropped, so a translucent colour comes back as if it were opaque.
std::uint32_t hsla_to_rgb(const Hsla& color) {
  const Rgba rgba = hsla_to_rgba(color);
  std::uint32_t rgb = 0;
  // Red goes in first and ends in the top byte. Clamping comes before rounding because a channel
  // above 1 would spill into its neighbour's bits; 0.5 is 127.5 and rounds to 128.
  for (float channel : {rgba.r, rgba.g, rgba.b})
    rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
  return rgb;
}

}  // namespace korvane::settings
